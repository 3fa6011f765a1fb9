/*
 * Models a tank whose cross-section changes at height H1, holding gas above a liquid that is
 * divided into a light and a heavy layer. The scan methods fill the record from the parameter
 * line, and LoadContents then turns it into geometry, holdups and outlet counts. Heat,
 * RelaxPressure and SplitLayers update single parts of that record. SetStreams reads the results
 * to give each stream its pressure and each outflow its flow limit and next state, so the layers
 * must be split before it runs.
 */
#include "engine/vessels/stepped_tank.h"

#include <algorithm>
#include <cmath>

#include "engine/core/family_kit.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

namespace {

constexpr double kLeastArea = 0.785398163397425e-4; // m2: the section of the least diameter 1 cm
constexpr double kLeastLowerHeight = 0.01;          // m

} // namespace

// Relies on V1 = area1 * H1, so that both branches meet at the step. With area1 = 2, H1 = 1 and
// area2 = 3, h = 1.5 gives 2 + 0.5 * 3 = 3.5 m3, and SteppedHeight leads back to 1.5.
double SteppedVolume(const SteppedTankRecord& r, double h) {
    return h <= r.H1 ? r.area1 * h : r.V1 + (h - r.H1) * r.area2;
}

double SteppedHeight(const SteppedTankRecord& r, double v) {
    return v <= r.V1 ? v / r.area1 : r.H1 + (v - r.V1) / r.area2;
}

// The chain stops at the first field that does not convert; the fields after it keep what r and
// names already held.
void CSteppedTank::ScanHeaterFields(const TokenReader& line, int first, SteppedTankRecord& r,
                                    LineNames& names) const {
    FieldScanner b(line, first); // "%lf%s%lf%lf%hd%s%lf%lf%hd%lf"
    (void)(b.Double(r.kloss) && b.Word(names.source1) && b.Double(r.UA1) && b.Double(r.T1) &&
           b.Short(r.rev1) && b.Word(names.source2) && b.Double(r.UA2) && b.Double(r.T2) &&
           b.Short(r.rev2) && b.Double(r.kP));
}

// The fields follow one another from first: with n = 3 and NC = 2, three outlet heights, then two
// f, then two s.
void CSteppedTank::ScanProfiles(const TokenReader& line, int first, int n,
                                SteppedTankRecord& r) const {
    const int NC = m.basic.NC;
    n = std::min(n, kSteppedTankStreams);
    for (int k = 0; k < n; ++k) ScanField(line, first + k, r.Hx[k]);
    for (int c = 0; c < NC; ++c) ScanField(line, first + n + c, r.f[c]);
    for (int c = 0; c < NC; ++c) ScanField(line, first + n + NC + c, r.s[c]);
}

// Call once per scanned record, since the temperatures are shifted from C to K in place. The order
// matters: areas are bounded before anything divides by them, and the gas holdup needs T in K and
// Vg. x and y must hold kMaxComponents values.
void CSteppedTank::LoadContents(const UnitRecord& u, const double* x, const double* y,
                                SteppedTankRecord& r) const {
    const CBasic& basic = m.basic;
    // A negative overflow height, heat-loss factor or heater capacity has no meaning (as in
    // the heated tanks): each is raised to 0.
    r.Lov = std::max(r.Lov, 0.0);
    r.kloss = std::max(r.kloss, 0.0);
    r.UA1 = std::max(r.UA1, 0.0);
    r.UA2 = std::max(r.UA2, 0.0);
    r.T += physics::kCelsiusZero;
    r.T1 += physics::kCelsiusZero;
    r.T2 += physics::kCelsiusZero;
    r.area1 = std::max(r.area1, kLeastArea);
    r.area2 = std::max(r.area2, kLeastArea);
    r.H1 = std::max(r.H1, kLeastLowerHeight);
    r.H2 = std::max(r.H2, 0.0);
    r.V1 = r.area1 * r.H1;
    const TankShape shape = TankShapeOfVolume(r.area1, r.V1 + r.area2 * r.H2);
    r.volume = shape.volume;
    r.surface = shape.surface;
    r.wallMass = shape.wallMass;
    // A level above the top would leave the gas a negative volume.
    r.L = std::clamp(r.L, 0.0, r.H1 + r.H2);
    r.VL = SteppedVolume(r, r.L);
    // The floor keeps Vg above zero in a full tank, because RelaxPressure divides by it.
    r.Vg = std::max(r.volume - r.VL, kLeastGasShare * r.volume);
    std::copy_n(x, kMaxComponents, r.x);
    std::copy_n(y, kMaxComponents, r.y);
    r.ML = r.VL / LiquidMolarVolume(basic, r.x);
    r.MV = std::max(GasMoles(r.P, r.Vg, r.T), 0.0);
    r.M = r.ML + r.MV;
    r.psi = r.M > 0 ? r.MV / r.M : 0.0;
    for (int c = 0; c < kMaxComponents; ++c)
        r.z[c] = r.M > 0 ? (r.y[c] * r.MV + r.x[c] * r.ML) / r.M : 0.0;
    basic.Normalise(r.z);
    r.nL = r.nV = 0;
    const int n = std::min<int>(u.streamCount, kSteppedTankStreams);
    // Positive stream numbers are inflows and are skipped; a negative Hx marks a vapour outlet.
    // SetStreams sorts the streams by the same tests and divides by these counts.
    for (int k = 0; k < n; ++k) {
        if (u.streams[k] > 0) continue;
        if (r.Hx[k] < 0)
            ++r.nV;
        else
            ++r.nL;
    }
    SplitLayers(r);
}

