/*
 * Ties the blocks of a screen to numbered station elements and works out what each bound area
 * shows. BindScreen resolves the names once and keeps only element numbers, plus the units of
 * read-outs. The value functions then take an area and the tables and fetch the record by number
 * on each call, so they follow live values without another name search. Numbers and units date
 * from the binding, so tables with other contents need a new one. ElementTables only views the
 * client's tables and must not outlive them.
 */
#include "torq/screens/screen_binding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "link/station_client.h"
#include "platform/text.h"

namespace kestro::torq {
namespace {

// Starts at 1 because record 0 is the spare one, which leaves 0 free to mean "not found"; callers
// use the result directly as a condition. When a name occurs twice, the lower number wins.
template <class Record> int FindIn(std::span<const Record> table, std::string_view name) {
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (platform::EqualsNoCase(RecordName(table[i].name), name)) return static_cast<int>(i);
    }
    return 0;
}

// Refuses 0 as well as numbers past the end, so an unbound element never reads the spare record.
template <class Record> const Record* At(std::span<const Record> table, int i) {
    if (i < 1 || static_cast<std::size_t>(i) >= table.size()) return nullptr;
    return &table[static_cast<std::size_t>(i)];
}

template <class Area> void Add(std::vector<Area>& list, Area area) {
    if (list.size() < ScreenBinding::kMaxPerList) list.push_back(std::move(area));
}

// A read-out's field: printf cannot be given a field wider than the text buffer can show.
constexpr int kMaxWidth = 40;
constexpr int kMaxDecimals = 12;

} // namespace

std::string_view RecordName(const char (&field)[12]) {
    return RecordText(field, sizeof field);
}

// The search for the NUL stops at the field's size, so a completely filled field without one is
// still read within its bounds. The result points into the field and is valid only as long as the
// record.
std::string_view RecordText(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    const std::string_view text(field, nul ? static_cast<const char*>(nul) - field : size);
    // A last byte that starts a character of its own is the lead byte of a cut one.
    std::size_t n = text.size();
    if (n > 0) {
        const auto last = static_cast<unsigned char>(text[n - 1]);
        // The byte range alone does not decide, since the second byte of a GBK character can lie
        // in it too. The byte is dropped only when the n - 1 bytes before it are whole characters:
        // after "A" a lone 0xB0 goes, while the 0xC4 of a pair 0xB0 0xC4 stays.
        if (last >= 0x81 && last <= 0xFE && platform::GbkPrefixLength(text, n - 1) == n - 1) --n;
    }
    return text.substr(0, n);
}

std::string ShownUnit(std::string_view unit) {
    static constexpr std::pair<std::string_view, std::string_view> kFlowUnits[] = {
        {"kmolh", "kmol/h"}, {"kgh", "kg/h"}, {"m3h", "m3/h"}, {"Nm3h", "Nm3/h"}};
    // The comparison is exact, case included, so a unit stored as "KGH" stays "KGH".
    for (const auto& [stored, shown] : kFlowUnits)
        if (unit == stored) return std::string(shown);
    return std::string(unit);
}

int ElementTables::FindRegulator(std::string_view name) const {
    return FindIn(regulators, name);
}
int ElementTables::FindGauge(std::string_view name) const {
    return FindIn(gauges, name);
}
int ElementTables::FindManual(std::string_view name) const {
    return FindIn(manuals, name);
}
int ElementTables::FindSwitch(std::string_view name) const {
    return FindIn(switches, name);
}
const RegRecord* ElementTables::Regulator(int i) const {
    return At(regulators, i);
}
const GaugRecord* ElementTables::Gauge(int i) const {
    return At(gauges, i);
}
const ManuRecord* ElementTables::Manual(int i) const {
    return At(manuals, i);
}
const link::LinkSwitchRecord* ElementTables::Switch(int i) const {
    return At(switches, i);
}

