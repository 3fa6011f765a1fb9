/*
 * Runs CMark and its procedure checks on a tiny hand-made plant, with no document or model step
 * around them. The fixture writes rule text to disk, loads it, changes element values and advances
 * the evaluation itself, so a test decides exactly what each step sees. Results are read back as
 * records looked up by name or as the printed sheet. What a test sets before its first step is the
 * starting state and counts as no operation, so most scenarios run one quiet step before acting.
 * Parameter tables cover the numbers in section headers, the sheet lines, the check forms and the
 * load errors.
 */
#include "engine/scoring/mark.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/control/tests/data/elements/element_fixture.h"
#include "engine/core/state_stream.h"
#include "engine/core/tests/support/allocation_counter.h"
#include "platform/text.h"

namespace kestro {
namespace {

using testing_elements::ElementModel;
using testing_elements::LoadErrorText;

// The alarm tests count in steps of 0.5 s, and 720 of them make 360 s or 0.1 h, the shortest alarm
// period a rule can have. The two constants must change together.
constexpr double kStepHours = 0.5 / 3600; // h
constexpr int kStepsPerPeriod = 720;      // 0.1 h

// The enumerators are element numbers, which start at 1 because 0 means "not found". Their order
// must follow the name lists given to Allocate in SetUp.
enum Gauge { kG1 = 1, kG2 };
enum Regulator { kR1 = 1, kR2 };
enum Manual { kM1 = 1, kM2 };
enum Switch { kStop = 1, kP1, kTrip, kIlk, kA, kB };

// Two gauges, two regulators, two manual operators and the switches stop, P1, TRIP, ILK, A
// and B (own bytes, all off); every element inside its limits.
class MarkTest : public ::testing::Test {
public:
    void SetUp() override {
        plant.Attach();
        ControlElements& e = plant.elements;
        e.gauges.Allocate({"G1", "G2"});
        e.regulators.Allocate({"R1", "R2"});
        e.manuals.Allocate({"M1", "M2"});
        e.switches.Allocate({"stop", "P1", "TRIP", "ILK", "A", "B"});
        // The value 50 sits inside both pairs of limits, 20 to 80 and 10 to 90, so the first step
        // finds every element in its normal range and arms its alarm records.
        for (int g = 1; g <= 2; ++g) {
            GaugRecord& r = e.gauges[g];
            r.PV = 50;
            r.LL = 10;
            r.HI = 90;
            r.LO = 20;
            r.HH = 80;
        }
        for (int k = 1; k <= 2; ++k) {
            RegRecord& r = e.regulators[k];
            // Equal PV and SV mean that a switch to automatic shows no deviation until a test
            // moves one of them.
            r.PV = r.SV = 50;
            r.LL = 10;
            r.HI = 90;
            r.LO = 20;
            r.HH = 80;
        }
    }

    // Loads a rule file (UTF-8 here, GBK on disk) and, when given, the procedure checks.
    void Load(const std::string& rules, const std::string& checksFile = {}) {
        plant.WriteFile("rules.tab", platform::Utf8ToGbk(rules));
        // An empty argument writes nothing, so a checks file left by an earlier Load in the same
        // test stays on disk and is read again.
        if (!checksFile.empty()) plant.WriteFile(CProcedureChecks::kFileName, checksFile);
        mark.Load("rules.tab", plant.folder / "rules.tab");
        // Without a fixed date the sheet's date line, which one test compares in full, would
        // change from day to day.
        mark.dateSource = [] { return SheetDate{2026, 1, 2}; };
    }

    // One evaluation as the service step runs it, then the step's end.
    void Step(int n = 1) {
        // The clock moves only after the checks and the evaluation, so a change made before
        // Step(n) is seen at the present time, and one made after it is seen n steps later. The
        // INTERVAL cases rely on this.
        for (int i = 0; i < n; ++i) {
            mark.checks.Run();
            mark.Evaluate(kStepHours);
            ++plant.model.sys.tickCount;
            plant.model.clock.simHours += kStepHours;
        }
    }

    void Set(Switch s, std::uint8_t on) { plant.elements.switches.Write(s, on); }
    GaugRecord& gauge(int g) { return plant.elements.gauges[g]; }
    RegRecord& reg(int k) { return plant.elements.regulators[k]; }
    const RuleRecord& rule(const char* name) {
        // An unknown name gives 0. The function returns a reference and so cannot use ASSERT,
        // which means a wrong name is reported here while the test goes on with record 0.
        const int i = mark.Find(name);
        EXPECT_NE(i, 0) << name;
        return mark[i];
    }
    double Count(const char* name) {
        const RuleRecord& r = rule(name);
        // A freshly loaded record already holds a count of 1, so the count alone cannot tell
        // "never violated" from "violated once". The violated flag decides.
        return r.violated ? r.count : 0;
    }
    std::string Sheet() { return platform::GbkToUtf8(mark.SheetText()); }

