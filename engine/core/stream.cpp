/*
 * Fills the stream table and keeps its derived values current. AppendStream must first create the
 * records by name; ReadStreams then matches each file line to one of them, computes the starting
 * state and writes a check listing. During the run EndOfStep refreshes molar mass and density from
 * the two value sets, and both it and FirstNotFinite report the lowest-numbered stream holding a
 * value that is not finite.
 */
#include "engine/core/stream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/load_error.h"
#include "engine/core/model.h"
#include "engine/core/physical_constants.h"
#include "engine/core/tokens.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestro {

namespace {

constexpr double kLowestPressure = 1e-32; // kPa; pressures are never 0 so ratios stay finite
constexpr double kUnlimitedFlow = 1e16;   // kmol/h

void WriteListingHeader(std::FILE* out, const CBasic& basic) {
    std::fputs(platform::GbkFormat("//Stream_name___ F_kmol/hr T(Pfr)_℃ Pfr___kPa Pto___kPa "
                                   "V___%%(mol) At_0or1 ")
                   .c_str(),
               out);
    // Each heading takes 3 + 11 = 14 characters, the width of a "%13.9f " fraction column below
    // it.
    for (int c = 0; c < basic.NC; ++c)
        std::fprintf(out, "%-3d%-11.11s", c + 1, basic.components[c].name);
    std::fputs(" E__kj/kmol Mw_kg/kmol\n", out);
}

} // namespace

// The whole table is allocated here, so AppendStream only fills the next record and never moves
// the earlier ones.
CStrm::CStrm() : records(kMaxStrm + 1) {
    std::strcpy(records[0].name, "NONAME");
}

int CStrm::FindStream(std::string_view name) const {
    for (int k = 1; k <= count; ++k)
        if (platform::EqualsNoCase(records[k].name, name)) return k;
    return 0;
}

int CStrm::AppendStream(std::string_view name) {
    // Stream 1200 still fits; the next one throws.
    if (count + 1 > kMaxStrm) ThrowLoadError("物流数目大于MAX_STRM(%d)!", kMaxStrm);
    StreamRecord& record = records[count + 1];
    if (!CopyName(record.name, sizeof record.name, name)) {
        const std::string text(name);
        ThrowLoadError("物流名字%s太长(最多%d个字符)!", text.c_str(),
                       static_cast<int>(sizeof record.name) - 1);
    }
    // The count rises only after the name has been accepted, so a failed append leaves the table's
    // length unchanged.
    return ++count;
}

