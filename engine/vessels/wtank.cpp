/*
 * Advances tanks whose mode decides which phases they hold: liquid only (0, 4), vapour only (1),
 * an equilibrium split (2, 5) or a split by fixed factors (3, 6). Loading builds holdups that suit
 * the mode. Each step then removes overflow, balances energy and components with the current
 * stream states, splits the phases, and derives volumes, temperature and stream values from the
 * result. The order matters, since the energy sum needs the old temperature, compositions and
 * holdups that later stages overwrite.
 */
#include "engine/vessels/wtank.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/vessels/tank_flash.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

namespace {

bool LiquidOnly(int mode) {
    return mode == 0 || mode == 4;
}

// The composition of an initial stream, or the pure first component when there is none.
void InitialComposition(const Model& m, std::string_view name, double (&x)[kMaxComponents]) {
    // Clearing the whole array first leaves a pure first component with fractions that sum to 1.
    std::fill_n(x, kMaxComponents, 0.0);
    const int k = m.streams.FindStream(name);
    if (k != 0)
        std::copy_n(m.Current(k).x, kMaxComponents, x);
    else
        x[0] = 1;
}

} // namespace

KESTRO_FAMILY_MAKER(CWtank)

void CWtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        const UnitRecord& u = units[i];
        const int n = u.streamCount;
        if (n > kSteppedTankStreams)
            ThrowLoadError("WTANK(%s)的物流数目大于%d!", name.c_str(), kSteppedTankStreams);

        SteppedTankRecord& t = records[i];
        // The record is reset as a whole just below, so the two switch bytes are carried across
        // it.
        const std::uint8_t on[2] = {t.heater1On, t.heater2On}; // a switch may have set them
        t = SteppedTankRecord{};
        t.heater1On = on[0];
        t.heater2On = on[1];
        SteppedTankRecord& r = t;
        CopyUnitName(r.name, name);
        LineNames names; // the initial liquid and vapour streams, the heater sources
        std::string_view word;
        FieldScanner a(line, 2); // "%s%hd%lf%lf%lf%lf%lf%lf%lf%lf%lf%s%s"
        (void)(a.Word(word) && a.Short(r.mode) && a.Double(t.area1) && a.Double(t.area2) &&
               a.Double(t.H1) && a.Double(t.H2) && a.Double(t.Lov) && a.Double(t.amin) &&
               a.Double(t.L) && a.Double(t.T) && a.Double(t.P) && a.Word(names.stream1) &&
               a.Word(names.stream2));
        if (r.mode < 0 || r.mode >= kModes)
            ThrowLoadError("WTANK(%s)的模式%d错误!", name.c_str(), static_cast<int>(r.mode));
        ScanHeaterFields(line, 15, t, names);
        ScanProfiles(line, 25, n, t);
        // An unknown name gives -1, which is raised to 0 here and so counts as no source.
        t.src1 = std::max<std::int16_t>(FindHeaterSource(reg, manu, names.source1), 0);
        t.src2 = std::max<std::int16_t>(FindHeaterSource(reg, manu, names.source2), 0);

        double x[kMaxComponents];
        double y[kMaxComponents];
        InitialComposition(m, names.stream1, x);
        InitialComposition(m, names.stream2, y);
        if (r.mode == 1) t.L = 0; // all vapour from the load on
        LoadContents(u, x, y, t);
        // The total holdup, vapour share and overall composition must describe only the phase the
        // mode keeps, because the first step starts its balances from them.
        if (r.mode == 1) {
            t.M = t.MV;
            t.psi = 1;
            std::copy_n(t.y, kMaxComponents, t.z);
        } else if (LiquidOnly(r.mode)) {
            t.M = t.ML; // the gas blanket is no part of the contents
            t.psi = 0;
            std::copy_n(t.x, kMaxComponents, t.z);
        }
        // Modes below 4 have no separate layers, so both carry the liquid's composition and full
        // holdup, with the interface at 0.
        if (r.mode < 4) {
            std::copy_n(t.x, kMaxComponents, t.xLight);
            std::copy_n(t.x, kMaxComponents, t.xHeavy);
            t.Mlight = t.Mheavy = t.ML;
            t.Li = 0;
        }
    });
}

