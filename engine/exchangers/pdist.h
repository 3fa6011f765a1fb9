#pragma once
// CPlatdist (type 6, "PDIST"): the dynamic tray-by-tray distillation column. N trays (1 = top),
// each a liquid holdup at its bubble point; liquid flows down over the weirs (Francis), vapour
// flows up at the rate each tray's energy balance gives; a gas space above tray 1 whose amount
// sets the column top pressure; tray pressures below it built up by the clear-liquid heads.
//
// Streams of a unit, in topology order: 1 the reflux to tray 1 (+), 2 the bottom liquid (-),
// 3 the feed to tray N, normally the reboiler return (+), 4 the overhead vapour (-), then
// optionally 5 a further gas inflow of the top space (+) and 6 a further gas outflow (-). Side
// feeds (at most 6, trays 2..N-1) and side draws (at most 4 liquid and 2 vapour, trays 2..N-1)
// are further streams named in the column file.
//
// The unit line of the "PDIST" section: "unit columnFile". The column file (names relative to
// the model folder), one label and one value per header line:
//     name    C101            column name, used in the messages
//     trays   20              N >= 3
//     height  12              H, m, >= 3
//     area    1.2             tray area A, m2, >= 0.1
//     weir    0.05            weir height hw, m, >= 0.0001
//     length  0.9             weir length lw, m, >= 0.1
//     (a heading line)
//     FEED7  10               side feeds: stream, tray; the list ends at a "$" line
//     $
//     DRAW3  5  L             side draws: stream, tray, phase (L, l or 0: liquid); ends at "$"
//     $top   1.0              the last "$" line: label and K_top (kept, the step does not use it)
//     (a heading line)
//     M T P L V x1 .. xNC     N tray lines, top first: holdup kmol, T C, P kPa, liquid and
//                             vapour flows leaving the tray kmol/h, liquid mole fractions
//
// Load checks beyond the messages of the column file: positions 1 to 4 of the topology must be
// there with their signs ("塔%s的物流顺序错误!"), a tray takes one side feed and one side draw of
// each phase (a second is refused as a wrong position), and a tray line short of its numbers
// ends the load ("塔%s的第%d块塔板数据不全!"). Messages name the column of the column file.
//
// At load every tray holding liquid is put at its bubble point (its T from the file is the start
// value); an empty tray keeps the T of its line until liquid reaches it. Each step gives the
// reflux (position 1) the top tray's pressure as its Pto and the reboiler return (position 3)
// the bottom tray's, as it gives every side feed its tray's.
// The top gas amount is the state of the gas space: the step adds the net gas flow to it and
// the pressure follows as P1 = n R Ttop / V_top with the top space's own temperature (the
// amount at load likewise), moving at most 1 % a step (a surge lags in the pressure, not in the
// amount). Tray 1's bubble point is not the gas's temperature: a cold inert blanket would jump
// in pressure as the first liquid reaches tray 1, and swing as the tray empties and fills. The
// liquid from above enters a tray as it left the tray above (its flow and composition at the start
// of the step), and tray N gives up the liquid its outlet carries in the same step; the vapour
// compositions are normalised after each bubble point: so the component balances of the trays and
// the top space close. Quantities of the measurement wiring (UNIT <column> <name>): "P" top
// pressure kPa, "TTOP" top space temperature K, "LEVEL" bottom level m, "T<j>", "P<j>", "M<j>",
// "L<j>", "V<j>" of tray j (K, kPa, kmol, kmol/h, kmol/h).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/basic.h"
#include "engine/core/unit.h"