void CStrm::ReadStreams(Model& model) {
    const CBasic& basic = model.basic;
    const char* fileName = model.sys.FileName(kStreamFile);
    std::FILE* file = platform::OpenRegularForReading(model.sys.Resolve(fileName));
    if (file == nullptr) ThrowLoadError("无法打开文件%s!", fileName);
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};

    // Taking the smallest of the three keeps the loops inside x, liquid, vapour and the component
    // table.
    const int nc = std::min({basic.NC, kMaxComponents, static_cast<int>(basic.components.size())});
    std::vector<bool> defined(count + 1, false);
    TokenReader in(file, fileName);
    double liquid[kMaxComponents] = {};
    double vapour[kMaxComponents] = {};

    while (in.Next()) {
        if (in.count() == 0 || in.IsComment() || in.IsSectionMark()) continue;
        const std::string name(in.word(1));
        auto missing = [&] {
            ThrowLoadError("文件%s中(第%d行)物流%s缺少参数!", fileName, in.lineNumber(),
                           name.c_str());
        };
        // Words 1 to 7 are name, F, T, Pfr, Pto, V and At, then come nc fractions and the mass
        // flag. With nc = 3 the fractions are words 8 to 10 and the flag is word 11, so 11 words
        // are required.
        if (in.count() < nc + 8) missing();
        const int k = FindStream(name);
        if (k == 0) ThrowLoadError("文件%s中物流%s名字错误!", fileName, name.c_str());
        if (defined[k]) ThrowLoadError("文件%s中物流%s被多次定义!", fileName, name.c_str());
        // Marked per record, not per name text, so a repeat in different letter case is still
        // caught.
        defined[k] = true;

        StreamRecord& s = records[k];
        ValueSet& v = s.set[0];
        double T = 0;
        // A word that holds no number counts as a missing parameter; a value that is no finite
        // number is a data error naming the word.
        if (!ScanField(in, 2, s.F) || !ScanField(in, 3, T) || !ScanField(in, 4, s.Pfr) ||
            !ScanField(in, 5, s.Pto) || !ScanField(in, 6, v.V) || !ScanShort(in.word(7), s.At))
            missing();
        // The file gives °C and the value sets hold K: 25 becomes 298.15.
        v.T = T + physics::kCelsiusZero;
        v.V = std::clamp(v.V, 0.0, 1.0);
        if (s.Pfr < kLowestPressure) s.Pfr = kLowestPressure;
        if (s.Pto < kLowestPressure) s.Pto = kLowestPressure;

        for (int c = 0; c < nc; ++c)
            if (!ScanField(in, 8 + c, v.x[c])) missing();
        int massFractions = 0;
        if (!ScanInt(in.word(nc + 8), massFractions)) missing();
        // Fractions are normalised before any conversion from mass, and every property below uses
        // the resulting x.
        basic.Normalise(v.x);
        if (massFractions != 0) basic.MoleFromMass(v.x, 1);

        v.P = s.Pfr;
        // V was clamped above, so zero or negative input lands here as pure liquid and needs no
        // flash. Otherwise Flash replaces V and supplies both phase compositions, and E is their
        // mole-weighted mean: V = 0.25 gives 0.75 of the liquid enthalpy plus 0.25 of the
        // vapour's.
        if (v.V == 0) {
            v.E = basic.H(v.T, v.x, 0);
        } else {
            v.V = basic.Flash(s.Pfr, v.T, v.x, v.V, liquid, vapour);
            v.E = (1 - v.V) * basic.H(v.T, liquid, 0) + v.V * basic.H(v.T, vapour, 1);
        }

        s.Fmax = kUnlimitedFlow;
        s.Mw = basic.Mw(v.x);
        s.rho = s.Mw / basic.vL(v.x);
        // Both sets start identical, so the first step reads valid values whichever set is
        // current.
        s.set[1] = s.set[0];
    }

    // A stream known from the topology but absent from the file would keep zero pressures and
    // composition, so the load ends here.
    for (int k = 1; k <= count; ++k)
        if (!defined[k]) ThrowLoadError("文件%s中缺少物流%s!", fileName, records[k].name);

    // The check listing; a listing that cannot be written does not stop the load.
    std::FILE* out = std::fopen(model.sys.Resolve("strm.out").c_str(), "w");
    if (out == nullptr) return;
    WriteListingHeader(out, basic);
    for (int k = 1; k <= count; ++k) {
        // The heading is repeated before streams 20, 40, 60 and so on.
        if (k % 20 == 0) WriteListingHeader(out, basic);
        const StreamRecord& s = records[k];
        const ValueSet& v = s.set[model.clock.current];
        std::fprintf(out, "%16.16s %9g %9g %9g %9g %10g %6d   ", s.name, s.F,
                     v.T - physics::kCelsiusZero, s.Pfr, s.Pto, v.V, s.At);
        for (int c = 0; c < nc; ++c) std::fprintf(out, "%13.9f ", 100 * v.x[c]);
        std::fprintf(out, " %9g %9.4f\n", v.E, basic.Mw(v.x));
    }
    std::fputs("$END\n", out);
    std::fclose(out);
}

namespace {

// Whether the stream's flow, pressures and the values of one set are finite, with `more` (a
// sum over a composition, NaN or infinite with any fraction that is). One sum and one test: a
// NaN or an infinity anywhere makes the sum so.
bool IsFinite(const StreamRecord& s, const ValueSet& v, double more) {
    // Infinities of opposite sign add up to NaN, so they cannot cancel to a finite sum.
    return std::isfinite(s.F + s.Pfr + s.Pto + v.T + v.P + v.V + v.E + v.M + more);
}

} // namespace

// Call this before the clock's current and next sets swap roles, since it takes Mw from the set
// just written and the liquid volume from the one the step read.
int CStrm::EndOfStep(const Model& model) {
    const CBasic& basic = model.basic;
    int first = 0;
    for (int k = 1; k <= count; ++k) {
        StreamRecord& s = records[k];
        const ValueSet& next = s.set[model.clock.next];
        s.Mw = basic.Mw(next.x);
        const double vL = basic.vL(s.set[model.clock.current].x);
        s.rho = s.Mw / vL;
        // The composition counts through vL (a NaN fraction leaves Mw at 1): a step late.
        if (first == 0 && !IsFinite(s, next, s.Mw + vL)) first = k;
    }
    return first;
}

int CStrm::FirstNotFinite(int set, int nc) const {
    // Bounds the loop to the x array; with nc = 0 the fractions are simply not checked.
    nc = std::clamp(nc, 0, kMaxComponents);
    for (int k = 1; k <= count; ++k) {
        const StreamRecord& s = records[k];
        const ValueSet& v = s.set[set];
        double sum = 0;
        for (int c = 0; c < nc; ++c) sum += v.x[c];
        if (!IsFinite(s, v, sum)) return k;
    }
    return 0;
}

} // namespace kestro