int CWtank::StepUnit(int i) {
    SteppedTankRecord& t = records[i];
    const SteppedTankRecord& r = t;
    const UnitRecord& u = units[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    const int mode = r.mode;
    const bool liquidOnly = LiquidOnly(mode);
    const bool vapourOnly = mode == 1;

    // 1. Overflow, kmol: it leaves with the overall composition through the reduced holdup.
    if (!vapourOnly) {
        // The limit is the liquid that fits below the height Lov. With room for 40 kmol and 42
        // present, 2 kmol are added to the running overflow and 40 stay.
        const double Mov = SteppedVolume(t, t.Lov) / LiquidMolarVolume(basic, t.x);
        if (t.ML > Mov) {
            t.overflow += t.ML - Mov;
            t.ML = Mov;
            t.M = Mov + (liquidOnly ? 0.0 : t.MV);
        }
    }

    // 2. Energy, kJ, of the phases the mode holds.
    const double q = Heat(t, liquidOnly ? 0.0 : t.MV, vapourOnly ? 0.0 : t.ML); // kW
    // These enthalpies use the temperature and compositions from before this step, matching the
    // holdups they multiply.
    const double hV = liquidOnly ? 0.0 : basic.H(t.T, t.y, 1);
    const double hL = vapourOnly ? 0.0 : basic.H(t.T, t.x, 0);
    // The factor 3600 * dt turns kW into kJ over the step: 5 kW for 0.01 h adds 180 kJ. The wall's
    // heat is counted here and again in the capacity that yields the new temperature.
    double U = hV * t.MV + hL * t.ML + kWallHeatCapacity * t.wallMass * t.T + 3600 * dt * q;

    // 3. Components, kmol/h.
    double amount[kMaxComponents];
    // The holdup is expressed as a flow so that stream flows can be added to it. With 10 kmol and
    // dt = 0.01 h it counts as 1000 kmol/h; a net inflow of 5 makes 1005, and multiplying by dt
    // gives 10.05 kmol.
    for (int c = 0; c < NC; ++c) amount[c] = t.z[c] * t.M / dt;
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        // A positive stream number feeds the tank and a negative one draws from it, so the sign
        // carries into both the energy and the component sums.
        const double F = (s > 0 ? 1.0 : -1.0) * m.streams[std::abs(s)].F;
        const ValueSet& v = m.Current(std::abs(s));
        U += dt * F * v.E;
        for (int c = 0; c < NC; ++c) amount[c] += F * v.x[c];
    }
    t.M = dt * basic.Normalise(amount);
    // Both phases start from the overall composition; the single-phase modes keep it, while the
    // other modes replace it in the split below.
    std::copy_n(amount, NC, t.z);
    std::copy_n(amount, NC, t.x);
    std::copy_n(amount, NC, t.y);

    // 4. Phase split by mode.
    switch (mode) {
    case 0:
    case 4:
        t.ML = t.M;
        t.psi = 0;
        break;
    case 1:
        t.ML = 0;
        t.MV = t.M;
        t.psi = 1;
        break;
    case 2:
    case 5: {
        double K[kMaxComponents];
        // The ratios use the temperature and gas volume left by the previous step, as both are
        // renewed only further down.
        TankRatios(basic, t.f, t.x, t.M, t.T, t.Vg, K);
        SolveVapourShare(t.z, K, NC, t.psi);
        SplitPhases(basic, t.z, K, t.psi, t.x, t.y);
        t.MV = t.psi * t.M;
        t.ML = t.M - t.MV;
        break;
    }
    default: { // 3 and 6
        for (int c = 0; c < NC; ++c) {
            // Clamping keeps both parts from going negative. For z = 0.5, M = 10 and a factor of
            // 0.2, 1 kmol goes to the vapour and 4 kmol to the liquid.
            const double share = std::clamp(t.f[c], 0.0, 1.0);
            t.y[c] = t.z[c] * t.M * share;
            t.x[c] = t.z[c] * t.M * (1 - share);
        }
        t.MV = basic.Normalise(t.y);
        t.ML = basic.Normalise(t.x);
        t.M = t.MV + t.ML;
        t.psi = t.M > 0 ? t.MV / t.M : 0.0;
        break;
    }
    }

    // 5. Volumes, m3, level and layers, m.
    t.VL = basic.vL(t.x) * t.ML;
    // The gas keeps at least the larger of the two minimum shares, even when the liquid would fill
    // the vessel.
    t.Vg = std::max({t.volume - t.VL, t.amin * t.volume, kLeastGasShare * t.volume});
    t.L = SteppedHeight(t, t.VL);
    if (mode >= 4) {
        SplitLayers(t);
    } else {
        std::copy_n(t.x, NC, t.xLight);
        std::copy_n(t.x, NC, t.xHeavy);
        t.Mlight = t.Mheavy = t.ML;
        t.Li = 0;
    }

    // 6. Temperature from the energy in one pass, K.
    double aL = 0, bL = 0, aV = 0, bV = 0;
    if (!vapourOnly) EnthalpyLine(basic, t.x, 0, aL, bL);
    // The liquid-only modes leave the stored gas holdup alone, so it is left out here just as it
    // was left out of U.
    const double MV = liquidOnly ? 0.0 : t.MV; // kmol the energy holds as vapour
    if (!liquidOnly) EnthalpyLine(basic, t.y, 1, aV, bV);
    // With the split fixed, each phase's enthalpy is linear in T, so the balance solves directly:
    // subtract the constant parts from U and divide by the total heat capacity. A capacity of zero
    // or less keeps the old temperature.
    const double capacity = kWallHeatCapacity * t.wallMass + MV * bV + t.ML * bL;
    if (capacity > 0) t.T = (U - (MV * aV + t.ML * aL)) / capacity;

    // 7. Gas pressure, kPa (kept in the liquid-only modes).
    if (!liquidOnly) RelaxPressure(t);

    // 8. Streams.
    OutflowRule rule;
    rule.vapourDivisor = 1;
    rule.interfaceDivisor = 1;
    rule.inflowBelowLiquid = mode == 0 || mode == 3;
    SetStreams(u, t, rule);
    return 0;
}

bool CWtank::RecordFits(const SteppedTankRecord& r) const {
    // The mode is checked as well because the phase switch would treat an unlisted number as a
    // split by factors.
    return CSteppedTank::RecordFits(r) && r.mode >= 0 && r.mode < kModes;
}

} // namespace kestro
