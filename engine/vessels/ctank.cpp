#include "engine/vessels/ctank.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/load_error.h"
#include "engine/vessels/tank_flash.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

void CCtank::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    // The heaters are on before the unit file is read, so that a switch's initial value wins
    // wherever its section stands.
    CtankRecord on;
    on.heater1On = on.heater2On = 1;
    records.assign(count + 1, on);
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CCtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = FindUnit(name);
        if (i == 0) ThrowLoadError("CTANK %s 未在pmpm中定义!", name.c_str());
        if (defined[topologyNumber(i)] < 255) ++defined[topologyNumber(i)];
        const CBasic& basic = m.basic;
        const int NC = basic.NC;
        const UnitRecord& u = units[i];
        const int n = u.streamCount;
        if (n > kSteppedTankStreams)
            ThrowLoadError("CTANK(%s)的物流数目大于%d!", name.c_str(), kSteppedTankStreams);
        if (line.count() < n + 2 * NC + 23) ThrowLoadError("CTANK(%s) 缺少设备参数!", name.c_str());

        CtankRecord& r = records[i];
        SteppedTank& t = r.tank;
        t = SteppedTank{};
        CopyUnitName(r.name, name);
        double D1 = 0, D2 = 0;
        std::string_view word, liquidName = "-", vapourName = "-";
        std::string_view source1 = "-", source2 = "-";
        ParameterScanner a(line, 2); // "%s%lf%lf%lf%lf%lf%lf%lf%lf%lf%s%s"
        (void)(a.Word(word) && a.Double(D1) && a.Double(D2) && a.Double(t.H1) && a.Double(t.H2) &&
               a.Double(t.Lov) && a.Double(t.amin) && a.Double(t.L) && a.Double(t.T) &&
               a.Double(t.P) && a.Word(liquidName) && a.Word(vapourName));
        ScanSteppedHeaters(line, 14, t, source1, source2);
        ScanSteppedProfiles(line, 24, n, NC, t);

        int initial[2] = {};
        const std::string_view initialNames[2] = {liquidName, vapourName};
        for (int p = 0; p < 2; ++p) {
            const std::string stream(initialNames[p]);
            initial[p] = m.streams.FindStream(stream);
            if (initial[p] == 0)
                ThrowLoadError("CTANK(%s)的初始物流名称(%s)错误!", name.c_str(), stream.c_str());
        }
        const std::string_view sources[2] = {source1, source2};
        std::int16_t* codes[2] = {&t.src1, &t.src2};
        for (int h = 0; h < 2; ++h) {
            const std::int16_t code = FindHeaterSource(reg, manu, sources[h]);
            if (code < 0)
                ThrowLoadError("CTANK(%s)上的控制器%s错误!", name.c_str(),
                               std::string(sources[h]).c_str());
            *codes[h] = code;
        }
        for (int k = 0; k < n; ++k) {
            const int s = u.streams[k];
            const double V = m.Current(std::abs(s)).V;
            if (s > 0 && t.Hx[k] != 0)
                ThrowLoadError("CTANK(%s)的Hx(物流:%s)错误!", name.c_str(), m.streams[s].name);
            if (s < 0 && ((t.Hx[k] < 0 && V != 1) || (t.Hx[k] > 0 && V != 0)))
                ThrowLoadError("不同文件中CTANK(%s)的物流%s的相态不同!", name.c_str(),
                               m.streams[-s].name);
        }

        // The diameters take the least size of the single-phase tank.
        D1 = std::max(D1, 0.01);
        D2 = std::max(D2, 0.01);
        t.area1 = 0.785398163397425 * D1 * D1;
        t.area2 = 0.785398163397425 * D2 * D2;
        LoadSteppedTank(basic, u, m.Current(initial[0]).x, m.Current(initial[1]).x, t);
    });
}

int CCtank::StepUnit(int i) {
    CtankRecord& r = records[i];
    SteppedTank& t = r.tank;
    const UnitRecord& u = units[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;

    // 1. Overflow, kmol: the liquid above the overflow height is removed at once.
    const double Mov = SteppedVolume(t, t.Lov) / LiquidMolarVolume(basic, t.x);
    const double excess = t.ML > Mov ? t.ML - Mov : 0.0;
    t.ML -= excess;
    t.overflow += excess;

    // 2. Energy, kJ: the removed liquid is not in it.
    const double heaters = SteppedHeaters(reg, manu, t, r.heater1On != 0, r.heater2On != 0);
    const double qa = AmbientHeat(m.sys.referenceT, t.T, t.kloss, t.surface);
    t.Q = 3600 * heaters;
    double U = t.MV * basic.H(t.T, t.y, 1) + t.ML * basic.H(t.T, t.x, 0) +
               kWallHeatCapacity * t.wallMass * t.T + 3600 * dt * (heaters + qa);

    // 3. Components, kmol/h.
    double amount[kMaxComponents];
    for (int c = 0; c < NC; ++c) amount[c] = (t.z[c] * t.M - excess * t.x[c]) / dt;
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        const double F = (s > 0 ? 1.0 : -1.0) * m.streams[std::abs(s)].F;
        const ValueSet& v = m.Current(std::abs(s));
        U += dt * F * v.E;
        for (int c = 0; c < NC; ++c) amount[c] += F * v.x[c];
    }
    t.M = dt * basic.Normalise(amount);
    std::copy_n(amount, NC, t.z);

    // 4. Flash, level and layers.
    FlashContents(basic, t, U);
    t.L = SteppedHeight(t, t.VL);
    SplitSteppedLayers(basic, t);

    // 5. Gas pressure, kPa.
    t.P += std::fabs(t.kP) * (kGasConstant * t.MV * t.T / t.Vg - t.P);

    // 6. Streams.
    SetSteppedStreams(m, u, t, SteppedOutflowRule{});
    return 0;
}

std::span<std::uint8_t> CCtank::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CCtank::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    return SteppedQuantity(records[i].tank, quantity);
}

void CCtank::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    for (int i = 1; i <= count; ++i)
        if (!HeaterSourceValid(reg, manu, records[i].tank.src1) ||
            !HeaterSourceValid(reg, manu, records[i].tank.src2))
            s.Fail();
}

} // namespace kestro
