/*
 * Loads the manual operators' values from their section, counting each definition, and transfers
 * their records after the element count, which a restore must find unchanged.
 */
#include "engine/control/manu.h"

#include <cstdint>

#include "engine/core/family_kit.h"

namespace kestro {

void CManu::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader&) {
        // first, name, value (0..1)
        const int i = Find(in.word(2));
        CountDefinition(defined, i);
        FieldScanner(in, 3).Float(rec[i].value);
    });
}

void CManu::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(count));
    s.Records(rec, 0, count);
}

} // namespace kestro
