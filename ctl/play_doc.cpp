/*
 * Carries out script commands directly on a document in the same process, with no link between
 * them. Operate and Read find a tag in the document's element tables and change or read the record
 * there, so an operation has taken effect in the table when the call returns; only engine commands
 * go through WriteCommand. Advance drives the document's own ticks and measures the time from its
 * clock, so simulated time moves here only while Advance runs.
 */
#include "ctl/play.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/document.h"
#include "platform/text.h"

namespace kestro::play {

// The executor over a document in this process.

std::string DocExecutor::Operate(const Command& c) {
    ControlElements& e = doc_.elements;
    const std::string shown = platform::GbkToUtf8(c.tag);
    if (c.op == Op::Command) {
        // Keeps the truncated value within 32 bits, since converting a larger double would be
        // undefined; 7.9 is written as 7.
        if (!(std::fabs(c.value) < 2147483648.0)) return "ARG is out of range";
        doc_.WriteCommand(static_cast<std::int16_t>(c.kind),
                          static_cast<std::int32_t>(std::trunc(c.value)));
        return "";
    }
    // Index 0 means not found, and the first table that knows the tag wins.
    const int reg = e.regulators.Find(c.tag);
    const int gauge = reg == 0 ? e.gauges.Find(c.tag) : 0;
    const int manual = reg == 0 && gauge == 0 ? e.manuals.Find(c.tag) : 0;
    const int sw = reg == 0 && gauge == 0 && manual == 0 ? e.switches.Find(c.tag) : 0;
    if (reg == 0 && gauge == 0 && manual == 0 && sw == 0) return "no element " + shown;
    const float value = static_cast<float>(c.value);
    switch (c.op) {
    case Op::On:
    case Op::Off:
        if (sw == 0) return shown + " is no switch";
        e.switches.Write(sw, c.op == Op::On ? 1 : 0);
        return "";
    case Op::SetSV: {
        if (reg == 0) return shown + ": cannot be set";
        RegRecord& r = e.regulators[reg];
        // The limits may be stored in either order, so they are sorted before the test.
        if (!(value >= std::min(r.lo, r.hi) && value <= std::max(r.lo, r.hi)))
            return shown + ": the set value must lie within its range";
        r.SV = value;
        return "";
    }
    case Op::SetMV: {
        if (reg == 0) return shown + ": cannot be set";
        if (!(value >= 0.0f && value <= 1.0f)) return shown + ": MV must lie within 0..1";
        RegRecord& r = e.regulators[reg];
        if (r.auto_ != 0) return shown + ": the regulator is not in manual; MV is its own";
        r.MV = value;
        return "";
    }
    case Op::SetManual:
        if (manual == 0) return shown + ": cannot be set";
        if (!(value >= 0.0f && value <= 1.0f)) return shown + ": the value must lie within 0..1";
        e.manuals[manual].value = value;
        return "";
    case Op::Mode: {
        if (reg == 0) return shown + " is no regulator";
        RegRecord& r = e.regulators[reg];
        if (c.mode == "cas" && !CanCascade(r)) return shown + " has no cascade master: cas refused";
        // Three modes map to two flags: man is 0 and 0, auto is 1 and 0, cas is 1 and 1. A cascade
        // therefore also counts as automatic, and SetMV refuses it.
        r.auto_ = c.mode == "man" ? 0 : 1;
        r.cascade = c.mode == "cas" ? 1 : 0;
        return "";
    }
    default:
        return "not an operation";
    }
}

std::string DocExecutor::Read(const Command& c, double& out) {
    ControlElements& e = doc_.elements;
    const bool plain = c.field.empty();
    if (const int reg = e.regulators.Find(c.tag)) {
        out = c.field == "MV" ? e.regulators[reg].MV : e.regulators[reg].PV;
        return "";
    }
    if (const int g = e.gauges.Find(c.tag); g != 0 && (plain || c.field == "PV")) {
        out = e.gauges[g].PV;
        return "";
    }
    if (const int k = e.manuals.Find(c.tag); k != 0 && plain) {
        out = e.manuals[k].value;
        return "";
    }
    if (const int s = e.switches.Find(c.tag); s != 0 && plain) {
        out = e.switches.Read(s);
        return "";
    }
    return platform::GbkToUtf8(c.tag) + ": no such value";
}

double DocExecutor::Advance(double minutes) {
    const double step = doc_.model.clock.stepSeconds / 60; // simulated minutes
    // Rounds to whole ticks but runs at least one, so that a short request still moves time. With
    // a step of 1 s, 0.1 minutes gives 6 ticks and 0.001 minutes gives 1 instead of 0.
    const long ticks = std::max(1L, std::lround(minutes / step));
    const double before = doc_.model.clock.simHours;
    for (long k = 0; k < ticks; ++k) {
        doc_.OnTick();
        if (afterTick) afterTick();
    }
    // Measured on the clock rather than computed from the ticks: if the ticks leave the clock
    // where it was, the result is 0 and Play stops.
    return (doc_.model.clock.simHours - before) * 60;
}

} // namespace kestro::play
