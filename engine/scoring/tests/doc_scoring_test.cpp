// The scoring inside the engine: scripted start-ups of the scoring test plant through the
// document (as the stations drive it, between ticks), the sheet's request paths and the state
// image.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/tests/doc_test_support.h"
#include "platform/message_box.h"
#include "platform/tests/test_support.h"
#include "platform/text.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using testing_support::DocTest;
using testing_support::ReadText;

constexpr int kStepsPerPeriod = 720; // the alarm period 0.1 h in steps of 0.5 s

SheetDate FixedDate() {
    return {2026, 5, 4};
}

class ScoringDocTest : public DocTest {
protected:
    fs::path ModelSource() const override {
        return fs::path(KESTRO_SOURCE_DIR) / "engine/scoring/tests/data/plant/user";
    }

    void SetUp() override {
        DocTest::SetUp();
        for (const char* name :
             {"KESTRO_TRAINEE_NAME", "KESTRO_TRAINEE_NUMBER", "KESTRO_TRAINEE_ORGANISATION"}) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("KESTRO_TRAINEE_NAME", "张三", 1);
        ::setenv("KESTRO_TRAINEE_NUMBER", "2026017", 1);
        ::unsetenv("KESTRO_TRAINEE_ORGANISATION");
        CKestroDoc& d = MakeDoc();
        d.hostAddress = "10.0.0.7";
        d.LoadModel();
        d.mark.dateSource = FixedDate;
    }

    void TearDown() override {
        const char* names[] = {"KESTRO_TRAINEE_NAME", "KESTRO_TRAINEE_NUMBER",
                               "KESTRO_TRAINEE_ORGANISATION"};
        for (int i = 0; i < 3; ++i) {
            if (saved_[i])
                ::setenv(names[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(names[i]);
        }
        DocTest::TearDown();
    }

    CKestroDoc& doc() { return *doc_; }
    ControlElements& el() { return doc_->elements; }
    void Switch(const char* name, std::uint8_t on) {
        const int i = el().switches.Find(name);
        ASSERT_NE(i, 0) << name;
        el().switches.Write(i, on);
    }
    GaugRecord& Gauge(const char* name) { return el().gauges[el().gauges.Find(name)]; }
    RegRecord& Regulator(const char* name) { return el().regulators[el().regulators.Find(name)]; }

    // The sheet the engine wrote, decoded.
    std::string Sheet() const { return platform::GbkToUtf8(ReadText(DiskFile("mark.txt"))); }
    static std::string Golden(const char* name) {
        return ReadText(fs::path(KESTRO_SOURCE_DIR) / "engine/scoring/tests/data" / name);
    }

    // Score and pause (command 6/2): the sheet of this tick.
    std::string ScoreAndPause() {
        Command(6, 2);
        Ticks(1);
        return Sheet();
    }

    // The feed controller switched to automatic at a set value `deviation` above its PV.
    void FeedControllerToAuto(float deviation) {
        RegRecord& fic = Regulator("FIC1");
        ASSERT_TRUE(std::isfinite(fic.PV) && fic.PV > 1) << fic.PV;
        fic.SV = fic.PV + deviation;
        fic.auto_ = 1;
        Ticks(1);
    }

    void CorrectStartUp() {
        Switch("SA", 1);
        Ticks(1);
        Switch("P1", 1);
        Switch("P2", 1);
        Ticks(1);
        FeedControllerToAuto(0);
        Gauge("TI2").PV = 65;
        Ticks(100);
        Switch("stop", 1);
        Ticks(1);
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(ScoringDocTest, CorrectStartUpScoresFullMarksWithoutErrorLines) {
    Ticks(1);
    CorrectStartUp();
    EXPECT_EQ(ScoreAndPause(), Golden("correct_sheet.txt"));
    EXPECT_EQ(doc().sheetRequestMode, 0);
}

TEST_F(ScoringDocTest, FaultyStartUpDeductsLineByLine) {
    Ticks(1);
    // Pump started before SA, on a low level (also outside the band of BAND1).
    Gauge("LI1").PV = 0.15f;
    Switch("P1", 1);
    Switch("P2", 1);
    Ticks(1);
    Gauge("LI1").PV = 0.5f;
    // Feed controller to automatic with a large deviation.
    FeedControllerToAuto(50);
    // The column temperature passes 60 and 120 within a minute (RATE1), then stays above its
    // high limit for 2.5 alarm periods.
    Gauge("TI2").PV = 65;
    Ticks(10);
    Gauge("TI2").PV = 125;
    Ticks(1);
    Gauge("TI2").PV = 50;
    Ticks(1);
    Gauge("TI2").PV = 85;
    Ticks(kStepsPerPeriod * 5 / 2);
    Gauge("TI2").PV = 50;
    // The interlock trips once; its trip switch stays on for a while.
    Switch("TRIP1", 1);
    Ticks(5);
    Switch("TRIP1", 0);
    Ticks(1);
    Switch("stop", 1);
    Ticks(1);
    EXPECT_EQ(ScoreAndPause(), Golden("faulty_sheet.txt"));
}

TEST_F(ScoringDocTest, ClosingTheWindowWritesTheFinalSheet) {
    Ticks(1);
    CorrectStartUp();
    EXPECT_FALSE(fs::exists(DiskFile("mark.txt"))) << "no request, no sheet";
    doc().OnClose();
    EXPECT_EQ(Sheet(), Golden("correct_sheet.txt"));
    EXPECT_EQ(doc().model.sys.frozen, 1);
}

TEST_F(ScoringDocTest, FinalScoringWritesTheSheetAndFreezes) {
    Ticks(1);
    doc().FinalScoring();
    EXPECT_TRUE(fs::exists(DiskFile("mark.txt")));
    EXPECT_EQ(doc().closing, 1);
    EXPECT_EQ(doc().model.sys.frozen, 1);
}

// A score sheet that cannot be written (the disk is full) keeps the previous file; the engine
// says so once, not on every tick of the closing, and writes it again once it can.
TEST_F(ScoringDocTest, FailedSheetKeepsThePreviousFileAndSaysSoOnce) {
    Ticks(1);
    Command(6, 2); // score and pause: one sheet
    Ticks(2);
    const std::string first = ReadText(DiskFile("mark.txt"));
    ASSERT_FALSE(first.empty());
    platform::MessageCapture capture;
    {
        platform::testing_support::ScopedFileSizeLimit full(16);
        doc().FinalScoring(); // from now on a sheet at every evaluation
        Ticks(3);
    }
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].text.find("成绩单文件"), std::string::npos);
    EXPECT_NE(capture.messages()[0].text.find("写入错误!"), std::string::npos);
    EXPECT_EQ(ReadText(DiskFile("mark.txt")), first);
    Ticks(1);
    EXPECT_FALSE(ReadText(DiskFile("mark.txt")).empty());
    EXPECT_EQ(capture.messages().size(), 1u);
}

TEST_F(ScoringDocTest, CommandSixRequestsAndShowsTheSheet) {
    Ticks(1);
    Command(6, 4); // not scored yet: nothing to show
    Ticks(1);
    EXPECT_TRUE(viewed.empty());

    ScoreAndPause();
    const std::uint32_t frozenAt = doc().model.sys.tickCount;
    fs::remove(DiskFile("mark.txt"));
    Ticks(3);
    EXPECT_FALSE(fs::exists(DiskFile("mark.txt"))) << "mode 2 writes one sheet only";
    EXPECT_EQ(doc().model.sys.tickCount, frozenAt);

    Command(6, 4);
    Ticks(1);
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0], DiskFile("mark.txt"));

