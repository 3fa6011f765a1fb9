/*
 * Checks how CSys turns a station's index file into file names, and how it looks up types and
 * units. IndexText builds a complete index that a test can shorten or extend; the fixture's Load
 * writes it under the station's name, sets workDisk and calls ReadIndex, and Name then gives the
 * resulting entries. A workDisk such as "D1" carries the drive letter and the station number,
 * which both go into the names built. Reading also deletes old exchange files on the drive unless
 * the caller passes false, so tests of that effect create the files first.
 */
#include "engine/core/sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/tests/temp_model.h"

namespace kestro {
namespace {

using testing_support::LoadErrorText;
using testing_support::TempModel;

// One line per key, in the order of the missing-key checks.
const std::vector<std::pair<std::string, std::string>> kFullIndex = {
    {"Basic", "basic.dat"}, {"Process", "pm.dat"},  {"Unit", "unit.dat"}, {"UpDown1", "ud1_"},
    {"UpDown2", "ud2_"},    {"DownUp1", "du1_"},    {"DownUp2", "du2_"},  {"Command", "cmd"},
    {"Mark", "mark.txt"},   {"Table", "table.dat"}, {"State", "st"},      {"Board", "board.dat"},
    {"Stream", "strm.dat"},
};

// The key named in `without` is left out, and `extra` goes after all other lines. Passing both
// replaces a key's line, as in IndexText("Unit", "Unit =\n").
std::string IndexText(const std::string& without = "", const std::string& extra = "") {
    std::string text = "/ data index of station 1\n";
    for (const auto& [key, value] : kFullIndex)
        if (key != without) text += key + " = " + value + "\n";
    return text + extra;
}

class ReadIndexTest : public testing::Test {
protected:
    // Reads `text` as the index of the station in `workDisk`.
    std::string Load(const std::string& text, const std::string& workDisk = "D1") {
        // An empty workDisk needs its own branch, because substr(1) on an empty string throws.
        // Text that holds no number gives station 0, so the index is written as pmdata00.idx and
        // the test still reaches the check of the station range.
        const std::string station = workDisk.size() > 1 ? workDisk.substr(1) : "";
        char name[32];
        std::snprintf(name, sizeof name, "pmdata%02d.idx", std::atoi(station.c_str()));
        model.Write(name, text);
        sys.workDisk = workDisk;
        return LoadErrorText([&] { sys.ReadIndex(); });
    }
    std::string Name(int entry) const { return sys.FileName(entry); }