ElementTables TablesOf(const link::StationClient& client) {
    return ElementTables{client.regulators, client.gauges, client.manuals, client.switches};
}

// The order of the lookups decides which element a block gets when tables share a name. A block
// whose name is found nowhere is left out and gives no area, so the lists can be shorter than the
// screen's blocks.
ScreenBinding BindScreen(const ZdtScreen& zdt, const ElementTables& t,
                         const std::vector<std::string>& screens, int current) {
    ScreenBinding b;
    for (const ZdtDigit& e : zdt.digits) {
        DigitArea a;
        a.rect = e.rect;
        // A negative width reads as printf's '-' flag: the number left-justified in its field.
        a.width = std::clamp(e.width, -kMaxWidth, kMaxWidth);
        // printf takes a negative precision as none given and would print six decimals, hence the
        // lower limit of 0.
        a.decimals = std::clamp(e.decimals, 0, kMaxDecimals);
        a.colour = e.colour;
        if (int i = t.FindRegulator(e.tag)) {
            a.element = {ElementKind::Regulator, i};
            // Types other than 1 and 2 show PV. MV alone is shown in percent, so it takes no unit
            // from the record.
            a.value = e.type == 1 ? RegValue::SV : e.type == 2 ? RegValue::MV : RegValue::PV;
            a.percent = a.value == RegValue::MV;
            if (!a.percent)
                a.unit = ShownUnit(RecordText(t.regulators[i].unit, sizeof t.regulators[i].unit));
        } else if (int g = t.FindGauge(e.tag)) {
            a.element = {ElementKind::Gauge, g};
            a.unit = ShownUnit(RecordText(t.gauges[g].unit, sizeof t.gauges[g].unit));
        } else if (int m = t.FindManual(e.tag)) {
            a.element = {ElementKind::Manual, m};
            a.percent = true;
        } else {
            continue;
        }
        Add(b.digits, std::move(a));
    }
    for (const ZdtBar& e : zdt.bars) {
        BarArea a;
        a.rect = e.rect;
        // Not positive: the editor's default, so that the fraction stays defined.
        a.upper = e.upper > 0 ? e.upper : 100;
        a.liquid = e.liquid;
        a.blank = e.blank;
        if (int i = t.FindRegulator(e.tag)) {
            a.element = {ElementKind::Regulator, i};
            // Only 2 selects the output; other values show PV measured against the bar's upper
            // limit.
            a.output = e.show == 2;
        } else if (int g = t.FindGauge(e.tag)) {
            a.element = {ElementKind::Gauge, g};
        } else if (int m = t.FindManual(e.tag)) {
            a.element = {ElementKind::Manual, m};
            a.output = true;
        } else {
            continue;
        }
        Add(b.bars, std::move(a));
    }
    const int count = static_cast<int>(screens.size());
    for (const ZdtJump& e : zdt.jumps) {
        // A block marked nonPopup can only become a switch area. If its target is no switch it is
        // dropped, even when a screen has that name.
        if (e.nonPopup) {
            if (int s = t.FindSwitch(e.target))
                Add(b.switchAreas, {e.rect, {ElementKind::Switch, s}});
            continue;
        }
        // Elements come before page words and screen names, so an element that shares a screen's
        // name opens its faceplate instead of jumping.
        if (int i = t.FindRegulator(e.target)) {
            Add(b.faceplates, {e.rect, {ElementKind::Regulator, i}});
        } else if (int m = t.FindManual(e.target)) {
            Add(b.faceplates, {e.rect, {ElementKind::Manual, m}});
        } else if (int s = t.FindSwitch(e.target)) {
            Add(b.faceplates, {e.rect, {ElementKind::Switch, s}});
        } else if (e.target == "BKPage") {
            // Stays on screen 1 when already there.
            Add(b.jumps, {e.rect, std::max(current - 1, 1)});
        } else if (e.target == "FFPage") {
            // Stops at the last screen: from 5 of 5 it gives 5. The outer max keeps the number at
            // 1 when the list of screens is empty.
            Add(b.jumps, {e.rect, std::max(std::min(current + 1, count), 1)});
        } else if (e.target == "PageFirst") {
            Add(b.jumps, {e.rect, 1});
        } else {
            // Position k in the list is screen number k + 1. The first match ends the search, and
            // an unknown name makes no jump.
            for (int k = 0; k < count; ++k) {
                if (platform::EqualsNoCase(screens[static_cast<std::size_t>(k)], e.target)) {
                    Add(b.jumps, {e.rect, k + 1});
                    break;
                }
            }
        }
    }
    for (const ZdtModifier& e : zdt.modifiers) {
        if (e.blink) {
            if (int s = t.FindSwitch(e.tag)) Add(b.blinks, {e.rect, {ElementKind::Switch, s}});
            continue;
        }
        // Gauges are not looked up here; AreaActive has no "on" state for them either.
        if (int i = t.FindRegulator(e.tag)) {
            Add(b.colourChanges, {e.rect, {ElementKind::Regulator, i}});
        } else if (int m = t.FindManual(e.tag)) {
            Add(b.colourChanges, {e.rect, {ElementKind::Manual, m}});
        } else if (int s = t.FindSwitch(e.tag)) {
            Add(b.colourChanges, {e.rect, {ElementKind::Switch, s}});
        }
    }
    // Switches are tried before manual operators here, the reverse of the jump and colour-change
    // blocks. A name present in both tables therefore shows the switch's text but opens the manual
    // operator's faceplate.
    for (const ZdtBianzi& e : zdt.texts) {
        TextArea a{e.rect, {}, e.text0, e.text1, e.colour0, e.colour1};
        if (int i = t.FindRegulator(e.tag)) {
            a.element = {ElementKind::Regulator, i};
        } else if (int g = t.FindGauge(e.tag)) {
            a.element = {ElementKind::Gauge, g};
        } else if (int s = t.FindSwitch(e.tag)) {
            a.element = {ElementKind::Switch, s};
        } else if (int m = t.FindManual(e.tag)) {
            a.element = {ElementKind::Manual, m};
        } else {
            continue;
        }
        Add(b.texts, std::move(a));
    }
    return b;
}

