/*
 * Turns unit names from the unit file into family unit numbers and tallies definitions by topology
 * number, so a repeated definition shows as a count above one.
 */
#include "engine/core/family_kit.h"

#include <string>

#include "engine/core/load_error.h"

namespace kestro {

int DefineUnit(const CUnit& family, std::string_view name, std::uint8_t* defined) {
    const int i = family.FindUnit(name);
    // Throwing here keeps 0 from reaching topologyNumber; the std::string copy supplies the
    // terminating null %s needs.
    if (i == 0)
        ThrowLoadError("%s %s 未在pmpm中定义!", family.keyword(), std::string(name).c_str());
    CountDefinition(defined, family.topologyNumber(i));
    return i;
}

int DefineUnit(const CUnit& family, std::string_view name, std::uint8_t* defined,
               const char* unknownText) {
    const int i = family.FindUnit(name);
    if (i == 0) ThrowLoadError(unknownText, std::string(name).c_str());
    CountDefinition(defined, family.topologyNumber(i));
    return i;
}

void RegisterUnits(const CUnit& family, TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const int i = family.FindUnit(line.word(1));
        // Entry 0 absorbs unknown names, so defined must have that slot too.
        CountDefinition(defined, i != 0 ? family.topologyNumber(i) : 0);
    });
}

} // namespace kestro
