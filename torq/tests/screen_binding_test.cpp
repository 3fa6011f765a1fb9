// Binding of the element blocks to the tables and the values the bound elements show.

#include <gtest/gtest.h>

#include "platform/text.h"
#include "screen_test_support.h"
#include "torq/screens/screen_binding.h"

namespace kestro::torq {
namespace {

using testing::Plant;

// A screen's number is its position here counted from 1, so "third" is the 3 expected of the named
// jump below.
const std::vector<std::string> kScreens{"main", "second", "third"};

// Binds the fixture's main screen. The number in current counts from 1 and decides where the
// relative page jumps lead; it does not choose the file that is read.
ScreenBinding BindFixture(const Plant& plant, int current = 1) {
    return BindScreen(ReadZdt(testing::FixtureStation() / "MAP/main.zdt"), plant.tables(), kScreens,
                      current);
}

struct Bound {
    ElementKind kind;
    int index;
};
// Uses EXPECT, so a wrong kind and a wrong index are both reported. Callers assert the list's size
// first, because indexing a short list would run past its end.
void ExpectBound(const BoundElement& e, Bound want, const std::string& what) {
    EXPECT_EQ(e.kind, want.kind) << what;
    EXPECT_EQ(e.index, want.index) << what;
}

TEST(ScreenBinding, EachKindFindsItsTableInOrderAndDropsUnknownNames) {
    const Plant plant;
    const ScreenBinding b = BindFixture(plant);
    using K = ElementKind;

    // Read-outs: regulator first (names without regard to case), then gauge, then manual.
    ASSERT_EQ(b.digits.size(), 5u);
    // The first two read-outs share regulator 2 and differ in the value they show, which is why
    // the value is checked separately below.
    const Bound digits[] = {
        {K::Regulator, 2}, {K::Regulator, 2}, {K::Regulator, 1}, {K::Gauge, 1}, {K::Manual, 1}};
    for (std::size_t i = 0; i < 5; ++i) ExpectBound(b.digits[i].element, digits[i], "digit");
    EXPECT_EQ(b.digits[1].value, RegValue::SV);
    EXPECT_EQ(b.digits[2].value, RegValue::MV);
    // Outputs are stored as fractions from 0 to 1 and shown in percent, so this flag goes with a
    // regulator's MV and with a manual operator's value: 0.3 reads 30.0%.
    EXPECT_TRUE(b.digits[2].percent);
    EXPECT_TRUE(b.digits[4].percent);
    EXPECT_EQ(b.digits[0].unit, "kPa");

    ASSERT_EQ(b.bars.size(), 3u);
    ExpectBound(b.bars[0].element, {K::Gauge, 2}, "bar gauge");
    ExpectBound(b.bars[1].element, {K::Regulator, 1}, "bar regulator");
    // An output bar is scaled as a fraction of full travel and disregards the bar's upper value;
    // BarSplitLine has the numbers.
    EXPECT_TRUE(b.bars[1].output);
    ExpectBound(b.bars[2].element, {K::Manual, 1}, "bar manual");
    EXPECT_TRUE(b.bars[2].output) << "a manual operator always shows its value as an output";

    // Jumps: faceplates for a regulator, a manual operator and a switch; the non-popup flag
    // makes a switch area, and only for a switch.
    ASSERT_EQ(b.faceplates.size(), 3u);
    ExpectBound(b.faceplates[0].element, {K::Regulator, 1}, "faceplate regulator");
    ExpectBound(b.faceplates[1].element, {K::Manual, 1}, "faceplate manual");
    ExpectBound(b.faceplates[2].element, {K::Switch, 2}, "faceplate switch");
    ASSERT_EQ(b.switchAreas.size(), 1u);
    ExpectBound(b.switchAreas[0].element, {K::Switch, 1}, "switch area");
    ASSERT_EQ(b.jumps.size(), 4u);
    // The three jumps before this one are the relative page steps, whose targets
    // PageJumpsStayWithinTheList checks.
    EXPECT_EQ(b.jumps[3].screen, 3) << "a screen name of the list, without regard to case";

    // Colour changes: regulator, manual, switch; the blink flag binds switches only.
    ASSERT_EQ(b.colourChanges.size(), 3u);
    ExpectBound(b.colourChanges[0].element, {K::Regulator, 1}, "colour regulator");
    ExpectBound(b.colourChanges[1].element, {K::Manual, 1}, "colour manual");
    ExpectBound(b.colourChanges[2].element, {K::Switch, 2}, "colour switch");
    ASSERT_EQ(b.blinks.size(), 1u);
    ExpectBound(b.blinks[0].element, {K::Switch, 2}, "blink");

    ASSERT_EQ(b.texts.size(), 2u);
    ExpectBound(b.texts[0].element, {K::Regulator, 2}, "text regulator");
    ExpectBound(b.texts[1].element, {K::Switch, 2}, "text switch");
}

TEST(ScreenBinding, PageJumpsStayWithinTheList) {
    struct Row {
        const char* name;
        int current;
        int ff, bk, first;
    };
    // Steps stop at the ends and do not wrap: forward from 3 stays on 3, back from 1 stays on 1.
    // The jump to the first page gives 1 from anywhere.
    const Row rows[] = {
        {"first screen", 1, 2, 1, 1},
        {"middle screen", 2, 3, 1, 1},
        {"last screen", 3, 3, 2, 1},
    };
    const Plant plant;
    for (const Row& row : rows) {
        // Page targets are worked out while binding, so each current screen needs a binding of its
        // own.
        const ScreenBinding b = BindFixture(plant, row.current);
        ASSERT_EQ(b.jumps.size(), 4u) << row.name;
        EXPECT_EQ(b.jumps[0].screen, row.ff) << row.name << " FFPage";
        EXPECT_EQ(b.jumps[1].screen, row.bk) << row.name << " BKPage";
        EXPECT_EQ(b.jumps[2].screen, row.first) << row.name << " PageFirst";
    }
}

TEST(ScreenBinding, ListsHoldAtMostAHundredEntries) {
    ZdtScreen zdt;
    // All 150 entries name a gauge that exists, so entries are missing from the result because of
    // the limit and not because of an unknown tag.
    zdt.digits.resize(150, ZdtDigit{{0, 0, 10, 10}, "TI101", 0, 8, 2, 1, 0});
    const Plant plant;
    EXPECT_EQ(BindScreen(zdt, plant.tables(), kScreens, 1).digits.size(),
              ScreenBinding::kMaxPerList);
}

TEST(ScreenBinding, ReadoutTexts) {
    struct Row {
        const char* name;
        const char* tag;
        int type, width, decimals;
        const char* want;
    };
    // For a regulator, type 0 shows PV, 1 SV and 2 the output. The width covers the number alone
    // and the unit follows it: 101.3 with width 8 and two decimals gives "  101.30", then "kPa". A
    // negative width puts the padding between number and unit, as in "25   C".
    const Row rows[] = {
        {"regulator PV in kPa", "PIC102", 0, 8, 2, "  101.30kPa"},
        {"regulator SV", "PIC102", 1, 8, 1, "   100.0kPa"},
        {"regulator output in percent", "FIC101", 2, 6, 1, "  45.0%"},
        {"gauge", "TI101", 0, 7, 1, "   25.0C"},
        {"manual operator in percent", "HC103", 0, 6, 1, "  30.0%"},
        {"negative width left-justifies", "TI101", 0, -5, 0, "25   C"},
    };
    Plant plant;
    // Stored as a fraction; the row for HC103 expects it as 30.0 percent.
    plant.manuals[1].value = 0.3f;
    for (const Row& row : rows) {
        ZdtScreen zdt;
        zdt.digits.push_back({{0, 0, 10, 10}, row.tag, row.type, row.width, row.decimals, 1, 0});
        const ScreenBinding b = BindScreen(zdt, plant.tables(), kScreens, 1);
        ASSERT_EQ(b.digits.size(), 1u) << row.name;
        EXPECT_EQ(DigitText(b.digits[0], plant.tables()), row.want) << row.name;
    }
}

TEST(ScreenBinding, PercentInAUnitIsPrintedAsItIs) {
    Plant plant;
    // The unit is data from a record and must never become part of a printf format, where %s would
    // fetch an argument that was not passed and %n would write through one. Here it has to come
    // out literally, after the five characters of " 25.0".
    testing::SetName(plant.gauges[1].unit, "%s%n");
    ZdtScreen zdt;
    zdt.digits.push_back({{0, 0, 10, 10}, "TI101", 0, 5, 1, 1, 0});
    const ScreenBinding b = BindScreen(zdt, plant.tables(), kScreens, 1);
    EXPECT_EQ(DigitText(b.digits[0], plant.tables()), " 25.0%s%n");
}

TEST(ScreenBinding, ElementsGoneAfterANewDownloadShowNothing) {
    Plant plant;
    // Bound while the tables are full. The binding keeps element numbers, which the later
    // shrinking leaves beyond the end of the tables, so the display functions have to check the
    // number each time they are called.
    const ScreenBinding b = BindFixture(plant);
    // One record is left in each table, the unused record 0, so no element from 1 upwards exists
    // any more.
    plant.regulators.resize(1);
    plant.gauges.resize(1);
    plant.manuals.resize(1);
    plant.switches.resize(1);
    // Taken after the resizing, so that it describes the shortened tables.
    const ElementTables t = plant.tables();
    for (const DigitArea& a : b.digits) EXPECT_EQ(DigitText(a, t), "");
    for (const TextArea& a : b.texts) EXPECT_EQ(ChangingText(a, t).text, "");
    for (const BarArea& a : b.bars) EXPECT_EQ(BarSplitY(a, t), a.rect.top);
    for (const PictureArea& a : b.colourChanges) EXPECT_FALSE(AreaActive(a.element, t));
}

TEST(ScreenBinding, BarSplitLine) {
    struct Row {
        const char* name;
        const char* tag;
        int show;
        float value;
        int upper;
        int want; // y of the split line in a bar from 100 to 200
    };
    // The bar is 100 high with its bottom at 200, so y is 200 less the percentage filled. PV 40 of
    // upper 200 fills 20 percent and gives 180. Output 0.25 fills 25 percent and gives 175,
    // whatever the upper value of 500. The y itself is truncated: 200 - 33.3 = 166.7 becomes 166.
    // Values outside the range stop at the bar's ends.
    const Row rows[] = {
        {"gauge at 0 is all blank", "TI101", 1, 0.0f, 100, 200},
        {"gauge at half", "TI101", 1, 50.0f, 100, 150},
        {"gauge above upper is all liquid", "TI101", 1, 150.0f, 100, 100},
        {"negative value is all blank", "TI101", 1, -20.0f, 100, 200},
        {"truncated, not rounded", "TI101", 1, 33.3f, 100, 166},
        {"upper not positive counts as 100", "TI101", 1, 25.0f, 0, 175},
        {"regulator output", "FIC101", 2, 0.25f, 500, 175},
        {"regulator PV", "FIC101", 1, 40.0f, 200, 180},
        {"manual operator whatever its show", "HC103", 1, 0.75f, 500, 125},
    };
    for (const Row& row : rows) {
        Plant plant;
        // The same number goes into each candidate field, and the row's tag and show choose which
        // one is read. Choosing PV instead of MV would still be noticed, since the two are scaled
        // differently.
        plant.gauges[1].PV = row.value;
        plant.regulators[1].MV = row.value;
        plant.regulators[1].PV = row.value;
        plant.manuals[1].value = row.value;
        ZdtScreen zdt;
        zdt.bars.push_back({{10, 100, 30, 200}, row.tag, 0, row.upper, 0, 4, 1, row.show});
        const ScreenBinding b = BindScreen(zdt, plant.tables(), kScreens, 1);
        ASSERT_EQ(b.bars.size(), 1u) << row.name;
        EXPECT_EQ(BarSplitY(b.bars[0], plant.tables()), row.want) << row.name;
    }
}

TEST(ScreenBinding, ChangingTexts) {
    struct Row {
        const char* name;
        const char* tag;
        const char* text1;
        int automatic, cascade;
        float value;
        const char* want;
        int colour;
    };
    // The first text, "M" in colour 4, stands for the inactive state, the second in colour 11 for
    // the active one. For a regulator the second text is split at its blank: "A C" gives "A" in
    // automatic and "C" in cascade. Cascade counts only together with automatic.
    const Row rows[] = {
        {"regulator manual", "PIC102", "A C", 0, 0, 0, "M", 4},
        {"regulator automatic", "PIC102", "A C", 1, 0, 0, "A", 11},
        {"regulator cascade", "PIC102", "A C", 1, 1, 0, "C", 11},
        {"cascade flag without automatic is manual", "PIC102", "A C", 0, 1, 0, "M", 4},
        {"one word serves both", "PIC102", "AUTO", 1, 1, 0, "AUTO", 11},
        {"switch off", "P101", "ON", 0, 0, 0, "M", 4},
        {"switch on", "P101", "ON", 0, 0, 1, "ON", 11},
        {"gauge zero", "TI101", "HOT", 0, 0, 0, "M", 4},
        {"gauge negative is not zero", "TI101", "HOT", 0, 0, -1, "HOT", 11},
        {"manual open", "HC103", "OPEN", 0, 0, 0.5f, "OPEN", 11},
    };
    for (const Row& row : rows) {
        Plant plant;
        plant.regulators[2].auto_ = static_cast<std::uint8_t>(row.automatic);
        plant.regulators[2].cascade = static_cast<std::uint8_t>(row.cascade);
        // A switch has just the states 0 and 1. The row with -1 is meant for the gauge, where
        // anything other than zero counts as active, negative values included.
        plant.switches[2].state = row.value > 0 ? 1 : 0;
        plant.gauges[1].PV = row.value;
        plant.manuals[1].value = row.value;
        ZdtScreen zdt;
        zdt.texts.push_back({{0, 0, 50, 20}, row.tag, "M", row.text1, 4, 11});
        const ScreenBinding b = BindScreen(zdt, plant.tables(), kScreens, 1);
        ASSERT_EQ(b.texts.size(), 1u) << row.name;
        const ShownText shown = ChangingText(b.texts[0], plant.tables());
        EXPECT_EQ(shown.text, row.want) << row.name;
        EXPECT_EQ(shown.colour, row.colour) << row.name;
    }
}

TEST(ScreenBinding, PaletteNumbers) {
    // Palette numbers run from 1 to 16.
    EXPECT_EQ(PaletteColour(1), 0x000000u);
    EXPECT_EQ(PaletteColour(3), 0x808080u);
    EXPECT_EQ(PaletteColour(5), 0x00FF00u);
    EXPECT_EQ(PaletteColour(10), 0x008080u);
    EXPECT_EQ(PaletteColour(16), 0xC0C0C0u);
    // Numbers on either side of the range give black, the same as number 1.
    EXPECT_EQ(PaletteColour(0), 0x000000u);
    EXPECT_EQ(PaletteColour(17), 0x000000u);
}

} // namespace
} // namespace kestro::torq
