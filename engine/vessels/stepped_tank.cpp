#include "engine/vessels/stepped_tank.h"

#include <algorithm>
#include <cmath>

#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

namespace {

constexpr double kLeastArea = 0.785398163397425e-4; // m2: the section of the least diameter 1 cm
constexpr double kLeastLowerHeight = 0.01;          // m

} // namespace

double SteppedVolume(const SteppedTank& t, double h) {
    return h <= t.H1 ? t.area1 * h : t.V1 + (h - t.H1) * t.area2;
}

double SteppedHeight(const SteppedTank& t, double v) {
    return v <= t.V1 ? v / t.area1 : t.H1 + (v - t.V1) / t.area2;
}

void ScanSteppedHeaters(const TokenReader& line, int first, SteppedTank& t,
                        std::string_view& source1, std::string_view& source2) {
    ParameterScanner b(line, first); // "%lf%s%lf%lf%hd%s%lf%lf%hd%lf"
    (void)(b.Double(t.kloss) && b.Word(source1) && b.Double(t.UA1) && b.Double(t.T1) &&
           b.Short(t.rev1) && b.Word(source2) && b.Double(t.UA2) && b.Double(t.T2) &&
           b.Short(t.rev2) && b.Double(t.kP));
}

void ScanSteppedProfiles(const TokenReader& line, int first, int n, int NC, SteppedTank& t) {
    n = std::min(n, kSteppedTankStreams);
    for (int k = 0; k < n; ++k) ScanDouble(line.word(first + k), t.Hx[k]);
    for (int c = 0; c < NC; ++c) ScanDouble(line.word(first + n + c), t.f[c]);
    for (int c = 0; c < NC; ++c) ScanDouble(line.word(first + n + NC + c), t.s[c]);
}

void LoadSteppedTank(const CBasic& basic, const UnitRecord& u, const double* x, const double* y,
                     SteppedTank& t) {
    t.T += kCelsiusZero;
    t.T1 += kCelsiusZero;
    t.T2 += kCelsiusZero;
    t.area1 = std::max(t.area1, kLeastArea);
    t.area2 = std::max(t.area2, kLeastArea);
    t.H1 = std::max(t.H1, kLeastLowerHeight);
    t.H2 = std::max(t.H2, 0.0);
    t.V1 = t.area1 * t.H1;
    const TankShape shape = TankShapeOfVolume(t.area1, t.V1 + t.area2 * t.H2);
    t.volume = shape.volume;
    t.surface = shape.surface;
    t.wallMass = shape.wallMass;
    // A level above the top would leave the gas a negative volume.
    t.L = std::clamp(t.L, 0.0, t.H1 + t.H2);
    t.VL = SteppedVolume(t, t.L);
    t.Vg = std::max(t.volume - t.VL, kLeastGasShare * t.volume);
    std::copy_n(x, kMaxComponents, t.x);
    std::copy_n(y, kMaxComponents, t.y);
    t.ML = t.VL / LiquidMolarVolume(basic, t.x);
    t.MV = GasMoles(t.P, t.Vg, t.T);
    t.M = t.ML + t.MV;
    t.psi = t.M > 0 ? t.MV / t.M : 0.0;
    for (int c = 0; c < kMaxComponents; ++c)
        t.z[c] = t.M > 0 ? (t.y[c] * t.MV + t.x[c] * t.ML) / t.M : 0.0;
    basic.Normalise(t.z);
    t.nL = t.nV = 0;
    const int n = std::min<int>(u.streamCount, kSteppedTankStreams);
    for (int k = 0; k < n; ++k) {
        if (u.streams[k] > 0) continue;
        if (t.Hx[k] < 0)
            ++t.nV;
        else
            ++t.nL;
    }
    SplitSteppedLayers(basic, t);
}