    // CMark keeps references to the plant's model and elements, so the plant must be declared
    // first: it is then built before the mark and destroyed after it.
    ElementModel plant;
    CMark mark{plant.model, plant.elements};
};

TEST_F(MarkTest, SectionsCreateTheirRecordsInFileOrder) {
    // An alarm section makes a record for each gauge and then each regulator, including those its
    // body excludes; the exclusion is only a flag. The total is 1 plain rule, 4 low and 4 high
    // alarms, 2 manual-to-auto, 2 no-manual, 2 pumps and 1 interlock, which makes 16.
    Load("科目\n"
         "R1ST 2 plain\n"
         "$LALARM 1 低(1)\nG2\n"
         "$HALARM 1 高(1)\n"
         "$MANTOAUTO 1 偏差>5\nR2\n"
         "$!MAN 1 manual\nR1\n"
         "$PUMP 1 液位<30\nP1 G1\nA M1 -\n"
         "$INTERLOCK 1 x\nL1 ILK TRIP\n");
    const char* names[] = {"R1ST",        "Glalarm0001", "Glalarm0002", "Rlalarm0001",
                           "Rlalarm0002", "Ghalarm0001", "Ghalarm0002", "Rhalarm0001",
                           "Rhalarm0002", "Rswitch0001", "Rswitch0002", "R!man0001",
                           "R!man0002",   "Pump0001",    "Pump0002",    "ILOCKL1"};
    ASSERT_EQ(mark.count, 16);
    for (int i = 1; i <= 16; ++i) EXPECT_STREQ(mark[i].name, names[i - 1]);
    // The lookup ignores letter case. Record 3 is right because R1ST takes 1 and the first low
    // alarm takes 2.
    EXPECT_EQ(mark.Find("glalarm0002"), 3);
    EXPECT_EQ(mark.subject, platform::Utf8ToGbk("科目"));
    EXPECT_EQ(rule("Glalarm0002").latch, 1) << "G2 not watched";
    EXPECT_EQ(rule("Rswitch0002").latch, 1) << "R2 exempt";
    // The exemption is kept by loading the record with its state flag already set, as if it had
    // fired before.
    EXPECT_EQ(rule("R!man0001").state, 1) << "R1 never fires";
    EXPECT_EQ(rule("Pump0001").elementB, kG1);
    // Three fields after the header select the valve form, state 2; the line with two fields above
    // it is the level form.
    EXPECT_EQ(rule("Pump0002").state, 2);
    EXPECT_EQ(rule("Pump0002").elementC, 0) << "\"-\" is not checked";
    EXPECT_EQ(rule("ILOCKL1").elementA, kIlk);
    EXPECT_EQ(rule("ILOCKL1").elementC, kStop);
    // The percentages of the header are stored as fractions: ">5" becomes 0.05 and "<30" becomes
    // 0.3.
    EXPECT_DOUBLE_EQ(rule("Rswitch0001").threshold, 0.05);
    EXPECT_DOUBLE_EQ(rule("Pump0001").threshold, 0.3);
}

struct NumberRow {
    const char* name;
    const char* header;
    const char* record;
    double period;    // h, alarm records
    double threshold; // others
};

class MarkNumberTest : public MarkTest, public ::testing::WithParamInterface<NumberRow> {};

TEST_P(MarkNumberTest, TakesTheNumberAfterTheMarkWithinItsLimits) {
    const NumberRow& row = GetParam();
    // The alarm and manual-to-auto rows need no body, since those sections make a record per
    // element anyway. The pump row carries its own body line, because a pump record exists only
    // when one is listed.
    Load(std::string("s\n") + row.header + "\n");
    EXPECT_DOUBLE_EQ(rule(row.record).period, row.period);
    EXPECT_DOUBLE_EQ(rule(row.record).threshold, row.threshold);
}

// Out-of-range numbers are clamped, not refused: a period of 20 becomes 10 and 0.01 becomes 0.1, a
// deviation of 80 % becomes 0.5, and a level of 0.5 % (0.005) ends at 0.01. A missing mark or
// number gives the lower limit, and so does "(2)", where the bracket is the first character of the
// text and its 2 is not used.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, MarkNumberTest,
    ::testing::Values(NumberRow{"Period", "$LALARM 1 报警( 0.5小时)", "Glalarm0001", 0.5, 0},
                      NumberRow{"PeriodAboveTen", "$LALARM 1 x(20)", "Glalarm0001", 10, 0},
                      NumberRow{"PeriodBelow", "$HALARM 1 x(0.01)", "Ghalarm0001", 0.1, 0},
                      NumberRow{"NoMark", "$HALARM 1 alarm", "Ghalarm0001", 0.1, 0},
                      NumberRow{"MarkFirst", "$HALARM 1 (2)", "Ghalarm0001", 0.1, 0},
                      NumberRow{"NoNumber", "$HALARM 1 x(h)", "Ghalarm0001", 0.1, 0},
                      NumberRow{"Deviation", "$MANTOAUTO 1 dev > 20%", "Rswitch0001", 0, 0.2},
                      NumberRow{"DeviationAbove", "$MANTOAUTO 1 dev>80", "Rswitch0001", 0, 0.5},
                      NumberRow{"Level", "$PUMP 1 level<<0.5\nP1 G1", "Pump0001", 0, 0.01}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarkTest, WithoutRulesTheScoringIsOffAndWritesNoSheet) {
    for (const char* text : {"/ only the subject\n\nsubject line\n", "", "s\n$MANTOAUTO 1 x>5\n"}) {
        if (std::string(text) == "s\n$MANTOAUTO 1 x>5\n") {
            // The section makes one record per regulator, so with no regulators a valid header
            // still yields no rule. This must be the last text of the loop, as the regulators stay
            // removed afterwards.
            plant.elements.regulators.Allocate({});
        }
        Load(text);
        EXPECT_FALSE(mark.on()) << text;
        mark.requestMode = 1;
        mark.WriteSheet(plant.folder / "mark.txt", kStepHours);
        EXPECT_FALSE(std::filesystem::exists(plant.folder / "mark.txt")) << text;
    }
    // A file that does not exist switches the scoring off in the same way and throws nothing.
    mark.Load("none.tab", plant.folder / "none.tab");
    EXPECT_FALSE(mark.on());
}

TEST_F(MarkTest, AlarmCountsWholePeriodsOnlyOnceArmedAndUntilStop) {
    // Names in an alarm body are not watched, so both regulators drop out and only the gauges can
    // count.
    Load("s\n$LALARM 1 低(0.1)\nR1\nR2\n$HALARM 1 高(0.1)\nR1\nR2\n");
    gauge(kG2).PV = 5; // never inside its limits: never armed
    Step();
    gauge(kG1).PV = 85; // high alarm only
    // 2.5 periods are 1800 steps, of which only the 2 whole periods count. Ending half-way also
    // keeps the rounding of the summed time away from a period's edge. The value 85 lies above HH
    // = 80 but below HI = 90, and the high alarm already counts there.
    Step(kStepsPerPeriod * 5 / 2);
    EXPECT_EQ(Count("Ghalarm0001"), 2);
    EXPECT_EQ(Count("Glalarm0001"), 0);
    EXPECT_EQ(Count("Glalarm0002"), 0);
    EXPECT_EQ(Count("Ghalarm0002"), 0);

    gauge(kG1).PV = 50; // back inside: the time starts again
    Step();
    gauge(kG1).PV = 85;
    // Had the half period left from the first alarm been kept, this second half would complete a
    // third period and the count would be 3.
    Step(kStepsPerPeriod / 2);
    EXPECT_EQ(Count("Ghalarm0001"), 2);
    Set(kStop, 1);
    // With the 360 steps before it, this would make 1.5 periods of continuous alarm, enough for
    // another count if the time still ran.
    Step(kStepsPerPeriod);
    EXPECT_EQ(Count("Ghalarm0001"), 2) << "no alarm time once stop is on";
}

TEST_F(MarkTest, ManualToAutoCountsEachSwitchOverWithADeviation) {
    Load("s\n$MANTOAUTO 1 偏差>10\nR2\n");
    // This one is not a switch-over, because the first step only takes the mode as its starting
    // point.
    reg(kR1).auto_ = 1; // switched before the first step: the starting state
    Step();
    EXPECT_EQ(Count("Rswitch0001"), 0);
    reg(kR1).auto_ = 0;
    Step();
    reg(kR1).auto_ = 1; // PV equal to SV
    Step();
    EXPECT_EQ(Count("Rswitch0001"), 0);
    for (int i = 0; i < 2; ++i) {
        reg(kR1).auto_ = 0;
        reg(kR1).SV = 60;
        Step();
        reg(kR1).auto_ = 1;
        // Staying in automatic for three steps counts once, since the rule looks at the change of
        // mode and not at the mode. Each round therefore returns to manual and lets a step see it.
        Step(3);
    }
    EXPECT_EQ(Count("Rswitch0001"), 2);
    reg(kR2).SV = 90;
    reg(kR2).auto_ = 1;
    Step();
    EXPECT_EQ(Count("Rswitch0002"), 0) << "exempt";
}

TEST_F(MarkTest, NoManualFiresOnceAtStopForRegulatorsInManual) {
    Load("s\n$!MAN 2 未投自动\n");
    reg(kR2).cascade = 1;
    // These steps show that manual mode costs nothing before the confirmation, and they record the
    // stop switch as off, so that turning it on later is a change.
    Step(3);
    EXPECT_EQ(Count("R!man0001"), 0);
    Set(kStop, 1);
    // The violation is counted in the step that sees stop go on; the two further steps must not
    // repeat it.
    Step(3);
    EXPECT_EQ(Count("R!man0001"), 1);
    EXPECT_EQ(Count("R!man0002"), 0) << "cascade is not manual";
}

TEST_F(MarkTest, PumpRulesCheckTheStartOfThePump) {
    Load("s\n$PUMP 1 液位<20\nP1 G1\nA M1 M2\nB - M2\n");
    Set(kA, 1); // running at load: not started by the trainee
    // The level form compares PV itself with the fraction from the header: 0.1 is below 0.2 and
    // counts, while 0.5 further down does not.
    gauge(kG1).PV = 0.1f;
    Step();
    EXPECT_EQ(Count("Pump0002"), 0);
    Set(kP1, 1);
    Step();
    EXPECT_EQ(Count("Pump0001"), 1);
    // A new start needs an evaluated step with the switch off. Without the Step below, the switch
    // would never be seen to change.
    Set(kP1, 0);
    gauge(kG1).PV = 0.5f;
    Step();
    Set(kP1, 1);
    Step();
    EXPECT_EQ(Count("Pump0001"), 1) << "level above the threshold";

    // Pump A has its suction open, so its fault here is the open discharge alone. Pump B has "-"
    // for suction and is judged on its discharge only, so both count.
    plant.elements.manuals[kM1].value = 1;
    plant.elements.manuals[kM2].value = 0.5f; // discharge open
    Set(kA, 0);
    Set(kB, 0);
    Step();
    Set(kA, 1);
    Set(kB, 1);
    Step();
    EXPECT_EQ(Count("Pump0002"), 1);
    EXPECT_EQ(Count("Pump0003"), 1);
    plant.elements.manuals[kM2].value = 0;
    // An opening of 0.05 still counts as shut, so A is at fault for its suction. B has no suction
    // to check and a closed discharge, and its count stays at 1.
    plant.elements.manuals[kM1].value = 0.05f; // suction shut; "-" for pump B
    Set(kA, 0);
    Set(kB, 0);
    Step();
    Set(kA, 1);
    Set(kB, 1);
    Step();
    EXPECT_EQ(Count("Pump0002"), 2);
    EXPECT_EQ(Count("Pump0003"), 1);
}

TEST_F(MarkTest, InterlockCountsEachTripOnceAndItsServiceAtStop) {
    Load("s\n$INTERLOCK 10 联锁\nL1 ILK TRIP\n");
    Step();
    // ILK is off throughout this test, so the trips are counted whatever the in-service switch
    // says.
    Set(kTrip, 1);
    Step(5); // a second trip while the trip switch stays on counts nothing
    EXPECT_EQ(Count("ILOCKL1"), 1);
    Set(kTrip, 0);
    Step();
    Set(kTrip, 1);
    Step();
    EXPECT_EQ(Count("ILOCKL1"), 2);
    Set(kStop, 1); // not in service at the confirmation
    Step();
    // The state holds one bit for a trip and one for missing service at stop, and 3 means both.
    // One record can thus print two lines, only the trip line naming its number of times.
    EXPECT_EQ(rule("ILOCKL1").state, 3);
    EXPECT_NE(Sheet().find("01:    - 20.0 分   联锁(L1) 确认达到稳态时，未投用\n"
                           "02:    - 20.0 分   联锁(L1) 2 次 联锁投用后，系统发生联锁\n"),
              std::string::npos)
        << Sheet();
}

TEST_F(MarkTest, AStopSwitchOnAtLoadIsNoConfirmation) {
    Load("s\n$INTERLOCK 10 联锁\nL1 ILK TRIP\n");
    Set(kStop, 1);
    // The second step matters too: a switch that merely remains on must not pass for a change
    // later.
    Step(2);
    EXPECT_EQ(rule("ILOCKL1").violated, 0);
}

TEST_F(MarkTest, FullMarksPrintNoColumnHeadsAndZeroWeightsNoLines) {
    Load("测试\nRULE1 0 零分\nRULE2 -5 负分\n$INTERLOCK 0 x\nL1 ILK TRIP\n");
    // The flags are set by hand since no checks are loaded. The weight of -5 is taken as 0, so all
    // three violated records cost nothing, and the column heads must be missing even though
    // violations exist.
    mark[mark.Find("RULE1")].violated = 1;
    mark[mark.Find("RULE2")].violated = 1;
    Set(kTrip, 1);
    Step();
    EXPECT_EQ(Sheet(), "\n             学员训练开停车操作成绩单\n"
                       "\n姓    名：     学号：     IP地址："
                       "\n单    位：\n时    间：2026 年 1 月 2 日"
                       "\n操作科目：测试\n总评成绩：100.0 (满分 100.0)\n");
}

TEST_F(MarkTest, DeductionsAboveOneHundredScoreZero) {
    Load("s\nA 60 first\nB 50.5 second\n");
    mark[1].violated = 1;
    mark[2].violated = 1;
    // The deductions add up to 60 + 50.5 = 110.5, and 100 - 110.5 is cut off at 0. The lines below
    // still print the full deductions.
    EXPECT_EQ(mark.Score(), 0);
    const std::string sheet = Sheet();
    EXPECT_NE(sheet.find("总评成绩：  0.0 (满分 100.0)\n\n" + std::string(82, '_') +
                         "\n错误        扣                     错  误"
                         "\n代码        分                     原  因\n\n"
                         "01:    - 60.0 分   first\n02:    - 50.5 分   second\n\n"),
              std::string::npos)
        << sheet;
}

struct LineRow {
    const char* name;
    const char* rules;  // UTF-8
    const char* record; // violated with the count below
    double count;
    const char* line; // the sheet's only error line
};

class SheetLineTest : public MarkTest, public ::testing::WithParamInterface<LineRow> {};

TEST_P(SheetLineTest, PrintsTheRecordsLineInItsForm) {
    const LineRow& row = GetParam();
    Load(row.rules);
    RuleRecord& r = mark[mark.Find(row.record)];
    r.violated = 1;
    // The count is set directly, so the deduction in the expected line is simply weight times
    // count: 2 x 3 = 6.0 or 1.5 x 2 = 3.0.
    r.count = row.count;
    const std::string sheet = Sheet();
    // The expected tail starts with the end of the column heads. A match at the very end of the
    // sheet therefore proves that no other error line was printed.
    const std::string tail = std::string("原  因\n\n") + row.line + "\n";
    // Without this guard a shorter sheet would make the subtraction below wrap round, and substr
    // would throw instead of showing the sheet.
    ASSERT_GE(sheet.size(), tail.size());
    EXPECT_EQ(sheet.substr(sheet.size() - tail.size()), tail) << sheet;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SheetLineTest,
    ::testing::Values(LineRow{"GaugeAlarm", "s\n$LALARM 2 低限(0.1)\n", "Glalarm0002", 3,
                              "01:    -  6.0 分   显示表(G2) 3 次 低限(0.1)\n"},
                      LineRow{"RegulatorAlarm", "s\n$HALARM 1.5 高限(0.1)\n", "Rhalarm0001", 2,
                              "01:    -  3.0 分   调节器(R1) 2 次 高限(0.1)\n"},
                      LineRow{"ManualToAuto", "s\n$MANTOAUTO 5 偏差>10%\n", "Rswitch0002", 1,
                              "01:    -  5.0 分   调节器(R2) 1 次 偏差>10%\n"},
                      LineRow{"NoManual", "s\n$!MAN 3 未投自动\n", "R!man0001", 1,
                              "01:    -  3.0 分   调节器(R1) 未投自动\n"},
                      LineRow{"PumpLevel", "s\n$PUMP 10 液位<20\nP1 G1\n", "Pump0001", 2,
                              "01:    - 20.0 分   (P1) 2 次 开泵前，泵槽液位太低\n"},
                      LineRow{"PumpValves", "s\n$PUMP 10 液位<20\nA M1 M2\n", "Pump0001", 1,
                              "01:    - 10.0 分   (A) 1 次 开泵时，泵前阀未开或者泵后阀未关\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarkTest, SheetIsWrittenAtEveryEvaluationInModeOneAndOnceInModeTwo) {
    Load("s\nA 1 a\n");
    const std::filesystem::path sheet = plant.folder / "mark.txt";
    mark.WriteSheet(sheet, kStepHours);
    EXPECT_FALSE(std::filesystem::exists(sheet));
    mark.requestMode = 2;
    mark.WriteSheet(sheet, kStepHours);
    // The remove succeeds only if the file was there, so it checks that the sheet was written and
    // clears the way for the next check.
    EXPECT_TRUE(std::filesystem::remove(sheet));
    EXPECT_EQ(mark.requestMode, 0);
    mark.requestMode = 1;
    mark.WriteSheet(sheet, kStepHours);
    EXPECT_TRUE(std::filesystem::remove(sheet));
    mark.WriteSheet(sheet, kStepHours);
    EXPECT_TRUE(std::filesystem::exists(sheet));
    EXPECT_EQ(mark.requestMode, 1);
}

TEST_F(MarkTest, EvaluationAllocatesNothing) {
    // The text has every kind of section and the checks all three forms, so each evaluation path
    // is entered. The counter is created after Load because loading does allocate.
    Load("s\nA 1 a\n$LALARM 1 x(1)\n$HALARM 1 x(1)\n$MANTOAUTO 1 x>5\n$!MAN 1 m\n"
         "$PUMP 1 x<10\nP1 G1\nA M1 M2\n$INTERLOCK 1 x\nL1 ILK TRIP\n",
         "A ORDER A B\nA BAND A G1 0 1\nA INTERVAL G2 0 1 5\n");
    testing_support::AllocationCounter counter;
    Step(20);
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(MarkTest, StateImageRestoresCountsAndRefusesOtherRules) {
    Load("s\nA 1 a\n$INTERLOCK 10 x\nL1 ILK TRIP\n", "A ORDER A B\n");
    Step();
    StateStream saved = StateStream::Saving();
    // The image has no labels here: the work blocks and then the records must be restored in the
    // order in which they were saved.
    mark.TransferWorkBlocks(saved);
    mark.Transfer(saved);
    Set(kTrip, 1);
    // B goes on while A has never been on, which breaks the ORDER check. Both violations come
    // after the save, so the restore has to take them back.
    Set(kB, 1);
    Step();
    ASSERT_EQ(Count("ILOCKL1"), 1);
    ASSERT_EQ(Count("A"), 1);

    StateStream restore = StateStream::Restoring(saved.image());
    mark.TransferWorkBlocks(restore);
    mark.Transfer(restore);
    // AtEnd shows that the restore consumed exactly what was saved, with nothing left over.
    ASSERT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(Count("ILOCKL1"), 0);
    EXPECT_EQ(Count("A"), 0);

    // Both files give two records, so the stored rule count matches. Only the interlock's trip
    // switch, a fixed field of its record, tells them apart and makes the restore fail.
    Load("s\nA 1 a\n$INTERLOCK 10 x\nL1 ILK A\n"); // same count, other trip switch
    StateStream other = StateStream::Restoring(saved.image());
    mark.TransferWorkBlocks(other);
    mark.Transfer(other);
    EXPECT_FALSE(other.ok());
}

struct CheckRow {
    const char* name;
    const char* check;
    bool violated;
    // The table's lambdas stand outside the fixture and can use only its public members, which is
    // why MarkTest declares everything public.
    void (*run)(MarkTest&);
};

class ProcedureCheckTest : public MarkTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(ProcedureCheckTest, DecidesItsPlainRule) {
    const CheckRow& row = GetParam();
    Load("s\nRULE 7 检查\nOTHER 1 x\n", row.check);
    // This step fixes the starting state, so the scenario's own changes are seen as operations.
    Step();
    row.run(*this);
    EXPECT_EQ(rule("RULE").violated, row.violated ? 1 : 0);
    EXPECT_EQ(rule("OTHER").violated, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ProcedureCheckTest,
    ::testing::Values(CheckRow{"OrderKept", "RULE ORDER A B\n", false,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   p.Set(kA, 1);
                                   p.Step();
                                   // Switching A off again does no harm: the check remembers that
                                   // A has been on and does not ask for it to be on still when B
                                   // starts.
                                   p.Set(kA, 0);
                                   p.Step();
                                   p.Set(kB, 1);
                                   p.Step();
                               }},
                      CheckRow{"OrderBroken", "RULE ORDER A B\n", true,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   p.Set(kB, 1);
                                   p.Step();
                                   // Turning A on afterwards does not clear the violation.
                                   p.Set(kA, 1);
                                   p.Step();
                               }},
                      CheckRow{"BandInside", "RULE BAND P1 G1 40 60\n", false,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   // The band is judged at the first switch-on, where PV is 50 and
                                   // inside 40 to 60. The second switch-on at PV 0 would fail if
                                   // it were judged as well.
                                   p.Set(kP1, 1);
                                   p.Step();
                                   p.gauge(kG1).PV = 0; // later values do not matter
                                   p.Set(kP1, 0);
                                   p.Step();
                                   p.Set(kP1, 1);
                                   p.Step();
                               }},
                      CheckRow{"BandOutside", "RULE BAND P1 R1 60 70\n", true,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   // R1 stands at 50, below the band of 60 to 70; a regulator can
                                   // be named in place of a gauge.
                                   p.Set(kP1, 1);
                                   p.Step();
                               }},
                      CheckRow{"IntervalLongEnough", "RULE INTERVAL G1 60 80 1\n", false,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   p.gauge(kG1).PV = 61;
                                   // The value passes 60 in the first of these steps and 80 in the
                                   // step after them, so 121 x 0.5 s = 60.5 s lie between the two
                                   // levels.
                                   p.Step(121); // just over 1 min
                                   p.gauge(kG1).PV = 81;
                                   p.Step();
                               }},
                      CheckRow{"IntervalTooShort", "RULE INTERVAL G1 60 80 1\n", true,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   p.gauge(kG1).PV = 61;
                                   // Here only 100 x 0.5 s = 50 s pass, less than the minute
                                   // demanded.
                                   p.Step(100);
                                   p.gauge(kG1).PV = 81;
                                   p.Step();
                               }},
                      CheckRow{"IntervalFalling", "RULE INTERVAL M1 0.8 0.2 5\n", true,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   // The first level, 0.8, is above the second, 0.2, so the check
                                   // follows a falling value. Going from 1 to 0.5 passes the first
                                   // level, and 0.1 passes the second only 10 steps or 5 s later,
                                   // far below 5 minutes.
                                   t.plant.elements.manuals[kM1].value = 1;
                                   p.Step();
                                   t.plant.elements.manuals[kM1].value = 0.5f;
                                   p.Step(10);
                                   t.plant.elements.manuals[kM1].value = 0.1f;
                                   p.Step();
                               }},
                      CheckRow{"IntervalBothLevelsInOneStep", "RULE INTERVAL G1 60 80 1\n", true,
                               [](MarkTest& t) {
                                   MarkTest& p = t;
                                   p.gauge(kG1).PV = 40; // the other way first
                                   p.Step();
                                   // The jump from 40 to 90 passes 60 and 80 in the same step, so
                                   // the time between them is zero and counts as too short.
                                   p.gauge(kG1).PV = 90;
                                   p.Step();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorRow {
    const char* name;
    const char* rules;  // UTF-8
    const char* checks; // "checks.dat", empty for none
    const char* message;
};

class MarkErrorTest : public MarkTest, public ::testing::WithParamInterface<ErrorRow> {};

// An alarm period of 311 digits: beyond the range of a double.
const std::string kPeriodBeyondRange = "s\n$LALARM 1 x(1" + std::string(310, '0') + ")\n";

TEST_P(MarkErrorTest, NamesTheFileAndLine) {
    const ErrorRow& row = GetParam();
    // Every row starts from the fixture's switches, which include stop, so this case has to
    // replace them with a list that lacks it.
    if (std::string(row.name) == "NoStopSwitch") plant.elements.switches.Allocate({"P1"});
    // The whole message is compared, including the line number.
    EXPECT_EQ(LoadErrorText([&] { Load(row.rules, row.checks); }), row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, MarkErrorTest,
    ::testing::Values(
        ErrorRow{"NoWeight", "/ c\nsubject\nRULE heavy\n", "", "文件rules.tab(第3行)中数据错误!"},
        ErrorRow{"NoNumber", "s\nRULE\n", "", "文件rules.tab(第2行)中数据错误!"},
        ErrorRow{"WeightNotANumber", "s\nRULE nan x\n", "", "文件rules.tab(第2行)中数据错误!"},
        ErrorRow{"SectionWeightBeyondRange", "s\n$!MAN 1e309 a\n", "",
                 "文件rules.tab(第2行)中数据错误!"},
        ErrorRow{"PeriodBeyondRange", kPeriodBeyondRange.c_str(), "",
                 "文件rules.tab(第2行)中数据错误!"},
        ErrorRow{"UnknownSection", "s\n$END 1\n", "", "文件rules.tab(第2行)中数据错误!"},
        ErrorRow{"SectionTwice", "s\n$!MAN 1 a\n$!MAN 1 b\n", "",
                 "文件rules.tab(第3行)中数据错误!"},
        ErrorRow{"NoStopSwitch", "s\n$PUMP 1 x<5\nP1 G1\n", "", "你必须有一个开关叫stop"},
        ErrorRow{"AlarmName", "s\n$LALARM 1 x(1)\nG9\n", "", "文件rules.tab(第3行)中名称G9错误!"},
        ErrorRow{"ManualToAutoName", "s\n$MANTOAUTO 1 x>5\nG1\n", "",
                 "文件rules.tab(第3行)中调节器G1错误!"},
        ErrorRow{"NoManualName", "s\n$!MAN 1 x\nX\n", "", "文件rules.tab(第3行)中调节器X错误!"},
        ErrorRow{"PumpSwitch", "s\n$PUMP 1 x<5\nP9 G1\n", "", "文件rules.tab(第3行)中开关P9错误!"},
        ErrorRow{"PumpLevel", "s\n$PUMP 1 x<5\nP1 M1\n", "",
                 "文件rules.tab(第3行)中开关P1 显示表/调节器错误!"},
        ErrorRow{"PumpValve", "s\n$PUMP 1 x<5\nP1 - G1\n", "",
                 "文件rules.tab(第3行)中开关P1 手操器错误!"},
        ErrorRow{"PumpFields", "s\n$PUMP 1 x<5\nP1 M1 M2 M1\n", "",
                 "文件rules.tab(第3行)中数据错误!"},
        ErrorRow{"InterlockTrip", "s\n$INTERLOCK 1 x\nL1 ILK T9\n", "",
                 "文件rules.tab(第3行)中开关T9错误!"},
        ErrorRow{"InterlockName", "s\n$INTERLOCK 1 x\nABCDEFGHIJK ILK TRIP\n", "",
                 "文件rules.tab(第3行)中的名字ABCDEFGHIJK太长(最多10个字符)!"},
        ErrorRow{"RuleName", "s\nABCDEFGHIJKLMNOP 1 x\n", "",
                 "文件rules.tab(第2行)中的名字ABCDEFGHIJKLMNOP太长(最多15个字符)!"},
        ErrorRow{"CheckRule", "s\nA 1 x\n", "/ checks\nB ORDER A B\n",
                 "文件checks.dat(第2行)中的规则B错误!"},
        ErrorRow{"CheckOnASectionRecord", "s\nA 1 x\n$!MAN 1 y\n", "R!man0001 ORDER A B\n",
                 "文件checks.dat(第1行)中的规则R!man0001错误!"},
        ErrorRow{"CheckForm", "s\nA 1 x\n", "A BEFORE A B\n",
                 "文件checks.dat(第1行)中的关键字BEFORE错误!"},
        ErrorRow{"CheckSwitch", "s\nA 1 x\n", "A ORDER A X\n",
                 "文件checks.dat(第1行)中的开关X错误!"},
        ErrorRow{"CheckInstrument", "s\nA 1 x\n", "A BAND A P1 0 1\n",
                 "文件checks.dat(第1行)中的显示表/调节器P1错误!"},
        ErrorRow{"CheckNumber", "s\nA 1 x\n", "A BAND A G1 0 1x\n",
                 "文件checks.dat(第1行)中的数据1x错误!"},
        ErrorRow{"CheckBand", "s\nA 1 x\n", "A BAND A G1 2 1\n",
                 "文件checks.dat(第1行)中的数据1错误!"},
        ErrorRow{"CheckMissing", "s\nA 1 x\n", "A INTERVAL G1 0 1\n",
                 "文件checks.dat(第1行)中缺少数据!"},
        ErrorRow{"CheckExtra", "s\nA 1 x\n", "A ORDER A B C\n",
                 "文件checks.dat(第1行)中的数据C错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
