/*
 * Checks the tray.ini parser from text to Exercise list, and its errors by their exact wording.
 * Most tests hand ParseTrayIni a string; the last ones go through ReadTrayIni and real files,
 * including the demo's own. Sample lines with nine and thirteen words serve as the good input, and
 * the bad cases are built by lengthening or altering such lines.
 */
#include "vorlanta/tray_ini.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support.h"

namespace kestro::vorlanta {
namespace {

const char* const kNine = "demo ../bin/kestro plant D1 8000 ../bin/torq station localhost 8000";
const char* const kThirteen =
    "full E:\\sim\\kestro.exe E:\\sim 'D2' 8100 torq.exe st localhost 8100 field.x fv a b";

TEST(TrayIni, ReadsNineAndThirteenFieldLinesAroundComments) {
    // The mix is deliberate: an empty line, an indented comment, a leading tab and a CRLF ending.
    // The carriage return counts as a blank, so the last word of the first line is "8000" without
    // it.
    const std::string text = std::string("// exercises of this station\n\n") + kNine +
                             "\r\n   // indented comment\n\t" + kThirteen + "\n";
    const std::vector<Exercise> list = ParseTrayIni(text);
    ASSERT_EQ(list.size(), 2u);

    EXPECT_EQ(list[0].name, "demo");
    EXPECT_EQ(list[0].engineProgram, "../bin/kestro");
    EXPECT_EQ(list[0].engineFolder, "plant");
    EXPECT_EQ(list[0].engineArg1, "D1");
    EXPECT_EQ(list[0].engineArg2, "8000");
    // The port is the number in the fifth word, which engineArg2 also keeps as text.
    EXPECT_EQ(list[0].port, 8000);
    EXPECT_EQ(list[0].stationProgram, "../bin/torq");
    EXPECT_EQ(list[0].stationFolder, "station");
    EXPECT_EQ(list[0].stationArg1, "localhost");
    EXPECT_EQ(list[0].stationArg2, "8000");
    EXPECT_FALSE(list[0].hasFieldView);
    EXPECT_TRUE(list[0].fieldProgram.empty());

    EXPECT_TRUE(list[1].hasFieldView);
    EXPECT_EQ(list[1].engineProgram, "E:\\sim\\kestro.exe");
    EXPECT_EQ(list[1].port, 8100);
    EXPECT_EQ(list[1].fieldProgram, "field.x");
    EXPECT_EQ(list[1].fieldFolder, "fv");
    EXPECT_EQ(list[1].fieldArg1, "a");
    EXPECT_EQ(list[1].fieldArg2, "b");
}

TEST(TrayIni, KeepsGbkNamesAsBytes) {
    // Words are split only at ASCII blanks, and no byte of a GBK character has such a value, so
    // the name comes through unconverted and in one piece.
    const std::string name = platform::Utf8ToGbk("精馏塔开车");
    const auto list = ParseTrayIni(name + " k e D1 8000 t s h 8000\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, name);
}

struct BadTray {
    const char* label;
    std::string text;
    std::string message; // UTF-8
};

class TrayIniErrors : public testing::TestWithParam<BadTray> {};

TEST_P(TrayIniErrors, StopWithTheirMessage) {
    try {
        // No file name is passed, so the caption expected below comes from the parameter's
        // default.
        ParseTrayIni(GetParam().text);
        FAIL() << "accepted";
    } catch (const TrayIniError& e) {
        EXPECT_EQ(e.text(), GetParam().message);
        EXPECT_EQ(e.caption(), "tray.ini");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TrayIniErrors,
    testing::Values(
        BadTray{"TenFields", std::string(kNine) + " extra\n", "参数不足(9或者13)"},
        BadTray{"EightFields", "a b c d 8000 f g h\n", "参数不足(9或者13)"},
        BadTray{"FourteenFields", std::string(kThirteen) + " x\n", "参数不足(9或者13)"},
        BadTray{"ErrorAfterGoodLine", std::string(kNine) + "\n1 2 3 4 5 6 7 8 9 10 11\n",
                "参数不足(9或者13)"},
        BadTray{"NameOverItsField", std::string(100, 'n') + " k e D1 8000 t s h 8000\n",
                "文件tray.ini(第1行)中的名字" + std::string(100, 'n') + "太长(最多99个字符)!"},
        BadTray{"FolderOverItsField",
                "// c\nx k " + std::string(200, 'f') + " D1 8000 t s h 8000\n",
                "文件tray.ini(第2行)中的名字" + std::string(200, 'f') + "太长(最多199个字符)!"},
        BadTray{"PortNotANumber", "x k e D1 port t s h 8000\n",
                "文件tray.ini(第1行)中的端口号port无效(1到65535)!"},
        BadTray{"PortTooLarge", "x k e D1 70000 t s h 8000\n",
                "文件tray.ini(第1行)中的端口号70000无效(1到65535)!"}),
    [](const auto& info) { return info.param.label; });

// The accepting side of the limit: 99 bytes pass here, where 100 are refused in NameOverItsField.
TEST(TrayIni, FieldAtItsWidthLimitIsAccepted) {
    const auto list = ParseTrayIni(std::string(99, 'n') + " k e D1 8000 t s h 8000\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name.size(), 99u);
}

// A missing file is an error and not an empty list, so a caller can tell it from a file without
// exercises.
TEST(TrayIni, MissingFileCannotBeImported) {
    testing_support::TempFolder folder;
    try {
        ReadTrayIni(folder.path() / "tray.ini");
        FAIL() << "accepted";
    } catch (const TrayIniError& e) {
        EXPECT_EQ(e.text(), "无法打开文件，导入失败!");
        EXPECT_EQ(e.caption(), "tray.ini");
    }
}

TEST(TrayIni, ReadsTheFile) {
    testing_support::TempFolder folder;
    testing_support::WriteFile(folder.path() / "tray.ini", std::string(kNine) + "\n");
    EXPECT_EQ(ReadTrayIni(folder.path() / "tray.ini").size(), 1u);
}

// Ties the parser to the demo's shipped tray.ini: its first exercise must keep thirteen words, and
// its field view must be given the same port text as the engine.
TEST(TrayIni, TheDemosExerciseStartsTheExampleFieldView) {
    const std::vector<Exercise> list =
        ReadTrayIni(std::filesystem::path(KESTRO_SOURCE_DIR) / "demo" / "tray.ini");
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(list[0].hasFieldView);
    EXPECT_EQ(list[0].fieldProgram, "bin/field-view");
    EXPECT_EQ(list[0].fieldArg1, "localhost");
    EXPECT_EQ(list[0].fieldArg2, list[0].engineArg2); // the engine's port
}

} // namespace
} // namespace kestro::vorlanta
