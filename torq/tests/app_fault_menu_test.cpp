/*
 * Checks how the fault menu file is split into a title and at most eight entries, and how it is
 * found on disk. The parameterised cases parse texts in memory, converted from UTF-8 to GBK on the
 * way in and back for comparison. The last test goes through a real folder, first without the file
 * and then with it.
 */
#include "torq/app/fault_menu.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kestro::torq::FaultMenu;
using kestro::torq::ParseFaultMenu;

struct MenuCase {
    const char* name;
    std::string text; // UTF-8, converted to GBK for the file
    std::string title;
    std::vector<std::string> entries;
};

std::string Numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line" + std::to_string(i) + "\n";
    return text;
}

class FaultMenuParse : public testing::TestWithParam<MenuCase> {};

TEST_P(FaultMenuParse, TitleAndEntries) {
    const MenuCase& c = GetParam();
    const FaultMenu menu = ParseFaultMenu(platform::Utf8ToGbk(c.text));
    EXPECT_EQ(platform::GbkToUtf8(menu.title), c.title);
    std::vector<std::string> entries;
    for (const std::string& e : menu.entries) entries.push_back(platform::GbkToUtf8(e));
    EXPECT_EQ(entries, c.entries);
}

// The expected texts fix what is trimmed: leading blanks and tabs go, a trailing blank stays ("F1
// "), and a last line without a line end still counts. The case name becomes part of the test
// name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, FaultMenuParse,
    testing::Values(
        MenuCase{"TitleAndEightEntries",
                 " \t甲醇闪蒸装置\n进料泵停\n  蒸汽中断\n3\n4\n5\n6\n7\n8\n",
                 "甲醇闪蒸装置",
                 {"进料泵停", "蒸汽中断", "3", "4", "5", "6", "7", "8"}},
        MenuCase{"TwelveLinesKeepEightEntries",
                 Numbered(1, 12),
                 "line1",
                 {"line2", "line3", "line4", "line5", "line6", "line7", "line8", "line9"}},
        MenuCase{"WindowsLineEndsAreCut", "Plant\r\nF1 \r\nF2", "Plant", {"F1 ", "F2"}},
        MenuCase{"MatterBlockAfterLineNine",
                 Numbered(1, 9) + "[MATTER]\n2\nFAULT1 x\nFAULT2 y\n",
                 "line1",
                 {"line2", "line3", "line4", "line5", "line6", "line7", "line8", "line9"}},
        // A file with fewer entries: the block serves the trainee station, it is no fault.
        MenuCase{"MatterBlockEndsShortList", "Plant\nF1\n[MATTER]\n1\nFAULT1\n", "Plant", {"F1"}},
        MenuCase{"BlankLineKeepsItsPosition", "Plant\nF1\n\nF3\n", "Plant", {"F1", "", "F3"}},
        // Lines beginning like comments are texts here: the file has no comment lines.
        MenuCase{"SlashLineIsAnEntry", "/ Plant\n/ F1\n", "/ Plant", {"/ F1"}},
        MenuCase{"TitleOnly", "Plant", "Plant", {}}, MenuCase{"Empty", "", "", {}}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST(FaultMenuFile, FoundInMapFolderOfAnyCaseAndMissingFileIsReported) {
    // mkdtemp writes the final name into this string, so it must be a modifiable buffer.
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "faultmenu_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    EXPECT_FALSE(kestro::torq::ReadFaultMenu(kestro::torq::FaultMenuFile(root)).has_value());

    std::filesystem::create_directories(root / "map");
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(root / "map" / "faultmenu.def", std::ios::binary) << "Plant\nF1\n";
    // The path is looked up again, because the folder and file did not exist at the first call.
    const auto menu = kestro::torq::ReadFaultMenu(kestro::torq::FaultMenuFile(root));
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->title, "Plant");
    EXPECT_EQ(menu->entries, std::vector<std::string>{"F1"});
    std::filesystem::remove_all(root);
}

} // namespace
