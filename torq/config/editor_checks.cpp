/*
 * Translates between the editors' text fields and an element's parameters, in both directions.
 * Each check trims its texts, returns the first refusal that applies, and otherwise hands back a
 * filled parameter struct with its names converted to GBK. The functions ending in FieldsOf go the
 * other way and return the default fields when the element is of another kind. No state is kept
 * between calls.
 */
#include "torq/config/editor_checks.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "torq/config/config_texts.h"

namespace kestro::torq {
namespace {

std::string Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Splits at runs of blanks and tabs, so leading, trailing and doubled ones yield no empty words: "
// A  C " gives "A" and "C", and a blank text gives an empty list.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// False for an empty text as well, so callers test for that first to give the refusal that fits.
bool OneWord(const std::string& trimmed) {
    return Words(trimmed).size() == 1;
}

// A whole decimal number of the trimmed text; nullopt for anything else.
std::optional<int> Number(const std::string& text) {
    const std::string t = Trim(text);
    // At most nine characters keep the value within a 32-bit int, so the cast below loses nothing.
    // A sign counts too: "-999999999" has ten characters and gives nullopt.
    if (t.empty() || t.size() > 9) return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12a" and "1.5" leave a rest and are
    // no numbers.
    if (*end != '\0') return std::nullopt;
    return static_cast<int>(v);
}

bool IsColour(int number) {
    return number >= 1 && number <= 16;
}

std::string Gbk(const std::string& utf8) {
    return platform::Utf8ToGbk(utf8);
}
std::string Utf8(const std::string& gbk) {
    return platform::GbkToUtf8(gbk);
}

// Leaves params empty, so a result carries either a refusal or parameters, not both.
template <class P> Checked<P> Refuse(const char* text) {
    Checked<P> c;
    c.refusal = text;
    return c;
}
template <class P> Checked<P> Accept(P p) {
    Checked<P> c;
    c.params = std::move(p);
    return c;
}

constexpr int kMaxDigits = 99;

} // namespace

Checked<ZdtDigit> CheckDigit(const DigitFields& f) {
    const std::string tag = Trim(f.tag);
    const std::optional<int> width = Number(f.width);
    const std::optional<int> decimals = Number(f.decimals);
    // width and decimals are tested before they are dereferenced, so the order of these terms
    // matters. An unchosen type (-1) or colour (0) fails here too.
    const bool given = !tag.empty() && f.type >= 0 && f.type <= 2 && width && *width >= 0 &&
                       *width <= kMaxDigits && decimals && *decimals >= 0 &&
                       *decimals <= kMaxDigits && IsColour(f.colour);
    if (!given) return Refuse<ZdtDigit>(config_text::kDataIncomplete);
    // The decimals must be strictly fewer than the width: width 5 passes with 4 decimals but not
    // with 5, and width 0 never passes.
    if (*decimals >= *width) return Refuse<ZdtDigit>(config_text::kTooManyDecimals);
    if (!OneWord(tag)) return Refuse<ZdtDigit>(config_text::kBlankInWord);
    ZdtDigit p;
    p.tag = Gbk(tag);
    p.type = f.type;
    p.width = *width;
    p.decimals = *decimals;
    p.colour = f.colour;
    p.smallFont = f.smallFont ? 1 : 0;
    return Accept(p);
}

Checked<ZdtBar> CheckBar(const BarFields& f) {
    const std::string tag = Trim(f.tag);
    if (tag.empty()) return Refuse<ZdtBar>(config_text::kBarNoTag);
    // Text that is no number counts as 0, just as a negative limit does; neither is refused by
    // itself.
    const int upper = std::max(Number(f.upper).value_or(0), 0);
    const int lower = std::max(Number(f.lower).value_or(0), 0);
    ZdtBar p;
    // An empty upper limit with a lower limit of 20 gives 100 and 20; with a lower limit of 100
    // the bar is refused, since equal limits do not pass.
    p.upper = upper > 0 ? upper : 100;
    p.lower = lower;
    if (p.lower >= p.upper) return Refuse<ZdtBar>(config_text::kLowerAboveUpper);
    if (!OneWord(tag)) return Refuse<ZdtBar>(config_text::kBlankInWord);
    p.tag = Gbk(tag);
    // Bars store colours counted from 0: number 5 is stored as 4, and an unchosen marker becomes
    // 1, stored as 0.
    p.marker = (IsColour(f.marker) ? f.marker : 1) - 1;
    p.liquid = (IsColour(f.liquid) ? f.liquid : 5) - 1;
    p.blank = (IsColour(f.blank) ? f.blank : 16) - 1;
    p.show = f.show == 1 ? 2 : 1;
    return Accept(p);
}

Checked<ZdtJump> CheckJump(const JumpFields& f) {
    const std::string target = Trim(f.target);
    if (target.empty()) return Refuse<ZdtJump>(config_text::kJumpNoTarget);
    if (!OneWord(target)) return Refuse<ZdtJump>(config_text::kBlankInWord);
    ZdtJump p;
    p.target = Gbk(target);
    p.nonPopup = f.nonPopup ? 1 : 0;
    return Accept(p);
}

Checked<ZdtModifier> CheckModifier(const ModifierFields& f) {
    const std::string tag = Trim(f.tag);
    if (tag.empty()) return Refuse<ZdtModifier>(config_text::kModifierNoTag);
    if (!OneWord(tag)) return Refuse<ZdtModifier>(config_text::kBlankInWord);
    ZdtModifier p;
    p.tag = Gbk(tag);
    // Stored as the number itself, 1..16, without the shift used for bars.
    p.base = IsColour(f.base) ? f.base : 3;
    p.inactive = IsColour(f.inactive) ? f.inactive : 4;
    p.active = IsColour(f.active) ? f.active : 5;
    p.blink = f.blink ? 1 : 0;
    return Accept(p);
}

Checked<ZdtBianzi> CheckBianzi(const BianziFields& f) {
    const std::string tag = Trim(f.tag);
    const std::string text0 = Trim(f.text0);
    const std::vector<std::string> text1 = Words(f.text1);
    if (tag.empty() || text0.empty() || text1.empty())
        return Refuse<ZdtBianzi>(config_text::kDataIncomplete);
    // text1 may hold two words, the tag and text0 only one each; a text1 of "A B C" is refused.
    if (!OneWord(tag) || !OneWord(text0) || text1.size() > 2)
        return Refuse<ZdtBianzi>(config_text::kBlankInWord);
    ZdtBianzi p;
    p.tag = Gbk(tag);
    p.text0 = Gbk(text0);
    p.text1 = Gbk(text1.size() == 2 ? text1[0] + ' ' + text1[1] : text1[0]);
    p.colour0 = IsColour(f.colour0) ? f.colour0 : 4;
    p.colour1 = IsColour(f.colour1) ? f.colour1 : 5;
    return Accept(p);
}

DigitFields DigitFieldsOf(const ZdtElement& e) {
    DigitFields f;
    if (e.kind != ZdtDigit::kKind) return f;
    f.tag = Utf8(e.digit.tag);
    // An unknown type shows as unchosen, so CheckDigit refuses the fields until one is picked.
    f.type = e.digit.type >= 0 && e.digit.type <= 2 ? e.digit.type : -1;
    f.width = std::to_string(e.digit.width);
    f.decimals = std::to_string(e.digit.decimals);
    f.colour = IsColour(e.digit.colour) ? e.digit.colour : 0;
    f.smallFont = e.digit.smallFont != 0;
    return f;
}

BarFields BarFieldsOf(const ZdtElement& e) {
    BarFields f;
    if (e.kind != ZdtBar::kKind) return f;
    f.tag = Utf8(e.bar.tag);
    f.upper = std::to_string(e.bar.upper);
    f.lower = std::to_string(e.bar.lower);
    // Undoes the shift of CheckBar: a stored 4 shows as 5. A stored value outside 0..15 keeps the
    // preset of BarFields.
    if (IsColour(e.bar.marker + 1)) f.marker = e.bar.marker + 1;
    if (IsColour(e.bar.liquid + 1)) f.liquid = e.bar.liquid + 1;
    if (IsColour(e.bar.blank + 1)) f.blank = e.bar.blank + 1;
    f.show = e.bar.show == 2 ? 1 : 0;
    return f;
}

JumpFields JumpFieldsOf(const ZdtElement& e) {
    JumpFields f;
    if (e.kind != ZdtJump::kKind) return f;
    f.target = Utf8(e.jump.target);
    f.nonPopup = e.jump.nonPopup != 0;
    return f;
}

ModifierFields ModifierFieldsOf(const ZdtElement& e) {
    ModifierFields f;
    if (e.kind != ZdtModifier::kKind) return f;
    f.tag = Utf8(e.modifier.tag);
    f.base = IsColour(e.modifier.base) ? e.modifier.base : 3;
    f.inactive = IsColour(e.modifier.inactive) ? e.modifier.inactive : 4;
    f.active = IsColour(e.modifier.active) ? e.modifier.active : 5;
    f.blink = e.modifier.blink != 0;
    return f;
}

BianziFields BianziFieldsOf(const ZdtElement& e) {
    BianziFields f;
    if (e.kind != ZdtBianzi::kKind) return f;
    f.tag = Utf8(e.text.tag);
    f.text0 = Utf8(e.text.text0);
    f.text1 = Utf8(e.text.text1);
    if (IsColour(e.text.colour0)) f.colour0 = e.text.colour0;
    if (IsColour(e.text.colour1)) f.colour1 = e.text.colour1;
    return f;
}

} // namespace kestro::torq
