#pragma once
// CType19 (type 19, "TYPE19"): the compressor. It passes its inlet's state to its outlet with a
// fixed temperature rise while anything flows; it sets no pressure and no flow (the valves and
// nodes around it do). On the common attach of types 15..32: each unit's record is the start of
// its 512524 zero bytes; switches address bytes 12.. (in the name: no switch bytes of its own).
//
// Section lines: "first name dT" (dT in K). The unit's stream list is exactly its inlet, then its
// outlet. Quantity of the measurement wiring (UNIT <compressor> <name>): "DT" K.

#include <cstdint>
#include <string_view>

#include "engine/core/placeholder_family.h"

namespace kestro {

struct Type19Record {
    char name[20]; // unit name
    double dT;     // temperature rise while the inlet flows, K
};

class CType19 : public CCommonRecordFamily {
public:
    static constexpr int kType = unit_type::TYPE19;
    // Inlet flow above which the compressor heats, kmol/h.
    static constexpr double kLeastFlow = 0.0001;

    explicit CType19(Model& model) : CCommonRecordFamily(model, kType) {}

    int StepUnit(int i) override;
    // Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;

    Type19Record& record(int i) { return TypedRecord<Type19Record>(i); }
    const Type19Record& record(int i) const { return TypedRecord<Type19Record>(i); }
};

} // namespace kestro
