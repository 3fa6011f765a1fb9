#pragma once
// The element editors' fields and their checks, without a window. An editor fills the fields
// from the element (FieldsOf), lets them be changed, and on OK runs the check: either the
// parameters to store or the refusal text (UTF-8), which the editor asks about with Yes/No.
// Texts are UTF-8 here and GBK in the parameters, as the element files hold them.
//
// Settled here:
// - Fields are trimmed of blanks at both ends. An element of another kind (or of none) opens
//   its editor with empty or preset fields: the read-out's fields are empty and nothing is
//   chosen, so that "all given" means the builder gave them; a bar presets colours 1, 5 and
//   16 and "当前值"; a changing text presets the colours 4 and 5.
// - A read-out's width and decimals are given when they are whole numbers 0..99 (a larger
//   width would only print a longer blank field).
// - A bar's upper limit becomes 100 when it is not positive (empty included) and its lower
//   limit 0 when not positive; the check "lower < upper" runs on these values.
// - A colour-change colour outside 1..16 becomes its default (3, 4, 5).
// - The element file splits its lines at blanks: a tag, a target or the text for 0 with a
//   blank inside, or a text for > 0 of more than two words, would read back cut. Such a field
//   is refused with kBlankInWord after the checks above; blanks between the two words of the
//   text for > 0 become one, as the file reads them back.

#include <optional>
#include <string>

#include "torq/screens/zdt_table.h"

namespace kestro::torq {

// Colour numbers are 1..16 (0: nothing chosen); choices are 0-based entries (-1: none).
struct DigitFields {
    std::string tag;
    int type = -1; // 0 "当前值", 1 "设定值", 2 "开度"
    std::string width;
    std::string decimals;
    int colour = 0;
    bool smallFont = false;
};

struct BarFields {
    std::string tag;
    std::string upper;
    std::string lower;
    int marker = 1; // colour numbers; stored as number - 1
    int liquid = 5;
    int blank = 16;
    int show = 0; // 0 "当前值" (stored 1), 1 "开度" (stored 2)
};

struct JumpFields {
    std::string target;
    bool nonPopup = false;
};

struct ModifierFields {
    std::string tag;
    int base = 3;
    int inactive = 4;
    int active = 5;
    bool blink = false;
};

struct BianziFields {
    std::string tag;
    std::string text0;
    std::string text1;
    int colour0 = 4;
    int colour1 = 5;
};

// The outcome of an editor's OK: the parameters, or the refusal (a text of config_texts.h).
template <class Params> struct Checked {
    std::optional<Params> params;
    const char* refusal = nullptr;
};

Checked<ZdtDigit> CheckDigit(const DigitFields& f);
Checked<ZdtBar> CheckBar(const BarFields& f);
Checked<ZdtJump> CheckJump(const JumpFields& f);
Checked<ZdtModifier> CheckModifier(const ModifierFields& f);
Checked<ZdtBianzi> CheckBianzi(const BianziFields& f);

// The fields of an element's parameters of that kind; defaults when it is of another kind.
DigitFields DigitFieldsOf(const ZdtElement& e);
BarFields BarFieldsOf(const ZdtElement& e);
JumpFields JumpFieldsOf(const ZdtElement& e);
ModifierFields ModifierFieldsOf(const ZdtElement& e);
BianziFields BianziFieldsOf(const ZdtElement& e);

} // namespace kestro::torq
