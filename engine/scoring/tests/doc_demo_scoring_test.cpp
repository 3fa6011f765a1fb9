// The scoring and the faults of the demo plant: its cold start-up as a trainee runs it (the
// exercise's reference start-up, and a faulty one scripted through the document), scored
// against golden sheets, and each of its faults from the reference start-up's steady state.
//
// The shipped rule file demo.tab has every section kind; it uses the switches stop, ILK101
// (interlock in service) and XZ101 (interlock tripped) and the feed tank level LI100 (a
// fraction of the overflow height) of demo.unt.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ctl/play.h"
#include "engine/core/tests/doc_test_support.h"
#include "platform/text.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using testing_support::DocTest;
using testing_support::ReadText;

const fs::path kDemo = fs::path(KESTRO_SOURCE_DIR) / "demo";
constexpr int kStepsPerMinute = 120; // 0.5 s steps

SheetDate FixedDate() {
    return {2026, 5, 4};
}

class DemoScoringTest : public DocTest {
public:
    fs::path ModelSource() const override { return kDemo / "plant/user"; }

    void SetUp() override {
        DocTest::SetUp();
        for (const char* name :
             {"KESTRO_TRAINEE_NAME", "KESTRO_TRAINEE_NUMBER", "KESTRO_TRAINEE_ORGANISATION"}) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("KESTRO_TRAINEE_NAME", "李四", 1);
        ::setenv("KESTRO_TRAINEE_NUMBER", "07", 1);
        ::setenv("KESTRO_TRAINEE_ORGANISATION", "化工学院", 1);
        CKestroDoc& d = MakeDoc();
        d.hostAddress = "192.168.1.20";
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
    RegRecord& Reg(const char* name) {
        const int i = el().regulators.Find(name);
        EXPECT_NE(i, 0) << name;
        return el().regulators[i];
    }
    GaugRecord& Gauge(const char* name) {
        const int i = el().gauges.Find(name);
        EXPECT_NE(i, 0) << name;
        return el().gauges[i];
    }
    void Switch(const char* name, int on) {
        const int i = el().switches.Find(name);
        ASSERT_NE(i, 0) << name;
        el().switches.Write(i, static_cast<std::uint8_t>(on));
    }
    double SwitchState(const char* name) { return el().switches.Read(el().switches.Find(name)); }
    ValveRecord& Valve(const char* name) { return el().valves[el().valves.Find(name)]; }
    double StreamPfr(const char* name) {
        return doc().model.streams[doc().model.streams.FindStream(name)].Pfr;
    }
    float& Manual(const char* name) { return el().manuals[el().manuals.Find(name)].value; }
    void Minutes(double minutes) { Ticks(static_cast<int>(minutes * kStepsPerMinute)); }

    // Bumpless switch to automatic: the set value starts at the process value.
    void ToAuto(const char* name) {
        RegRecord& r = Reg(name);
        r.SV = r.PV;
        r.auto_ = 1;
        Ticks(1);
    }
    // Moves a set value to `target` in `steps` equal changes, one a minute.
    void RampSetValue(const char* name, float target, int steps) {
        const float from = Reg(name).SV;
        for (int k = 1; k <= steps; ++k) {
            Reg(name).SV = from + (target - from) * k / steps;
            Minutes(1);
        }
    }

    std::string Sheet() const { return platform::GbkToUtf8(ReadText(DiskFile("mark.txt"))); }
    std::string ScoreAndPause() {
        Command(6, 2);
        Ticks(1);
        return Sheet();
    }
    static std::string Golden(const char* name) { return ReadText(kDemo / "tests" / name); }

    // The exercise's reference start-up (plant/user/startup.ctl, the README's start-up done
    // the way the rules ask), played in-process as kestro-ctl plays it.
    void CorrectStartUp() {
        play::DocExecutor executor(doc());
        const play::PlayResult r =
            play::Play(play::ParseFile(kDemo / "plant/user/startup.ctl"), executor);
        ASSERT_EQ(r.error, "");
        EXPECT_TRUE(r.gaveUp.empty()) << "the wait on line " << r.gaveUp.front() << " gave up";
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

// The exercise's reference start-up (plant/user/startup.ctl) keeps every rule: full marks.
TEST_F(DemoScoringTest, ReferenceStartUpScoresFullMarks) {
    CorrectStartUp();
    EXPECT_EQ(ScoreAndPause(), Golden("scoring_correct_sheet.txt"));
}

// An exercise started and ended without a single operation loses every step of the start-up.
TEST_F(DemoScoringTest, IdleExerciseScoresLow) {
    Minutes(10);
    EXPECT_EQ(ScoreAndPause(), Golden("scoring_idle_sheet.txt"));
}

// A sheet asked for half-way deducts the steps still ahead; once they are reached, a later
// sheet no longer does.
TEST_F(DemoScoringTest, StepsReachedAfterAnEarlySheetAreNoLongerDeducted) {
    Minutes(1);
    const std::string early = ScoreAndPause();
    EXPECT_NE(early.find("结束时未确认稳态(stop)"), std::string::npos);
    Command(6, 3); // resume
    Ticks(1);
    CorrectStartUp();
    EXPECT_EQ(ScoreAndPause(), Golden("scoring_correct_sheet.txt"));
}

TEST_F(DemoScoringTest, FaultyStartUpDeductsLineByLine) {
    Ticks(1);
    Switch("ILK101", 1);
    // The pump started on the feed tank's heel (14 %) with its discharge valve open.
    Manual("HC101") = 1;
    Ticks(1);
    Switch("XS101", 1);
    Ticks(1);
    // The feed controller and, with the drum still empty and no cooling water, the steam and
    // the temperature controller put to automatic at their final set values.
    Reg("FIC101").SV = 50;
    Reg("FIC101").auto_ = 1;
    Switch("XS105", 1);
    Reg("TIC105").SV = 98;
    Reg("TIC105").auto_ = 1;
    Ticks(1);
    ToAuto("PIC102");
    RampSetValue("PIC102", 150, 5);
    // The cooling water late, the preheater and the receiver as the rules ask.
    Manual("HC107") = 1;
    ToAuto("TIC106");
    RampSetValue("TIC106", 70, 10);
    Manual("HC108") = 1;
    ToAuto("PIC108");
    RampSetValue("PIC108", 120, 2);
    ToAuto("LIC109");
    RampSetValue("LIC109", 50, 10);
    // The pump draws the feed tank down below its low limit (10 %) before its level controller
    // goes to automatic, at its final set value.
    while (Gauge("LI100").PV > 0.1f && doc().model.clock.simHours < 1) Minutes(1);
    Minutes(15);
    Reg("LIC100").SV = 50;
    Reg("LIC100").auto_ = 1;
    // The bottoms on flow control only; the level controller is left in manual.
    ToAuto("FIC104");
    RampSetValue("FIC104", 40.6f, 5);
    // The interlock trips once; its trip switch stays on for a few seconds.
    Switch("XZ101", 1);
    Ticks(10);
    Switch("XZ101", 0);
    Minutes(60);
    Switch("stop", 1);
    Ticks(1);
    EXPECT_EQ(ScoreAndPause(), Golden("scoring_faulty_sheet.txt"));
}

// One fault of the demo plant: the quantity it changes, and what a trainee sees move on the
// screens ten minutes later.
struct FaultRow {
    const char* name;
    int fault;
    double (*quantity)(DemoScoringTest&);
    double faulted;
    double (*screen)(DemoScoringTest&);
    int direction; // +1 the screen value rises, -1 it falls, 0 it holds (seen on a set change)
};

class DemoFaultTest : public DemoScoringTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(DemoFaultTest, ShowsOnTheScreensAndFaultOneRestoresIt) {
    const FaultRow& row = GetParam();
    CorrectStartUp();
    const double normal = row.quantity(*this);
    const double before = row.screen(*this);
    Command(5, row.fault);
    Minutes(10);
    EXPECT_EQ(row.quantity(*this), row.faulted);
    const double after = row.screen(*this);
    if (row.direction != 0) {
        EXPECT_GT(row.direction * (after - before), 0.05 * std::fabs(before) + 0.5)
            << before << " -> " << after;
    }
    doc().ApplyFault(1); // as command 5/1 does, before the step moves anything again
    EXPECT_EQ(row.quantity(*this), normal);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DemoFaultTest,
    ::testing::Values(
        FaultRow{"FeedPumpTrip", 2, [](DemoScoringTest& t) { return t.SwitchState("XS101"); }, 0,
                 [](DemoScoringTest& t) { return double(t.Reg("FIC101").PV); }, -1},
        FaultRow{"BottomsValveStuck", 3,
                 [](DemoScoringTest& t) { return double(t.Reg("FIC104").MV); }, 0.15f,
                 [](DemoScoringTest& t) { return double(t.Reg("LIC103").PV); }, +1},
        FaultRow{"LossOfSteam", 4, [](DemoScoringTest& t) { return t.StreamPfr("STM"); }, 200,
                 [](DemoScoringTest& t) { return double(t.Gauge("FI105").PV); }, -1},
        FaultRow{"PressureControllerFrozen", 5,
                 [](DemoScoringTest& t) { return double(t.Reg("PIC102").MV); }, 0.1f,
                 [](DemoScoringTest& t) { return double(t.Reg("PIC102").PV); }, +1},
        FaultRow{"VapourLineLeak", 6,
                 [](DemoScoringTest& t) { return double(t.Valve("PV102").KSCALE); }, 3,
                 [](DemoScoringTest& t) { return double(t.Reg("PIC102").MV) * 100; }, -1},
        FaultRow{"LossOfCooling", 7, [](DemoScoringTest& t) { return t.StreamPfr("CW"); }, 101.325,
                 [](DemoScoringTest& t) { return double(t.Gauge("TI107").PV); }, +1},
        FaultRow{"FeedValveStuck", 8,
                 [](DemoScoringTest& t) { return double(t.Reg("FIC101").control_type); }, 127,
                 [](DemoScoringTest& t) { return double(t.Reg("FIC101").MV) * 100; }, 0},
        FaultRow{"FeedPumpWear", 9,
                 [](DemoScoringTest& t) { return double(t.Valve("HV101").KSCALE); }, 0.33f,
                 [](DemoScoringTest& t) { return double(t.Gauge("PI101").PV); }, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoScoringTest, DelayedFaultFallsDueAfterItsMinute) {
    CorrectStartUp();
    Command(5, 9);
    Ticks(1); // read in this tick's service step; the tick's step counts
    Ticks(kStepsPerMinute - 2);
    EXPECT_EQ(Valve("HV101").KSCALE, 1);
    Ticks(1);
    EXPECT_EQ(Valve("HV101").KSCALE, 0.33f);
}

// The demo plant as shipped, loaded as the engine loads it: its rule file and the fault menu of
// its operator station.
class ShippedDemoTest : public testing_support::LoadedDocTest {
protected:
    fs::path ModelSource() const override { return kDemo / "plant/user"; }
    void Switch(const char* name, int on) {
        const int i = doc().elements.switches.Find(name);
        ASSERT_NE(i, 0) << name;
        doc().elements.switches.Write(i, static_cast<std::uint8_t>(on));
    }
};

TEST_F(ShippedDemoTest, SteamBeforeTheFeedPumpIsDeducted) {
    ASSERT_TRUE(doc().mark.on());
    doc().mark.dateSource = FixedDate;
    Ticks(1);
    Switch("XS105", 1);
    Ticks(1);
    Switch("XS101", 1);
    Ticks(1);
    Command(6, 2);
    Ticks(1);
    const std::string sheet = platform::GbkToUtf8(ReadText(DiskFile("mark.txt")));
    // The steps not reached yet are deducted too.
    EXPECT_NE(sheet.find("总评成绩：  5.0 (满分 100.0)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("01:    - 10.0 分   未启动进料泵就通入蒸汽\n"
                         "02:    - 10.0 分   通蒸汽时闪蒸罐液位不在0.4~1.4米之间\n"
                         "03:    -  5.0 分   通蒸汽前未开产品冷却水(HC107)\n"
                         "04:    - 15.0 分   结束时联锁未投用(ILK101)\n"
                         "05:    - 15.0 分   结束时进料流量未达到45(FIC101)\n"
                         "06:    - 15.0 分   结束时闪蒸罐温度未达到90℃(TIC105)\n"
                         "07:    - 15.0 分   结束时未确认稳态(stop)\n"
                         "08:    - 10.0 分   (XS101) 1 次 开泵前，泵槽液位太低\n\n"),
              std::string::npos)
        << sheet;
}

TEST(DemoFaultMenu, NamesEightFaultsTheModelDefinesForBothStations) {
    std::istringstream menu(platform::GbkToUtf8(ReadText(kDemo / "station/MAP/FaultMenu.def")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(menu, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_FALSE(lines[0].empty()) << "the title";
    ASSERT_EQ(lines[9], "[MATTER]") << "after the eight entries of the operator station";
    ASSERT_EQ(lines[10], "8");
    ASSERT_EQ(lines.size(), 19u);

    // Entry k sends fault k + 1: the fault file must define faults 2 to 9.
    std::istringstream faults(ReadText(kDemo / "plant/user/faults.dat"));
    std::vector<bool> defined(65, false);
    for (std::string line; std::getline(faults, line);) {
        if (line.empty() || line[0] == '/' || line[0] == '$') continue;
        const int n = std::stoi(line);
        ASSERT_TRUE(n >= 2 && n <= 64) << line;
        defined[n] = true;
    }
    for (int k = 1; k <= 8; ++k) {
        EXPECT_FALSE(lines[k].empty()) << "entry " << k;
        EXPECT_TRUE(defined[k + 1]) << "fault " << k + 1;
        // The trainee station takes the first word; it starts the entry's text.
        const std::string first = lines[10 + k].substr(0, lines[10 + k].find(' '));
        EXPECT_EQ(lines[k].rfind(first, 0), 0u) << lines[10 + k];
    }
}

} // namespace
} // namespace kestro
