#include "engine/vessels/type17.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/vessels/jacket.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CType17)

void CType17::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                     CReg* regulators, CManu* manuals, CGaug* gauges) {
    CCommonRecordFamily::Attach(topology, unitIndex, regulators, manuals, gauges);
    for (int i = 1; i <= count; ++i) record(i).tank.heater1On = record(i).tank.heater2On = 1;
    contents_.count = 0; // it only lends its model and takes the element references
    contents_.Attach(topology, nullptr, regulators, manuals, gauges);
}

int CType17::ProcessStreams(int i) const {
    return units[i].streamCount - (record(i).jacket != 0 ? 2 : 0);
}

void CType17::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        const int NC = m.basic.NC;
        if (line.count() < NC + 25) ThrowLoadError("TYPE17(%s) 缺少设备参数!", name.c_str());

        Type17Record& r = record(i);
        const CBtank::LineNames names = contents_.ScanLine(line, name, r.tank);
        // The heater group goes on: "%hd%hd%lf%lf" (jacket, jacket phase change, Uj, Aj).
        if (names.heatersComplete) {
            FieldScanner jacket(line, 22);
            (void)(jacket.Short(r.jacket) && jacket.Short(r.jacketFlash) && jacket.Double(r.Uj) &&
                   jacket.Double(r.Aj));
        }
        for (int c = 0; c < NC; ++c) ScanField(line, 26 + c, r.tank.f[c]);
        const UnitRecord& u = units[i];
        contents_.LoadContents(names, name, r.tank, u, ProcessStreams(i));
        // Without BTANK's floor the gas pressure relaxes freely: a factor beyond 1 would overshoot
        // the ideal-gas pressure further every step and drive the pressure to either infinity.
        // Within 1 the pressure stays between its last value and that of the gas.
        r.tank.kP = std::clamp(r.tank.kP, -1.0, 1.0);

        if (r.jacket != 0) {
            const int n = u.streamCount;
            if (n < 2 || u.streams[n - 2] <= 0 || u.streams[n - 1] >= 0)
                ThrowLoadError("TYPE17 %s有夹套存在,物流顺序错误!", name.c_str());
            const int jin = u.streams[n - 2];
            const int jout = -u.streams[n - 1];
            if (r.jacketFlash == 0 && m.Current(jin).V != m.Current(jout).V)
                ThrowLoadError("物流%s, 物流%s 和 TYPE17 %s 相态不匹配!", m.streams[jin].name,
                               m.streams[jout].name, name.c_str());
            // The jacket holds an eighth of the wall's mass of its fluid.
            r.Mj = 0.125 * r.tank.wallMass / m.basic.Mw(m.Current(jin).x);
        }
    });
}

int CType17::StepUnit(int i) {
    Type17Record& r = record(i);
    const UnitRecord& u = units[i];
    const int processCount = ProcessStreams(i);
    if (processCount < 2) {
        const std::string text = platform::GbkFormat("TYPE17%s的物流总数不对", u.name);
        platform::FatalMessageBox(text, platform::ErrorCaption());
    }
    const CBasic& basic = m.basic;
    const double dt = m.clock.stepHours;
    BtankRecord& tank = r.tank;

    // The jacket's duty on the contents as they start the step, kJ/h.
    r.Q = 0;
    if (r.jacket != 0) {
        const int n = u.streamCount;
        const int jin = u.streams[n - 2];
        const int jout = -u.streams[n - 1];
        const double CpL = basic.Cp(tank.x, 0); // kJ/(kmol K)
        const double CpV = basic.Cp(tank.y, 1);
        const double Cpm = CpL + (CpV - CpL) * tank.psi;
        const double Fj = m.streams[jin].F;
        const JacketSide side{.T = tank.T,
                              .heat = tank.M * Cpm,
                              .Mj = r.Mj,
                              .UA = r.Uj * r.Aj,
                              .lmtd = JacketLmtd::Plain,
                              .limit = JacketLimit::ByMagnitude};
        r.Q = JacketDuty(side, m.Current(jin), m.Current(jout), Fj, dt);
        StepJacketOutlet(basic, m.Next(jout), m.Current(jin), m.Current(jout), Fj,
                         m.streams[jout].Pfr, r.Q, r.Mj, dt, r.jacketFlash != 0);
    }
    // No pressure floor: the gas pressure follows the vapour, down to a vacuum.
    contents_.StepContents(tank, u, processCount, r.Q, -std::numeric_limits<double>::infinity());
    return 0;
}

const double* CType17::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > recordCount()) return nullptr;
    const Type17Record& r = record(i);
    if (quantity == "Q") return &r.Q;
    return CBtank::Quantity(r.tank, quantity);
}

void CType17::Transfer(StateStream& s) {
    CCommonRecordFamily::Transfer(s);
    if (s.mode() != StateStream::Mode::Restore || !s.ok()) return;
    for (int i = 1; i <= recordCount(); ++i)
        if (!contents_.HeaterSourcesValid(record(i).tank)) s.Fail();
}

} // namespace kestro
