// The element files ".zdt" and the screen list "MAP\graph.lst".

#include <gtest/gtest.h>

#include "platform/text.h"
#include "screen_test_support.h"
#include "torq/screens/zdt_file.h"
#include "torq/screens/zdt_table.h"

namespace kestro::torq {
namespace {

// Checks the readers of the screen files and the editable table behind them. ReadZdt and ParseZdt
// sort the blocks of an element file into one vector per kind, while ZdtTable holds them in a
// single list in file order, each with its kind number, and can write them back as text. Fixture
// gives the parsed demo screen and FixtureText the raw text of the same file, so the two forms can
// be checked against each other. The element texts and the screen list are parsed from strings
// built in the tests.
ZdtScreen Fixture() {
    return ReadZdt(testing::FixtureStation() / "MAP/main.zdt");
}

TEST(ScreenZdt, ReadsEveryKindInFileOrder) {
    const ZdtScreen s = Fixture();
    ASSERT_TRUE(s.found);
    // The size is asserted, not just expected, because the lines below index into the vector; a
    // short one must end the test here.
    ASSERT_EQ(s.digits.size(), 6u);
    const ZdtDigit& d = s.digits[0];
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
    // The parser leaves texts in the file's GBK bytes, so they are converted before the comparison
    // with UTF-8 literals.
    EXPECT_EQ(platform::GbkToUtf8(s.texts[1].text0), "关");
    EXPECT_EQ(platform::GbkToUtf8(s.texts[1].text1), "开");
}

TEST(ScreenZdt, HeaderWithTrailingBlankIsNotFound) {
    // The block behind that header starts with "320 300", so a digit whose top is 300 would mean
    // it had been read.
    for (const ZdtDigit& d : Fixture().digits) EXPECT_NE(d.rect.top, 300) << d.tag;
}

TEST(ScreenZdt, BlocksAreFoundByHeaderOnly) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t digits;
    };
    // A digit block needs all five lines after its header; the row "cut at the end" drops only the
    // last one and yields nothing.
    const std::string block = "10 20 30 40\nTI101\n0 8 2\n5\n0\n";
    // Only a kind number, one blank and seventeen asterisks make a header, though a carriage
    // return at the line end is accepted. In "after other text" a header of kind 2 has no body of
    // its own, and the digit block right behind it must still be found.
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
    // A missing file is told by the flag, and the lists stay empty.
    EXPECT_FALSE(s.found);
    EXPECT_TRUE(s.digits.empty() && s.bars.empty() && s.jumps.empty() && s.modifiers.empty() &&
                s.texts.empty());
}

TEST(ScreenZdt, ElementTextsTakeTheRestOfTheLine) {
    // The comment, the empty line and "lonely", which has no text, give no entry, so three remain.
    // The name ends at a blank or a tab; blanks inside the text stay, those at its end go.
    const std::string text =
        platform::Utf8ToGbk("/ comment\r\n"
                            "stop    确认稳态  \r\n"
                            "\n"
                            "XS101\t进料泵 P101\n"
                            "lonely\n"
                            "HC101 " +
                            std::string(30, 'x') + "一二三四五六七八九十一二三四五六七八九十\n");
    const std::vector<ElementText> texts = ParseElementTexts(text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].name, "stop");
    EXPECT_EQ(platform::GbkToUtf8(texts[0].text), "确认稳态");
    EXPECT_EQ(platform::GbkToUtf8(texts[1].text), "进料泵 P101");
    // Cut at a whole character within the limit: 30 bytes and 16 characters of two.
    EXPECT_EQ(texts[2].text.size(), 62u);
    // The input was 30 + 20 * 2 = 70 bytes. Had the cut split a two-byte character, the
    // whole-character prefix would be shorter than 62.
    EXPECT_EQ(platform::GbkPrefixLength(texts[2].text, texts[2].text.size()), 62u);
}

TEST(ScreenZdt, GraphListTakesTheFirstWordOfNonEmptyLines) {
    // Leading blanks are skipped, a line of blanks alone counts as empty, and the last line needs
    // no line end.
    EXPECT_EQ(ParseGraphList("main   first screen\n\n  second\t x\r\n \t\nthird"),
              (std::vector<std::string>{"main", "second", "third"}));

    std::string many;
    for (int i = 0; i < kMaxScreens + 5; ++i) many += "s" + std::to_string(i) + "\n";
    const std::vector<std::string> names = ParseGraphList(many);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kMaxScreens));
    // Names count from s0, so s198 is the 199th; the five lines beyond the limit are dropped from
    // the end.
    EXPECT_EQ(names.back(), "s198");

    // An overlong name is shortened, not rejected.
    EXPECT_EQ(ParseGraphList(std::string(300, 'x')).front().size(), kMaxScreenName);
}

