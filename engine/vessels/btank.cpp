#include "engine/vessels/btank.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/load_error.h"
#include "engine/vessels/tank_flash.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

void CBtank::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    // The heaters are on before the unit file is read, so that a switch's initial value wins
    // wherever its section stands.
    BtankRecord on;
    on.heater1On = on.heater2On = 1;
    records.assign(count + 1, on);
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CBtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = FindUnit(name);
        if (i == 0) ThrowLoadError("BTANK %s 未在pmpm中定义!", name.c_str());
        if (defined[topologyNumber(i)] < 255) ++defined[topologyNumber(i)];
        const CBasic& basic = m.basic;
        const int NC = basic.NC;
        if (line.count() < NC + 21) ThrowLoadError("BTANK(%s) 缺少设备参数!", name.c_str());

        BtankRecord& r = records[i];
        CopyUnitName(r.name, name);
        std::string_view word, liquidName = "-", vapourName = "-";
        std::string_view source1 = "-", source2 = "-";
        ParameterScanner a(line, 2); // "%s%lf%lf%lf%lf%lf%lf%lf%s%s"
        (void)(a.Word(word) && a.Double(r.D) && a.Double(r.H) && a.Double(r.Lov) &&
               a.Double(r.amin) && a.Double(r.L) && a.Double(r.T) && a.Double(r.P) &&
               a.Word(liquidName) && a.Word(vapourName));
        ParameterScanner b(line, 12); // "%lf%s%lf%lf%hd%s%lf%lf%hd%lf"
        (void)(b.Double(r.kloss) && b.Word(source1) && b.Double(r.UA1) && b.Double(r.T1) &&
               b.Short(r.rev1) && b.Word(source2) && b.Double(r.UA2) && b.Double(r.T2) &&
               b.Short(r.rev2) && b.Double(r.kP));
        for (int c = 0; c < NC; ++c) ScanDouble(line.word(22 + c), r.f[c]);

        int initial[2] = {};
        const std::string_view initialNames[2] = {liquidName, vapourName};
        for (int p = 0; p < 2; ++p) {
            const std::string stream(initialNames[p]);
            initial[p] = m.streams.FindStream(stream);
            if (initial[p] == 0)
                ThrowLoadError("BTANK(%s)的初始物流名称(%s)错误!", name.c_str(), stream.c_str());
        }
        const std::string_view sources[2] = {source1, source2};
        std::int16_t* codes[2] = {&r.src1, &r.src2};
        for (int h = 0; h < 2; ++h) {
            const std::int16_t code = FindHeaterSource(reg, manu, sources[h]);
            if (code < 0)
                ThrowLoadError("BTANK(%s)上的控制器%s错误!", name.c_str(),
                               std::string(sources[h]).c_str());
            *codes[h] = code;
        }

        std::copy_n(m.Current(initial[0]).x, kMaxComponents, r.x);
        std::copy_n(m.Current(initial[1]).x, kMaxComponents, r.y);
        r.T += kCelsiusZero;
        r.T1 += kCelsiusZero;
        r.T2 += kCelsiusZero;
        // The bounds of the single-phase tank keep the level finite; a level above the top
        // would leave the gas a negative volume.
        const TankShape shape = MakeTankShape(r.D, r.H);
        r.area = shape.area;
        r.volume = shape.volume;
        r.surface = shape.surface;
        r.wallMass = shape.wallMass;
        r.L = std::min(r.L, r.H);
        r.VL = r.area * r.L;
        r.Vg = std::max(r.volume - r.VL, kLeastGasShare * r.volume);
        r.ML = r.VL / LiquidMolarVolume(basic, r.x);
        r.MV = GasMoles(r.P, r.Vg, r.T);
        r.M = r.ML + r.MV;
        r.psi = r.M > 0 ? r.MV / r.M : 0.0;

        const UnitRecord& u = units[i];
        r.nL = r.nV = 0;
        for (int k = 0; k < u.streamCount; ++k) {
            r.vapourOutlet[k] = 0;
            const int s = u.streams[k];
            if (s > 0) continue;
            if (m.Current(-s).V == 1) {
                r.vapourOutlet[k] = 1;
                ++r.nV;
            } else {
                ++r.nL;
            }
        }
        for (int c = 0; c < kMaxComponents; ++c)
            r.z[c] = r.M > 0 ? (r.y[c] * r.MV + r.x[c] * r.ML) / r.M : 0.0;
        basic.Normalise(r.z);
    });
}