double SteppedHeaters(const CReg* regulators, const CManu* manuals, const SteppedTank& t, bool on1,
                      bool on2) {
    const double q1 =
        on1 ? t.UA1 * HeaterDrive(regulators, manuals, t.src1, t.rev1) * (t.T1 - t.T) : 0.0;
    const double q2 =
        on2 ? t.UA2 * HeaterDrive(regulators, manuals, t.src2, t.rev2) * (t.T2 - t.T) : 0.0;
    return q1 + q2;
}

void SplitSteppedLayers(const CBasic& basic, SteppedTank& t) {
    const int NC = basic.NC;
    for (int c = 0; c < NC; ++c) {
        t.xLight[c] = t.ML * t.x[c] * t.s[c];
        t.xHeavy[c] = t.ML * t.x[c] * (1 - t.s[c]);
    }
    t.Mlight = basic.Normalise(t.xLight);
    t.Mheavy = basic.Normalise(t.xHeavy);
    t.Li = std::min(SteppedHeight(t, basic.vL(t.xHeavy) * t.Mheavy), t.L);
}

void SetSteppedStreams(Model& m, const UnitRecord& u, const SteppedTank& t,
                       const SteppedOutflowRule& rule) {
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    const double rhoG = basic.Mw(t.x) / LiquidMolarVolume(basic, t.x) * kGravityKpa; // kPa/m
    const double EV = basic.H(t.T, t.y, 1);
    const double heavyBand = 0.01 * (t.H1 + t.H2); // m below the interface drawn as mixed
    const int n = std::min<int>(u.streamCount, kSteppedTankStreams);
    for (int k = 0; k < n; ++k) {
        const int s = u.streams[k];
        StreamRecord& st = m.streams[std::abs(s)];
        if (s > 0) {
            st.Pto = t.P + (rule.inflowBelowLiquid ? rhoG * t.L : 0.0);
            continue;
        }
        ValueSet& next = m.Next(-s);
        next.T = t.T;
        next.P = t.P;
        if (t.Hx[k] < 0) {
            st.Pfr = t.P;
            st.Fmax = t.MV / (rule.vapourDivisor * t.nV * dt);
            next.V = 1;
            std::copy_n(t.y, NC, next.x);
            next.E = EV;
            continue;
        }
        // A liquid outlet sees the gas pressure and the liquid above it (none when it is above
        // the level).
        const double above = t.L - t.Hx[k]; // m of liquid above the outlet
        st.Pfr = t.P + std::max(above, 0.0) * rhoG;
        next.V = 0;
        const double* x = m.Current(-s).x; // above the level: the composition stays
        if (above <= 0) {
            st.Fmax = 0;
        } else if (t.Li - t.Hx[k] <= 0) {
            st.Fmax = above * t.Mlight / (dt * t.nL * (t.L - t.Li));
            x = t.xLight;
        } else if (t.Li - t.Hx[k] > heavyBand) {
            st.Fmax = (t.Li - t.Hx[k]) * t.Mheavy / (dt * t.nL * t.Li);
            x = t.xHeavy;
        } else {
            st.Fmax = above * t.ML / (rule.interfaceDivisor * dt * t.L * t.nL);
            x = t.x;
        }
        std::copy_n(x, NC, next.x);
        next.E = basic.H(t.T, next.x, 0);
    }
}

const double* SteppedQuantity(const SteppedTank& t, std::string_view quantity) {
    if (quantity == "LEVEL") return &t.L;
    if (quantity == "INTERFACE") return &t.Li;
    if (quantity == "P") return &t.P;
    if (quantity == "T") return &t.T;
    if (quantity == "HOLDUP") return &t.M;
    if (quantity == "HOLDUP_V") return &t.MV;
    if (quantity == "HOLDUP_L") return &t.ML;
    if (quantity == "HOLDUP_LIGHT") return &t.Mlight;
    if (quantity == "HOLDUP_HEAVY") return &t.Mheavy;
    if (quantity == "PSI") return &t.psi;
    if (quantity == "DUTY") return &t.Q;
    if (quantity == "OVERFLOW") return &t.overflow;
    return nullptr;
}

} // namespace kestro