// Opened in binary mode so the bytes reach the parser unchanged. If the file can't be opened the
// result is empty, and the comparison of kinds then fails.
std::string FixtureText() {
    std::FILE* f = std::fopen((testing::FixtureStation() / "MAP/main.zdt").c_str(), "rb");
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while (f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    if (f) std::fclose(f);
    return text;
}

TEST(ScreenZdtTable, ReadsEveryBlockInFileOrderAndWritesItBack) {
    const std::string text = FixtureText();
    const ZdtTable table = ZdtTable::Parse(text);
    std::vector<int> kinds;
    for (const ZdtElement& e : table.elements) kinds.push_back(e.kind);
    std::vector<int> want;
    // Six digits and four bars, followed by ten jumps, five modifiers and three texts: the same
    // counts that ParseZdt gives.
    for (int k : {1, 1, 1, 1, 1, 1, 2, 2, 2, 2}) want.push_back(k);
    for (int i = 0; i < 10; ++i) want.push_back(3);
    for (int i = 0; i < 5; ++i) want.push_back(4);
    for (int i = 0; i < 3; ++i) want.push_back(5);
    EXPECT_EQ(kinds, want);
    // Index 25 is the first text, after 6 + 4 + 10 + 5 elements.
    EXPECT_EQ(table.elements[25].text.text1, "A C");

    // What is written reads back into the same elements, and writes the same text again.
    const std::string written = table.Write();
    // Compared with a second writing, not with the file, because skipped blocks are not written
    // back.
    EXPECT_EQ(ZdtTable::Parse(written).Write(), written);
    const ZdtScreen again = ParseZdt(written);
    const ZdtScreen first = ParseZdt(text);
    ASSERT_EQ(again.digits.size(), first.digits.size());
    for (std::size_t i = 0; i < first.digits.size(); ++i) {
        EXPECT_EQ(again.digits[i].tag, first.digits[i].tag);
        EXPECT_EQ(again.digits[i].rect.right, first.digits[i].rect.right);
        EXPECT_EQ(again.digits[i].smallFont, first.digits[i].smallFont);
    }
    EXPECT_EQ(again.texts.size(), first.texts.size());
    EXPECT_EQ(again.texts[1].text1, first.texts[1].text1);
    EXPECT_EQ(again.jumps.size(), first.jumps.size());
    EXPECT_EQ(written.find("1 *****************\n320 300"), std::string::npos)
        << "the block behind a header with a trailing blank stays out";
}

TEST(ScreenZdtTable, EditingKeepsTheTableInOrder) {
    ZdtTable t;
    // The corners come in reversed; (30,40) and (10,20) are stored as 10 20 30 40.
    EXPECT_TRUE(t.Add(30, 40, 10, 20)) << "normalised";
    // Left equals right, so the rectangle has no width and nothing is added.
    EXPECT_FALSE(t.Add(5, 5, 5, 50)) << "empty";
    EXPECT_TRUE(t.Add(100, 100, 120, 120));
    EXPECT_TRUE(t.Add(200, 200, 220, 220));
    ASSERT_EQ(t.elements.size(), 3u);
    EXPECT_EQ(t.elements[0].rect.left, 10);
    EXPECT_EQ(t.elements[0].rect.bottom, 40);
    EXPECT_EQ(t.At(110, 110), std::optional<std::size_t>(1));
    EXPECT_EQ(t.At(0, 0), std::nullopt);
    // A new element counts as unconfigured until the loop below gives it a kind and a target; the
    // lowest such index is returned.
    EXPECT_EQ(t.FirstUnconfigured(), std::optional<std::size_t>(0));

    for (std::size_t i = 0; i < 3; ++i) {
        t.elements[i].kind = 3;
        t.elements[i].jump.target = "J" + std::to_string(i);
    }
    EXPECT_EQ(t.FirstUnconfigured(), std::nullopt);
    // J2 moves from index 2 to 1, so an index kept across a Remove may name another element or lie
    // past the end.
    EXPECT_TRUE(t.Remove(1));
    ASSERT_EQ(t.elements.size(), 2u);
    EXPECT_EQ(t.elements[1].jump.target, "J2") << "the last element takes the removed place";
    EXPECT_EQ(t.Write(), "3 *****************\n10 20 30 40\nJ0\n0\n"
                         "3 *****************\n200 200 220 220\nJ2\n0\n");
    EXPECT_FALSE(t.Remove(5));

    // The only element is also the last one, so here there is no other to move into its place.
    ZdtTable one;
    one.Add(0, 0, 10, 10);
    EXPECT_TRUE(one.Remove(0));
    EXPECT_TRUE(one.elements.empty());
    EXPECT_EQ(one.Write(), "") << "an empty table saves an empty file";
}

} // namespace
} // namespace kestro::torq
