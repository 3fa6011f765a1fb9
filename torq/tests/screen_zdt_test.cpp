// The element files ".zdt" and the screen list "MAP\graph.lst".

#include <gtest/gtest.h>

#include "platform/text.h"
#include "screen_test_support.h"
#include "torq/screens/zdt_file.h"

namespace kestro::torq {
namespace {

ZdtScreen Fixture() {
    return ReadZdt(testing::FixtureStation() / "MAP/main.zdt");
}

TEST(ScreenZdt, ReadsEveryKindInFileOrder) {
    const ZdtScreen s = Fixture();
    ASSERT_TRUE(s.found);
    ASSERT_EQ(s.digits.size(), 6u);
    const CZutaiDigit& d = s.digits[0];
    EXPECT_EQ(d.rect.left, 300);
    EXPECT_EQ(d.rect.top, 10);
    EXPECT_EQ(d.rect.right, 400);
    EXPECT_EQ(d.rect.bottom, 30);
    EXPECT_EQ(d.tag, "PIC102");
    EXPECT_EQ(d.type, 0);
    EXPECT_EQ(d.width, 8);
    EXPECT_EQ(d.decimals, 2);
    EXPECT_EQ(d.colour, 5);
    EXPECT_EQ(s.digits[1].smallFont, 1);
    EXPECT_EQ(s.digits[2].type, 2);

    ASSERT_EQ(s.bars.size(), 4u);
    EXPECT_EQ(s.bars[0].tag, "LI101");
    EXPECT_EQ(s.bars[0].lower, 0);
    EXPECT_EQ(s.bars[0].upper, 100);
    EXPECT_EQ(s.bars[0].marker, 0);
    EXPECT_EQ(s.bars[0].liquid, 4);
    EXPECT_EQ(s.bars[0].blank, 1);
    EXPECT_EQ(s.bars[1].show, 2);

    ASSERT_EQ(s.jumps.size(), 10u);
    EXPECT_EQ(s.jumps[3].target, "XS103");
    EXPECT_EQ(s.jumps[3].nonPopup, 1);
    EXPECT_EQ(s.jumps[4].target, "FFPage");

    ASSERT_EQ(s.modifiers.size(), 5u);
    EXPECT_EQ(s.modifiers[0].base, 3);
    EXPECT_EQ(s.modifiers[0].inactive, 4);
    EXPECT_EQ(s.modifiers[0].active, 5);
    EXPECT_EQ(s.modifiers[3].blink, 1);

    ASSERT_EQ(s.texts.size(), 3u);
    EXPECT_EQ(s.texts[0].text0, "M");
    EXPECT_EQ(s.texts[0].text1, "A C");
    EXPECT_EQ(s.texts[0].colour0, 4);
    EXPECT_EQ(s.texts[0].colour1, 11);
    EXPECT_EQ(platform::GbkToUtf8(s.texts[1].text0), "关");
    EXPECT_EQ(platform::GbkToUtf8(s.texts[1].text1), "开");
}

TEST(ScreenZdt, HeaderWithTrailingBlankIsNotFound) {
    for (const CZutaiDigit& d : Fixture().digits) EXPECT_NE(d.rect.top, 300) << d.tag;
}

TEST(ScreenZdt, BlocksAreFoundByHeaderOnly) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t digits;
    };
    const std::string block = "10 20 30 40\nTI101\n0 8 2\n5\n0\n";
    const Row rows[] = {
        {"plain", "1 *****************\n" + block, 1},
        {"windows line ends", "1 *****************\r\n10 20 30 40\r\nTI101\r\n0 8 2\r\n5\r\n0\r\n",
         1},
        {"leading blank", " 1 *****************\n" + block, 0},
        {"sixteen asterisks", "1 ****************\n" + block, 0},
        {"two blanks", "1  *****************\n" + block, 0},
        {"cut at the end", "1 *****************\n10 20 30 40\nTI101\n0 8 2\n5\n", 0},
        {"number with letters", "1 *****************\n10 20 30 4x\nTI101\n0 8 2\n5\n0\n", 0},
        {"after other text",
         "garbage\n2 *****************\n" + std::string("1 *****************\n") + block, 1},
        {"empty file", "", 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseZdt(row.text).digits.size(), row.digits) << row.name;
    }
}

TEST(ScreenZdt, MissingFileGivesAnEmptyScreen) {
    const ZdtScreen s = ReadZdt(testing::FixtureStation() / "MAP/none.zdt");
    EXPECT_FALSE(s.found);
    EXPECT_TRUE(s.digits.empty() && s.bars.empty() && s.jumps.empty() && s.modifiers.empty() &&
                s.texts.empty());
}

TEST(ScreenZdt, GraphListTakesTheFirstWordOfNonEmptyLines) {
    EXPECT_EQ(ParseGraphList("main   first screen\n\n  second\t x\r\n \t\nthird"),
              (std::vector<std::string>{"main", "second", "third"}));

    std::string many;
    for (int i = 0; i < kMaxScreens + 5; ++i) many += "s" + std::to_string(i) + "\n";
    const std::vector<std::string> names = ParseGraphList(many);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kMaxScreens));
    EXPECT_EQ(names.back(), "s198");

    EXPECT_EQ(ParseGraphList(std::string(300, 'x')).front().size(), kMaxScreenName);
}

} // namespace
} // namespace kestro::torq
