/*
 * Checks fault lines from the text file to their effect on the plant. Each line gives a fault
 * number, a delay in seconds and an action; Load reads them, Apply starts a fault, and Step
 * advances the timers and carries out actions that fall due. Fault 1 is reserved: applying it
 * stops running faults and puts the old values back. The fixture supplies one element of each
 * kind, so the tests read results straight from the model. Further tests cover saved timers,
 * allocation during steps and the texts of load errors.
 */
#include "engine/control/faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/control/tests/data/elements/element_fixture.h"
#include "engine/core/state_stream.h"
#include "engine/core/tests/support/allocation_counter.h"

namespace kestro {
namespace {

using testing_elements::ElementModel;
using testing_elements::LoadErrorText;

// Step takes hours while the delays in the fault lines are in seconds, so a 10 s delay takes 20 of
// these steps.
constexpr double kStepHours = 0.5 / 3600; // h

// Valve FV1, stream S1, regulator TIC1, manual operator HC1 and switch P1, each with a value
// that no fault line uses.
class FaultsTest : public ::testing::Test {
protected:
    // The stream and the elements must exist before Load, because names are looked up while the
    // file is read and an unknown one is a load error. The values set here are the "normal" column
    // of the action table below.
    void SetUp() override {
        plant.AddStream("S1");
        plant.Attach();
        ControlElements& e = plant.elements;
        e.valves.Allocate({"FV1"});
        e.valves[1].KSCALE = 1;
        e.regulators.Allocate({"TIC1"});
        e.regulators[1].MV = 0.4f;
        e.manuals.Allocate({"HC1"});
        e.manuals[1].value = 0.2f;
        e.switches.Allocate({"P1"});
        e.switches.Write(1, 1);
    }

    // Writes the text into the model's own temporary folder and reads it back through the real
    // loader, so load errors come out of this call.
    void Load(const std::string& text) {
        plant.WriteFile(CFaults::kFileName, text);
        faults.Load(plant.model, plant.elements);
    }

