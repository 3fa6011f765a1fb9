// Faults the fuzzers led to that show without a sanitizer: the load refuses what it silently
// accepted or could not finish, and the run loop's conversions stay defined for any restored
// clock. (Crashes and hangs replay from the corpus in core_fuzz_corpus_test.)

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/core/tests/support/model_text.h"

namespace kestro {
namespace {

using testing_support::DocTest;
using testing_support::LoadErrorText;
using testing_support::Patch;
using testing_support::ReadText;
using testing_support::WriteText;

std::string Repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

class FuzzFindingsTest : public DocTest {};

// The families count the definitions of their units in single bytes: a registration-only unit
// defined 256 times wrapped to "not defined", and 257 times to "defined once", which loaded.
// (Elements cannot get there: each of their lines also names a record of its own.)
TEST_F(FuzzFindingsTest, UnitDefinitionCountersDoNotWrap) {
    struct Row {
        const char* name;
        std::string line; // a line of the test plant's unit file
        const char* message;
    };
    const Row rows[] = {
        {"Pnode", "P   PN1  0    300 0.2  0.05\n", "设备[1] PN1 在文件doc.unt中定义了255次"},
        {"Node", "N   MX1  1\n", "设备[2] MX1 在文件doc.unt中定义了255次"},
        {"Placeholder", "X20\n", "设备[3] X20 在文件doc.unt中定义了255次"},
    };
    const std::string plant = ReadText(ModelFile("doc.unt"));
    for (const Row& row : rows) {
        for (const int times : {256, 257}) {
            SCOPED_TRACE(std::string(row.name) + " x" + std::to_string(times));
            WriteText(ModelFile("doc.unt"), plant);
            Patch(ModelFile("doc.unt"), row.line, Repeated(row.line, times));
            EXPECT_EQ(LoadErrorText([&] { LoadDoc(); }), row.message);
        }
    }
}

// Groups may share members, so nested groups of 31 members multiplied the work of one valve
// step without bound (31^8 visits here): the load never ended.
TEST_F(FuzzFindingsTest, GroupsWhoseStepHasNoBoundAreRefused) {
    std::string groups;
    for (int d = 1; d <= 8; ++d) {
        const std::string member = d < 8 ? "G" + std::to_string(d + 1) : "V2";
        groups += "V G" + std::to_string(d) + (d == 1 ? " 28" : " 4") + " 0 MID -";
        for (int k = 0; k < 31; ++k) groups += " " + member;
        groups += " -\n";
    }
    Patch(ModelFile("doc.unt"), "$END\n$REGULATOR", groups + "$END\n$REGULATOR");
    EXPECT_EQ(LoadErrorText([&] { LoadDoc(); }), "文件doc.unt中阀G1的子阀错误!");
}

TEST_F(FuzzFindingsTest, SharedMembersWithinTheBoundLoad) {
    // 1 + 31 * (1 + 31) = 993 visits for G1.
    std::string groups = "V G1 28 0 MID -";
    for (int k = 0; k < 31; ++k) groups += " G2";
    groups += " -\nV G2 4 0 MID -";
    for (int k = 0; k < 31; ++k) groups += " V2";
    groups += " -\n";
    Patch(ModelFile("doc.unt"), "$END\n$REGULATOR", groups + "$END\n$REGULATOR");
    EXPECT_EQ(LoadErrorText([&] { LoadDoc(); }), "(no error)");
    Ticks(3);
}

// A restored image may carry any step length and clock: the timer interval and the view's time
// lines must still come out (they converted out-of-range doubles to integers).
TEST(FuzzFindingsClock, ConversionsOfARestoredClockStayInRange) {
    constexpr int kMaxInt = std::numeric_limits<int>::max();
    EXPECT_EQ(SpeedLevelInterval(8, 1e300), kMaxInt);
    EXPECT_EQ(SpeedLevelInterval(2, std::numeric_limits<double>::quiet_NaN()), 1);
    EXPECT_EQ(SpeedLevelInterval(7, 0.5), 494);
    EXPECT_EQ(SimulatedTimeLine(std::numeric_limits<double>::quiet_NaN()), "模拟时间 = 0:00:00");
    EXPECT_FALSE(SimulatedTimeLine(1e300).empty());
    EXPECT_FALSE(RealTimeLine(std::numeric_limits<double>::infinity()).empty());
}

} // namespace
} // namespace kestro
