// "MAP\FaultMenu.def" as both stations read it: the operator station's title and entries, the
// trainee station's "[MATTER]" names, under one blank rule (space and tab).

#include "link/contract/fault_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"

namespace kestro {
namespace {

// One file text and the complete menu expected from it; every case checks all three parts, so a
// line that lands in the wrong part fails too.
struct MenuCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string text; // UTF-8, converted to GBK
    std::string title;
    std::vector<std::string> entries;
    std::vector<std::string> matterFaults;
};

// Both ends are included and each line ends with LF, so a block can be appended directly:
// Numbered(1, 2) is "line1\nline2\n".
std::string Numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line" + std::to_string(i) + "\n";
    return text;
}

// The entries of any numbered file of nine or more lines: line1 is the title, and the eight places
// go to line2 to line9.
const std::vector<std::string> kNineLines = {"line2", "line3", "line4", "line5",
                                             "line6", "line7", "line8", "line9"};

// Converts the parsed names back so that they compare with the UTF-8 literals of this source and
// print readably on a failure.
std::vector<std::string> Utf8(const std::vector<std::string>& gbk) {
    std::vector<std::string> out;
    for (const std::string& text : gbk) out.push_back(platform::GbkToUtf8(text));
    return out;
}

class FaultMenuParse : public testing::TestWithParam<MenuCase> {};

TEST_P(FaultMenuParse, TitleEntriesAndMatterNames) {
    const MenuCase& c = GetParam();
    // The parser works on GBK bytes, so the text is converted first; the Chinese case thus runs
    // through two-byte characters.
    const FaultMenu menu = ParseFaultMenu(platform::Utf8ToGbk(c.text));
    EXPECT_EQ(platform::GbkToUtf8(menu.title), c.title);
    EXPECT_EQ(Utf8(menu.entries), c.entries);
    EXPECT_EQ(Utf8(menu.matterFaults), c.matterFaults);
}

// Some results hinge on one detail. Only leading blanks are cut from an entry, so "F1 \r\n" keeps
// its space. In MatterBlockAfterLineNine the eight entries are full before the block comes, which
// must still be found, and the count 3 leaves "NotAFault" unread. A bad or missing count gives no
// names, and the lines after it do not become entries either, because the block has already ended
// them. In TabsSeparateTheFirstWord the count line "2\tx" reads as 2 and "\tA\tB" names "A".
INSTANTIATE_TEST_SUITE_P(
    Files, FaultMenuParse,
    testing::Values(
        // The operator station's part.
        MenuCase{"TitleAndEightEntries",
                 " \t甲醇闪蒸装置\n进料泵停\n  蒸汽中断\n3\n4\n5\n6\n7\n8\n",
                 "甲醇闪蒸装置",
                 {"进料泵停", "蒸汽中断", "3", "4", "5", "6", "7", "8"},
                 {}},
        MenuCase{"TwelveLinesKeepEightEntries", Numbered(1, 12), "line1", kNineLines, {}},
        MenuCase{"WindowsLineEndsAreCut", "Plant\r\nF1 \r\nF2", "Plant", {"F1 ", "F2"}, {}},
        MenuCase{"BlankLineKeepsItsPosition", "Plant\nF1\n\nF3\n", "Plant", {"F1", "", "F3"}, {}},
        // Lines beginning like comments are texts: the file has no comment lines.
        MenuCase{"SlashLineIsAnEntry", "/ Plant\n/ F1\n", "/ Plant", {"/ F1"}, {}},
        MenuCase{"TitleOnly", "Plant", "Plant", {}, {}}, MenuCase{"Empty", "", "", {}, {}},
        // The trainee station's block.
        MenuCase{"MatterBlockAfterLineNine",
                 Numbered(1, 9) + "[MATTER]\n3\nPumpTrip  the feed pump stops\r\n  ValveStuck x\n"
                                  "Leak\nNotAFault\n",
                 "line1",
                 kNineLines,
                 {"PumpTrip", "ValveStuck", "Leak"}},
        // A file with fewer entries: the block serves the trainee station, it is no fault.
        MenuCase{"MatterBlockEndsShortList",
                 "Plant\nF1\n[MATTER]\n1\nFAULT1\n",
                 "Plant",
                 {"F1"},
                 {"FAULT1"}},
        MenuCase{"MatterBlockAsFirstLine", "[MATTER]\n1\nA\n", "[MATTER]", {}, {"A"}},
        MenuCase{"CountNotANumber", "T\n[MATTER]\nmany\na\nb\n", "T", {}, {}},
        MenuCase{"CountNotPositive", "T\n[MATTER]\n0\na\n", "T", {}, {}},
        MenuCase{"CountMissing", "T\n[MATTER]\n", "T", {}, {}},
        MenuCase{"FileEndsEarly", "T\n[MATTER]\n5\na\nb", "T", {}, {"a", "b"}},
        MenuCase{"OnlyEightNames",
                 "T\n[MATTER]\n10\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
                 "T",
                 {},
                 {"1", "2", "3", "4", "5", "6", "7", "8"}},
        MenuCase{"BlankNameLineKeepsItsPlace", "T\n[MATTER]\n3\na\n\nc\n", "T", {}, {"a", "", "c"}},
        // Where the two stations' readers used to differ: blanks are spaces and tabs only, and
        // the block's line holds "[MATTER]" alone.
        MenuCase{"MatterLineWithBlanksAroundIt", "T\n \t[MATTER] \t\r\n1\nA\n", "T", {}, {"A"}},
        MenuCase{"MatterLineWithMoreWordsIsAnEntry",
                 "T\n[MATTER] faults\n1\nA\n",
                 "T",
                 {"[MATTER] faults", "1", "A"},
                 {}},
        MenuCase{"VerticalTabIsNoBlank", "T\n\vF1\n[MATTER]\n1\n\vA B\n", "T", {"\vF1"}, {"\vA"}},
        MenuCase{
            "TabsSeparateTheFirstWord", "T\n[MATTER]\n2\tx\n\tA\tB\nC\n", "T", {}, {"A", "C"}}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// Covers the path and the file reading, which the parser cases above leave out.
TEST(FaultMenuFile, FoundInMapFolderOfAnyCaseAndMissingFileIsReported) {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "faultmenu_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    // The folder is still empty, so opening fails and the result is nullopt, not an empty menu.
    EXPECT_FALSE(ReadFaultMenu(FaultMenuFile(root)).has_value());

    // Folder and file are created in lower case while FaultMenuFile asks for "MAP\FaultMenu.def",
    // so on a case-sensitive disk the test passes only if the path is matched without regard to
    // case.
    std::filesystem::create_directories(root / "map");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(root / "map" / "faultmenu.def", std::ios::binary) << "Plant\nF1\n";
    const std::optional<FaultMenu> menu = ReadFaultMenu(FaultMenuFile(root));
    // Stops the test here when nothing was read, since the lines below dereference the optional.
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->title, "Plant");
    EXPECT_EQ(menu->entries, std::vector<std::string>{"F1"});
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace kestro