// Returns kW but stores kJ/h in r.Q, so 2 kW is kept as 7200. The enthalpy slopes bL and bV serve
// as molar heat capacities; with the wall they form the capacity by which HeatInput bounds each
// heat term.
double CSteppedTank::Heat(SteppedTankRecord& r, double MV, double ML) const {
    double aL = 0, bL = 0, aV = 0, bV = 0;
    EnthalpyLine(m.basic, r.x, 0, aL, bL);
    EnthalpyLine(m.basic, r.y, 1, aV, bV);
    const double q = HeatInput(r, kWallHeatCapacity * r.wallMass + ML * bL + MV * bV); // kW
    r.Q = 3600 * q;
    return q;
}

void CSteppedTank::RelaxPressure(SteppedTankRecord& r) {
    // k is the share of the gap closed per call: at 0.25, a pressure of 100 with an ideal-gas
    // value of 140 becomes 110. The cap at 1 prevents overshoot.
    const double k = std::min(std::fabs(r.kP), 1.0);
    r.P += k * (physics::kGasConstant * r.MV * r.T / r.Vg - r.P);
}

void CSteppedTank::SplitLayers(SteppedTankRecord& r) const {
    const CBasic& basic = m.basic;
    for (int c = 0; c < basic.NC; ++c) {
        r.xLight[c] = r.ML * r.x[c] * r.s[c];
        r.xHeavy[c] = r.ML * r.x[c] * (1 - r.s[c]);
    }
    r.Mlight = basic.Normalise(r.xLight);
    r.Mheavy = basic.Normalise(r.xHeavy);
    r.Li = std::min(SteppedHeight(r, basic.vL(r.xHeavy) * r.Mheavy), r.L);
}

void CSteppedTank::SetStreams(const UnitRecord& u, const SteppedTankRecord& r,
                              const OutflowRule& rule) {
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    const double rhoG =
        basic.Mw(r.x) / LiquidMolarVolume(basic, r.x) * physics::kGravityKpa; // kPa/m
    const double EV = basic.H(r.T, r.y, 1);
    const double heavyBand = 0.01 * (r.H1 + r.H2); // m below the interface drawn as mixed
    const int n = std::min<int>(u.streamCount, kSteppedTankStreams);
    for (int k = 0; k < n; ++k) {
        const int s = u.streams[k];
        StreamRecord& st = m.streams[std::abs(s)];
        if (s > 0) {
            st.Pto = r.P + (rule.inflowBelowLiquid ? rhoG * r.L : 0.0);
            continue;
        }
        ValueSet& next = m.Next(-s);
        next.T = r.T;
        next.P = r.P;
        if (r.Hx[k] < 0) {
            st.Pfr = r.P;
            // Shares the vapour among its outlets: MV = 8, a divisor of 2 and two outlets allow
            // each 2 kmol per step.
            st.Fmax = r.MV / (rule.vapourDivisor * r.nV * dt);
            next.V = 1;
            std::copy_n(r.y, NC, next.x);
            next.E = EV;
            continue;
        }
        // A liquid outlet sees the gas pressure and the liquid above it (none when it is above
        // the level).
        const double above = r.L - r.Hx[k]; // m of liquid above the outlet
        st.Pfr = r.P + std::max(above, 0.0) * rhoG;
        next.V = 0;
        const double* x = m.Current(-s).x; // above the level: the composition stays
        if (above <= 0) {
            st.Fmax = 0;
        } else if (r.Li - r.Hx[k] <= 0) {
            // Draws from the part of the light layer above the outlet: L = 2, Li = 1 and Hx = 1.5
            // offer half of Mlight, split among the liquid outlets. L - Li is positive here, as Li
            // <= Hx < L.
            st.Fmax = above * r.Mlight / (dt * r.nL * (r.L - r.Li));
            x = r.xLight;
        } else if (r.Li - r.Hx[k] > heavyBand) {
            st.Fmax = (r.Li - r.Hx[k]) * r.Mheavy / (dt * r.nL * r.Li);
            x = r.xHeavy;
        } else {
            // Just below the interface the outlet draws the mixed liquid x, so its composition
            // passes through a blend between the light and heavy branches.
            st.Fmax = above * r.ML / (rule.interfaceDivisor * dt * r.L * r.nL);
            x = r.x;
        }
        std::copy_n(x, NC, next.x);
        next.E = basic.H(r.T, next.x, 0);
    }
}

// The pointers lead into records and hold until that vector is reassigned or resized.
const double* CSteppedTank::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    const SteppedTankRecord& r = records[i];
    if (quantity == "INTERFACE") return &r.Li;
    if (quantity == "HOLDUP_V") return &r.MV;
    if (quantity == "HOLDUP_L") return &r.ML;
    if (quantity == "HOLDUP_LIGHT") return &r.Mlight;
    if (quantity == "HOLDUP_HEAVY") return &r.Mheavy;
    if (quantity == "PSI") return &r.psi;
    if (quantity == "DUTY") return &r.Q;
    if (quantity == "OVERFLOW") return &r.overflow;
    return CHeatedTank::UnitQuantity(i, quantity); // LEVEL, P, T, HOLDUP
}

void CSteppedTank::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    // Starts at 1 because record 0 belongs to no unit.
    for (int i = 1; i <= count; ++i)
        if (!RecordFits(records[i])) s.Fail();
}

} // namespace kestro