    TempModel model;
    CSys sys;
    // ReadIndex must search the same temporary folder that Load writes to.
    void SetUp() override { sys.modelDir = model.dir(); }
};

struct ErrorCase {
    std::string name;
    std::string workDisk;
    std::string index;
    std::string message;
};

// Each case runs on a fresh fixture, so no entry of an earlier index can hide a missing key.
class ReadIndexErrors : public ReadIndexTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ReadIndexErrors, EndsTheLoadWithItsMessage) {
    EXPECT_EQ(Load(GetParam().index, GetParam().workDisk), GetParam().message);
}

// The drive and station cases use a complete index, so only workDisk can cause their error.
// 4294967297 is 2^32 + 1, which would pass as station 1 if it were cut to 32 bits.
std::vector<ErrorCase> ErrorCases() {
    // One character over the limit of 31. The other length cases also reach 32 only once the name
    // is built: "D:\" + 28 characters + the station digit, and 30 characters + the state digit +
    // the station digit.
    const std::string tooLong(32, 'a');
    std::vector<ErrorCase> cases = {
        {"DriveB", "B1", IndexText(), "虚拟盘号超出范围(C-Z)"},
        {"DriveDigit", "11", IndexText(), "虚拟盘号超出范围(C-Z)"},
        {"Empty", "", IndexText(), "虚拟盘号超出范围(C-Z)"},
        {"Station0", "D0", IndexText(), "工作站号超出范围(1-35)"},
        {"Station36", "D36", IndexText(), "工作站号超出范围(1-35)"},
        {"NoStation", "D", IndexText(), "工作站号超出范围(1-35)"},
        {"StationNotANumber", "Dx", IndexText(), "工作站号超出范围(1-35)"},
        {"StationWrapsTo1", "D4294967297", IndexText(), "工作站号超出范围(1-35)"},
        {"EmptyIndex", "D1", "", "在pmdata01.idx.中缺少Basic"},
        {"LowerCaseKey", "D1", "basic = b.dat\n" + IndexText("Basic"),
         "在pmdata01.idx.中缺少Basic"},
        {"KeyAfterDollar", "D1", IndexText("Stream", "$END\nStream = s.dat\n"),
         "在pmdata01.idx.中缺少Stream"},
        {"CommentedKey", "D1", IndexText("Table", "/Table = t.dat\n"),
         "在pmdata01.idx.中缺少Table"},
        {"KeyWithoutValue", "D1", IndexText("Unit", "Unit =\n"), "在pmdata01.idx.中缺少Unit"},
        {"KeyWithTabOnly", "D1", IndexText("Unit", "Unit\tunit.dat\n"),
         "在pmdata01.idx.中缺少Unit"},
        {"UnchangedTooLong", "D1", IndexText("Basic", "Basic=" + tooLong + "\n"),
         "数据文件pmdata01.idx中Basic的文件名太长(最多31个字符)!"},
        {"DriveAndDigitTooLong", "D1",
         IndexText("Command", "Command=" + std::string(28, 'c') + "\n"),
         "数据文件pmdata01.idx中Command的文件名太长(最多31个字符)!"},
        {"StateTooLong", "D1", IndexText("State", "State=" + std::string(30, 's') + "\n"),
         "数据文件pmdata01.idx中State的文件名太长(最多31个字符)!"},
    };
    // Every key, missing from an otherwise complete index, in the order of the checks.
    for (const auto& [key, value] : kFullIndex)
        cases.push_back({"Missing" + key, "D1", IndexText(key), "在pmdata01.idx.中缺少" + key});
    return cases;
}

// The part of the test name after the slash comes from the case, so the key names used in the
// "Missing" cases must stay plain letters and digits.
INSTANTIATE_TEST_SUITE_P(Index, ReadIndexErrors, testing::ValuesIn(ErrorCases()),
                         [](const auto& info) { return info.param.name; });

// Several keys are missing here, so the result shows the order of the checks; the lines also use a
// blank instead of "=".
TEST_F(ReadIndexTest, ReportsTheFirstMissingKeyInCheckOrder) {
    std::string text = "Basic b\nProcess p\nUnit u\nUpDown1 a\n"; // UpDown2 and later missing
    EXPECT_EQ(Load(text), "在pmdata01.idx.中缺少UpDown2");
}

// Names come in three forms. Model files keep the value as written, the UpDown, DownUp and command
// files get the drive in front and the station digit behind, and mark, board and maxspeed.dat get
// the drive only. The index has no key for maxspeed.dat.
TEST_F(ReadIndexTest, BuildsEveryEntry) {
    ASSERT_EQ(Load(IndexText()), "(no error)");
    EXPECT_EQ(sys.driveLetter, 'D');
    EXPECT_EQ(sys.station, 1);
    EXPECT_EQ(sys.stationDigit, '1');
    const std::vector<std::pair<int, std::string>> expected = {
        {kIndexFile, "pmdata01.idx"},
        {kBasicFile, "basic.dat"},
        {kProcessFile, "pm.dat"},
        {kUnitFile, "unit.dat"},
        {kUpDown1File, "D:\\ud1_1"},
        {kUpDown2File, "D:\\ud2_1"},
        {kDownUp1File, "D:\\du1_1"},
        {kDownUp2File, "D:\\du2_1"},
        {kCommandFile, "D:\\cmd1"},
        {kMarkFile, "D:\\mark.txt"},
        {kTableFile, "table.dat"},
        {kMaxSpeedFile, "D:\\maxspeed.dat"},
        {kBoardFile, "D:\\board.dat"},
        {kStreamFile, "strm.dat"},
        {27, ""},
        {28, ""},
    };
    for (const auto& [entry, name] : expected) EXPECT_EQ(Name(entry), name) << "entry " << entry;
    const char* digits = "123456789ABCDEFG";
    // A state name is the prefix, one digit for the state and one for the station. States from 10
    // on use letters, so state 10 of station 1 is stA1 and state 16 is stG1.
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(Name(StateFileEntry(k)), std::string("st") + digits[k - 1] + "1")
            << "state " << k;
}

// The drive letter is raised to upper case. Station 12 appears in decimal in the index name, but
// as the single digit C in the names built from it, counting A as 10.
TEST_F(ReadIndexTest, LowerCaseDriveAndTwoDigitStation) {
    ASSERT_EQ(Load(IndexText(), "c12"), "(no error)");
    EXPECT_EQ(sys.driveLetter, 'C');
    EXPECT_EQ(sys.station, 12);
    EXPECT_EQ(Name(kIndexFile), "pmdata12.idx");
    EXPECT_EQ(Name(kCommandFile), "C:\\cmdC");
    EXPECT_EQ(Name(StateFileEntry(16)), "stGC");
}

// The station number ends at the blank, so 8000 does not become part of it. 35 is the highest
// station because it maps to Z, the last letter.
TEST_F(ReadIndexTest, Station35AndAPortAfterTheStation) {
    ASSERT_EQ(Load(IndexText(), "D35 8000"), "(no error)");
    EXPECT_EQ(sys.station, 35);
    EXPECT_EQ(Name(kCommandFile), "D:\\cmdZ");
}

// A run of blanks and equals signs counts as one separator. The line ends with "\r\n" to show that
// the carriage return does not become part of the name.
TEST_F(ReadIndexTest, SeparatorsOfBlanksAndEqualsReadTheSame) {
    for (const char* separator : {"=", " ", " = ", "== =  ", "  ="}) {
        ASSERT_EQ(Load(IndexText("Basic", std::string("Basic") + separator + "b.dat\r\n")),
                  "(no error)")
            << separator;
        EXPECT_EQ(Name(kBasicFile), "b.dat") << "separator [" << separator << "]";
    }
}

// The value also ends at the first blank, so "extra" is dropped.
TEST_F(ReadIndexTest, LaterValueWins) {
    ASSERT_EQ(Load("Process = first.dat\n" + IndexText("Process", "Process = second.dat extra\n")),
              "(no error)");
    EXPECT_EQ(Name(kProcessFile), "second.dat");
}

// A value with a backslash or a colon already names its place and gets no drive in front.
TEST_F(ReadIndexTest, MarkWithFolderOrDriveIsUnchanged) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mark.txt", "D:\\mark.txt"},
        {"score\\mark.txt", "score\\mark.txt"},
        {"E:mark.txt", "E:mark.txt"},
        {"\xb1\x5c.txt", "D:\\\xb1\x5c.txt"}, // the trail byte 0x5C of a GBK character is no folder
    };
    for (const auto& [value, name] : cases) {
        ASSERT_EQ(Load(IndexText("Mark", "Mark = " + value + "\n")), "(no error)");
        EXPECT_EQ(Name(kMarkFile), name) << value;
    }
}

