/*
 * Loads and steps a settling tank of two stacked sections that exchanges heat and loses liquid
 * above an overflow height. Loading rebuilds the unit's record from its parameter line, with the
 * initial contents taken from two named streams. A step works on that one record in a fixed order:
 * overflow, then the energy and component balances, whose totals feed the flash. Level, layers and
 * pressure come after it, and the streams are set last, from the updated state.
 */
#include "engine/vessels/ctank.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/vessels/tank_flash.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

KESTRO_FAMILY_MAKER(CCtank)

void CCtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        const int NC = m.basic.NC;
        const UnitRecord& u = units[i];
        const int n = u.streamCount;
        if (n > kSteppedTankStreams)
            ThrowLoadError("CTANK(%s)的物流数目大于%d!", name.c_str(), kSteppedTankStreams);
        // Words count from 1 and the profiles start at word 24, so with 4 streams and 3 components
        // the last share is word 33 = 4 + 2 * 3 + 23.
        if (line.count() < n + 2 * NC + 23) ThrowLoadError("CTANK(%s) 缺少设备参数!", name.c_str());

        SteppedTankRecord& r = records[i];
        const std::uint8_t on[2] = {r.heater1On, r.heater2On}; // a switch may have set them
        r = SteppedTankRecord{};
        r.heater1On = on[0];
        r.heater2On = on[1];
        CopyUnitName(r.name, name);
        double D1 = 0, D2 = 0;
        LineNames names; // the initial liquid and vapour streams, the heater sources
        std::string_view word;
        // The chain stops at the first word that does not convert; the fields after it keep their
        // initial values.
        FieldScanner a(line, 2); // "%s%lf%lf%lf%lf%lf%lf%lf%lf%lf%s%s"
        (void)(a.Word(word) && a.Double(D1) && a.Double(D2) && a.Double(r.H1) && a.Double(r.H2) &&
               a.Double(r.Lov) && a.Double(r.amin) && a.Double(r.L) && a.Double(r.T) &&
               a.Double(r.P) && a.Word(names.stream1) && a.Word(names.stream2));
        ScanHeaterFields(line, 14, r, names);
        ScanProfiles(line, 24, n, r);

        int initial[2] = {};
        FindInitialStreams(names, name, "CTANK(%s)的初始物流名称(%s)错误!", initial);
        SetHeaterSources(r, names, name, "CTANK(%s)上的控制器%s错误!");
        for (int k = 0; k < n; ++k) {
            const int s = u.streams[k];
            const double V = m.Current(std::abs(s)).V;
            if (s > 0 && r.Hx[k] != 0)
                ThrowLoadError("CTANK(%s)的Hx(物流:%s)错误!", name.c_str(), m.streams[s].name);
            // The sign of Hx states an outlet's phase: negative needs pure vapour (V = 1),
            // positive pure liquid (V = 0). Zero passes with either.
            if (s < 0 && ((r.Hx[k] < 0 && V != 1) || (r.Hx[k] > 0 && V != 0)))
                ThrowLoadError("不同文件中CTANK(%s)的物流%s的相态不同!", name.c_str(),
                               m.streams[-s].name);
        }

        // The diameters take the least size of the single-phase tank.
        D1 = std::max(D1, 0.01);
        D2 = std::max(D2, 0.01);
        r.area1 = 0.785398163397425 * D1 * D1;
        r.area2 = 0.785398163397425 * D2 * D2;
        LoadContents(u, m.Current(initial[0]).x, m.Current(initial[1]).x, r);
    });
}

int CCtank::StepUnit(int i) {
    SteppedTankRecord& r = records[i];
    const UnitRecord& u = units[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;

    // 1. Overflow, kmol: the liquid above the overflow height is removed at once.
    const double Mov = SteppedVolume(r, r.Lov) / LiquidMolarVolume(basic, r.x);
    // Only ML drops here; r.M still contains the excess until the component balance takes it out.
    const double excess = r.ML > Mov ? r.ML - Mov : 0.0;
    r.ML -= excess;
    r.overflow += excess;

    // 2. Energy, kJ: the removed liquid is not in it.
    const double q = Heat(r, r.MV, r.ML); // kW
    // U is a total in kJ, not per kmol; 10 kW over 0.001 h adds 36 kJ.
    double U = r.MV * basic.H(r.T, r.y, 1) + r.ML * basic.H(r.T, r.x, 0) +
               kWallHeatCapacity * r.wallMass * r.T + 3600 * dt * q;

    // 3. Components, kmol/h.
    double amount[kMaxComponents];
    // Holdups are divided by dt so that stream flows add directly. With M = 100, excess 3 and dt =
    // 0.01 h this gives 9700 kmol/h in total; a net inflow of 50 makes M = 97.5 below.
    for (int c = 0; c < NC; ++c) amount[c] = (r.z[c] * r.M - excess * r.x[c]) / dt;
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        const double F = (s > 0 ? 1.0 : -1.0) * m.streams[std::abs(s)].F;
        const ValueSet& v = m.Current(std::abs(s));
        U += dt * F * v.E;
        for (int c = 0; c < NC; ++c) amount[c] += F * v.x[c];
    }
    // Normalise returns the sum and leaves fractions in amount, which then become z.
    r.M = dt * basic.Normalise(amount);
    std::copy_n(amount, NC, r.z);

    // 4. Flash, level and layers.
    FlashContents(basic, r, U);
    r.L = SteppedHeight(r, r.VL);
    SplitLayers(r);

    // 5. Gas pressure, kPa.
    RelaxPressure(r);

    // 6. Streams.
    SetStreams(u, r, OutflowRule{});
    return 0;
}

} // namespace kestro
