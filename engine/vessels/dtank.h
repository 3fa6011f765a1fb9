#pragma once
// CDtank (type 7, "DTANK"): the vertical two-phase drum. A vapour and a liquid holdup at one
// temperature move towards vapour-liquid equilibrium; the drum's pressure follows the ideal gas
// in the vapour space and its level the liquid volume. Optionally a jacket (the last two streams
// of the unit's list: jacket inlet, jacket outlet) exchanges heat between a service stream and
// the contents. The drum sets the pressures and flow limits of its process streams so that the
// valves draw vapour from the top and liquid from the bottom.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/unit.h"
#include "engine/vessels/jacket.h"

namespace kestro {

// DTANK parameter record (switch bytes 12.. fall in the name: the drum has none of its own).
struct DtankRecord {
    char name[20];                 // unit name from the parameter line
    std::uint8_t phase[kUnitStrm]; // per stream of the list: 1 vapour (V > 0.5 at load), 0 liquid
    std::int16_t jacket;           // non-zero: the last two streams are jacket inlet and outlet
    std::int16_t jacketFlash;      // non-zero: the jacket fluid may change phase
    ValueSet vapour;               // M_V kmol, T_V K, P kPa (drum top), V_V, E_V kJ/kmol, y
    ValueSet liquid;               // M_L kmol, T_L K, P_L kPa (bottom), V_L, E_L kJ/kmol, x
    double D;                      // diameter, m
    double H;                      // height of the vessel volume, m
    double Hmax;                   // height of the liquid space, m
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
};

// The height of a drum's liquid space, m: its wall and the full-drum test are measured on it.
inline double LiquidSpace(const DtankRecord& r) {
    return r.Hmax;
}

// What the drum variants (TYPE15, TYPE16) change in the drum's step.
struct DrumRules {
    double leastTemperature;  // K after a step
    bool floorSetsEnthalpies; // at the floor, E_V, E_L and E follow the floor's temperature
    double levelMargin;       // m: the level stays at least this far below H
    double fullMargin;        // m: the drum is full from this far below its liquid space on
    bool enthalpiesAtLevel;   // E_L := H(T, x, 0), E_V := H(T, y, 1) after the level
    double outletShare;       // > 0: each outlet may draw this share of its phase in a step;
                              // 0: half of the phase, shared equally among its outlets
    JacketLmtd lmtd;
    // The temperature estimate divides by Cpm + 1e-16 and the pressure by Vg + 1e-16 (else: no
    // estimate without a heat capacity, and Vg alone).
    bool offsetDenominators;
    // The jacket duty moves halfway from the last step's towards its law (no swing at a pinch).
    bool relaxJacketDuty = false;
};

inline constexpr DrumRules kDtankRules{.leastTemperature = 298.15,
                                       .floorSetsEnthalpies = true,
                                       .levelMargin = 0.02,
                                       .fullMargin = 0.02000001,
                                       .enthalpiesAtLevel = false,
                                       .outletShare = 0,
                                       .lmtd = JacketLmtd::Plain,
                                       .offsetDenominators = false,
                                       .relaxJacketDuty = true};

// Loading steps shared by the drum and its variants, after the geometry is bounded: the contents
// from the first vapour and liquid process outflows, the phase bytes, the holdups, the wall and
// the jacket holdup. Returns what is missing, leaving the message to the family.
enum class DrumOutlets { Found, NoLiquid, NoVapour };
template <class Record>
DrumOutlets LoadDrumContents(const Model& m, Record& r, const UnitRecord& u, int processCount);

// One step of a drum (DTANK or a variant) whose process streams are the first processCount of
// its list; the jacket, when set, is the last two. Writes the next value sets of its outflows.
template <class Record>
void StepDrum(Model& m, Record& r, const UnitRecord& u, int processCount, const DrumRules& rules);

// The pressures a drum gives its streams, kPa: the top (feeds, vapour outlets) and the bottom
// (liquid outlets), both raised on a full drum.
struct DrumPressures {
    double top = 0;
    double bottom = 0;
};
// The drum's step up to its streams (for the three-phase tank TTANK, which draws its liquids
// otherwise): balances, jacket, energy, interphase transfer, temperature, level and pressures.
template <class Record>
DrumPressures StepDrumContents(Model& m, Record& r, const UnitRecord& u, int processCount,
                               const DrumRules& rules);
// The state a drum hands to an outflow: T, P, V, E and the NC mole fractions.
void CopyDrumContents(ValueSet& to, const ValueSet& from, int NC);

// Texts of the load errors that name the family: jacket stream order (unit), jacket phases
// (inlet, outlet, unit), no liquid outlet (unit), no vapour outlet (unit).
struct DrumLoadTexts {
    const char* jacketOrder;
    const char* jacketPhase;
    const char* noLiquid;
    const char* noVapour;
};
// Fields 3 to 9 + NC of a drum line (D H Hmax L jacket jacketFlash Uj f1 .. fNC) and the load
// (shared by DTANK and TTANK): the bounded geometry and LoadDrumContents. Throws LoadError with
// the texts.
void LoadDrumLine(Model& m, const TokenReader& line, const UnitRecord& u, std::string_view name,
                  const DrumLoadTexts& texts, DtankRecord& r);
// Number of process streams (the list without the jacket streams).
int DrumProcessStreams(const DtankRecord& r, const UnitRecord& u);

class CDtank : public CUnit {
public:
    static constexpr int kType = unit_type::DTANK;
    explicit CDtank(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "DTANK" section: "first name D H Hmax L jacket jacketFlash Uj f1 .. fNC".
    // Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    // "LEVEL" m; "P" drum top pressure, kPa; "PBOTTOM" bottom pressure P_L, kPa; "T" K;
    // "HOLDUP" M, "HOLDUP_V" M_V, "HOLDUP_L" M_L, kmol; "Q" jacket duty, kJ/h.
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    void Transfer(StateStream& s) override;

    std::vector<DtankRecord> records{DtankRecord{}}; // 0..count

    // Extra pressure on a full drum's streams, kPa.
    static constexpr double kFullDrumPressure = 4000;
    // Level band below the full level (Hmax - 0.02 m) over which it rises from 0, m.
    static constexpr double kFullDrumBand = 0.02;
    // Lowest drum temperature after a step, K.
    static constexpr double kLeastTemperature = kDtankRules.leastTemperature;
    // Share of a component's amount in the giving phase that may change phase in one step.
    static constexpr double kTransferLimit = 0.9125;

private:
    // Number of process streams (the list without the jacket streams).
    int ProcessStreams(int i) const;
};

} // namespace kestro
