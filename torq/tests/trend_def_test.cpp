// The trend groups file, the pens' binding and what the trend window computes, without a display.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "torq/trends/trend_def.h"

namespace kestro::torq {
namespace {

TEST(TrendFile, CommentsBlankLinesAndDashPens) {
    // The last line begins with '/' and is still a group, because a comment is told by the second
    // character of the first word: "//" and "x/" match, "/s" does not. The G1 line ends in "\r\n"
    // to check that the '\r' does not stick to TI102.PV.
    const TrendFile file = ParseTrendText("// groups of the demo\n"
                                          "\n"
                                          "x/ a comment too: '/' is the second character\n"
                                          "G1 进料 FIC101.PV - TI102.PV\r\n"
                                          "   \t \n"
                                          "/solo a/b-line\n",
                                          "TREND_DEF.TAB");
    EXPECT_TRUE(file.problems.empty());
    ASSERT_EQ(file.groups.size(), 2u);
    const TrendGroup& g = file.groups[0];
    EXPECT_EQ(g.name, "G1");
    EXPECT_EQ(GroupSelectorText(g), "G1         进料");
    EXPECT_EQ(PenLabel(g.pens[0]), "FIC101.PV");
    // The dash keeps its place, so the pen after it is found at index 2 and not at 1.
    EXPECT_TRUE(g.pens[1].empty);
    EXPECT_EQ(PenLabel(g.pens[1]), "");
    EXPECT_EQ(g.pens[2].tag, "TI102");
    for (int p = 3; p < kTrendPens; ++p) EXPECT_TRUE(g.pens[static_cast<std::size_t>(p)].empty);
    EXPECT_EQ(file.groups[1].name, "/solo");
}

TEST(TrendFile, LimitsAreReportedWithTheLineAndTheRestLoads) {
    std::string text = "TWELVECHARSX title A.PV\n"                // name of 12
                       "G2 t ABCDEFGHIJKL.PV B.PVX C NOPEN.PV\n"; // tag 12, suffix 3, no point
    for (int g = 0; g < 21; ++g) text += "N" + std::to_string(g) + " t A.PV\n";
    const TrendFile file = ParseTrendText(text, "map\\TREND_DEF.TAB");
    ASSERT_EQ(file.groups.size(), 20u);
    // The first line is dropped whole because of its name, so G2 moves up to index 0.
    EXPECT_EQ(file.groups[0].name, "G2");
    // Refused pen words leave their places empty and do not shift the later ones: NOPEN.PV is the
    // fourth pen word and stays at index 3.
    EXPECT_EQ(PenLabel(file.groups[0].pens[3]), "NOPEN.PV");
    EXPECT_TRUE(file.groups[0].pens[0].empty);
    const std::vector<std::string> wanted = {
        "文件map\\TREND_DEF.TAB(第1行)中的数据TWELVECHARSX错误!",
        "文件map\\TREND_DEF.TAB(第2行)中的数据ABCDEFGHIJKL.PV错误!",
        "文件map\\TREND_DEF.TAB(第2行)中的数据B.PVX错误!",
        "文件map\\TREND_DEF.TAB(第2行)中的数据C错误!",
        "文件map\\TREND_DEF.TAB(第22行)中的数据N19错误!", // the 21st group
        "文件map\\TREND_DEF.TAB(第23行)中的数据N20错误!",
    };
    ASSERT_EQ(file.problems.size(), wanted.size());
    for (std::size_t k = 0; k < wanted.size(); ++k)
        EXPECT_EQ(platform::GbkToUtf8(file.problems[k]), wanted[k]);
}

TEST(TrendPens, AGaugeIsPreferredOverARegulatorOfTheSameName) {
    // Element numbers begin at 1 and the search skips row 0, so each table has one row more than
    // it has elements.
    std::vector<RegRecord> regs(3);
    std::strcpy(regs[1].name, "LIC1");
    regs[1].lo = 0, regs[1].hi = 100, regs[1].PV = 40;
    std::strcpy(regs[2].name, "X1");
    regs[2].PV = 7;
    std::vector<GaugRecord> gauges(2);
    std::strcpy(gauges[1].name, "X1");
    gauges[1].lo = -5, gauges[1].hi = 5, gauges[1].PV = 2;
    // Two bytes: the letter and its terminating zero.
    std::memcpy(gauges[1].unit, "m", 2);
    const ElementTables tables{regs, gauges, {}, {}};

    TrendFile file = ParseTrendText("G t X1.PV LIC1.SV lic1.PV NONE.PV -\n", "f");
    TrendGroup& g = file.groups[0];
    BindPens(g, tables);
    // X1 is both gauge 1 and regulator 2. The gauge wins, so the code is 1 and not 1002, and the
    // value below is 2 and not 7.
    EXPECT_EQ(g.pens[0].code, 1);
    EXPECT_EQ(g.pens[0].unit, "m");
    EXPECT_FLOAT_EQ(PenValue(g.pens[0], tables), 2);
    EXPECT_EQ(g.pens[1].code, 1001);
    EXPECT_FLOAT_EQ(PenValue(g.pens[1], tables), 40); // the SV pen plots the PV
    EXPECT_EQ(g.pens[2].code, 0);                     // exact names only
    // This pen has a label but no element (code 0); the dash pen after it is empty.
    EXPECT_FALSE(g.pens[3].plotted());
    EXPECT_FALSE(g.pens[4].plotted());
}

TEST(TrendAxes, LeftAxisTimeAxisDateAndGeometry) {
    const std::array<std::string, 11> labels = AxisLabels(0, 200);
    EXPECT_EQ(labels[0], "200.0");
    EXPECT_EQ(labels[5], "100.0");
    EXPECT_EQ(labels[10], "0.0");

    const std::array<std::string, 7> axis = TimeAxis(ClockTime{2026, 3, 4, 10, 0, 30});
    EXPECT_EQ(axis, (std::array<std::string, 7>{"10:00:30", "09:59:30", "09:58:30", "09:57:30",
                                                "09:56:30", "09:55:30", "09:54:30"}));
    // Six minutes before 00:02:05 lies in the day before, so the minute and the hour both wrap.
    EXPECT_EQ(TimeAxis(ClockTime{2026, 1, 1, 0, 2, 5})[6], "23:56:05");
    EXPECT_EQ(TrendDateTime(ClockTime{2026, 3, 4, 5, 6, 7}), "2026-03-04     05:06:07");

    EXPECT_EQ(TrendStep(728, 4), 2);
    EXPECT_EQ(TrendStep(700, 4), 1);
    EXPECT_EQ(TrendY(0, 0, 100, 300), 300);
    EXPECT_EQ(TrendY(100, 0, 100, 300), 0);
    EXPECT_EQ(TrendY(50, 0, 100, 300), 150);
    EXPECT_LT(TrendY(150, 0, 100, 300), 0); // above hi: above the plot, clipped there
    EXPECT_EQ(TrendY(5, 3, 3, 300), 300);   // no range: the bottom line
}

TEST(TrendFile, TheDemoStationsGroupsLoadWithoutProblems) {
    const TrendFile file = ReadTrendFile(std::filesystem::path(KESTRO_SOURCE_DIR) / "demo" /
                                         "station" / "MAP" / "TREND_DEF.TAB");
    EXPECT_TRUE(file.problems.empty());
    ASSERT_EQ(file.groups.size(), 4u);
    EXPECT_EQ(file.groups[1].name, "DRUM");
    // Index 7 is the last pen, so this also checks that the group's line is read to its end.
    EXPECT_EQ(PenLabel(file.groups[1].pens[7]), "FI102.PV");
}

} // namespace
} // namespace kestro::torq