int CBtank::StepUnit(int i) {
    BtankRecord& r = records[i];
    const UnitRecord& u = units[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;

    // 1. Overflow rate, kmol/h: the liquid above the overflow height leaves within the step.
    const double Mov = r.Lov * r.area / LiquidMolarVolume(basic, r.x);
    const double Z = r.ML > Mov ? (r.ML - Mov) / dt : 0.0;

    // 2. Energy, kJ.
    const double q1 =
        r.heater1On ? r.UA1 * HeaterDrive(reg, manu, r.src1, r.rev1) * (r.T1 - r.T) : 0.0;
    const double q2 =
        r.heater2On ? r.UA2 * HeaterDrive(reg, manu, r.src2, r.rev2) * (r.T2 - r.T) : 0.0;
    const double qa = AmbientHeat(m.sys.referenceT, r.T, r.kloss, r.surface);
    const double HL = basic.H(r.T, r.x, 0);
    double U = r.MV * basic.H(r.T, r.y, 1) + r.ML * HL + kWallHeatCapacity * r.wallMass * r.T -
               dt * Z * HL + 3600 * dt * (q1 + qa + q2);

    // 3. Components, kmol/h.
    double amount[kMaxComponents];
    for (int c = 0; c < NC; ++c) amount[c] = r.z[c] * r.M / dt - Z * r.x[c];
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        const double F = (s > 0 ? 1.0 : -1.0) * m.streams[std::abs(s)].F;
        const ValueSet& v = m.Current(std::abs(s));
        U += dt * F * v.E;
        for (int c = 0; c < NC; ++c) amount[c] += F * v.x[c];
    }
    r.M = dt * basic.Normalise(amount);
    std::copy_n(amount, NC, r.z);

    // 4. Flash.
    FlashContents(basic, r, U);

    // 5. Level, m, and pressure, kPa.
    r.L = r.VL / r.area;
    r.P += std::fabs(r.kP) * (kGasConstant * r.MV * r.T / r.Vg - r.P);
    r.P = std::max(r.P, kLeastTankPressure);

    // 6. Streams.
    const double EV = basic.H(r.T, r.y, 1);
    const double EL = basic.H(r.T, r.x, 0);
    const double head = basic.Mw(r.x) / LiquidMolarVolume(basic, r.x) * kGravityKpa * r.L;
    for (int k = 0; k < u.streamCount; ++k) {
        const int s = u.streams[k];
        StreamRecord& st = m.streams[std::abs(s)];
        if (s > 0) {
            st.Pto = r.P;
            continue;
        }
        ValueSet& next = m.Next(-s);
        next.T = r.T;
        next.P = r.P;
        if (r.vapourOutlet[k]) {
            st.Pfr = r.P;
            st.Fmax = r.MV / (2 * r.nV * dt);
            next.V = 1;
            std::copy_n(r.y, NC, next.x);
            next.E = EV;
        } else {
            st.Pfr = r.P + head;
            st.Fmax = r.ML / (2 * r.nL * dt);
            next.V = 0;
            std::copy_n(r.x, NC, next.x);
            next.E = EL;
        }
    }
    return 0;
}

std::span<std::uint8_t> CBtank::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CBtank::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    const BtankRecord& r = records[i];
    if (quantity == "LEVEL") return &r.L;
    if (quantity == "P") return &r.P;
    if (quantity == "T") return &r.T;
    if (quantity == "HOLDUP") return &r.M;
    if (quantity == "PSI") return &r.psi;
    return nullptr;
}

void CBtank::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    for (int i = 1; i <= count; ++i)
        if (!HeaterSourceValid(reg, manu, records[i].src1) ||
            !HeaterSourceValid(reg, manu, records[i].src2))
            s.Fail();
}

} // namespace kestro