namespace kestro {

// One tray of a column, in the family's tray table.
struct PdistTray {
    double M = 0;                // liquid holdup, kmol
    double T = 0;                // K
    double P = 0;                // kPa
    double L = 0;                // liquid flow leaving downwards, kmol/h
    double V = 0;                // vapour flow leaving upwards, kmol/h
    double Ld = 0;               // liquid side draw, kmol/h
    double Vd = 0;               // vapour side draw, kmol/h
    double EL = 0;               // liquid molar enthalpy, kJ/kmol
    double EV = 0;               // vapour molar enthalpy, kJ/kmol
    double Q = 0;                // heat gained from the surroundings, kJ/h
    std::int16_t feed = 0;       // stream entering the tray, 0 none
    std::int16_t liquidDraw = 0; // liquid side-draw stream, 0 none
    std::int16_t vapourDraw = 0; // vapour side-draw stream, 0 none
    std::int16_t spare = 0;
    double x[kMaxComponents] = {}; // liquid mole fractions
    double y[kMaxComponents] = {}; // vapour mole fractions
};

struct PdistRecord {
    char name[32] = {}; // column name from the column file
    std::int16_t N = 0; // trays, >= 3; tray 1 is the top
    std::int16_t feedCount = 0, liquidDrawCount = 0, vapourDrawCount = 0;
    std::int16_t feedTray[8] = {};      // tray of each feed: 1 (reflux), N (position 3), side feeds
    std::int16_t feedStream[8] = {};    // stream of each feed
    std::int16_t liquidDraw[4][2] = {}; // (tray, stream)
    std::int16_t vapourDraw[2][2] = {};
    std::int16_t stream[6] = {}; // streams of topology positions 1..6, 0 where absent
    std::int32_t firstTray = 0;  // index of tray 1 in the family's tray table
    double A = 0;                // tray area, m2
    double hw = 0;               // weir height, m
    double lw = 0;               // weir length, m
    double H = 0;                // column height, m
    double Vtop = 0;             // top space volume A H, m3
    double nTop = 0;             // gas amount of the top space, kmol
    double Ktop = 0;             // the number of the column file's "$" line
    double v1 = 0;               // liquid molar volume of the reflux at load, m3/kmol
    double v2 = 0;               // liquid molar volume of the overhead composition at load, m3/kmol
    double level = 0;            // bottom level v2 M(N) / A, m
    double Ttop = 0;             // top space temperature of the last step, K
};

class CPlatdist : public CUnit {
public:
    static constexpr int kType = unit_type::PDIST;
    explicit CPlatdist(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "PDIST" section; reads each named column file. Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The count, the records, then the tray table; a restore must keep every column's layout.
    void Transfer(StateStream& s) override;

    // Tray j (1..N) of unit i.
    PdistTray& tray(int i, int j) { return trays[records[i].firstTray + j - 1]; }
    const PdistTray& tray(int i, int j) const { return trays[records[i].firstTray + j - 1]; }

    // Component c (0..NC-1) held by unit i, kmol: the trays' liquid and the top space's gas.
    double ComponentHeld(int i, int c) const;

    std::vector<PdistRecord> records{PdistRecord{}}; // 0..count
    std::vector<PdistTray> trays;                    // the trays of all columns, unit by unit

private:
    void ReadColumnFile(int i, const std::string& unitName, const std::string& fileName);
    // The records and trays as the model's files made them: a restore must keep their layout.
    std::vector<PdistRecord> loaded_;
    std::vector<PdistTray> loadedTrays_;
    // Steps 6.2 and 6.3 need the liquid arriving from above as it left the tray above.
    double aboveX_[kMaxComponents] = {};
    double keptX_[kMaxComponents] = {};
    // A tray's state before the step's equilibrium, for the fall-back of the vapour flows.
    struct Kept {
        double T, EL, EV;
    };
    std::vector<Kept> kept_; // sized at load for the longest column
};

namespace pdist {

// The flows of one component into a tray, kmol/h, and what leaves with the vapour.
struct ComponentFlows {
    double in = 0;      // L(j-1) x(j-1) + F z + V(j+1) y(j+1)
    double inTotal = 0; // L(j-1) + F + V(j+1)
};

// The liquid mole fraction of one component after a step of dt hours (before the tray's
// normalisation). x, y: present fractions; M: holdup after the step, kmol; L, Ld, V, Vd: the
// tray's outflows, kmol/h. For a very light component (K = y / x above 6) whose balance a step
// would turn over by more than half (dt (inflow + (K - 1)(V + Vd)) / M > 0.5) the vapour fraction
// moves half-way to its quasi-steady value (rising at most 0.0625) and y is updated in place;
// below that turnover the component keeps its balance like any other.
double NextLiquidFraction(double x, double& y, const ComponentFlows& flows, double M, double L,
                          double Ld, double V, double Vd, double dt);

} // namespace pdist

} // namespace kestro
