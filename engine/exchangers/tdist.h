#pragma once
// CTdist (type 2, "TDIST"): a column of stages modelled as stacked closed vessels (1 = top).
// Every stage holds one mixture (amount n, composition z) that splits by an isothermal flash at
// the stage's T and P into a liquid pool (x) and a gas space (y). Liquid overflows its weir to
// the stage below; gas flows up to the stage above when the pressure below exceeds the pressure
// above plus the liquid head of the upper stage, and when it does not, liquid weeps down
// instead. The stages start filled with air at their pressure and temperature, so the component
// list holds nitrogen ("N2" or "Nitrogen") and oxygen ("O2" or "Oxygen").
//
// The unit line of the "TDIST" section: "unit stageFile". The stage file (names relative to the
// model folder), a label and a value on each header line:
//     name    D201          column name, used in the messages
//     stages  5             stage count
//     (a heading line)
//     FEED1   1             list 1, the feeds: stream, stage; the list ends at a "$" line
//     $
//     LIQ5    5             list 2, the liquid draws from the pools
//     $
//     GAS1    1             list 3, the gas draws from the gas spaces
//     $vent   101.325       C1, the pressure above the top stage (its vent), kPa
//     ventk   0.5           C2, the vent's conductance, kmol/(h kPa); 0 closes the top
//     dpmin   0.05          C3, the least pressure difference of the gas flow law, kPa
//     weirk   2000          C4 = 2000 / 1, the overflow coefficient, kmol/h per m^1.5
//     weird   1
//     gask    300           C5 = 300 / 1, the gas flow coefficient, kmol/h per sqrt(kPa m3/kg)
//     gasd    1
//     (two heading lines)
//     A h hw T P driver UA Th Uloss label x1 .. xNC      one line per stage, from stage 1
//         A: stage area, m2; h: stage height, m (the vessel volume is A h); hw: weir height, m;
//         T: initial temperature, C; P: initial pressure, kPa; driver: the regulator or manual
//         operator of the heater ("-" none); UA: heater coefficient at full drive, kJ/(h K);
//         Th: heating-medium temperature, C; Uloss: wall loss coefficient, kJ/(h m2 K);
//         label: one word (the stage number, say); x: a liquid composition kept with the stage.
//     A stage line shorter than NC + 10 words ends the load naming the stage and the column.
//     At load A and h are at least 1e-4, T is kept within 150..1000 K, and UA, Uloss and the
//     constants C2, C4 and C5 are not below 0 (C3 not below 1e-6).
//
// One step of a unit (dt in hours):
// 1. Overflow of stage j to j+1: C4 h^1.5 kmol/h, h = liquid volume / A - hw (m); none from
//    the bottom stage. More than one step can take is cut to a third of the pool.
// 2. Pressures: row j balances the gas amount of stage j (ideal gas, Vg/(R T) P, kmol) with the
//    gas feeds and draws and the gas through its joints to the neighbours over the step. A
//    joint carries G = C5 sqrt(dp/rho) (kmol/h; dp = P(j+1) - P(j) - head(j), kPa; rho the
//    density of the gas that flows, kg/m3), taken as linear in the pressures, G = c dp with
//    c = C5 / sqrt(rho max(|dp|, C3)): upwards where dp > 0, downwards where dp < 0 only as far
//    as the upper stage is dry (c times 1 - level / 1 mm), else closed. The top row adds the
//    vent C2 (P1 - C1), the bottom row has no gas below it. The tridiagonal system is solved
//    for all pressures at once, and again (up to 4 times) while a joint's direction disagrees
//    with the pressures it gave.
// 3. Gas flows from those pressures; where dp < 0 C5 sqrt(-dp/rho) of liquid weeps from the
//    upper stage (kmol/h, linear in dp below C3). What would leave a phase of a stage in one
//    step beyond its holdup, with the draws, is cut to a third of what is left; a stage takes
//    liquid from above only while its pool fills less than 99 % of the vessel. The vent blows
//    out the top stage's gas or breathes in air.
// 4. Component balance of every stage's mixture from its three lists (stream F times its
//    composition), the overflows, the weeping, the gas flows and the vent; z is normalised.
// 5. Energy balance of the stage's content and its metal (1 cm of steel over 5.67 V^(2/3) m2,
//    0.46024 kJ/(kg K)): the flows' enthalpies, the heater drive UA (Th - T) and the wall loss
//    Uloss area (T - 298.15), kJ/h. The energy is the state; T follows it (Newton, then secant
//    steps, within 150..1000 K). At each T the mixture splits by the flash at the pressure
//    whose gas fills the room the liquid leaves: P Vg = n_gas R T, Vg = A h - liquid volume
//    (at least 0.1 % of the vessel). A mixture close to one pure component boils at a single
//    pressure; there the vapour fraction is the one whose gas just fills that room. The head of
//    a pool is rho_L g level (kPa, rho_L = Mw / vL of the liquid).
// 6. Outlets: liquid draws take the pool (P + its head, T, x, EL, at most a third of it a step),
//    gas draws the gas space (P, T, y, EV, likewise); feeds see the stage pressure as Pto.
// A full stage: liquid from above stops at 99 % of the vessel (step 3); what its feeds bring
// beyond that mark passes to the stage below while that has room (step 1); and from 98 % on the
// stage pushes back as a full drum does, its feeds' Pto and its draws' Pfr rising by up to
// 4000 kPa at 99 %, so that the valves feeding it close and those drawing from it open. What a
// feed no pressure holds back (one without a valve) brings into a stage whose stages below are
// full stays in that stage.
// Quantities of the measurement wiring (UNIT <column> <name>): "P<j>", "T<j>" (K), "LEVEL<j>"
// (liquid height on stage j, m), "GAS<j>" (gas amount, kmol), "DUTY<j>" (heater, kJ/h).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/basic.h"
#include "engine/core/unit.h"

