#include "engine/exchangers/ghexc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CGhexc)

namespace exchanger {

double HoldupMass(double A) {
    return 300 * 0.125 * std::sqrt(1 + A + 0.002 * A * A);
}

double PresentEnthalpy(Model& m, const double* z, int outlet, bool phaseChange) {
    const CBasic& basic = m.basic;
    ValueSet& now = m.Current(outlet);
    if (phaseChange) {
        // The holdup's enthalpy is the one the last step wrote: a flash at the outlet's T
        // cannot tell where within its phase change a pure component stands (at its boiling
        // point it comes back all liquid), so it would lose the latent heat held.
        if (std::isfinite(now.E)) return now.E;
        double x[kMaxComponents];
        double y[kMaxComponents];
        now.V = basic.Flash(m.streams[outlet].Pfr, now.T, z, now.V, x, y);
        now.E = (1 - now.V) * basic.H(now.T, x, 0) + now.V * basic.H(now.T, y, 1);
    } else {
        now.E = basic.H(now.T, z, now.V >= 1 ? 1 : 0);
    }
    return now.E;
}

double HoldupRoom(const Model& m, const double* z, int outlet, bool phaseChange, double Tlimit,
                  double capacity) {
    const ValueSet& now = m.Current(outlet);
    if (!phaseChange) return capacity * (Tlimit - now.T);
    return m.basic.FlashH(m.streams[outlet].Pfr, Tlimit, z, now.V) - now.E;
}

void WriteOutlet(Model& m, int inlet, int outlet, bool phaseChange, double E) {
    const CBasic& basic = m.basic;
    const ValueSet& in = m.Current(inlet);
    const ValueSet& now = m.Current(outlet);
    ValueSet& next = m.Next(outlet);
    next.P = m.streams[outlet].Pfr;
    std::copy_n(in.x, basic.NC, next.x);
    if (phaseChange) {
        double x[kMaxComponents];
        double y[kMaxComponents];
        double V = now.V;
        next.T = basic.PHFlash(next.P, E, next.x, now.T, V, x, y);
        next.V = V;
    } else {
        next.V = in.V;
        next.T = basic.TfromH(E, next.x, in.V >= 0.4 ? 1 : 0);
    }
    next.E = E;
}

} // namespace exchanger

namespace {

constexpr double kTinyDifference = 1e-128; // K

} // namespace

void CGhexc::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(count + 1, GhexcRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CGhexc::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        const UnitRecord& u = units[i];
        if (u.streamCount != 4) ThrowLoadError("换热器%s的物流个数错误(不等于4)!", name.c_str());
        if (u.streams[0] <= 0 || u.streams[1] >= 0 || u.streams[2] <= 0 || u.streams[3] >= 0)
            ThrowLoadError("换热器%s的物流顺序错误!", name.c_str());

        GhexcRecord& r = records[i];
        std::string_view word;
        FieldScanner scan(line, 1); // "%s%s%hd%hd%lf%lf%lf%lf"
        (void)(scan.Word(word) && scan.Word(word) && scan.Short(r.phaseChange1) &&
               scan.Short(r.phaseChange2) && scan.Double(r.U) && scan.Double(r.A) &&
               scan.Double(r.F1ref) && scan.Double(r.F2ref));
        if (scan.converted() < 8) ThrowLoadError("换热器%s缺少设备参数!", name.c_str());

        const int inlets[2] = {u.streams[0], u.streams[2]};
        const int outlets[2] = {-u.streams[1], -u.streams[3]};
        const std::int16_t flags[2] = {r.phaseChange1, r.phaseChange2};
        for (int side = 0; side < 2; ++side) {
            if (flags[side] != 0) continue;
            if (m.Current(outlets[side]).V != m.Current(inlets[side]).V)
                ThrowLoadError("物流%s和物流%s同换热器%s的相态不匹配!",
                               m.streams[inlets[side]].name, m.streams[outlets[side]].name,
                               name.c_str());
        }

        std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
        r.U = std::max(r.U, 1e-8);
        r.A = std::max(r.A, 0.0001);
        r.F1ref = std::max(r.F1ref, 1.0);
        r.F2ref = std::max(r.F2ref, 1.0);
        r.Q = 0;
        const double mass = exchanger::HoldupMass(r.A);
        r.M1 = mass / m.basic.Mw(m.Current(inlets[0]).x);
        r.M2 = mass / m.basic.Mw(m.Current(inlets[1]).x);
    });
}

