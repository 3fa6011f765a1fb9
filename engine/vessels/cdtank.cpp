#include "engine/vessels/cdtank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/vessels/jacket.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

KESTRO_FAMILY_MAKER(CCondens)

namespace {

constexpr int kStreams = 5;
// Signs of the stream list: feed in, condensate out, coolant in, coolant out, vent out.
constexpr int kStreamSigns[kStreams] = {1, -1, 1, -1, -1};
constexpr double kTubeMetal = 37.5; // kg of tube metal per unit of sqrt(1 + A + 0.002 A2)
// Share of the vapour holdup the vent may draw in one step beyond the feed's surplus: the
// eighth by which the holdup may fall, so that what the vent takes always leaves the holdup.
constexpr double kVentShare = 0.125;
constexpr double kLeastLatent = 1e-8; // kJ/kmol: below it nothing is driven to condense
// Share of each component's amount in the vapour that may condense in one step.
constexpr double kCondensingShare = 0.5;

void CopyState(ValueSet& to, const ValueSet& from, double V, int NC) {
    to.T = from.T;
    to.P = from.P;
    to.V = V;
    to.E = from.E;
    std::memcpy(to.x, from.x, sizeof(double) * static_cast<std::size_t>(NC));
}

// The amounts old M times old x plus the change over the step, as fractions of the new holdup
// M (kmol); none falls below 1e-32 of its old fraction; normalised.
void UpdateComposition(const CBasic& basic, double* x, const double* change, double M) {
    for (int c = 0; c < basic.NC; ++c)
        x[c] = std::max(x[c] + change[c] / (M + 1e-32), 1e-32 * x[c]);
    basic.Normalise(x);
}

} // namespace

void CCondens::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                      CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(static_cast<std::size_t>(count) + 1, CondensRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CCondens::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        // Unlike the other vessel readers, the first field is the unit.
        const std::string unit(line.word(1));
        const int i = DefineUnit(*this, unit, defined, "CONDENS %s 未在pmpm中定义!");
        CondensRecord& r = records[i];
        r = CondensRecord{};
        std::string_view word, name;
        FieldScanner a(line, 1); // "%s%s%hd%lf%lf%lf%lf%lf%lf%lf%lf"
        (void)(a.Word(word) && a.Word(name) && a.Short(r.coolantFlash) && a.Double(r.U) &&
               a.Double(r.A) && a.Double(r.D) && a.Double(r.H) && a.Double(r.F1ref) &&
               a.Double(r.F2ref) && a.Double(r.L) && a.Double(r.kc));
        if (a.converted() < 11) ThrowLoadError("CDTANK%s缺少设备参数!", unit.c_str());
        std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name - 1));

        const UnitRecord& u = units[i];
        bool order = u.streamCount == kStreams;
        for (int k = 0; order && k < kStreams; ++k) order = u.streams[k] * kStreamSigns[k] > 0;
        if (!order) ThrowLoadError("CDTANK %s 的物流数目或顺序错误!", unit.c_str());
        const int feed = u.streams[0];
        const int condensate = -u.streams[1];
        const int coolant = u.streams[2];
        const int vent = -u.streams[4];

        const CBasic& basic = m.basic;
        r.D = std::max(r.D, 0.1);
        r.H = std::max(r.H, 1.0);
        r.F1ref = std::max(r.F1ref, 1.0);
        r.F2ref = std::max(r.F2ref, 1.0);
        r.L = std::clamp(r.L, 0.0, 0.875 * r.H);
        r.kc = std::max(r.kc, 0.0); // a negative loss would heat the coolant without end
        r.area = std::numbers::pi / 4 * r.D * r.D;
        r.vapour = m.Current(vent);
        r.vapour.M = GasMoles(r.vapour.P, r.area * (1.25 * r.H - r.L), r.vapour.T);
        r.liquid = m.Current(condensate);
        r.liquid.M = r.area * r.L / LiquidMolarVolume(basic, r.liquid.x);
        r.condensation = r.liquid;
        r.condensation.M = 0;
        const double tubeMetal = 0.5 * kTubeMetal * std::sqrt(1 + r.A + 0.002 * r.A * r.A); // kg
        r.Mt = tubeMetal / basic.Mw(m.Current(feed).x);
        r.Mc = tubeMetal / basic.Mw(m.Current(coolant).x);
    });
}

