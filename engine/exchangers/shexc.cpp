#include "engine/exchangers/shexc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/exchangers/ghexc.h" // the outlet holdup it shares with GHEXC

namespace kestro {

KESTRO_FAMILY_MAKER(CShexc)

namespace {

constexpr int kRegulatorDriver = 10000; // driver codes above it are regulators

} // namespace

void CShexc::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    // The heater is on before the unit file is read, so that a switch's initial value wins
    // wherever its section stands.
    ShexcRecord on;
    on.on = 1;
    records.assign(count + 1, on);
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

namespace exchanger {

std::int16_t FindDriver(const CReg* regulators, const CManu* manuals, std::string_view name) {
    if (const int k = regulators ? regulators->Find(name) : 0)
        return static_cast<std::int16_t>(k + kRegulatorDriver);
    if (const int k = manuals ? manuals->Find(name) : 0) return static_cast<std::int16_t>(k);
    return 0;
}

bool DriverValid(const CReg* regulators, const CManu* manuals, std::int16_t driver) {
    if (driver == 0) return true;
    if (driver > kRegulatorDriver)
        return regulators != nullptr && driver - kRegulatorDriver <= regulators->table.count;
    return driver > 0 && manuals != nullptr && driver <= manuals->count;
}

double Drive(const CReg* regulators, const CManu* manuals, std::int16_t driver) {
    if (driver == 0 || !DriverValid(regulators, manuals, driver)) return 1.0;
    return driver > kRegulatorDriver ? (*regulators)[driver - kRegulatorDriver].MV
                                     : (*manuals)[driver].value;
}

} // namespace exchanger

void CShexc::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        // The step reads the inlet at position 1 and writes the outlet at position 2.
        const UnitRecord& u = units[i];
        if (u.streamCount < 2 || u.streams[0] <= 0 || u.streams[1] >= 0)
            ThrowLoadError("换热器%s的物流顺序错误!", name.c_str());

        // "%s%s%s%hd%lf%lf%lf%lf": fields after the first that fails keep their values.
        ShexcRecord& r = records[i];
        const std::string_view driverName = line.word(3);
        FieldScanner scan(line, 4);
        (void)(scan.Short(r.phaseChange) && scan.Double(r.U) && scan.Double(r.A) &&
               scan.Double(r.K) && scan.Double(r.Ts));

        std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
        r.driver = exchanger::FindDriver(reg, manu, driverName);
        r.U = std::max(r.U, 0.00001);
        r.A = std::max(r.A, 0.0001);
        r.K = std::max(r.K, 0.0); // a negative K would heat away from the source without end
        r.Ts += physics::kCelsiusZero;
        r.Q = 0;
        const ValueSet& inlet = m.Current(u.streams[0]);
        r.cp = m.basic.Cp(inlet.x, inlet.V >= 0.4 ? 1 : 0);
    });
}

int CShexc::StepUnit(int i) {
    ShexcRecord& r = records[i];
    const UnitRecord& u = units[i];
    const int inlet = u.streams[0];
    const int outlet = -u.streams[1];
    const double dt = m.clock.stepHours;
    const ValueSet& in = m.Current(inlet);
    const double Fin = m.streams[inlet].F; // kmol/h
    const double Tout = m.Current(outlet).T;

    // 1.-4. Heat input and loss, kJ in this step; the loss never exceeds 1 % of the input.
    const double h = std::sqrt(1 + r.A + 0.002 * r.A * r.A);
    const double Mw = m.streams[outlet].Mw > 0 ? m.streams[outlet].Mw : 1.0;
    const double n = 0.125 * 300 * h / Mw;
    const double Cm = 0.5 * 300 * h * physics::kSteelHeatCapacity;
    const double capacity = n * r.cp + Cm; // kJ/K
    const double d = exchanger::Drive(reg, manu, r.driver);
    const double dT = r.Ts == 0 ? 1.0 : r.Ts - Tout;
    double Qin = r.on ? dT * d * r.K * (dt * 3600) : 0.0;
    // Towards a source temperature the heat of one step at most brings the fluid and the metal
    // to it.
    if (r.Ts != 0 && std::fabs(Qin) > capacity * std::fabs(dT))
        Qin = std::copysign(capacity * std::fabs(dT), Qin);
    double loss = r.driver != 0 ? (r.Ts - m.sys.referenceT) * r.U * r.A : 0.0;
    if (std::fabs(loss) > 0.01 * std::fabs(Qin)) loss = std::copysign(0.01 * std::fabs(Qin), loss);
    r.Q = Qin - loss;

    // 5.-6. Outlet enthalpy, kJ/kmol: the fluid n (kmol) and the metal Cm (kJ/K) share the heat.
    // The flow term never carries the outlet past its inlet in one step.
    const double Eout = exchanger::PresentEnthalpy(m, in.x, outlet, r.phaseChange != 0);
    double gain = capacity > 0 ? dt * r.cp / capacity : 0.0; // h/kmol
    gain = std::min(gain, 1 / (std::max(Fin, 0.0) + 1e-20));
    const double E = Eout + (Fin * (in.E - Eout) + r.Q / dt) * gain;

    // 7.-9. Next outlet state and the apparent heat capacity for the next step.
    exchanger::WriteOutlet(m, inlet, outlet, r.phaseChange != 0, E);
    r.cp = (std::fabs(E - in.E) + 1e-8) / (std::fabs(m.Next(outlet).T - in.T) + 1e-8);
    return 0;
}

std::span<std::uint8_t> CShexc::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CShexc::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    if (quantity == "DUTY") return &records[i].Q;
    return nullptr;
}

void CShexc::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    for (int i = 1; i <= count; ++i)
        if (!exchanger::DriverValid(reg, manu, records[i].driver)) s.Fail();
}

} // namespace kestro