int CGhexc::StepUnit(int i) {
    GhexcRecord& r = records[i];
    const UnitRecord& u = units[i];
    const int in1 = u.streams[0], out1 = -u.streams[1];
    const int in2 = u.streams[2], out2 = -u.streams[3];
    const double dt = m.clock.stepHours;
    const ValueSet& a = m.Current(in1);
    const ValueSet& b = m.Current(out1);
    const ValueSet& c = m.Current(in2);
    const ValueSet& d = m.Current(out2);
    const double T1i = a.T, T1o = b.T, T2i = c.T, T2o = d.T; // K
    const double E1i = a.E, E1o = b.E, E2i = c.E, E2o = d.E; // kJ/kmol
    // A negative flow has no square root: the side counts as stagnant.
    const double F1 = std::max(m.streams[in1].F, 0.0); // kmol/h
    const double F2 = std::max(m.streams[in2].F, 0.0);

    // 1.-3. Direction and mean temperature difference, K; a difference of the wrong sign
    // becomes a tiny one of the right sign.
    const double s = T1i > T2i ? 1.0 : T1i < T2i ? -1.0 : 0.0;
    double dTa = T1i - T2o;
    double dTb = T1o - T2i;
    if (s * dTa < kTinyDifference) dTa = s * kTinyDifference;
    if (s * dTb < kTinyDifference) dTb = s * kTinyDifference;
    const double dTm = dTa == dTb ? dTa : (dTa - dTb) / std::log(dTa / dTb);

    // 4. Duty, kJ/h, limited by what each side can give or take in this step.
    double Q = r.U * std::sqrt(F1 / r.F1ref) * std::sqrt(F2 / r.F2ref) * r.A * dTm;
    // The room of each holdup, kJ/kmol, is its enthalpy change up to the other side's inlet
    // temperature: from the apparent heat capacity of a single-phase side, from a flash at that
    // temperature for a phase-changing one (whose latent heat no heat capacity describes: the
    // limit would let its outlet cross the other inlet and swing back).
    const bool change1 = r.phaseChange1 != 0;
    const bool change2 = r.phaseChange2 != 0;
    const double c1 = (std::fabs(E1i - E1o) + 1e-7) / (std::fabs(T1i - T1o) + 2e-8);
    const double c2 = (std::fabs(E2o - E2i) + 1e-7) / (std::fabs(T2o - T2i) + 2e-8);
    const double room1 = -exchanger::HoldupRoom(m, a.x, out1, change1, T2i, c1);
    const double room2 = exchanger::HoldupRoom(m, c.x, out2, change2, T1i, c2);
    const double Qmax1 = F1 * (E1i - E1o) + r.M1 * 0.5 * room1 / dt;
    if (s * Qmax1 < s * Q) Q = Qmax1;
    if (s * Q < 0) Q = 0;
    const double Qmax2 = F2 * (E2o - E2i) + r.M2 * 0.5 * room2 / dt;
    if (s * Qmax2 < s * Q) Q = Qmax2;
    if (s * Q < 0) Q = 0;
    r.Q = Q;

    // 5.-7. Outlets: a first-order lag of time constant M/F that never overshoots.
    const double H1 = exchanger::PresentEnthalpy(m, a.x, out1, change1);
    const double E1 = H1 + (F1 * (E1i - H1) - Q) * std::min(1 / (F1 + 1e-20), dt / r.M1);
    exchanger::WriteOutlet(m, in1, out1, change1, E1);
    const double H2 = exchanger::PresentEnthalpy(m, c.x, out2, change2);
    const double E2 = H2 + (F2 * (E2i - H2) + Q) * std::min(1 / (F2 + 1e-20), dt / r.M2);
    exchanger::WriteOutlet(m, in2, out2, change2, E2);
    return 0;
}

std::span<std::uint8_t> CGhexc::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CGhexc::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    if (quantity == "DUTY") return &records[i].Q;
    return nullptr;
}

void CGhexc::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    // The holdups divide the step: an image must keep them positive.
    for (int i = 1; i <= count; ++i)
        if (!(records[i].M1 > 0) || !(records[i].M2 > 0)) s.Fail();
}

} // namespace kestro
