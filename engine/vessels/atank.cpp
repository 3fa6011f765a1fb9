/*
 * Loads, steps and restores well-mixed tanks holding either liquid or gas. Loading turns a section
 * line into a record whose holdup matches its level or pressure, and a step advances that record
 * by one explicit balance of moles and energy over the unit's streams. Outlet conditions go to the
 * next value sets and become current only at a swap, while pressures and flow limits are written
 * straight to the streams.
 */
#include "engine/vessels/atank.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/load_error.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

KESTRO_FAMILY_MAKER(CAtank)

bool CAtank::IsOutflow(int i, int stream) const {
    // A unit lists its outflows as negative stream numbers, so 7 matches an entry of -7 but not an
    // inflow entered as 7.
    const UnitRecord& u = units[i];
    for (int k = 0; k < u.streamCount; ++k)
        if (u.streams[k] == -stream) return true;
    return false;
}

void CAtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        if (line.count() < 21) ThrowLoadError("ATANK %s 缺少设备参数!", name.c_str());

        AtankRecord& r = records[i];
        const LineNames names = ScanCommonFields(line, name, r); // stream1 initial, 2 overflow
        const std::string_view overflowName = names.stream2;

        const std::string initial(names.stream1);
        const int k0 = m.streams.FindStream(initial);
        if (k0 == 0)
            ThrowLoadError("ATANK %s 的初始物流%s名称错误!", name.c_str(), initial.c_str());
        const ValueSet& start = m.Current(k0);
        // The step keeps one phase flag per tank, so a partly vaporised initial stream such as V =
        // 0.4 has no place here.
        if (start.V != 0 && start.V != 1)
            ThrowLoadError("物流 %s 的相态必须是 0 或 1!", m.streams[k0].name);
        r.overflow = 0;
        if (overflowName != "-") {
            // The excess leaves through one of the tank's own outflows; any other stream would
            // never carry it away.
            const std::string overflow(overflowName);
            const int k = m.streams.FindStream(overflow);
            if (k == 0 || !IsOutflow(i, k))
                ThrowLoadError("ATANK %s 的溢流物流%s名称错误!", name.c_str(), overflow.c_str());
            r.overflow = static_cast<std::int16_t>(k);
        }
        SetHeaterSources(r, names, name, "ATANK %s 上的控制器%s错误!");

        SetShape(r);
        r.phase = start.V == 1 ? 1 : 0;
        std::copy(start.x, start.x + kMaxComponents, r.x);
        r.V = r.phase;
        r.VL = r.L * r.area;
        r.Vg = r.volume - r.VL;
        // A liquid tank holds its liquid (the blanket above it is no part of the contents:
        // counted as liquid it would raise the level in the first step); a gas tank its gas,
        // which fills the whole volume as in the step.
        if (r.phase == 0) {
            r.M = r.VL / LiquidMolarVolume(m.basic, r.x);
        } else {
            r.VL = 0;
            // The floor on the gas volume keeps the later division by Vg away from zero.
            r.Vg = std::max({r.volume, r.amin * r.volume, kLeastGasShare * r.volume});
            r.M = GasMoles(r.P, r.Vg, r.T);
        }
        r.overflowed = 0;

        const UnitRecord& u = units[i];
        // Counts the overflow stream too; the step divides by it only while handling an outflow,
        // so it is at least 1 there.
        r.nout = 0;
        for (int k = 0; k < u.streamCount; ++k) {
            const int s = u.streams[k];
            if (s < 0) {
                ++r.nout;
            } else if (m.Current(s).V != r.phase) {
                ThrowLoadError("进入ATANK(%s)的物流%s相态错误!", name.c_str(), m.streams[s].name);
            }
        }
    });
}

