/*
 * Loads and steps two drum variants over one shared drum model. Loading checks the line, limits
 * the sizes and only then sets up the contents, which are built from the limited record. A step
 * checks the stream list and hands the record to the shared step; the second variant then shifts
 * the outlet pressures by two loaded values. Bad input is not thrown as an error here: a text is
 * printed and the engine ends.
 */
#include "engine/vessels/type15.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "engine/core/family_kit.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CType15)
KESTRO_FAMILY_MAKER(CType16)

namespace {

constexpr double kLeastSize = 0.1; // m: D and H are at least this

// The drum variants' diagnostics: console text, then the engine ends.
[[noreturn]] __attribute__((format(printf, 1, 2))) void Diagnose(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = platform::GbkVFormat(format, args);
    va_end(args);
    platform::FatalConsoleText(text);
}

// A jacket takes the last two entries, so 5 streams leave 3. The floor gives 0 instead of -1 for a
// jacketed unit with one stream.
int ProcessStreams(const Type15Record& r, const UnitRecord& u) {
    return std::max(u.streamCount - (r.jacket != 0 ? 2 : 0), 0);
}

} // namespace

void CType15::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(1));
        const int i = FindUnit(name);
        if (i == 0)
            Diagnose("\nError type12-name %s in file %s !\n", name.c_str(), in.fileName().c_str());
        CountDefinition(defined, topologyNumber(i));
        const int NC = m.basic.NC;
        // With NC = 2 at least 10 words are needed: the factors are words 9 and 10, and any extra
        // values follow from word 11.
        if (line.count() < NC + 8 + extraValues_)
            Diagnose("\nLack parameters on %s in file %s !\n", name.c_str(), in.fileName().c_str());

        Type15Record& r = record(i);
        r = Type15Record{};
        // "%s%lf%lf%lf%hd%hd%lf" from word 2: the first word that does not convert stops the
        // scan and the later fields stay 0; the factors and the extra values follow.
        std::string_view stored;
        FieldScanner scan(line, 2);
        (void)(scan.Word(stored) && scan.Double(r.D) && scan.Double(r.H) && scan.Double(r.L) &&
               scan.Short(r.jacket) && scan.Short(r.jacketFlash) && scan.Double(r.Uj));
        CopyText(r.name, sizeof r.name, stored);
        // Read by word position, so a scan that stopped early above does not shift the factors.
        for (int c = 0; c < NC; ++c) ScanField(line, 9 + c, r.f[c]);
        if (extraValues_ > 0) {
            FieldScanner extra(line, 9 + NC); // "%lf%lf"
            (void)(extra.Double(r.dPV) && extra.Double(r.dPL));
        }

        r.D = std::max(r.D, kLeastSize);
        r.H = std::max(r.H, kLeastSize);
        // H is limited first because L depends on it: a height of 0 becomes 0.1, and the level is
        // then at most 0.099 m.
        r.L = std::min(std::max(r.L, 0.0), 0.99 * r.H);
        switch (LoadDrumContents(m, r, units[i], ProcessStreams(r, units[i]))) {
        case DrumOutlets::NoLiquid:
            Diagnose("\nNo output of liquid on %s !\n", name.c_str());
        case DrumOutlets::NoVapour:
            Diagnose("\nNo output of vapor on %s !\n", name.c_str());
        case DrumOutlets::Found:
            break;
        }
    });
}

int CType15::StepUnit(int i) {
    Type15Record& r = record(i);
    const UnitRecord& u = units[i];
    const int processCount = ProcessStreams(r, u);
    if (processCount < 2) Diagnose("\nError streams-number of DTANK: %s !\n", u.name);
    const int n = u.streamCount;
    // The last two entries must be the jacket's inflow, then its outflow. The indices hold,
    // because two process streams plus a jacket mean at least 4 entries.
    if (r.jacket != 0 && (u.streams[n - 2] <= 0 || u.streams[n - 1] >= 0))
        Diagnose("\nError stream-sequence of DTANK: %s !\n", u.name);
    StepDrum(m, r, u, processCount, rules_);
    return 0;
}

int CType16::StepUnit(int i) {
    // Must run first: the offsets below are added to the Pfr it leaves in each outlet.
    CType15::StepUnit(i);
    const Type15Record& r = record(i);
    const UnitRecord& u = units[i];
    const int processCount = ProcessStreams(r, u);
    for (int k = 0; k < processCount; ++k) {
        const int s = u.streams[k];
        if (s >= 0) continue;
        StreamRecord& out = m.streams[-s];
        // The sum is held at zero: a Pfr of 10 with an offset of -20 ends at 0, not -10.
        out.Pfr = std::max(out.Pfr + (r.phase[k] == 1 ? r.dPV : r.dPL), 0.0);
    }
    return 0;
}

const double* CType15::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > recordCount()) return nullptr;
    const Type15Record& r = record(i);
    if (quantity == "LEVEL") return &r.L;
    if (quantity == "P") return &r.vapour.P;
    if (quantity == "PBOTTOM") return &r.liquid.P;
    if (quantity == "T") return &r.vapour.T;
    if (quantity == "HOLDUP") return &r.M;
    if (quantity == "HOLDUP_V") return &r.vapour.M;
    if (quantity == "HOLDUP_L") return &r.liquid.M;
    if (quantity == "Q") return &r.Q;
    return nullptr;
}

} // namespace kestro
