#include "engine/vessels/wtank.h"

#include <algorithm>
#include <cmath>
#include <string>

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
    std::fill_n(x, kMaxComponents, 0.0);
    const int k = m.streams.FindStream(name);
    if (k != 0)
        std::copy_n(m.Current(k).x, kMaxComponents, x);
    else
        x[0] = 1;
}

} // namespace

void CWtank::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    // The heaters are on before the unit file is read, so that a switch's initial value wins
    // wherever its section stands.
    WtankRecord on;
    on.heater1On = on.heater2On = 1;
    records.assign(count + 1, on);
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CWtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = FindUnit(name);
        if (i == 0) ThrowLoadError("WTANK %s 未在pmpm中定义!", name.c_str());
        if (defined[topologyNumber(i)] < 255) ++defined[topologyNumber(i)];
        const CBasic& basic = m.basic;
        const UnitRecord& u = units[i];
        const int n = u.streamCount;
        if (n > kSteppedTankStreams)
            ThrowLoadError("WTANK(%s)的物流数目大于%d!", name.c_str(), kSteppedTankStreams);

        WtankRecord& r = records[i];
        SteppedTank& t = r.tank;
        t = SteppedTank{};
        r.mode = 0;
        CopyUnitName(r.name, name);
        std::string_view word, liquidName = "-", vapourName = "-";
        std::string_view source1 = "-", source2 = "-";
        ParameterScanner a(line, 2); // "%s%hd%lf%lf%lf%lf%lf%lf%lf%lf%lf%s%s"
        (void)(a.Word(word) && a.Short(r.mode) && a.Double(t.area1) && a.Double(t.area2) &&
               a.Double(t.H1) && a.Double(t.H2) && a.Double(t.Lov) && a.Double(t.amin) &&
               a.Double(t.L) && a.Double(t.T) && a.Double(t.P) && a.Word(liquidName) &&
               a.Word(vapourName));
        if (r.mode < 0 || r.mode >= kModes)
            ThrowLoadError("WTANK(%s)的模式%d错误!", name.c_str(), static_cast<int>(r.mode));
        ScanSteppedHeaters(line, 15, t, source1, source2);
        ScanSteppedProfiles(line, 25, n, basic.NC, t);
        t.src1 = std::max<std::int16_t>(FindHeaterSource(reg, manu, source1), 0);
        t.src2 = std::max<std::int16_t>(FindHeaterSource(reg, manu, source2), 0);

        double x[kMaxComponents];
        double y[kMaxComponents];
        InitialComposition(m, liquidName, x);
        InitialComposition(m, vapourName, y);
        if (r.mode == 1) t.L = 0; // all vapour from the load on
        LoadSteppedTank(basic, u, x, y, t);
        if (r.mode == 1) {
            t.M = t.MV;
            t.psi = 1;
            std::copy_n(t.y, kMaxComponents, t.z);
        } else if (LiquidOnly(r.mode)) {
            t.M = t.ML; // the gas blanket is no part of the contents
            t.psi = 0;
            std::copy_n(t.x, kMaxComponents, t.z);
        }
        if (r.mode < 4) {
            std::copy_n(t.x, kMaxComponents, t.xLight);
            std::copy_n(t.x, kMaxComponents, t.xHeavy);
            t.Mlight = t.Mheavy = t.ML;
            t.Li = 0;
        }
    });
}

int CWtank::StepUnit(int i) {
    WtankRecord& r = records[i];
    SteppedTank& t = r.tank;
    const UnitRecord& u = units[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    const int mode = r.mode;
    const bool liquidOnly = LiquidOnly(mode);
    const bool vapourOnly = mode == 1;

    // 1. Overflow, kmol: it leaves with the overall composition through the reduced holdup.
    if (!vapourOnly) {
        const double Mov = SteppedVolume(t, t.Lov) / LiquidMolarVolume(basic, t.x);
        if (t.ML > Mov) {
            t.overflow += t.ML - Mov;
            t.ML = Mov;
            t.M = Mov + (liquidOnly ? 0.0 : t.MV);
        }
    }

    // 2. Energy, kJ, of the phases the mode holds.
    const double heaters = SteppedHeaters(reg, manu, t, r.heater1On != 0, r.heater2On != 0);
    const double qa = AmbientHeat(m.sys.referenceT, t.T, t.kloss, t.surface);
    t.Q = 3600 * heaters;
    const double hV = liquidOnly ? 0.0 : basic.H(t.T, t.y, 1);
    const double hL = vapourOnly ? 0.0 : basic.H(t.T, t.x, 0);
    double U =
        hV * t.MV + hL * t.ML + kWallHeatCapacity * t.wallMass * t.T + 3600 * dt * (heaters + qa);

    // 3. Components, kmol/h.
    double amount[kMaxComponents];
    for (int c = 0; c < NC; ++c) amount[c] = t.z[c] * t.M / dt;
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        const double F = (s > 0 ? 1.0 : -1.0) * m.streams[std::abs(s)].F;
        const ValueSet& v = m.Current(std::abs(s));
        U += dt * F * v.E;
        for (int c = 0; c < NC; ++c) amount[c] += F * v.x[c];
    }
    t.M = dt * basic.Normalise(amount);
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
        TankRatios(basic, t.f, t.M, t.T, t.Vg, K);
        SolveVapourShare(t.z, K, NC, t.psi);
        SplitPhases(basic, t.z, K, t.psi, t.x, t.y);
        t.MV = t.psi * t.M;
        t.ML = t.M - t.MV;
        break;
    }
    default: { // 3 and 6
        for (int c = 0; c < NC; ++c) {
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
    t.Vg = std::max({t.volume - t.VL, t.amin * t.volume, kLeastGasShare * t.volume});
    t.L = SteppedHeight(t, t.VL);
    if (mode >= 4) {
        SplitSteppedLayers(basic, t);
    } else {
        std::copy_n(t.x, NC, t.xLight);
        std::copy_n(t.x, NC, t.xHeavy);
        t.Mlight = t.Mheavy = t.ML;
        t.Li = 0;
    }

    // 6. Temperature from the energy in one pass, K.
    double aL = 0, bL = 0, aV = 0, bV = 0;
    if (!vapourOnly) EnthalpyLine(basic, t.x, 0, aL, bL);
    const double MV = liquidOnly ? 0.0 : t.MV; // kmol the energy holds as vapour
    if (!liquidOnly) EnthalpyLine(basic, t.y, 1, aV, bV);
    const double capacity = kWallHeatCapacity * t.wallMass + MV * bV + t.ML * bL;
    if (capacity > 0) t.T = (U - (MV * aV + t.ML * aL)) / capacity;

    // 7. Gas pressure, kPa (kept in the liquid-only modes).
    if (!liquidOnly) t.P += std::fabs(t.kP) * (kGasConstant * t.MV * t.T / t.Vg - t.P);

    // 8. Streams.
    SteppedOutflowRule rule;
    rule.vapourDivisor = 1;
    rule.interfaceDivisor = 1;
    rule.inflowBelowLiquid = mode == 0 || mode == 3;
    SetSteppedStreams(m, u, t, rule);
    return 0;
}

std::span<std::uint8_t> CWtank::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CWtank::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    return SteppedQuantity(records[i].tank, quantity);
}

void CWtank::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    for (int i = 1; i <= count; ++i) {
        const WtankRecord& r = records[i];
        if (!HeaterSourceValid(reg, manu, r.tank.src1) ||
            !HeaterSourceValid(reg, manu, r.tank.src2) || r.mode < 0 || r.mode >= kModes)
            s.Fail();
    }
}

} // namespace kestro