// Colour numbers start at 1, so number 4 reads kPalette[3], which is 0xFF0000.
std::uint32_t PaletteColour(int number) {
    static constexpr std::uint32_t kPalette[16] = {
        0x000000, 0xFFFFFF, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
        0x800000, 0x008080, 0x008000, 0x808000, 0x000080, 0x800080, 0xFF00FF, 0xC0C0C0};
    if (number < 1 || number > 16) return 0x000000;
    return kPalette[number - 1];
}

std::string DigitText(const DigitArea& a, const ElementTables& t) {
    double v = 0;
    switch (a.element.kind) {
    case ElementKind::Regulator: {
        const RegRecord* r = t.Regulator(a.element.index);
        if (!r) return {};
        v = a.value == RegValue::SV ? r->SV : a.value == RegValue::MV ? r->MV * 100.0 : r->PV;
        break;
    }
    case ElementKind::Gauge: {
        const GaugRecord* g = t.Gauge(a.element.index);
        if (!g) return {};
        v = g->PV;
        break;
    }
    case ElementKind::Manual: {
        const ManuRecord* m = t.Manual(a.element.index);
        if (!m) return {};
        v = m->value * 100.0;
        break;
    }
    default:
        return {};
    }
    // The number is printed alone and the unit appended as it is: a '%' in a unit from the
    // model must not become a conversion.
    char number[400];
    // The buffer fits even the largest double: 309 digits, a sign, the point and 12 decimals make
    // 323 characters.
    std::snprintf(number, sizeof number, "%*.*f", a.width, a.decimals, v);
    std::string text(number);
    text += a.percent ? std::string("%") : a.unit;
    return text;
}

