#pragma once
// CReg: the regulators, an incremental PID law stepped like a unit family after the units.

#include <cstdint>
#include <vector>

#include "engine/control/element_table.h"
#include "engine/core/unit.h"
#include "link/contract/records.h"

namespace kestro {

class CReg : public CUnit {
public:
    explicit CReg(Model& model) : CUnit(model, 0) {}

    // Names and numbers from the control-element definitions; also sizes e1 and e2.
    void Allocate(const std::vector<std::string>& names);
    int Find(std::string_view name) const { return table.Find(name); }

    int StepUnit(int i) override;
    // The "REGULATOR" section; defined[i] counts the definitions of regulator i.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Transfer(StateStream& s) override;

    RegRecord& operator[](int i) { return table.rec[i]; }
    const RegRecord& operator[](int i) const { return table.rec[i]; }

    ElementTable<RegRecord> table; // count mirrors CUnit::count
    std::vector<float> e1;         // error of the last step, per regulator
    std::vector<float> e2;         // error of the step before
};

} // namespace kestro