    Command(6, 3);
    Ticks(2);
    EXPECT_EQ(doc().model.sys.frozen, 0);
    EXPECT_GT(doc().model.sys.tickCount, frozenAt);
    EXPECT_FALSE(fs::exists(DiskFile("mark.txt")));

    Command(6, 1); // sheet at every evaluation, then the close
    Ticks(1);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(fs::exists(DiskFile("mark.txt")));
}

TEST_F(ScoringDocTest, AFrozenModelCountsNoAlarmTime) {
    Ticks(1);
    Command(6, 2);
    Ticks(1);
    Gauge("TI2").PV = 85;
    Ticks(kStepsPerPeriod * 2);
    Command(6, 3);
    Ticks(1);
    Gauge("TI2").PV = 50;
    EXPECT_EQ(ScoreAndPause(), Golden("correct_sheet.txt")) << "no alarm line";
}

TEST_F(ScoringDocTest, AlarmTimeFollowsTheModelStepsAcrossPauseAndResume) {
    Ticks(1);
    char name[32];
    std::snprintf(name, sizeof name, "Ghalarm%04d", el().gauges.Find("TI2"));
    const int rule = doc().mark.Find(name);
    ASSERT_NE(rule, 0);
    const double step = doc().model.clock.stepHours; // h
    const std::uint32_t from = doc().model.sys.tickCount;
    Gauge("TI2").PV = 85; // above its high limit from the next step on
    Ticks(3);
    Command(6, 2); // the step of this tick still runs and is scored
    Ticks(1);
    const std::uint32_t paused = doc().model.sys.tickCount;
    EXPECT_NEAR(doc().mark[rule].alarmTime, (paused - from) * step, step / 100);
    Ticks(4);
    Command(6, 3); // this tick only services: the model steps again from the next one
    Ticks(1);
    EXPECT_EQ(doc().model.sys.tickCount, paused);
    EXPECT_NEAR(doc().mark[rule].alarmTime, (paused - from) * step, step / 100);
    Ticks(2);
    EXPECT_NEAR(doc().mark[rule].alarmTime, (doc().model.sys.tickCount - from) * step, step / 100);
}

TEST_F(ScoringDocTest, TheStateImageCarriesCountsChecksAndFaultTimers) {
    Ticks(1);
    Command(5, 3); // freeze FIC1 at once, cut FV1 after 30 s
    Ticks(10);
    Command(3, 2);
    Ticks(1);
    const double timer = doc().faults.Timer(3);
    const int pump = doc().mark.Find("PUMP0001");
    ASSERT_NE(pump, 0);

    Gauge("LI1").PV = 0.1f;
    Switch("P1", 1);
    Ticks(1);
    ASSERT_EQ(doc().mark[pump].violated, 1);
    ASSERT_EQ(doc().mark[doc().mark.Find("ORDER1")].violated, 1);

    Command(4, 2);
    Ticks(1);
    EXPECT_EQ(doc().mark[pump].violated, 0);
    EXPECT_EQ(doc().mark[doc().mark.Find("ORDER1")].violated, 0);
    EXPECT_EQ(Regulator("FIC1").control_type, 127);
    EXPECT_GE(doc().faults.Timer(3), timer);
    EXPECT_LT(doc().faults.Timer(3), 30.0 / 3600);

    Command(5, 1);
    Ticks(1);
    EXPECT_EQ(Regulator("FIC1").control_type, 0);
    EXPECT_LT(doc().faults.Timer(3), 0);
}

} // namespace
} // namespace kestro
