#pragma once
// CStrm: the stream table. Every stream keeps its state twice (two value sets); within a step
// units read the current set and write the next set, and the run loop swaps the roles.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/basic.h"

namespace kestro {

class Model;

constexpr int kMaxStrm = 1200; // MAX_STRM

// One value set: 105 doubles.
struct ValueSet {
    double M = 0;                  // holdup slot, kmol
    double T = 0;                  // temperature, K
    double P = 0;                  // pressure, kPa
    double V = 0;                  // vapour mole fraction 0..1
    double E = 0;                  // molar enthalpy, kJ/kmol
    double x[kMaxComponents] = {}; // mole fractions, NC used
};
static_assert(sizeof(ValueSet) == 840);

// Stream record, 1752 bytes: fixed part (single) and the two value sets.
struct StreamRecord {
    char name[16] = {};    // at most 15 characters
    std::int16_t from = 0; // source unit (topology number), 0 = environment
    std::int16_t to = 0;   // destination unit, 0 = environment
    std::int16_t At = 0;   // 0 or 1 from the stream file, for the unit models
    std::int16_t spare = 0;
    double Mw = 0;   // kg/kmol
    double rho = 0;  // kg/m3
    double Pfr = 0;  // pressure at the source end, kPa
    double Pto = 0;  // pressure at the destination end, kPa
    double F = 0;    // molar flow, kmol/h
    double Fmax = 0; // flow limit valves may draw, kmol/h (1e16 = unlimited)
    ValueSet set[2];
};
static_assert(sizeof(StreamRecord) == 1752);
static_assert(offsetof(StreamRecord, Mw) == 24 && offsetof(StreamRecord, Fmax) == 64);
static_assert(offsetof(StreamRecord, set) == 72);

class CStrm {
public:
    CStrm();

    // Stream number 1..count whose name matches case-insensitively, 0 if none.
    int FindStream(std::string_view name) const;
    // Appends a stream named from the topology; returns its number. Throws LoadError above
    // kMaxStrm or for a name that does not fit.
    int AppendStream(std::string_view name);

    // Reads the stream file (the Stream entry) and writes "strm.out". Throws LoadError.
    void ReadStreams(Model& model);
    // The end-of-step update of Mw and rho. Returns the first stream whose values are not all
    // finite (flow, pressures, the next T, P, V, E, M and Mw, the current composition), 0 if
    // none.
    int EndOfStep(const Model& model);
    // The first stream whose values in value set `set` (its nc mole fractions among them) are
    // not all finite, 0 if none.
    int FirstNotFinite(int set, int nc) const;

    StreamRecord& operator[](int k) { return records[k]; }
    const StreamRecord& operator[](int k) const { return records[k]; }

    std::vector<StreamRecord> records; // 0..kMaxStrm, record 0 is "NONAME"
    int count = 0;
};

} // namespace kestro
