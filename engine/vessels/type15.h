#pragma once
// CType15 (type 15, "TYPE15") and CType16 (type 16, "TYPE16"): plant variants of the two-phase
// drum DTANK with a single height H (the liquid space is the whole vessel), a 203 K temperature
// floor that leaves the enthalpies alone, phase enthalpies renewed after the level, outlets that
// each may draw a tenth of their phase in a step, and diagnostics on the console (standard
// output) that end the engine. Both sit on the common attach of types 15..32: each unit's record
// is the start of its 512524 zero bytes; switches address bytes 12.. (in the name: the drum has no
// switch bytes of its own).
//
// Section lines: "unit name D H L jacket jacketFlash Uj f1 .. fNC" (the first word is the unit,
// the second a name kept in the record), at least NC + 8 words. With a jacket the last two streams
// of the unit's list are the jacket inlet and outlet.
//
// TYPE16 is TYPE15 with these differences: its temperature floor is 273 K, and its line carries
// two more values after the factors (at least NC + 10 words), the pressures its outlets deliver
// above the drum's:
//   dPV  kPa added to the top pressure on every vapour outlet (a vent's back pressure when
//        negative, a blower's rise when positive);
//   dPL  kPa added to the bottom pressure on every liquid outlet (a bottoms pump's head).
// An outlet's Pfr is never below 0. The feeds, the holdups and the flow limits are TYPE15's.
//
// Quantities of the measurement wiring (UNIT <drum> <name>): "LEVEL" m, "P" top pressure kPa,
// "PBOTTOM" kPa, "T" K, "HOLDUP", "HOLDUP_V", "HOLDUP_L" kmol, "Q" jacket duty kJ/h.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/placeholder_family.h"
#include "engine/core/stream.h"
#include "engine/vessels/dtank.h"

namespace kestro {

struct Type15Record {
    char name[16];                 // the line's second word (at most 15 characters kept)
    std::uint8_t phase[kUnitStrm]; // per stream of the list: 1 vapour (V > 0.5 at load), 0 liquid
    std::int16_t jacket;           // non-zero: the last two streams are jacket inlet and outlet
    std::int16_t jacketFlash;      // non-zero: the jacket fluid may change phase
    ValueSet vapour;               // M_V kmol, T_V K, P kPa (drum top), V_V, E_V kJ/kmol, y
    ValueSet liquid;               // M_L kmol, T_L K, P_L kPa (bottom), V_L, E_L kJ/kmol, x
    double D;                      // diameter, m
    double H;                      // height, m
    double L;                      // liquid level, m
    double E;                      // mean molar enthalpy of the whole holdup, kJ/kmol
    double M;                      // total holdup M_V + M_L, kmol
    double area;                   // cross-section, m2
    double wallMass;               // steel wall, kg
    double f[kMaxComponents];      // factors of the equilibrium ratios
    double Uj;                     // jacket coefficient at 200 kmol/h, kJ/(h m2 K)
    double wallArea;               // jacket area, m2
    double Q;                      // jacket duty of the last step, kJ/h, + from drum to jacket
    double Mj;                     // jacket holdup, kmol
    double dPV;                    // TYPE16: vapour outlets' pressure above the top, kPa
    double dPL;                    // TYPE16: liquid outlets' pressure above the bottom, kPa
};
static_assert(offsetof(Type15Record, phase) == 16 && offsetof(Type15Record, jacket) == 80 &&
              offsetof(Type15Record, jacketFlash) == 82);

inline double LiquidSpace(const Type15Record& r) {
    return r.H;
}

class CType15 : public CCommonRecordFamily {
public:
    static constexpr int kType = unit_type::TYPE15;
    // Lowest drum temperature after a step, K.
    static constexpr double kLeastTemperature = 203;
    // Share of its phase an outlet may draw in one step.
    static constexpr double kOutletShare = 0.1;

    explicit CType15(Model& model) : CType15(model, kType, kRules, 0) {}

    int StepUnit(int i) override;
    // Ends the engine with a console diagnostic on a line it cannot take.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;

    // Drum i (1..count).
    Type15Record& record(int i) { return TypedRecord<Type15Record>(i); }
    const Type15Record& record(int i) const { return TypedRecord<Type15Record>(i); }

protected:
    static constexpr DrumRules kRules{.leastTemperature = kLeastTemperature,
                                      .floorSetsEnthalpies = false,
                                      .levelMargin = 0.01,
                                      .fullMargin = 0.01000001,
                                      .enthalpiesAtLevel = true,
                                      .outletShare = kOutletShare,
                                      .lmtd = JacketLmtd::Offset,
                                      .offsetDenominators = true};

    // extraValues: values after the factors on a line (scanned into dPV, dPL).
    CType15(Model& model, int type, const DrumRules& rules, int extraValues)
        : CCommonRecordFamily(model, type), rules_(rules), extraValues_(extraValues) {}

private:
    const DrumRules& rules_;
    int extraValues_;
};

class CType16 : public CType15 {
public:
    static constexpr int kType = unit_type::TYPE16;
    static constexpr double kLeastTemperature = 273;

    explicit CType16(Model& model) : CType15(model, kType, kRules16, 2) {}

    int StepUnit(int i) override;

private:
    static constexpr DrumRules kRules16{.leastTemperature = kLeastTemperature,
                                        .floorSetsEnthalpies = false,
                                        .levelMargin = 0.01,
                                        .fullMargin = 0.01000001,
                                        .enthalpiesAtLevel = true,
                                        .outletShare = kOutletShare,
                                        .lmtd = JacketLmtd::Offset,
                                        .offsetDenominators = true};
};

} // namespace kestro