namespace kestro {

constexpr int kTdistListLength = 64; // streams of one list of a stage

struct TdistStage {
    std::int16_t listCount[3] = {};               // feeds, liquid draws, gas draws
    std::int16_t lists[3][kTdistListLength] = {}; // stream numbers
    std::int16_t driver = 0;                      // regulator + 10000, manual, 0 none
    std::int16_t spare = 0;
    double A = 0, h = 0, hw = 0;    // m2, m, m
    double T0 = 0, P0 = 0;          // initial K, kPa
    double UA = 0;                  // kJ/(h K) at full drive
    double Th = 0;                  // heating medium, K
    double Uloss = 0;               // kJ/(h m2 K)
    double volume = 0;              // A h, m3
    double wallArea = 0;            // 5.67 V^(2/3), m2
    double metalMass = 0;           // kg
    double liquidVolume = 0;        // m3
    double gasVolume = 0;           // m3
    double nGas = 0;                // kmol
    double nLiquid = 0;             // kmol
    double n = 0;                   // total amount, kmol
    double gasFraction = 0;         // nGas / n
    double T = 0, P = 0;            // K, kPa
    double EL = 0, EV = 0;          // kJ/kmol
    double energy = 0;              // content and metal, kJ
    double head = 0;                // liquid head, kPa
    double level = 0;               // liquid height, m
    double overflow = 0;            // liquid to the stage below, kmol/h (weeping included)
    double gasUp = 0;               // gas from the stage below into this one, kmol/h (< 0: down)
    double duty = 0;                // heater, kJ/h
    double x0[kMaxComponents] = {}; // the liquid composition of the stage line
    double x[kMaxComponents] = {};  // liquid
    double y[kMaxComponents] = {};  // gas
    double z[kMaxComponents] = {};  // mixture
};

struct TdistRecord {
    char name[32] = {}; // column name from the stage file
    std::int16_t N = 0; // stages
    std::int16_t spare = 0;
    std::int32_t firstStage = 0;                   // index of stage 1 in the family's stage table
    double C1 = 0, C2 = 0, C3 = 0, C4 = 0, C5 = 0; // column constants (see above)
    double vent = 0; // gas leaving through the vent in the last step, kmol/h (< 0: air in)
};

// Solves a tridiagonal system by forward elimination and back substitution. The arrays are
// 1-based: a[2..n] the sub-diagonal, b[1..n] the diagonal, c[1..n-1] the super-diagonal, d[1..n]
// the right-hand side, replaced by the solution. The work arrays are kept by the owner.
class TridiagonalSolver {
public:
    // Room for systems of up to n unknowns (allocates; not in a model step).
    void Reserve(int n);
    int capacity() const { return static_cast<int>(cPrime_.size()) - 1; }
    // False (d unchanged) when n exceeds the capacity or a pivot is zero.
    bool Solve(int n, const double* a, const double* b, const double* c, double* d);

private:
    std::vector<double> cPrime_{0.0}, dPrime_{0.0};
};

class CTdist : public CUnit {
public:
    static constexpr int kType = unit_type::TDIST;
    explicit CTdist(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "TDIST" section; reads each named stage file. Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The count, the records, then the stage table; a restore must keep every column's layout.
    void Transfer(StateStream& s) override;

    TdistStage& stage(int i, int j) { return stages[records[i].firstStage + j - 1]; }
    const TdistStage& stage(int i, int j) const { return stages[records[i].firstStage + j - 1]; }

    // Component c (0..NC-1) held by the stages of unit i, kmol.
    double ComponentHeld(int i, int c) const;
    // The extra pressure a full stage gives its feeds (Pto) and draws (Pfr), kPa: 0 up to 98 %
    // of the vessel filled with liquid, rising to 4000 at 99 % (a full drum's).
    static double FullStagePush(const TdistStage& s);

    std::vector<TdistRecord> records{TdistRecord{}}; // 0..count
    std::vector<TdistStage> stages;                  // the stages of all columns, unit by unit
    int nitrogen = 0, oxygen = 0;                    // component numbers 1..NC

private:
    void ReadStageFile(int i, const std::string& fileName);
    // Splits stage s at its T: the pressure at which the flash's gas fills the gas space, with
    // the phase amounts, volumes, compositions, head and enthalpies.
    void Split(TdistStage& s) const;
    // The split by a flash at pressure P (kPa); returns P Vg - nGas R T, kJ.
    double SplitAt(TdistStage& s, double P) const;
    // The split at the boiling pressure P of a nearly pure mixture: the vapour fraction whose
    // gas fills the room the liquid leaves, the phases from the ratios at P.
    void SplitByVolume(TdistStage& s, double P) const;

    // The records and stages as the model's files made them: a restore must keep their layout.
    std::vector<TdistRecord> loaded_;
    std::vector<TdistStage> loadedStages_;
    TridiagonalSolver solver_;
    // Rows of the pressure system and the gas conductances, 1-based, sized at load.
    std::vector<double> a_, b_, c_, d_, conductance_, direction_;
    std::vector<double> energyChange_; // kJ in the step, per stage
    double air_[kMaxComponents] = {};
};

} // namespace kestro
