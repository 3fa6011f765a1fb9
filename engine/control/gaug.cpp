#include "engine/control/gaug.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/core/family_kit.h"

namespace kestro {

void CGaug::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader&) {
        // first, name, PV, lo, hi, LL, HI, LO, HH, unit, text
        const int i = Find(in.word(2));
        CountDefinition(defined, i);
        GaugRecord& g = rec[i];
        FieldScanner scan(in, 3);
        // Once a word fails to convert, the scanner fails every later field.
        for (float* field : {&g.PV, &g.lo, &g.hi, &g.LL, &g.HI, &g.LO, &g.HH}) scan.Float(*field);
        std::string_view word;
        if (scan.Word(word)) CopyText(g.unit, sizeof g.unit, word); // first 5 characters
        if (scan.Word(word)) CopyText(g.text, sizeof g.text, word); // first 9 characters
    });
}

void CGaug::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(count));
    s.Records(rec, 0, count);
}

} // namespace kestro
