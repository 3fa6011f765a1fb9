/*
 * Turns operator actions into changed records plus the message to send, and turns record values
 * into pixel positions and texts. The step, mode and typed-value functions write the limited
 * result into the record first and put that same stored number in the returned operation, so
 * station and local copy get equal values. Outputs and manual values are kept as 0..1 and become
 * percent at the edges: times 100 when shown, divided by 100 when typed. Nothing here checks the
 * connection or sends, so the caller has to do both.
 */
#include "torq/faceplates/faceplate_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "torq/screens/screen_binding.h"

namespace kestro::torq {
namespace {

// Needs lo <= hi, which is why callers pass LowOf and HighOf. NaN becomes the lower limit, because
// std::clamp would hand it back unchanged and it would end up in the record.
float Limit(double v, double lo, double hi) {
    if (std::isnan(v)) return static_cast<float>(lo);
    return static_cast<float>(std::clamp(v, lo, hi));
}

// Limits of a regulator's set value; a range given upside down is taken the right way round.
float LowOf(const RegRecord& r) {
    return std::min(r.lo, r.hi);
}
float HighOf(const RegRecord& r) {
    return std::max(r.lo, r.hi);
}

// Fraction of the span, held in 0..1; 0 for an empty span.
double Fraction(double v, double lo, double hi) {
    // An upside-down range works too: lo 100, hi 0, v 25 gives -75 / -100 = 0.75. NaN is caught
    // before the clamp, which would let it through.
    double f = hi != lo ? (v - lo) / (hi - lo) : 0.0;
    if (std::isnan(f)) return 0.0;
    return std::clamp(f, 0.0, 1.0);
}

std::string Print(const char* format, double v, std::string_view suffix) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    std::string out(text);
    out += suffix;
    return out;
}

} // namespace

Operation RegStep(RegRecord& r, float step) {
    if (r.auto_ != 0) {
        // Cascade also has auto_ set, so it steps SV as well. With lo 0, hi 200 and SV 195, a step
        // of 0.05 adds 10 and is limited to 200. The signed span makes "up" raise the marker even
        // when lo > hi.
        r.SV = Limit(static_cast<double>(r.SV) + static_cast<double>(step) * (r.hi - r.lo),
                     LowOf(r), HighOf(r));
        return {link::MSG_REG_SV, r.SV};
    }
    r.MV = Limit(static_cast<double>(r.MV) + step, 0.0, 1.0);
    return {link::MSG_REG_MV, r.MV};
}

Operation RegSetMode(RegRecord& r, link::RegMode mode) {
    switch (mode) {
    case link::RegMode::Manual:
        r.auto_ = 0;
        r.cascade = 0;
        return {link::MSG_REG_MAN, 0};
    case link::RegMode::Automatic:
        r.auto_ = 1;
        r.cascade = 0;
        return {link::MSG_REG_AUT, 0};
    case link::RegMode::Cascade:
        r.auto_ = 1;
        r.cascade = 1;
        return {link::MSG_REG_CAS, 0};
    }
    return {link::MSG_REG_MAN, 0};
}

const char* RegModeText(const RegRecord& r) {
    // auto_ is tested first, so a cascade flag left set in manual still reads MAN.
    if (r.auto_ == 0) return "MAN";
    return r.cascade ? "CAS" : "AUT";
}

Operation ManualStep(ManuRecord& m, float step) {
    m.value = Limit(static_cast<double>(m.value) + step, 0.0, 1.0);
    return {link::MSG_MAN_VALUE, m.value};
}

std::optional<Operation> PumpOpen(link::LinkSwitchRecord& s) {
    if (s.state != 0) return std::nullopt;
    s.state = 1;
    return Operation{link::MSG_TSW_ON, 0};
}

std::optional<Operation> PumpClose(link::LinkSwitchRecord& s) {
    if (s.state == 0) return std::nullopt;
    s.state = 0;
    return Operation{link::MSG_TSW_OFF, 0};
}

double PanelFieldValue(PanelTarget target, const RegRecord* r, const ManuRecord* m) {
    switch (target) {
    case PanelTarget::RegSetValue:
        return r ? r->SV : 0.0;
    case PanelTarget::RegOutput:
        return r ? r->MV * 100.0 : 0.0;
    case PanelTarget::ManualValue:
        return m ? m->value * 100.0 : 0.0;
    }
    return 0.0;
}

// The target picks the field here, whatever the regulator's mode. The record belonging to the
// target must not be null.
Operation PanelStep(PanelTarget target, RegRecord* r, ManuRecord* m, float step) {
    switch (target) {
    case PanelTarget::RegSetValue:
        r->SV = Limit(static_cast<double>(r->SV) + static_cast<double>(step) * (r->hi - r->lo),
                      LowOf(*r), HighOf(*r));
        return {link::MSG_REG_SV, r->SV};
    case PanelTarget::RegOutput:
        r->MV = Limit(static_cast<double>(r->MV) + step, 0.0, 1.0);
        return {link::MSG_REG_MV, r->MV};
    case PanelTarget::ManualValue:
        return ManualStep(*m, step);
    }
    // The default operation carries MSG_REFRESH, for which SendOperation sends nothing.
    return {};
}

Operation PanelTyped(PanelTarget target, RegRecord* r, ManuRecord* m, double typed) {
    switch (target) {
    case PanelTarget::RegSetValue:
        r->SV = Limit(typed, LowOf(*r), HighOf(*r));
        return {link::MSG_REG_SV, r->SV};
    case PanelTarget::RegOutput:
        // Typed as percent: 42.5 is stored as 0.425, and 150 as 1.0.
        r->MV = Limit(typed / 100.0, 0.0, 1.0);
        return {link::MSG_REG_MV, r->MV};
    case PanelTarget::ManualValue:
        m->value = Limit(typed / 100.0, 0.0, 1.0);
        return {link::MSG_MAN_VALUE, m->value};
    }
    return {};
}

int SvMarkerTop(const RegRecord& r) {
    // Full scale gives 265 and zero gives 522; the cast drops the fraction, so 0.5 gives 393.
    return static_cast<int>((1.0 - Fraction(r.SV, r.lo, r.hi)) * 257 + 265);
}
int MvMarkerTop(const RegRecord& r) {
    return static_cast<int>((1.0 - Fraction(r.MV, 0.0, 1.0)) * 257 + 265);
}
int PvBarTop(const RegRecord& r) {
    // At zero the top is 275 + 258 = 533, equal to kPvBarBottom, so the bar has no height.
    return static_cast<int>((1.0 - Fraction(r.PV, r.lo, r.hi)) * 258 + 275);
}
int ManualMarkerTop(const ManuRecord& m) {
    return static_cast<int>((1.0 - Fraction(m.value, 0.0, 1.0)) * 257 + 260);
}

std::string FormatPV(const RegRecord& r) {
    return Print("%8.2f", r.PV, ShownUnit(RecordText(r.unit, sizeof r.unit)));
}
std::string FormatSV(const RegRecord& r) {
    return Print("%8.1f", r.SV, ShownUnit(RecordText(r.unit, sizeof r.unit)));
}
std::string FormatPercent(float fraction) {
    return Print("%8.1f", fraction * 100.0, "%");
}

} // namespace kestro::torq
