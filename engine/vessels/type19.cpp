/*
 * Steps a two-stream unit that hands its inlet's composition and phase split on to its outlet with
 * the temperature shifted by dT. Loading checks the stream pair and fills the record, which the
 * step then only reads. A step takes the inlet's current state and writes the outlet's next state,
 * with the enthalpy last because it depends on the other values.
 */
#include "engine/vessels/type19.h"

#include <cstring>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CType19)

void CType19::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        const UnitRecord& u = units[i];
        if (u.streamCount != 2) ThrowLoadError("压缩机%s的物流个数错误(不等于2)!", name.c_str());
        // StepUnit relies on these signs: it uses the first number directly as a stream index and
        // negates the second.
        if (u.streams[0] <= 0 || u.streams[1] >= 0)
            ThrowLoadError("压缩机%s的物流顺序错误!", name.c_str());

        Type19Record& r = record(i);
        r = Type19Record{};
        std::string_view first, stored;
        FieldScanner scan(line, 1); // "%s%s%lf"
        (void)(scan.Word(first) && scan.Word(stored) && scan.Double(r.dT));
        // The scan stops at the first field that fails, so a missing or unreadable dT leaves the
        // count below 3.
        if (scan.converted() < 3) ThrowLoadError("压缩机%s缺少设备参数!", name.c_str());
        CopyText(r.name, sizeof r.name, stored);
    });
}

int CType19::StepUnit(int i) {
    const Type19Record& r = record(i);
    const UnitRecord& u = units[i];
    const int inlet = u.streams[0];
    const int outlet = -u.streams[1];
    const ValueSet& from = m.Current(inlet);
    ValueSet& to = m.Next(outlet);
    const CBasic& basic = m.basic;
    std::memcpy(to.x, from.x, sizeof(double) * static_cast<std::size_t>(basic.NC));
    to.V = from.V;
    to.P = m.streams[outlet].Pfr;
    // With dT = 30, an inlet at 300 K leaves at 330 K when 5 kmol/h flows, but at 300 K when the
    // flow is 0.0001 or less.
    to.T = m.streams[inlet].F > kLeastFlow ? from.T + r.dT : from.T;
    // The enthalpy of the passed phase split (the phase enthalpy for a vapour or a liquid).
    to.E = basic.H2(to.P, to.T, to.x, to.V);
    return 0;
}

const double* CType19::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > recordCount()) return nullptr;
    if (quantity == "DT") return &record(i).dT;
    return nullptr;
}

} // namespace kestro
