#pragma once
// Binding of a screen's element blocks to the station's element tables, and the values the
// bound elements show. Qt-free: the view draws what these functions compute.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/contract/protocol.h"
#include "link/contract/records.h"
#include "torq/screens/zdt_file.h"

namespace kestro::link {
class StationClient;
}

namespace kestro::torq {

// Read-only view of the station's 1-based tables (index 0 is the spare record).
struct ElementTables {
    std::span<const RegRecord> regulators;
    std::span<const GaugRecord> gauges;
    std::span<const ManuRecord> manuals;
    std::span<const link::LinkSwitchRecord> switches;

    // Element number of a name (ASCII case folded), 0 when absent.
    int FindRegulator(std::string_view name) const;
    int FindGauge(std::string_view name) const;
    int FindManual(std::string_view name) const;
    int FindSwitch(std::string_view name) const;

    // The record of a bound element; nullptr for a number outside the table (the tables may
    // shrink after a new download).
    const RegRecord* Regulator(int i) const;
    const GaugRecord* Gauge(int i) const;
    const ManuRecord* Manual(int i) const;
    const link::LinkSwitchRecord* Switch(int i) const;
};
ElementTables TablesOf(const link::StationClient& client);

// Name of a record's 12-byte field up to its NUL.
std::string_view RecordName(const char (&field)[12]);
// A 6- or 10-byte text field up to its NUL, ending on a whole GBK character: a field cut in
// the middle of a character (by whoever filled it) shows without the half character.
std::string_view RecordText(const char* field, std::size_t size);
// A unit as shown on screen: the flow units that the 5-character unit field holds without their
// slash read with it ("kmolh" as "kmol/h"); every other unit as it is.
std::string ShownUnit(std::string_view unit);

enum class ElementKind { None, Regulator, Gauge, Manual, Switch };

struct BoundElement {
    ElementKind kind = ElementKind::None;
    int index = 0; // 1-based number in its table
};

// Which regulator value a read-out or bar shows.
enum class RegValue { PV, SV, MV };

struct DigitArea {
    ZdtRect rect;
    BoundElement element;
    RegValue value = RegValue::PV; // regulators only
    int width = 0;
    int decimals = 0;
    bool percent = false; // regulator output and manual operators: value x 100 and "%"
    std::string unit;     // GBK, the regulator's or gauge's unit
    int colour = 1;
};

struct BarArea {
    ZdtRect rect;
    BoundElement element;
    bool output = false; // regulator MV or manual value, shown as a fraction of 1.0
    int upper = 100;
    int liquid = 0; // colour indices 0..15
    int blank = 0;
};

struct TextArea {
    ZdtRect rect;
    BoundElement element;
    std::string text0;
    std::string text1;
    int colour0 = 1;
    int colour1 = 1;
};

// Colour-change, switch and blinking areas: a rectangle and its element.
struct PictureArea {
    ZdtRect rect;
    BoundElement element;
};

struct FaceplateArea {
    ZdtRect rect;
    BoundElement element;
};

struct JumpArea {
    ZdtRect rect;
    int screen = 1; // target screen number, 1-based
};

// The runtime lists of the current screen, at most kMaxPerList of each; blocks beyond that are
// dropped.
struct ScreenBinding {
    static constexpr std::size_t kMaxPerList = 100;
    std::vector<DigitArea> digits;
    std::vector<TextArea> texts;
    std::vector<PictureArea> blinks;
    std::vector<FaceplateArea> faceplates;
    std::vector<PictureArea> colourChanges;
    std::vector<BarArea> bars;
    std::vector<JumpArea> jumps;
    std::vector<PictureArea> switchAreas;
};

// Binds the blocks of a screen. `screens` are the names of "MAP\graph.lst" and `current` the
// 1-based number of the screen being bound (for "BKPage", "FFPage" and "PageFirst").
ScreenBinding BindScreen(const ZdtScreen& zdt, const ElementTables& tables,
                         const std::vector<std::string>& screens, int current);

// Palette of the colour numbers 1..16 as 0xRRGGBB; a number outside 1..16 gives black.
std::uint32_t PaletteColour(int number);

// The text of a read-out, GBK: the value printed with width and decimals, then the unit or "%".
// Empty when the element is no longer in its table.
std::string DigitText(const DigitArea& area, const ElementTables& tables);

// Split line of a bar: y from the rectangle's top; above it the blank colour, below the liquid.
int BarSplitY(const BarArea& area, const ElementTables& tables);

// Text and colour number of a changing text; an empty text when there is nothing to show.
struct ShownText {
    std::string text;
    int colour = 1;
};
ShownText ChangingText(const TextArea& area, const ElementTables& tables);

// Whether a colour-change, switch or blinking area's element is "on": a nonzero regulator
// output, manual value or switch state.
bool AreaActive(const BoundElement& element, const ElementTables& tables);

} // namespace kestro::torq
