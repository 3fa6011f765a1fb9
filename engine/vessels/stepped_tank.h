#pragma once
// The stepped two-phase tank shared by CTANK and WTANK: two stacked cylindrical sections (the
// lower of area1 and height H1, the upper of area2 and height H2), every stream connected at its
// own height Hx, and the liquid settled into a light upper and a heavy lower layer split per
// component. The heaters, heat loss and wall are those of the single-phase tank (ATANK).
//
// Liquid above the overflow height leaves without a stream; the amount is counted in
// `overflow` (kmol since load) so that a gauge and the balances see it.

#include <cstdint>
#include <string_view>

#include "engine/core/basic.h"
#include "engine/core/model.h"
#include "engine/core/tokens.h"
#include "engine/core/unit.h"

namespace kestro {

class CReg;
class CManu;

// Hx of the streams and the shares s share their places in the record: at most 16 streams.
constexpr int kSteppedTankStreams = 16;

// The part of a CTANK or WTANK record after the name, the switch bytes (and WTANK's mode).
struct SteppedTank {
    double area2 = 0;      // upper section, m2
    double H2 = 0;         // m
    double area1 = 0;      // lower section, m2
    double H1 = 0;         // m
    double Lov = 0;        // overflow height, m
    double kP = 0;         // relaxation factor of the gas pressure
    double L = 0;          // level, m
    double T = 0;          // K
    double P = 0;          // gas pressure, kPa
    std::int16_t src1 = 0; // heater sources: regulator + 10000, manual, 0 none
    std::int16_t src2 = 0;
    std::int16_t rev1 = 0; // non-zero: the heater uses 1 - source value
    std::int16_t rev2 = 0;
    double amin = 0;  // least share of the volume left to the gas
    double kloss = 0; // heat-loss factor
    double UA1 = 0;   // heater capacities, kW/K
    double UA2 = 0;
    double T1 = 0; // heater temperatures, K
    double T2 = 0;
    double Hx[kSteppedTankStreams] = {}; // per stream: 0 inflow, < 0 vapour outlet, >= 0 liquid
    double s[kMaxComponents] = {};       // share of each component's liquid in the light layer
    double f[kMaxComponents] = {};       // equilibrium-ratio factors (WTANK: by mode)
    double wallMass = 0;                 // kg
    double surface = 0;                  // m2
    double Li = 0;                       // interface height, m
    double V1 = 0;                       // volume of the lower section, m3
    double VL = 0;                       // liquid volume, m3
    double Vg = 0;                       // gas volume, m3
    double volume = 0;                   // m3
    double ML = 0;                       // liquid holdup, kmol
    double MV = 0;                       // vapour holdup, kmol
    double M = 0;                        // total holdup, kmol
    double psi = 0;                      // vapour share MV/M
    double nL = 0;                       // liquid outflows (Hx >= 0)
    double nV = 0;                       // vapour outflows (Hx < 0)
    double x[kMaxComponents] = {};       // liquid composition
    double y[kMaxComponents] = {};       // vapour composition
    double z[kMaxComponents] = {};       // overall composition
    // Beyond the layout of the parameter file's record:
    double xLight[kMaxComponents] = {}; // light-layer composition
    double xHeavy[kMaxComponents] = {}; // heavy-layer composition
    double Mlight = 0;                  // light-layer holdup, kmol
    double Mheavy = 0;                  // heavy-layer holdup, kmol
    double Q = 0;                       // heaters' duty of the last step, kJ/h
    double overflow = 0;                // liquid removed above the overflow height, kmol since load
};

// Volume below height h, m3, and the height of volume v, m.
double SteppedVolume(const SteppedTank& t, double h);
double SteppedHeight(const SteppedTank& t, double v);

// The heater and loss fields "kloss source1 UA1 T1 rev1 source2 UA2 T2 rev2 kP" from word
// `first` ("%lf%s%lf%lf%hd%s%lf%lf%hd%lf": the first field that does not convert stops).
void ScanSteppedHeaters(const TokenReader& line, int first, SteppedTank& t,
                        std::string_view& source1, std::string_view& source2);
// From word `first`: Hx of each of the n streams, then the NC factors f, then the NC shares s.
void ScanSteppedProfiles(const TokenReader& line, int first, int n, int NC, SteppedTank& t);

// The load after the fields are read: temperatures from C, the shape from the areas and
// heights, the holdups at level L with the liquid x and the vapour y, the outflow counts by Hx
// and the layers.
void LoadSteppedTank(const CBasic& basic, const UnitRecord& u, const double* x, const double* y,
                     SteppedTank& t);

// Heat of the two heaters that are on, kW, at the tank's temperature.
double SteppedHeaters(const CReg* regulators, const CManu* manuals, const SteppedTank& t, bool on1,
                      bool on2);

// The liquid split into the light layer (M_L x_c s_c) and the heavy layer (M_L x_c (1 - s_c)),
// their holdups and compositions, and the interface height of the heavy layer's volume.
void SplitSteppedLayers(const CBasic& basic, SteppedTank& t);

// How a family sets its streams: the divisor of the vapour outlets' and of an interface
// outlet's limits (2 in CTANK, 1 in WTANK) and the pressure an inflow meets (with or without the
// liquid head).
struct SteppedOutflowRule {
    double vapourDivisor = 2;
    double interfaceDivisor = 2;
    bool inflowBelowLiquid = false;
};
void SetSteppedStreams(Model& m, const UnitRecord& u, const SteppedTank& t,
                       const SteppedOutflowRule& rule);

// Quantities of the measurement wiring: "LEVEL" and "INTERFACE" m, "P" kPa, "T" K, "HOLDUP",
// "HOLDUP_V", "HOLDUP_L", "HOLDUP_LIGHT", "HOLDUP_HEAVY" kmol, "PSI" (vapour share 0..1),
// "DUTY" heaters kJ/h, "OVERFLOW" kmol since load; nullptr for another name.
const double* SteppedQuantity(const SteppedTank& t, std::string_view quantity);

} // namespace kestro
