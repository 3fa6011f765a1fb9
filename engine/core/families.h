#pragma once
// The 33 unit families of one engine, one object per unit type, created once with the document
// from the rows of the family registry (engine/core/family_registry.h) and addressed by type
// number.

#include <array>
#include <memory>
#include <string_view>

#include "engine/core/model.h"
#include "engine/core/sys.h"
#include "engine/core/unit.h"

namespace kestro {

class UnitFamilies {
public:
    // Entry 0 of the table is unused (the switch family gets the valves separately).
    using Table = std::array<CUnit*, kTypeCount + 1>;

    explicit UnitFamilies(Model& model);
    ~UnitFamilies();
    UnitFamilies(const UnitFamilies&) = delete;
    UnitFamilies& operator=(const UnitFamilies&) = delete;

    // The family of type number 1..33.
    CUnit& operator[](int type) { return *table_[type]; }
    const CUnit& operator[](int type) const { return *table_[type]; }

    const Table& table() const { return table_; }

    // Type number of a keyword of kTypeKeywords (exact comparison), 0 if none.
    static int TypeOf(std::string_view keyword) { return TypeNumber(keyword); }

private:
    std::array<std::unique_ptr<CUnit>, kTypeCount + 1> owned_;
    Table table_{};
};

} // namespace kestro