    ElementModel plant;
    CFaults faults;
};

struct ActionRow {
    const char* name;
    const char* line;
    double (*read)(ElementModel&);
    double faulted;
    double normal;
};

class FaultActionTest : public FaultsTest, public ::testing::WithParamInterface<ActionRow> {};

// Loading alone must change nothing. With delay 0 the action takes effect inside Apply, before any
// step. A negative timer marks a fault that is not running; the last step would expose one that
// still writes its value after the restore.
TEST_P(FaultActionTest, ChangesAndHoldsWhatItNamesUntilFaultOneRestoresIt) {
    const ActionRow& row = GetParam();
    Load(std::string(row.line) + "\n");
    EXPECT_EQ(row.read(plant), row.normal);
    faults.Apply(2);
    EXPECT_EQ(row.read(plant), row.faulted) << "at once";
    faults.Step(kStepHours);
    EXPECT_EQ(row.read(plant), row.faulted) << "held by the step";
    faults.Apply(1);
    EXPECT_EQ(row.read(plant), row.normal);
    EXPECT_LT(faults.Timer(2), 0);
    faults.Step(kStepHours);
    EXPECT_EQ(row.read(plant), row.normal) << "no longer held";
}

// "fv1" checks that element names match without regard to case. The 127 is the control_type at
// which CReg::StepUnit returns before its control law, so MV stays put; a number after FREEZE also
// sets the MV that is held.
INSTANTIATE_TEST_SUITE_P(
    Actions, FaultActionTest,
    ::testing::Values(
        ActionRow{"ValveScale", "2 0 VALVE fv1 KSCALE 0.25",
                  [](ElementModel& p) { return double(p.elements.valves[1].KSCALE); }, 0.25, 1},
        ActionRow{"StreamSourcePressure", "2 0 STREAM S1 PFR 150",
                  [](ElementModel& p) { return p.model.streams[1].Pfr; }, 150, 200},
        ActionRow{"StreamEndPressure", "2 0 STREAM S1 PTO 120.5",
                  [](ElementModel& p) { return p.model.streams[1].Pto; }, 120.5, 200},
        ActionRow{"RegulatorFrozen", "2 0 REGULATOR TIC1 FREEZE",
                  [](ElementModel& p) { return double(p.elements.regulators[1].control_type); },
                  127, 0},
        ActionRow{"RegulatorOutputHeld", "2 0 REGULATOR TIC1 FREEZE 0.75",
                  [](ElementModel& p) { return double(p.elements.regulators[1].MV); }, 0.75, 0.4f},
        ActionRow{"SwitchForcedOff", "2 0 SWITCH P1 OFF",
                  [](ElementModel& p) { return double(p.elements.switches.Read(1)); }, 0, 1},
        ActionRow{"ManualValue", "2 0 MANUAL HC1 0.6",
                  [](ElementModel& p) { return double(p.elements.manuals[1].value); }, 0.6f, 0.2f}),
    [](const auto& info) { return std::string(info.param.name); });

// A supply's composition: the named component takes its fraction in both value sets, the others
// the rest in their proportions; fault 1 gives the old composition back.
TEST_F(FaultsTest, StreamFractionChangesASupplysCompositionUntilFaultOneRestoresIt) {
    CBasic& basic = plant.model.basic;
    basic.NC = 3;
    basic.components.resize(3);
    std::strcpy(basic.components[1].name, "METHANOL");
    std::strcpy(basic.components[2].name, "NITROGEN");
    const double before[3] = {0.6, 0.3, 0.1};
    for (ValueSet* set : {&plant.model.Current(1), &plant.model.Next(1)})
        std::copy_n(before, 3, set->x);
    Load("2 0 STREAM S1 X methanol 0.6\n");
    faults.Apply(2);
    faults.Step(kStepHours);
    for (const ValueSet* set : {&plant.model.Current(1), &plant.model.Next(1)}) {
        EXPECT_DOUBLE_EQ(set->x[1], 0.6);
        // The other two hold 0.6 and 0.1, together 0.7, and share the remaining 0.4 in that ratio:
        // 0.4 * 0.6 / 0.7 is about 0.343 and 0.4 * 0.1 / 0.7 about 0.057, so the sum stays 1.
        EXPECT_DOUBLE_EQ(set->x[0], 0.4 * 6 / 7);
        EXPECT_DOUBLE_EQ(set->x[2], 0.4 / 7);
    }
    faults.Apply(1);
    for (const ValueSet* set : {&plant.model.Current(1), &plant.model.Next(1)})
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(set->x[c], before[c], 1e-15) << c;
}

TEST_F(FaultsTest, DelayedActionFallsDueAtTheStepItsTimerReachesTheDelay) {
    Load("3 10 VALVE FV1 KSCALE 0\n"
         "3 0  MANUAL HC1 1\n");
    faults.Apply(3);
    EXPECT_EQ(plant.elements.manuals[1].value, 1);
    // After 19 steps the timer stands at 9.5 s and the valve must be untouched. The timer is a sum
    // of rounded fractions of an hour, so this also pins that rounding does not move the action to
    // another step.
    for (int step = 1; step < 20; ++step) {
        faults.Step(kStepHours);
        ASSERT_EQ(plant.elements.valves[1].KSCALE, 1) << "step " << step;
    }
    faults.Step(kStepHours); // 20 steps of 0.5 s
    EXPECT_EQ(plant.elements.valves[1].KSCALE, 0);
}

TEST_F(FaultsTest, TimersSurviveAStateSaveAndRestore) {
    Load("3 10 VALVE FV1 KSCALE 0\n");
    faults.Apply(3);
    // 15 steps bring the timer to 7.5 s. After the restore, four more steps reach 9.5 s without
    // effect and the fifth reaches 10 s, just as in an uninterrupted run.
    for (int step = 0; step < 15; ++step) faults.Step(kStepHours);
    StateStream saved = StateStream::Saving();
    faults.Transfer(saved);
    const double timer = faults.Timer(3);

    faults.Apply(1);
    EXPECT_LT(faults.Timer(3), 0);
    StateStream restore = StateStream::Restoring(saved.image());
    faults.Transfer(restore);
    // AtEnd shows that restoring consumes exactly the bytes that saving wrote.
    ASSERT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(faults.Timer(3), timer);
    for (int step = 15; step < 19; ++step) faults.Step(kStepHours);
    EXPECT_EQ(plant.elements.valves[1].KSCALE, 1);
    faults.Step(kStepHours);
    EXPECT_EQ(plant.elements.valves[1].KSCALE, 0);
}

TEST_F(FaultsTest, RestoreRefusesAnImageOfOtherFaultsOrBrokenTimers) {
    Load("3 10 VALVE FV1 KSCALE 0\n");
    StateStream saved = StateStream::Saving();
    faults.Transfer(saved);

    std::string broken = saved.image();
    const double nan = std::nan("");
    // Byte 4 + 3 * 8 = 28 skips the four leading bytes and the timers 0 to 2. NaN compares false
    // with any number, so a plain "less than" test would let it through.
    std::memcpy(broken.data() + 4 + 3 * sizeof(double), &nan, sizeof nan); // timer of fault 3
    StateStream restore = StateStream::Restoring(broken);
    faults.Transfer(restore);
    EXPECT_FALSE(restore.ok());

    // The image was saved with one action loaded; with two it no longer fits, though its own bytes
    // are intact.
    Load("3 10 VALVE FV1 KSCALE 0\n4 0 MANUAL HC1 0\n");
    StateStream other = StateStream::Restoring(saved.image());
    faults.Transfer(other);
    EXPECT_FALSE(other.ok());
}

TEST_F(FaultsTest, FaultOneRestoresTheValueBeforeTheFirstFaultOnAQuantity) {
    // Fault 4 finds 0.5 in the valve, left by fault 2. Restoring what each fault found could end
    // at 0.5; the right answer is the 1 from before both.
    Load("2 0 VALVE FV1 KSCALE 0.5\n"
         "4 0 VALVE FV1 KSCALE 0.1\n");
    faults.Apply(2);
    faults.Apply(4);
    EXPECT_FLOAT_EQ(plant.elements.valves[1].KSCALE, 0.1f);
    faults.Apply(1);
    EXPECT_EQ(plant.elements.valves[1].KSCALE, 1);
}

TEST_F(FaultsTest, ARunningFaultIsNotRestartedAndUnknownNumbersDoNothing) {
    Load("2 10 MANUAL HC1 0.9\n");
    faults.Apply(2);
    // Ten steps are 5 s, half the delay, so HC1 still has its 0.2 at the end. Fault 5 has no lines
    // and 65 lies above the highest number, 64.
    for (int step = 0; step < 10; ++step) faults.Step(kStepHours);
    faults.Apply(2); // the station sends a fault once; a repeat keeps the timer
    EXPECT_NEAR(faults.Timer(2), 10 * kStepHours, 1e-12);
    faults.Apply(5);
    faults.Apply(65);
    EXPECT_LT(faults.Timer(5), 0);
    EXPECT_EQ(plant.elements.manuals[1].value, 0.2f);
}

TEST_F(FaultsTest, StepAllocatesNothing) {
    // The switch action falls due at 1 s, the second step, so the counted loop covers holding
    // values as well as an action taking effect. Apply runs before the counter starts and is not
    // measured.
    Load("2 0 VALVE FV1 KSCALE 0.5\n2 1 SWITCH P1 OFF\n3 0 STREAM S1 PFR 100\n");
    faults.Apply(2);
    faults.Apply(3);
    testing_support::AllocationCounter counter;
    for (int step = 0; step < 10; ++step) faults.Step(kStepHours);
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(FaultsTest, NoFileMeansNoFaults) {
    // Calls the loader directly, since the fixture's Load would create the file.
    faults.Load(plant.model, plant.elements);
    EXPECT_TRUE(faults.actions().empty());
    faults.Apply(2);
    faults.Step(kStepHours);
    EXPECT_EQ(plant.elements.valves[1].KSCALE, 1);
}

struct ErrorRow {
    const char* name;
    const char* text;
    const char* message; // UTF-8
};

class FaultErrorTest : public FaultsTest, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(FaultErrorTest, NamesTheFileLineAndWord) {
    const ErrorRow& row = GetParam();
    EXPECT_EQ(LoadErrorText([&] { Load(row.text); }), row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FaultErrorTest,
    ::testing::Values(
        ErrorRow{"FaultOne", "/ restore is fault 1\n1 0 MANUAL HC1 0\n",
                 "文件faults.dat(第2行)中的事故号1错误!"},
        ErrorRow{"FaultAbove64", "65 0 MANUAL HC1 0\n", "文件faults.dat(第1行)中的事故号65错误!"},
        ErrorRow{"NegativeDelay", "2 -1 MANUAL HC1 0\n", "文件faults.dat(第1行)中的延时-1错误!"},
        ErrorRow{"UnknownValve", "2 0 VALVE FV9 KSCALE 0\n",
                 "文件faults.dat(第1行)中的阀门FV9错误!"},
        ErrorRow{"UnknownStream", "2 0 STREAM S9 PFR 1\n", "文件faults.dat(第1行)中的物流S9错误!"},
        ErrorRow{"UnknownComponent", "2 0 STREAM S1 X SALT 0.5\n",
                 "文件faults.dat(第1行)中的组分SALT错误!"},
        ErrorRow{"FractionAboveOne", "2 0 STREAM S1 X WATER 1.5\n",
                 "文件faults.dat(第1行)中的数据1.5错误!"},
        ErrorRow{"UnknownRegulator", "2 0 REGULATOR X FREEZE\n",
                 "文件faults.dat(第1行)中的调节器X错误!"},
        ErrorRow{"UnknownSwitch", "2 0 SWITCH X OFF\n", "文件faults.dat(第1行)中的开关X错误!"},
        ErrorRow{"UnknownManual", "2 0 MANUAL X 0\n", "文件faults.dat(第1行)中的手操器X错误!"},
        ErrorRow{"UnknownAction", "2 0 PUMP P1 OFF\n", "文件faults.dat(第1行)中的关键字PUMP错误!"},
        ErrorRow{"LowerCaseKeyword", "2 0 SWITCH P1 off\n",
                 "文件faults.dat(第1行)中的关键字off错误!"},
        ErrorRow{"MissingValue", "2 0 VALVE FV1 KSCALE\n", "文件faults.dat(第1行)中缺少数据!"},
        ErrorRow{"ManualAboveOne", "2 0 MANUAL HC1 1.5\n", "文件faults.dat(第1行)中的数据1.5错误!"},
        ErrorRow{"ExtraWord", "2 0 SWITCH P1 OFF now\n", "文件faults.dat(第1行)中的数据now错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