int CAtank::StepUnit(int i) {
    AtankRecord& r = records[i];
    const UnitRecord& u = units[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    const int phase = r.phase != 0 ? 1 : 0;

    // 1. Overflow excess, kmol: without an overflow stream it simply disappears.
    double excess = 0;
    if (phase == 0) {
        const double Mov = r.Lov * r.area / LiquidMolarVolume(basic, r.x);
        if (r.M > Mov) {
            // Capping M before the energy sum makes the removed liquid take its enthalpy with it.
            // With an overflow stream M stays whole here and the stream's own flow lowers it.
            if (r.overflow == 0) {
                r.overflowed += r.M - Mov;
                r.M = Mov;
            } else
                excess = r.M - Mov;
        }
    }

    // 2. Heat input, kW.
    double a0 = 0, b0 = 0;
    EnthalpyLine(basic, r.x, phase, a0, b0);
    const double q = HeatInput(r, kWallHeatCapacity * r.wallMass + b0 * r.M);

    // 3. Total energy, kJ; 4. component amounts, kmol/h.
    double U =
        r.M * basic.H(r.T, r.x, phase) + kWallHeatCapacity * r.wallMass * r.T + 3600 * dt * q;
    double amount[kMaxComponents];
    // Dividing the holdup by dt puts it in the same unit as the flows. With 50 kmol, dt = 0.1, 10
    // in and 8 out, the total is 502 kmol/h, which gives a new holdup of 50.2 kmol.
    for (int c = 0; c < NC; ++c) amount[c] = r.x[c] * r.M / dt;
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        const double sign = s > 0 ? 1.0 : -1.0;
        const double F = sign * m.streams[std::abs(s)].F;
        // Outflows also carry their current stream values, not the tank's present state.
        const ValueSet& v = m.Current(std::abs(s));
        U += dt * F * v.E;
        for (int c = 0; c < NC; ++c) amount[c] += F * v.x[c];
    }
    r.M = dt * basic.NormaliseOr(amount, r.x);
    std::copy(amount, amount + NC, r.x);

    // 5. Volumes, m3, and level, m.
    const double vL = LiquidMolarVolume(basic, r.x);
    r.VL = (1 - phase) * r.M * vL;
    r.Vg = std::max({r.volume - r.VL, r.amin * r.volume, kLeastGasShare * r.volume});
    if (phase == 0) r.L = r.VL / r.area;

    // 6. Temperature from the energy, K.
    double a = 0, b = 0;
    EnthalpyLine(basic, r.x, phase, a, b);
    const double capacity = kWallHeatCapacity * r.wallMass + b * r.M; // kJ/K
    // Contents and wall share one temperature, so U = a M + capacity T is solved for T directly.
    // Zero capacity leaves T as it was.
    if (capacity > 0) r.T = (U - a * r.M) / capacity;

    // 7. Gas pressure, kPa.
    if (phase == 1) {
        // Moves P a fraction of the way to the ideal-gas value: with kP = 0.1, 100 kPa and a
        // target of 200 give 110.
        r.P += std::fabs(r.kP) * (physics::kGasConstant * r.M * r.T / r.Vg - r.P);
        r.P = std::max(r.P, kLeastTankPressure);
    }

    // 8. Streams.
    const double E = basic.H(r.T, r.x, phase);
    const double head = phase == 0 ? basic.Mw(r.x) / vL * physics::kGravityKpa * r.L : 0.0;
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        StreamRecord& st = m.streams[std::abs(s)];
        if (s > 0) {
            // Inflows meet the gas pressure without the liquid head.
            st.Pto = r.P;
            continue;
        }
        if (-s == r.overflow) {
            // The huge source pressure leaves Fmax as the effective limit: 4 kmol of excess at dt
            // = 0.1 allows 20 kmol/h, half the excess per step.
            st.Pfr = 1e10;
            st.Fmax = excess / (2 * dt);
        } else {
            st.Pfr = r.P + head;
            // At their limits, the ordinary outflows together drain at most half the holdup per
            // step: 40 kmol, two outflows and dt = 0.1 give 100 kmol/h each.
            st.Fmax = r.M / (2 * r.nout * dt);
        }
        ValueSet& next = m.Next(-s);
        next.T = r.T;
        next.P = r.P;
        next.V = phase;
        std::copy(r.x, r.x + NC, next.x);
        next.E = E;
    }
    return 0;
}

void CAtank::Transfer(StateStream& s) {
    // Records are checked only after a successful transfer, since the checks use their stored
    // indices.
    if (!TransferRecords(s, records)) return;
    for (int i = 1; i <= count; ++i) {
        const AtankRecord& r = records[i];
        if (!HeaterSourcesValid(r) || (r.overflow != 0 && !IsOutflow(i, r.overflow))) s.Fail();
    }
}

} // namespace kestro