// The old files must exist before Load, since the deletion happens during the read. The names
// follow from kFullIndex, drive D and station 1, and model.drive() is the folder that stands for
// the drive. The mark and state files must survive the read.
TEST_F(ReadIndexTest, DeletesStaleExchangeFiles) {
    const std::vector<std::string> stale = {"ud1_1", "ud2_1",        "du1_1",    "du2_1",
                                            "cmd1",  "maxspeed.dat", "board.dat"};
    for (const auto& name : stale) model.WriteFile(model.drive() / name, "old");
    model.WriteFile(model.drive() / "mark.txt", "kept");
    model.WriteFile(model.drive() / "st11", "kept");

    ASSERT_EQ(Load(IndexText()), "(no error)");
    for (const auto& name : stale)
        EXPECT_FALSE(std::filesystem::exists(model.drive() / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(model.drive() / "mark.txt"));
    EXPECT_TRUE(std::filesystem::exists(model.drive() / "st11"));
}

// Load is not used because it calls ReadIndex with its default argument, which deletes the
// exchange files. The names are still built in full.
TEST_F(ReadIndexTest, ToolReadKeepsExchangeFiles) {
    model.WriteFile(model.drive() / "cmd1", "pending");
    model.Write("pmdata01.idx", IndexText());
    sys.workDisk = "D1";
    sys.ReadIndex(false);
    EXPECT_EQ(Name(kCommandFile), "D:\\cmd1");
    EXPECT_TRUE(std::filesystem::exists(model.drive() / "cmd1"));
}

// Type names must match in case as well, while unit names match across case. Both lookups return 0
// for no match, which is also the index of the ENVIRO record, so a result of 0 does not tell the
// two apart.
TEST(CSysLookup, TypesExactlyAndUnitsAcrossCase) {
    CSys sys;
    EXPECT_EQ(sys.FindType("NODE"), 1);
    EXPECT_EQ(sys.FindType("PNODE"), 14);
    EXPECT_EQ(sys.FindType("TYPE15"), 15);
    EXPECT_EQ(sys.FindType("TYPE32"), 32);
    EXPECT_EQ(sys.FindType("SHEXC"), 33);
    EXPECT_EQ(sys.FindType("node"), 0);
    EXPECT_EQ(sys.FindType("N.A."), 0);
    EXPECT_EQ(sys.FindType(""), 0);

    EXPECT_STREQ(sys.units[0].name, "ENVIRO");
    EXPECT_EQ(sys.units.size(), 501u);
    EXPECT_EQ(sys.typeIndex.size(), static_cast<std::size_t>(kTypeSlots));
    std::strcpy(sys.units[1].name, "Drum1");
    std::strcpy(sys.units[2].name, "V2");
    // The names were written straight into records 1 and 2, so the count has to be set by hand to
    // cover them.
    sys.unitCount = 2;
    EXPECT_EQ(sys.FindUnit("DRUM1"), 1);
    EXPECT_EQ(sys.FindUnit("v2"), 2);
    EXPECT_EQ(sys.FindUnit("ENVIRO"), 0);
    // A prefix of "V2" is no match.
    EXPECT_EQ(sys.FindUnit("V"), 0);
}

} // namespace
} // namespace kestro
