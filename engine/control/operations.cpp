/*
 * Applies one station command to the control elements. The code selects the table; the index, and
 * the value where one is used, are checked before anything is written, so a refused command
 * changes nothing.
 */
#include "engine/control/operations.h"

#include <cmath>

#include "link/contract/protocol.h"

namespace kestro {

bool ApplyElementOperation(ControlElements& elements, int code, int index, float value) {
    const auto inRange = [index](int count) { return index >= 1 && index <= count; };
    CReg& regs = elements.regulators;
    switch (code) {
    case link::MSG_REG_MAN:
    case link::MSG_REG_AUT:
    case link::MSG_REG_CAS: {
        if (!inRange(regs.table.count)) return false;
        RegRecord& r = regs[index];
        // Cascade includes automatic: MAN sets auto_ and cascade to 0 and 0, AUT to 1 and 0, CAS
        // to 1 and 1.
        r.auto_ = code == link::MSG_REG_MAN ? 0 : 1;
        r.cascade = code == link::MSG_REG_CAS ? 1 : 0;
        return true;
    }
    case link::MSG_REG_MV:
        if (!inRange(regs.table.count) || !std::isfinite(value)) return false;
        if (regs[index].auto_ == 0) regs[index].MV = value;
        return true;
    case link::MSG_REG_SV:
        if (!inRange(regs.table.count) || !std::isfinite(value)) return false;
        regs[index].SV = value;
        return true;
    case link::MSG_MAN_VALUE:
        if (!inRange(elements.manuals.count) || !std::isfinite(value)) return false;
        // Finite is the only condition; the value is not limited to 0..1 here.
        elements.manuals[index].value = value;
        return true;
    case link::MSG_TSW_ON:
    case link::MSG_TSW_OFF:
        if (!inRange(elements.switches.count)) return false;
        elements.switches.Write(index, code == link::MSG_TSW_ON ? 1 : 0);
        return true;
    default:
        return false;
    }
}

} // namespace kestro