int CCondens::StepUnit(int i) {
    CondensRecord& r = records[i];
    const UnitRecord& u = units[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    const int feed = u.streams[0];
    const int condensate = -u.streams[1];
    const int coolantIn = u.streams[2];
    const int coolantOut = -u.streams[3];
    const int vent = -u.streams[4];
    const ValueSet& f = m.Current(feed);
    const ValueSet& ci = m.Current(coolantIn);
    const ValueSet& co = m.Current(coolantOut);
    const double Ff = m.streams[feed].F;      // kmol/h
    const double Fc = m.streams[coolantIn].F; // kmol/h
    const double Fv = m.streams[vent].F;
    const double Fl = m.streams[condensate].F;
    ValueSet& vap = r.vapour;
    ValueSet& liq = r.liquid;
    ValueSet& cond = r.condensation;
    double& Nc = cond.M; // kmol/h
    double* y = vap.x;
    double* x = liq.x;

    // 1. Gas volume, m3.
    const double Vg = std::max((1.25 * r.H - r.L) * r.area, 0.001);

    // 2. Log-mean temperature difference, K, and the coolant side's loss, kJ/h.
    const double dT1 = std::max(f.T - co.T, 1e-128);
    const double dT2 = std::max(vap.T - ci.T, 1e-128);
    const double lmtd = dT1 == dT2 ? dT1 : (dT1 - dT2) / std::log(dT1 / dT2);
    // The loss never carries the coolant past the surroundings' temperature within the step.
    const double Tamb = m.sys.referenceT;
    const double mostLoss =
        ServiceHeatCapacity(ci, co) * std::fabs(co.T - Tamb) * (Fc + r.Mc / dt); // kJ/h
    const double ql = std::clamp((co.T - Tamb) * r.kc, -mostLoss, mostLoss);

    // 3. Share of the tubes above the condensate.
    const double wetted = std::min(1.0, (r.H - r.L) / r.H + 0.2);

    // 4. Duty, kJ/h, limited by what the coolant can take and the vapour can give.
    const double vapourFactor = std::max(1 + 0.8 * (Ff - r.F1ref) / r.F1ref, 0.0);
    const double coolantFactor = std::max(1 + 0.8 * (Fc - r.F2ref) / r.F2ref, 0.0);
    const double law =
        std::sqrt(vapourFactor) * r.U * std::sqrt(coolantFactor) * wetted * wetted * r.A * lmtd;
    const double coolantLimit =
        JacketFluidLimit(ServiceHeatCapacity(ci, co) * (f.T - co.T), ci, co, r.Mc, Fc, dt) + ql;
    const double vapourLimit = basic.Cp(y, 1) * (vap.T - ci.T) * 0.5 * (0.25 * r.Mt + vap.M) / dt +
                               ((f.E - vap.E) * Ff - (cond.E - vap.E) * Nc);
    auto limited = [&](double q) {
        return std::max(std::min(std::max(std::min(q, coolantLimit), 0.0), vapourLimit), 0.0);
    };
    // Halfway from the last step's duty towards the limited law, within the limits: at a pinch
    // (the vapour at the coolant's temperature, a vapour of mostly inert gas) the law and the
    // limits swing with the temperatures they move, between two values every step.
    const double Q = limited(0.5 * (r.Q + limited(law)));
    r.Q = Q;

    // What condenses in this step, at the rate, composition and enthalpy of the last one: the
    // vapour gives it and the condensate takes it.
    ValueSet taken = cond;

    // 5. Vapour holdup, kmol (it falls by at most an eighth), and composition. What condenses
    //    yields first: the vent and the feed are what their streams carry, so a holdup kept from
    //    falling further by less condensation loses nothing, where holding it up against them
    //    would make vapour (a feed that stops for a step under a vent that goes on).
    Nc = std::min(Nc, std::max(Ff - Fv + kVentShare * vap.M / dt, 0.0));
    taken.M = Nc;
    vap.M = std::max(vap.M + std::max(-0.125 * vap.M, dt * (Ff - Fv - Nc)), 1e-16);
    double change[kMaxComponents]; // kmol over the step at the old composition's reference
    for (int c = 0; c < NC; ++c) change[c] = dt * ((f.x[c] - y[c]) * Ff - (cond.x[c] - y[c]) * Nc);
    UpdateComposition(basic, y, change, vap.M);

    // 6. Vapour energy, kJ/kmol; the tubes take their share of the temperature change.
    vap.E += dt * ((f.E - vap.E) * Ff - (cond.E - vap.E) * Nc - Q) / (vap.M + 1e-32);
    vap.T += (basic.TfromH(vap.E, y, 1) - vap.T) * vap.M / (vap.M + 0.9 * r.Mt);
    vap.E = basic.H(vap.T, y, 1);

    // 7. Condensation rate, kmol/h: what takes the heat the coolant removes beyond the feed's
    //    sensible heat (each kmol condensing leaves its latent heat in the vapour), plus half
    //    the rate that brings the vapour to its dew point within the step. (Adding the dew-point
    //    term to the last rate instead, as an integral, swings without end: the rate and the
    //    vapour's enthalpy then integrate each other.) The sensible heat is the feed's enthalpy
    //    above its own composition's at the vapour temperature, and the latent heat that of what
    //    condenses: measured against the vapour's mean enthalpy instead, a vapour of mostly
    //    inert gas (whose mean enthalpy holds little latent heat) would never condense.
    const double Tdew = basic.BubbleDew(vap.P, y, vap.T, cond.x, 1);
    basic.Normalise(cond.x);
    cond.T = vap.T;
    cond.E = basic.H(vap.T, cond.x, 0);
    const double latent = basic.Latent(vap.T, cond.x);
    if (latent > kLeastLatent)
        Nc = (Q - (f.E - basic.H(vap.T, f.x, 1)) * Ff) / latent +
             0.5 * (basic.H(Tdew, y, 1) - vap.E) * vap.M / (latent * dt);
    Nc = std::clamp(Nc, 0.0, 0.05 * vap.M / dt + Ff);
    //    What condenses at the first liquid's composition takes no component beyond its share
    //    of what the vapour holds and the feed brings within the next step: a vapour of mostly
    //    inert gas below its dew point would else condense water and methanol it does not have
    //    (and the inert gas with them). Counting the vapour alone, a small vapour space that the
    //    feed replaces within a few steps condensed less than its feed, and the coolant's heat
    //    went into cooling the vapour far below its dew point, which the vent then blew off.
    for (int c = 0; c < NC; ++c)
        if (cond.x[c] > 0)
            Nc = std::min(Nc, kCondensingShare * (vap.M * y[c] / dt + Ff * f.x[c]) / cond.x[c]);

    // 8. Pressure, kPa; a flooded drum stops its feed. As the condensate closes over the feed
    //    inlet in the last kFloodBand below the top, the feed sees the pressure rise towards its
    //    own, so that it stops smoothly: stopped at once, it would flow and stop on alternate
    //    steps while the level moves across the top by what a step condenses.
    vap.P = physics::kGasConstant * vap.M * vap.T / Vg;
    const bool flooded = r.L >= r.H;
    const double closing =
        flooded ? 1.0 : std::clamp((r.L - (r.H - kFloodBand)) / kFloodBand, 0.0, 1.0);
    m.streams[feed].Pto =
        vap.P + (flooded ? kFloodedPressure : closing * std::max(f.P - vap.P, 0.0));
    if (flooded) r.L = r.H;

    // 9. Vent.
    StreamRecord& ventRecord = m.streams[vent];
    ventRecord.Fmax = kVentShare * vap.M / dt + (Ff - Nc);
    ventRecord.Pfr = vap.P;
    CopyState(m.Next(vent), vap, 1, NC);

    // 10. Condensate holdup (it falls by at most seven eighths), composition and energy.
    liq.M = std::max(liq.M + dt * (taken.M - Fl), 0.125 * liq.M);
    for (int c = 0; c < NC; ++c) change[c] = dt * (taken.x[c] - x[c]) * taken.M;
    UpdateComposition(basic, x, change, liq.M);
    r.L = LiquidMolarVolume(basic, x) * liq.M / r.area;
    liq.E += dt * (taken.E - liq.E) * taken.M / (liq.M + 1e-32);
    liq.T += (basic.TfromH(liq.E, x, 0) - liq.T) * liq.M / (liq.M + 0.1 * r.Mt);
    liq.E = basic.H(liq.T, x, 0);

    // 11. Condensate outlet: the drum's bottom pressure, plus the feed's when flooded (rising
    //     with the feed's back pressure over the band below the top).
    StreamRecord& condRecord = m.streams[condensate];
    condRecord.Fmax = liq.M <= 1e-16 ? 0.0 : 0.25 * liq.M / dt + 0.875 * Nc;
    const double Pb = vap.P + basic.Mw(x) * liq.M / r.area * physics::kGravityKpa;
    liq.P = Pb;
    condRecord.Pfr = Pb + closing * f.P;
    CopyState(m.Next(condensate), liq, 0, NC);

    // 12. Coolant outlet.
    StepJacketOutlet(basic, m.Next(coolantOut), ci, co, Fc, m.streams[coolantOut].Pfr, Q - ql, r.Mc,
                     dt, r.coolantFlash != 0);
    return 0;
}

std::span<std::uint8_t> CCondens::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CCondens::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    const CondensRecord& r = records[i];
    if (quantity == "LEVEL") return &r.L;
    if (quantity == "P") return &r.vapour.P;
    if (quantity == "T") return &r.vapour.T;
    if (quantity == "TL") return &r.liquid.T;
    if (quantity == "HOLDUP_V") return &r.vapour.M;
    if (quantity == "HOLDUP_L") return &r.liquid.M;
    if (quantity == "DUTY") return &r.Q;
    if (quantity == "CONDENSATION") return &r.condensation.M;
    return nullptr;
}

void CCondens::Transfer(StateStream& s) {
    TransferRecords(s, records);
}

} // namespace kestro