int BarSplitY(const BarArea& a, const ElementTables& t) {
    double v = 0;
    switch (a.element.kind) {
    case ElementKind::Regulator: {
        const RegRecord* r = t.Regulator(a.element.index);
        if (!r) return a.rect.top;
        v = a.output ? r->MV : r->PV;
        break;
    }
    case ElementKind::Gauge: {
        const GaugRecord* g = t.Gauge(a.element.index);
        if (!g) return a.rect.top;
        v = g->PV;
        break;
    }
    case ElementKind::Manual: {
        const ManuRecord* m = t.Manual(a.element.index);
        if (!m) return a.rect.top;
        v = m->value;
        break;
    }
    default:
        return a.rect.top;
    }
    // f is the blank share of the bar, counted from the top. For top 100, bottom 300, upper 100
    // and PV 25 it is 0.75, which puts the split at 250; an output of 0.25 gives the same and
    // ignores upper. The value must stay the first argument of std::min, which then passes NaN on
    // to the check below; swapped, NaN would give a full bar.
    double f = a.output ? 1.0 - std::min(100.0 * v, 100.0) / 100.0
                        : 1.0 - std::min(v, static_cast<double>(a.upper)) / a.upper;
    // A negative value (f > 1) shows an empty bar; NaN shows an empty bar too.
    if (!(f <= 1.0)) f = 1.0;
    if (f < 0.0) f = 0.0;
    return a.rect.top + static_cast<int>((a.rect.bottom - a.rect.top) * f);
}

// Each kind has its own test for "off"; an element missing from its table gives an empty text.
ShownText ChangingText(const TextArea& a, const ElementTables& t) {
    auto off = [&] { return ShownText{a.text0, a.colour0}; };
    auto on = [&] { return ShownText{a.text1, a.colour1}; };
    switch (a.element.kind) {
    case ElementKind::Regulator: {
        const RegRecord* r = t.Regulator(a.element.index);
        if (!r) return {};
        if (r->auto_ == 0) return off();
        // For a regulator in automatic, text1 holds two words parted by the first blank: "AUT CAS"
        // shows "AUT", or "CAS" in cascade. Without a blank the whole text serves both cases, and
        // later blanks belong to the second word.
        std::string_view words(a.text1);
        std::size_t blank = words.find(' ');
        std::string_view first = words.substr(0, blank);
        std::string_view second = blank == std::string_view::npos ? first : words.substr(blank + 1);
        return ShownText{std::string(r->cascade ? second : first), a.colour1};
    }
    case ElementKind::Gauge: {
        const GaugRecord* g = t.Gauge(a.element.index);
        if (!g) return {};
        // Only exactly zero is off, so a negative reading shows text1.
        return g->PV == 0 ? off() : on();
    }
    case ElementKind::Switch: {
        const link::LinkSwitchRecord* s = t.Switch(a.element.index);
        if (!s) return {};
        return s->state == 0 ? off() : on();
    }
    case ElementKind::Manual: {
        const ManuRecord* m = t.Manual(a.element.index);
        if (!m) return {};
        return m->value == 0 ? off() : on();
    }
    default:
        return {};
    }
}

// The comparison is with exact zero, so an output of 0.001 already counts as on. Gauges, unbound
// areas and elements gone from their table are off.
bool AreaActive(const BoundElement& e, const ElementTables& t) {
    switch (e.kind) {
    case ElementKind::Regulator: {
        const RegRecord* r = t.Regulator(e.index);
        return r && r->MV != 0;
    }
    case ElementKind::Manual: {
        const ManuRecord* m = t.Manual(e.index);
        return m && m->value != 0;
    }
    case ElementKind::Switch: {
        const link::LinkSwitchRecord* s = t.Switch(e.index);
        return s && s->state != 0;
    }
    default:
        return false;
    }
}

} // namespace kestro::torq
