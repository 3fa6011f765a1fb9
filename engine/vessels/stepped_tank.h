#pragma once
// CSteppedTank: the stepped two-phase tank shared by CTANK and WTANK (one record layout for
// both). Two stacked cylindrical sections (the lower of area1 and height H1, the upper of area2
// and height H2), every stream connected at its own height Hx, and the liquid settled into a
// light upper and a heavy lower layer split per component. The heaters, heat loss and wall are
// those of the heated tanks (CHeatedTank).
//
// Liquid above the overflow height leaves without a stream; the amount is counted in
// `overflow` (kmol since load) so that a gauge and the balances see it.
//
// Switch bytes (attachment offsets): 0 heater 1 on, 1 heater 2 on (record bytes 12 and 13).
// Quantities of the measurement wiring (UNIT <tank> <name>): "LEVEL" and "INTERFACE" m, "P" kPa,
// "T" K, "HOLDUP", "HOLDUP_V", "HOLDUP_L", "HOLDUP_LIGHT", "HOLDUP_HEAVY" kmol, "PSI" (vapour
// share 0..1), "DUTY" the heat of the heaters and the surroundings kJ/h, "OVERFLOW" kmol since
// load.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/basic.h"
#include "engine/core/model.h"
#include "engine/core/tokens.h"
#include "engine/vessels/heated_tank.h"

namespace kestro {

// Hx of the streams and the shares s share their places in the record: at most 16 streams.
constexpr int kSteppedTankStreams = 16;

struct SteppedTankRecord {
    char name[12] = {};         // unit name
    std::uint8_t heater1On = 0; // switch byte, 1 at load
    std::uint8_t heater2On = 0; // switch byte, 1 at load
    std::int16_t mode = 0;      // WTANK's mode 0..6 (0 in a CTANK)
    double area2 = 0;           // upper section, m2
    double H2 = 0;              // m
    double area1 = 0;           // lower section, m2
    double H1 = 0;              // m
    double Lov = 0;             // overflow height, m
    double kP = 0;              // relaxation factor of the gas pressure
    double L = 0;               // level, m
    double T = 0;               // K
    double P = 0;               // gas pressure, kPa
    std::int16_t src1 = 0;      // heater sources: regulator + 10000, manual, 0 none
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
    double Q = 0;                       // heat of the heaters and surroundings, kJ/h
    double overflow = 0;                // liquid removed above the overflow height, kmol since load
};
static_assert(offsetof(SteppedTankRecord, heater1On) == 12 &&
              offsetof(SteppedTankRecord, heater2On) == 13);

// Volume below height h, m3, and the height of volume v, m.
double SteppedVolume(const SteppedTankRecord& r, double h);
double SteppedHeight(const SteppedTankRecord& r, double v);

class CSteppedTank : public CHeatedTank<SteppedTankRecord> {
public:
    using CHeatedTank::CHeatedTank;

    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The count, then records 1..count; a restore whose records do not fit the model fails.
    void Transfer(StateStream& s) override;

protected:
    // The heater and loss fields "kloss source1 UA1 T1 rev1 source2 UA2 T2 rev2 kP" from word
    // `first` ("%lf%s%lf%lf%hd%s%lf%lf%hd%lf": the first field that does not convert stops).
    void ScanHeaterFields(const TokenReader& line, int first, SteppedTankRecord& r,
                          LineNames& names) const;
    // From word `first`: Hx of each of the n streams, then the NC factors f, then the NC shares.
    void ScanProfiles(const TokenReader& line, int first, int n, SteppedTankRecord& r) const;
    // The load after the fields are read: temperatures from C, the shape from the areas and
    // heights, the holdups at level L with the liquid x and the vapour y, the outflow counts by
    // Hx and the layers.
    void LoadContents(const UnitRecord& u, const double* x, const double* y,
                      SteppedTankRecord& r) const;
    // Heaters and loss, kW, bounded by the heat capacity of the phases held (kmol of vapour MV
    // and of liquid ML) and the wall; also in r.Q, kJ/h.
    double Heat(SteppedTankRecord& r, double MV, double ML) const;
    // The gas pressure relaxed towards the ideal gas of the vapour, kPa. A factor |kP| above 1
    // would overshoot (and swing without end): it is taken as 1.
    static void RelaxPressure(SteppedTankRecord& r);
    // The liquid split into the light layer (M_L x_c s_c) and the heavy layer (M_L x_c
    // (1 - s_c)), their holdups and compositions, and the interface height of the heavy layer.
    void SplitLayers(SteppedTankRecord& r) const;

    // How a family sets its streams: the divisor of the vapour outlets' and of an interface
    // outlet's limits (2 in CTANK, 1 in WTANK) and the pressure an inflow meets (with or without
    // the liquid head).
    struct OutflowRule {
        double vapourDivisor = 2;
        double interfaceDivisor = 2;
        bool inflowBelowLiquid = false;
    };
    void SetStreams(const UnitRecord& u, const SteppedTankRecord& r, const OutflowRule& rule);

    // Whether a restored record fits the model (its sources; the family may check more).
    virtual bool RecordFits(const SteppedTankRecord& r) const { return HeaterSourcesValid(r); }
};

} // namespace kestro
