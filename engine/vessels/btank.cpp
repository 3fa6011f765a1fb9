/*
 * Steps a heated tank whose contents split into liquid and vapour at one temperature. Reading a
 * section line fills a unit's record, from which LoadContents derives the holdups and sorts the
 * outlets by phase. StepContents then balances energy and components over the step, flashes the
 * total, and hands temperature, pressures and flow limits to the streams. It reads the current
 * stream states and writes the next ones, so the caller has to swap the two sets between steps.
 */
#include "engine/vessels/btank.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/load_error.h"
#include "engine/vessels/tank_flash.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

using namespace vessel;

KESTRO_FAMILY_MAKER(CBtank)

void CBtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        const int NC = m.basic.NC;
        // The factors begin at word 22, so two components need 2 + 21 = 23 words.
        if (line.count() < NC + 21) ThrowLoadError("BTANK(%s) 缺少设备参数!", name.c_str());

        BtankRecord& r = records[i];
        const LineNames names = ScanCommonFields(line, name, r); // initial liquid, vapour
        for (int c = 0; c < NC; ++c) ScanField(line, 22 + c, r.f[c]);
        LoadContents(names, name, r, units[i], units[i].streamCount);
    });
}

void CBtank::LoadContents(const LineNames& names, const std::string& name, BtankRecord& r,
                          const UnitRecord& u, int processCount) {
    const CBasic& basic = m.basic;
    int initial[2] = {};
    FindInitialStreams(names, name, "BTANK(%s)的初始物流名称(%s)错误!", initial);
    SetHeaterSources(r, names, name, "BTANK(%s)上的控制器%s错误!");

    std::copy_n(m.Current(initial[0]).x, kMaxComponents, r.x);
    std::copy_n(m.Current(initial[1]).x, kMaxComponents, r.y);
    // The bounds of the single-phase tank keep the level finite; a level above the top
    // would leave the gas a negative volume.
    SetShape(r);
    r.VL = r.area * r.L;
    // The floor keeps a full tank's gas volume above zero.
    r.Vg = std::max(r.volume - r.VL, kLeastGasShare * r.volume);
    r.ML = r.VL / LiquidMolarVolume(basic, r.x);
    r.MV = GasMoles(r.P, r.Vg, r.T);
    r.M = r.ML + r.MV;
    r.psi = r.M > 0 ? r.MV / r.M : 0.0;
    r.overflowed = 0;

    r.nL = r.nV = 0;
    for (int k = 0; k < u.streamCount; ++k) {
        r.vapourOutlet[k] = 0;
        const int s = u.streams[k];
        // Inlets and streams past processCount, such as a jacket's, stay out of the counts that
        // share out the flow limits.
        if (s > 0 || k >= processCount) continue;
        // The state at load fixes the kind of an outlet; StepContents later writes V by this flag,
        // so the outlet keeps its phase.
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
}

int CBtank::StepUnit(int i) {
    StepContents(records[i], units[i], units[i].streamCount, 0, kLeastTankPressure);
    return 0;
}

void CBtank::StepContents(BtankRecord& r, const UnitRecord& u, int processCount, double duty,
                          double leastPressure) {
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;

    // 1. Overflow rate, kmol/h: the liquid above the overflow height leaves within the step.
    const double Mov = r.Lov * r.area / LiquidMolarVolume(basic, r.x);
    // The whole excess leaves in one step: 2 kmol too much at dt = 0.01 h is a rate of 200 kmol/h.
    const double Z = r.ML > Mov ? (r.ML - Mov) / dt : 0.0;
    r.overflowed += Z * dt;

    // 2. Energy, kJ.
    double aL = 0, bL = 0, aV = 0, bV = 0;
    EnthalpyLine(basic, r.x, 0, aL, bL);
    EnthalpyLine(basic, r.y, 1, aV, bV);
    const double q = HeatInput(r, kWallHeatCapacity * r.wallMass + r.ML * bL + r.MV * bV); // kW
    const double HL = basic.H(r.T, r.x, 0);
    // U covers the wall as well as the contents, since both share T. q is in kW, hence the 3600,
    // while duty is already in kJ/h.
    double U = r.MV * basic.H(r.T, r.y, 1) + r.ML * HL + kWallHeatCapacity * r.wallMass * r.T -
               dt * Z * HL + 3600 * dt * q - dt * duty;

    // 3. Components, kmol/h.
    double amount[kMaxComponents];
    for (int c = 0; c < NC; ++c) amount[c] = r.z[c] * r.M / dt - Z * r.x[c];
    for (int k = 0; k < processCount; ++k) {
        const int s = u.streams[k];
        const double F = (s > 0 ? 1.0 : -1.0) * m.streams[std::abs(s)].F;
        const ValueSet& v = m.Current(std::abs(s));
        U += dt * F * v.E;
        for (int c = 0; c < NC; ++c) amount[c] += F * v.x[c];
    }
    r.M = dt * basic.NormaliseOr(amount, r.z);
    std::copy_n(amount, NC, r.z);

    // 4. Flash.
    FlashContents(basic, r, U);

    // 5. Level, m, and pressure, kPa.
    r.L = r.VL / r.area;
    // P moves by the share |kP| towards the ideal-gas value: with kP = 0.5, a pressure of 100 kPa
    // and a gas value of 120 give 110.
    r.P += std::fabs(r.kP) * (physics::kGasConstant * r.MV * r.T / r.Vg - r.P);
    r.P = std::max(r.P, leastPressure);

    // 6. Streams.
    const double EV = basic.H(r.T, r.y, 1);
    const double EL = basic.H(r.T, r.x, 0);
    const double head = basic.Mw(r.x) / LiquidMolarVolume(basic, r.x) * physics::kGravityKpa * r.L;
    for (int k = 0; k < processCount; ++k) {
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
            // The vapour outlets together may draw half the vapour in one step: 4 kmol, two
            // outlets and dt = 0.01 h give 100 kmol/h each. nV is at least 1 here, because this
            // branch needs a flagged outlet.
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
}

const double* CBtank::UnitQuantity(int i, std::string_view quantity) const {
    // Units count from 1; unit 0 and numbers past the records give null rather than a pointer
    // outside the vector.
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    return Quantity(records[i], quantity);
}

const double* CBtank::Quantity(const BtankRecord& r, std::string_view quantity) {
    if (quantity == "PSI") return &r.psi;
    return CHeatedTank::Quantity(r, quantity);
}

void CBtank::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    // Checked after the transfer, as only then do the records hold what was restored.
    for (int i = 1; i <= count; ++i)
        if (!HeaterSourcesValid(records[i])) s.Fail();
}

} // namespace kestro
