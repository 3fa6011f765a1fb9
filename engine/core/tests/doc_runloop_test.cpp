// The run loop: command intake with and without freeze, the automatic state save, the real-time
// clock across midnight and the speed report.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "engine/core/tests/doc_test_support.h"
#include "engine/core/tests/support/allocation_counter.h"
#include "platform/message_box.h"
#include "platform/tests/test_support.h"

namespace kestro {
namespace {

using testing_support::LoadedDocTest;
using testing_support::ReadText;
using testing_support::WriteText;

constexpr double kHourMs = 3600000.0;

class DocRunLoopTest : public LoadedDocTest {};

struct SpeedRow {
    const char* name;
    int argument;
    std::optional<int> intervalMs; // nullopt: the timer is left alone
};

class DocSpeedTest : public DocRunLoopTest, public ::testing::WithParamInterface<SpeedRow> {};

TEST_P(DocSpeedTest, SpeedLevelSetsTheTimer) {
    const SpeedRow& row = GetParam();
    Command(1, row.argument);
    Ticks(1);
    if (row.intervalMs) {
        ASSERT_EQ(timerResets.size(), 1u);
        EXPECT_EQ(timerResets[0], *row.intervalMs);
        EXPECT_EQ(doc().debug.timerInterval, *row.intervalMs);
        EXPECT_EQ(doc().debug.speedLevel, row.argument);
    } else {
        EXPECT_TRUE(timerResets.empty());
        EXPECT_EQ(doc().debug.timerInterval, 10);
    }
}

// With the 0.5 s step: int(0.5 * {31, 62, 124, 247, 494, 988, 1976}) ms.
INSTANTIATE_TEST_SUITE_P(Levels, DocSpeedTest,
                         ::testing::Values(SpeedRow{"Fastest", 1, 1}, SpeedRow{"Times32", 2, 15},
                                           SpeedRow{"Times16", 3, 31}, SpeedRow{"Times8", 4, 62},
                                           SpeedRow{"Times4", 5, 123}, SpeedRow{"Times2", 6, 247},
                                           SpeedRow{"RealTime", 7, 494}, SpeedRow{"Half", 8, 988},
                                           SpeedRow{"Zero", 0, std::nullopt},
                                           SpeedRow{"Nine", 9, std::nullopt},
                                           SpeedRow{"Negative", -1, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocRunLoopTest, CommandIsTakenOnceAndCleared) {
    Command(2, 0x00050007); // the consumer reads the low 16 bits of the argument: 7
    Ticks(1);
    EXPECT_EQ(sys().boardPeriod, 7);
    const std::string record = ReadText(DiskFile("cmd1"));
    ASSERT_EQ(record.size(), 6u);
    EXPECT_EQ(record.substr(0, 4), std::string(4, '\0'));
    sys().boardPeriod = 3;
    Ticks(1);
    EXPECT_EQ(sys().boardPeriod, 3);
}

TEST_F(DocRunLoopTest, ArgumentsAreClamped) {
    Command(2, 40);
    Ticks(1);
    EXPECT_EQ(sys().boardPeriod, 16);
    Command(2, -3);
    Ticks(1);
    EXPECT_EQ(sys().boardPeriod, 1);
    Command(6, 17); // above 16: ignored
    Ticks(1);
    EXPECT_EQ(closeRequests, 0);
    Command(6, 0); // below 1 is 1: end the engine
    Ticks(1);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(doc().closing, 1);
    EXPECT_EQ(doc().sheetRequestMode, 1);
}

TEST_F(DocRunLoopTest, CommandsWorkWhileFrozen) {
    Ticks(3);
    Command(6, 2); // score and pause
    Ticks(1);
    ASSERT_EQ(sys().frozen, 1);
    EXPECT_EQ(doc().debug.scored, 1);
    EXPECT_EQ(doc().debug.paused, 1);
    EXPECT_EQ(doc().sheetRequestMode, 2);
    const std::uint32_t ticks = sys().tickCount;
    const double hours = doc().model.clock.simHours;

    Ticks(5);
    EXPECT_EQ(sys().tickCount, ticks);
    EXPECT_EQ(doc().model.clock.simHours, hours);

    Command(1, 7);
    Ticks(1);
    ASSERT_EQ(timerResets.size(), 1u);
    EXPECT_EQ(timerResets[0], 494);

    Command(6, 3);
    Ticks(1);
    EXPECT_EQ(sys().frozen, 0);
    EXPECT_EQ(doc().debug.paused, 0);
    EXPECT_EQ(doc().debug.scored, 1);
    EXPECT_EQ(doc().sheetRequestMode, 0);
    Ticks(1);
    EXPECT_EQ(sys().tickCount, ticks + 1);
}

TEST_F(DocRunLoopTest, ScoreAndPauseWhilePausedDoesNothing) {
    doc().debug.paused = 1;
    Command(6, 2);
    Ticks(1);
    EXPECT_EQ(sys().frozen, 0);
    EXPECT_EQ(doc().debug.scored, 0);
    EXPECT_EQ(doc().sheetRequestMode, 0);
}

TEST_F(DocRunLoopTest, ScoreSheetIsShownOnlyAfterScoring) {
    Command(6, 4);
    Ticks(1);
    EXPECT_TRUE(viewed.empty());

    doc().debug.scored = 1;
    Command(6, 4);
    Ticks(1);
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0], DiskFile("mark.txt"));

    // Without a viewer a box tells where the sheet is.
    viewerWorks = false;
    platform::MessageCapture capture;
    Command(6, 4);
    Ticks(1);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].text.find(DiskFile("mark.txt").string()), std::string::npos);
}

struct AutosaveRow {
    const char* name;
    std::uint32_t tickCount; // before the step
    bool saved;
};

class DocAutosaveTest : public DocRunLoopTest, public ::testing::WithParamInterface<AutosaveRow> {};

TEST_P(DocAutosaveTest, SavesIntoStateFileEight) {
    const AutosaveRow& row = GetParam();
    sys().tickCount = row.tickCount;
    Ticks(1);
    EXPECT_EQ(sys().tickCount, row.tickCount + 1);
    doc().FinishAutoSave(); // written by the saver's thread
    EXPECT_EQ(std::filesystem::exists(ModelFile("st81")), row.saved);
}

INSTANTIATE_TEST_SUITE_P(Ticks, DocAutosaveTest,
                         ::testing::Values(AutosaveRow{"First", 1, false},
                                           AutosaveRow{"Before", 3600, false},
                                           AutosaveRow{"HalfHour", 3601, true},
                                           AutosaveRow{"After", 3602, false},
                                           AutosaveRow{"Hour", 7201, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The step of the automatic save copies the image into the saver's kept buffer and hands it to
// the saver's thread: once the first save has grown the buffer, it allocates nothing.
TEST_F(DocRunLoopTest, AutosaveStepAllocatesNothing) {
    sys().tickCount = 3601;
    Ticks(1);
    doc().FinishAutoSave();
    sys().tickCount = 7201;
    long allocations = 0;
    {
        testing_support::AllocationCounter counter;
        Ticks(1);
        allocations = counter.count();
    }
    doc().FinishAutoSave();
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::filesystem::exists(ModelFile("st81")));
}

TEST_F(DocRunLoopTest, RealTimeRunsAcrossMidnight) {
    const double start = 23 * kHourMs + 59 * 60000.0 + 59000; // 23:59:59.000
    times = {start,                                           // start of the second tick
             start + 500,                                     // its end
             200,                                             // after midnight: a day is added
             700,              // still below the start: no second day
             start + 100,      // the next evening, past the start: latch cleared
             start + 400, 50}; // the second midnight
    Ticks(1);
    EXPECT_EQ(doc().realElapsedMs, 0); // nothing measured on the first tick
    Ticks(1);
    EXPECT_EQ(doc().realElapsedMs, 500);
    Ticks(1);
    EXPECT_EQ(doc().dayCount, 1);
    EXPECT_EQ(doc().realElapsedMs, 1200);
    Ticks(1);
    EXPECT_EQ(doc().dayCount, 1);
    EXPECT_EQ(doc().realElapsedMs, 1700);
    Ticks(1);
    EXPECT_EQ(doc().dayLatch, 0);
    EXPECT_EQ(doc().realElapsedMs, 24 * kHourMs + 100);
    Ticks(2);
    EXPECT_EQ(doc().dayCount, 2);
    EXPECT_EQ(doc().realElapsedMs, 2 * 24 * kHourMs + 50 - start);
}

TEST_F(DocRunLoopTest, RealTimeRunsOnWhileFrozen) {
    times = {1000, 1500, 2000, 2500, 3000};
    Ticks(2);
    EXPECT_EQ(doc().realElapsedMs, 500);
    sys().frozen = 1;
    const double hours = doc().model.clock.simHours;
    Ticks(2);
    EXPECT_EQ(doc().realElapsedMs, 1500);
    EXPECT_EQ(doc().model.clock.simHours, hours);
}

TEST_F(DocRunLoopTest, SpeedIsMeasuredOverTheFirstStepsAndReported) {
    // The file keeps its other bytes: it is not truncated.
    WriteText(DiskFile("maxspeed.dat"), "ABCDEFGH");
    for (int i = 0; i < 20; ++i) times.push_back(1000 + 100.0 * i);
    Ticks(7);
    EXPECT_EQ(doc().secondsPerStep, 0);
    EXPECT_EQ(doc().measured, 0);
    Ticks(1);
    // Seven steps of 100 ms from the start of the second tick, taken as eight.
    EXPECT_DOUBLE_EQ(doc().secondsPerStep, 0.7 * 0.125);
    EXPECT_EQ(doc().measured, 1);
    EXPECT_DOUBLE_EQ(doc().speedRatio, 0.5 / (0.7 * 0.125));
    EXPECT_EQ(sys().speedCode, 5); // at least 4 times real time
    EXPECT_EQ(ReadText(DiskFile("maxspeed.dat")), std::string("\x05\x00"
                                                              "CDEFGH",
                                                              8));
    // Then the engine sets speed level 8 itself.
    Ticks(1);
    ASSERT_EQ(timerResets.size(), 1u);
    EXPECT_EQ(timerResets[0], 988);
}

TEST_F(DocRunLoopTest, SpeedReportCarriesTheFrozenFlag) {
    doc().secondsPerStep = 0.001;
    sys().frozen = 1;
    Ticks(1);
    EXPECT_EQ(sys().speedCode, 2);
    EXPECT_EQ(ReadText(DiskFile("maxspeed.dat")), std::string("\x02\x01", 2));
}

// A value that is no number in a stream (whatever unit made it) does not run on: the step's end
// freezes the model and says which stream, and the automatic save of that step keeps the last
// sound state file. The composition counts one step late (through the density's volume).
struct PoisonRow {
    const char* name;
    void (*poison)(StreamRecord& s);
};

class DocNotFiniteTest : public DocRunLoopTest, public ::testing::WithParamInterface<PoisonRow> {};

TEST_P(DocNotFiniteTest, FreezesNamingTheStreamAndKeepsTheSavedState) {
    Ticks(2);
    ASSERT_EQ(sys().frozen, 0);
    WriteText(ModelFile("st81"), "sound");
    sys().tickCount = 3601; // the automatic save's step
    const int feed = doc().model.streams.FindStream("FEED");
    ASSERT_GT(feed, 0);
    GetParam().poison(doc().model.streams[feed]);
    platform::MessageCapture capture;
    Ticks(2);
    doc().FinishAutoSave();
    EXPECT_EQ(sys().frozen, 1);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "物流FEED的数值不是有限数, 模型已冻结!");
    EXPECT_EQ(ReadText(ModelFile("st81")), "sound");
    // Frozen: the clock stands and nothing more is said.
    const std::uint32_t ticks = sys().tickCount;
    Ticks(3);
    EXPECT_EQ(sys().tickCount, ticks);
    EXPECT_EQ(capture.messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DocNotFiniteTest,
    ::testing::Values(
        PoisonRow{"FlowNaN", [](StreamRecord& s) { s.F = std::nan(""); }},
        PoisonRow{"PressureInfinite", [](StreamRecord& s) { s.Pfr = HUGE_VAL; }},
        PoisonRow{"TemperatureNaN",
                  [](StreamRecord& s) { s.set[0].T = s.set[1].T = std::nan(""); }},
        PoisonRow{"EnthalpyInfinite", [](StreamRecord& s) { s.set[0].E = s.set[1].E = -HUGE_VAL; }},
        PoisonRow{"CompositionNaN",
                  [](StreamRecord& s) { s.set[0].x[1] = s.set[1].x[1] = std::nan(""); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocRunLoopTest, CloseFreezesAndAsksForTheFinalSheet) {
    Ticks(2);
    doc().OnClose();
    EXPECT_EQ(sys().frozen, 1);
    EXPECT_EQ(doc().sheetRequestMode, 1);
}

TEST_F(DocRunLoopTest, StepSwapsTheValueSetsAndAdvancesTheClock) {
    ASSERT_EQ(doc().model.clock.current, 1);
    Ticks(1);
    EXPECT_EQ(doc().model.clock.current, 0);
    EXPECT_EQ(doc().model.clock.next, 1);
    Ticks(1);
    EXPECT_EQ(doc().model.clock.current, 1);
    EXPECT_EQ(sys().tickCount, 2u);
    EXPECT_DOUBLE_EQ(doc().model.clock.simHours, 2 * 0.5 / 3600);
}

TEST(DocViewLines, SplitHoursMinutesSeconds) {
    EXPECT_EQ(SimulatedTimeLine(0), "模拟时间 = 0:00:00");
    EXPECT_EQ(SimulatedTimeLine(1.5 + 10.0 / 3600), "模拟时间 = 1:30:10");
    EXPECT_EQ(RealTimeLine(0), "实    时 = 0:00:00");
    EXPECT_EQ(RealTimeLine((25 * 3600 + 61) * 1000.0), "实    时 = 25:01:01");
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// The registration-only unit X20 never writes its outflow: OUT keeps the state of the stream
// file in both value sets, step after step, while the valve on it sets its flow.
TEST_F(DocRunLoopTest, PlaceholderOutflowsKeepTheStreamFile) {
    Model& model = doc().model;
    const int out = model.streams.FindStream("OUT");
    ASSERT_GT(out, 0);
    const StreamRecord initial = model.streams[out];
    EXPECT_DOUBLE_EQ(initial.set[0].T, 40 + 273.15);
    Ticks(200);
    for (int s = 0; s < 2; ++s) {
        const ValueSet& now = model.streams[out].set[s];
        EXPECT_EQ(std::memcmp(&now, &initial.set[s], sizeof now), 0) << s;
    }
}

} // namespace
} // namespace kestro
