/*
 * Drives a TraineeStation through start, running, fault, scoring, stop and exit, and checks what
 * reaches the engine link, the child programs, the windows, the message boxes and the trainee's
 * view. Input comes in as menu commands, as teacher messages handed over directly or sent through
 * a loopback socket, or as callbacks invoked on the recording engine link. The station, its
 * sockets and the fake windows share one event loop, so an effect that comes from another process
 * or socket shows up only after the test has turned that loop. Derived fixtures override
 * Settings() or supply a view that answers questions, and both must be in place before the station
 * is first created.
 */
#include "vorlanta/station.h"

#include <gtest/gtest.h>

#include <regex>

#include <signal.h>
#include <sys/wait.h>

#include "link/contract/teacher_codes.h"
#include "platform/message_box.h"
#include "station_fixture.h"

namespace kestro::vorlanta {
namespace {

using testing_support::FakeWindow;
using testing_support::RunUntil;
using testing_support::SentCommand;
using testing_support::StationFixture;

// The station hands out its name, titles and information lines in GBK, while the literals in this
// source are UTF-8. Converting the actual value keeps the expected texts readable.
std::string Utf8(const std::string& gbk) {
    return platform::GbkToUtf8(gbk);
}

class StartStop : public StationFixture {};

TEST_F(StartStop, StartsEngineHiddenAndStationShownWithTheirWords) {
    StartAndWait(0);
    // The programs are separate processes that record their own start, so their lines appear some
    // time after the command. Waiting for one line each also makes the [0] lookups below valid.
    ASSERT_TRUE(
        RunUntil(loop_, [&] { return Runs("plant").size() == 1 && Runs("station").size() == 1; }));
    EXPECT_EQ(Runs("plant")[0], Canonical("plant") + "|hidden|D1|8000");
    EXPECT_EQ(Runs("station")[0], Canonical("station") + "|unset|localhost|8000");
    // A 9-field exercise starts no field view.
    EXPECT_TRUE(Runs("field").empty());
    EXPECT_FALSE(Station().runner().pid(Program::FieldView));
    EXPECT_EQ(engine_->connects, std::vector<std::string>{"localhost:8000"});
    EXPECT_TRUE(boxes_.messages().empty());
}

TEST_F(StartStop, ShowsTheExerciseInMenusAndTitles) {
    StartAndWait(0);
    const MenuState& m = Station().menus();
    EXPECT_EQ(m.running, 0);
    EXPECT_EQ(Utf8(Station().NameText()), "demo");
    EXPECT_EQ(Utf8(Station().InfoTitle()), "学员台信息窗——demo");
    // The tree is a snapshot of the menu state at the time of the call. Two lookups in the same
    // state can share it, but after a further command a new tree has to be fetched.
    const MenuItem tray = Station().TrayMenuTree();
    EXPECT_TRUE(FindItem(tray, kCmdExercise0)->checked);
    EXPECT_FALSE(FindItem(tray, kCmdExercise0 + 1)->checked);
    EXPECT_TRUE(FindItem(Station().MainMenuTree(), kCmdExercise0)->checked);
    // The [MATTER] names from the station folder; the rest stay "--".
    EXPECT_EQ(m.faultTexts[0], "PumpTrip");
    EXPECT_EQ(m.faultTexts[1], "Leak");
    EXPECT_EQ(m.faultTexts[2], "--");
    EXPECT_FALSE(m.clearFaultsEnabled);
    EXPECT_EQ(m.scoringEnabled, (std::array<bool, 4>{false, true, true, false}));
}

TEST_F(StartStop, FieldViewExerciseStartsAllThreeAndTitlesTheWindows) {
    // Both windows exist before the exercise starts, so that there is something to receive the
    // titles. The registration check comes first because a window that failed to register would
    // only show up later as a timeout.
    FakeWindow torq(loop_, window_class::kStation), unity(loop_, window_class::kField);
    ASSERT_TRUE(torq.registration && unity.registration);
    StartAndWait(1);
    ASSERT_TRUE(RunUntil(loop_, [&] {
        return Runs("field").size() == 1 && !torq.titles.empty() && !unity.titles.empty();
    }));
    EXPECT_EQ(Runs("plant")[0], Canonical("plant") + "|hidden|D2|8100");
    EXPECT_EQ(Runs("field")[0], Canonical("field") + "|unset|fa|fb");
    EXPECT_EQ(Utf8(torq.titles[0]), "full→中控室画面");
    EXPECT_EQ(Utf8(unity.titles[0]), "full→现场画面");
}

TEST_F(StartStop, SecondStartOnlyWarns) {
    StartAndWait(0);
    Station().Command(kCmdExercise0 + 1);
    // The refusal happens inside Command(), so the box is already recorded without a turn of the
    // loop. The running index stays 0 and no start is pending.
    ASSERT_EQ(boxes_.messages().size(), 1u);
    EXPECT_EQ(boxes_.messages()[0].text, "demo还在运行，必须先关闭该程序！");
    EXPECT_EQ(boxes_.messages()[0].caption, "警告");
    EXPECT_EQ(Station().running(), 0);
    EXPECT_FALSE(Station().starting());
    ASSERT_TRUE(RunUntil(loop_, [&] { return Runs("plant").size() == 1; }));
    // The absence of a second engine cannot be waited for as a condition. This extra turn gives a
    // wrongly started one up to 50 ms to record itself before the lines are counted again.
    loop_.RunOnce(std::chrono::milliseconds(50));
    EXPECT_EQ(Runs("plant").size(), 1u);
}

TEST_F(StartStop, StopClosesEveryWindowClassAndResetsTheMenus) {
    FakeWindow engine(loop_, window_class::kEngine), torq(loop_, window_class::kStation),
        unity(loop_, window_class::kField);
    StartAndWait(1);
    Station().Command(FaultCommand(1));
    Station().Command(kCmdScoreAndPause);
    Station().Command(kCmdStop);
    // The closes arrive through the loop, one for each window class. The menu state checked
    // afterwards does not depend on which window was closed first.
    ASSERT_TRUE(RunUntil(
        loop_, [&] { return engine.closes == 1 && torq.closes == 1 && unity.closes == 1; }));
    const MenuState& m = Station().menus();
    EXPECT_EQ(m.running, -1);
    EXPECT_FALSE(engine_->isConnected);
    for (const std::string& text : m.faultTexts) EXPECT_EQ(text, "--");
    // An empty initialiser makes every element false, so this demands that all fault marks are
    // gone, including the one set by FaultCommand(1) above.
    EXPECT_EQ(m.faultChecked, (std::array<bool, kFaultEntries>{}));
    EXPECT_EQ(m.scoringEnabled, (std::array<bool, 4>{}));
    EXPECT_FALSE(m.pauseChecked);
    EXPECT_FALSE(FindItem(Station().TrayMenuTree(), kCmdExercise0 + 1)->checked);
    EXPECT_EQ(Utf8(Station().NameText()), "化工过程动态模拟与分析系统ORVA V1.0");
    EXPECT_EQ(Utf8(Station().InfoTitle()), "学员台信息窗");
    // Another exercise can start now.
    Station().Command(kCmdExercise0);
    // The running index is set as soon as the start command returns, before the start sequence has
    // finished; starting() is what tells the two stages apart.
    EXPECT_EQ(Station().running(), 0);
}

// The station collects its ended programs and notices when the running exercise's engine has
// ended: the exercise is over (its windows are closed) and a new one may start.
class EngineWatch : public StationFixture {
protected:
    // Shortens the watch interval to 10 ms so that the end of the engine is noticed within a short
    // test. The other settings stay as the base fixture gives them.
    StationSettings Settings() override {
        StationSettings s = StationFixture::Settings();
        s.watchInterval = std::chrono::milliseconds(10);
        return s;
    }
};

TEST_F(EngineWatch, EngineThatEndsEndsTheExerciseAndIsCollected) {
    // An engine that runs until it is ended.
    testing_support::WriteFile(folder_.path() / "bin" / "engine.sh", "#!/bin/sh\nexec sleep 30\n");
    FakeWindow torq(loop_, window_class::kStation);
    StartAndWait(0);
    // The script replaces itself with sleep through exec, so this pid is the long-running process
    // itself and not a shell around it. The kill below therefore ends the very process that the
    // station watches.
    const std::optional<pid_t> pid = Station().runner().pid(Program::Engine);
    ASSERT_TRUE(pid.has_value());
    // Twenty turns of up to 5 ms add up to at most 100 ms, room for several 10 ms watches. A watch
    // that took a living engine for an ended one would reset the running index here.
    for (int i = 0; i < 20; ++i) loop_.RunOnce(std::chrono::milliseconds(5));
    EXPECT_EQ(Station().running(), 0) << "a running engine keeps its exercise";

    ASSERT_EQ(::kill(*pid, SIGKILL), 0); // the engine crashes
    ASSERT_TRUE(RunUntil(loop_, [&] { return Station().running() == -1; }));
    // For a child that is still alive waitpid with WNOHANG returns 0, and for one that has ended
    // but is uncollected it returns the pid. Only a child already collected by the station gives
    // -1.
    EXPECT_EQ(::waitpid(*pid, nullptr, WNOHANG), -1) << "collected, not left defunct";
    EXPECT_FALSE(engine_->isConnected);
    ASSERT_TRUE(RunUntil(loop_, [&] { return torq.closes == 1; }));
    EXPECT_EQ(Utf8(Station().NameText()), "化工过程动态模拟与分析系统ORVA V1.0");

    Station().Command(kCmdExercise0);
    EXPECT_EQ(Station().running(), 0);
    // The second engine sleeps for 30 seconds as well, so it is killed here instead of being left
    // running after the test.
    if (const std::optional<pid_t> next = Station().runner().pid(Program::Engine))
        ::kill(*next, SIGKILL);
}

// Score-and-end, stop and exit ask first; "否" leaves the exercise running.
class Confirming : public StationFixture {
protected:
    // Keeps each question in UTF-8 and gives the preset answer. The default is false, so a test
    // has to set answer before a command that asks can go through.
    struct AskingView : testing_support::RecordingView {
        bool Confirm(const std::string& gbkText) override {
            asked.push_back(platform::GbkToUtf8(gbkText));
            return answer;
        }
        std::vector<std::string> asked;
        bool answer = false;
    };
    // Creates the station on first use, with a view that really answers. Later calls return the
    // same object, so Settings() and the exercises are read once per test.
    TraineeStation& AskingStation() {
        if (!asking_) {
            asking_ = std::make_unique<TraineeStation>(loop_, Settings(), MakeLink(), askingView_);
            asking_->SetExercises(exercises_);
        }
        return *asking_;
    }
    // The view is declared before the station that is constructed with it. Members are destroyed
    // in reverse order, so the station goes first and never outlives its view.
    AskingView askingView_;
    std::unique_ptr<TraineeStation> asking_;
};

TEST_F(Confirming, DestructiveCommandsAskAndNoKeepsTheExercise) {
    TraineeStation& s = AskingStation();
    s.Command(kCmdExercise0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return !s.starting(); }));
    for (int id : {kCmdScoreAndEnd, kCmdStop, kCmdExit}) s.Command(id);
    // Exactly three questions for three commands also shows that starting the exercise asked
    // nothing. The next stop, answered with yes, makes four, and the stop after that finds nothing
    // running and leaves the count at four.
    EXPECT_EQ(askingView_.asked.size(), 3u);
    EXPECT_EQ(s.running(), 0);
    EXPECT_EQ(engine_->scoreAndQuits, 0);
    EXPECT_TRUE(askingView_.exits.empty());
    askingView_.answer = true;
    s.Command(kCmdStop);
    EXPECT_EQ(s.running(), -1);
    EXPECT_EQ(askingView_.asked.size(), 4u);
    s.Command(kCmdStop); // nothing runs: nothing to ask
    EXPECT_EQ(askingView_.asked.size(), 4u);
}

// The stop is given before the loop has turned once. By then the engine program has been launched,
// but the later steps of the start, the connection and the station program, still depend on the
// loop and must be dropped.
TEST_F(StartStop, StopWhileStartingStartsNothingMore) {
    Station().Command(kCmdExercise0 + 1);
    Station().Command(kCmdStop);
    // Gives any step left over from the cancelled start a chance to run. The checks for an empty
    // list below would mean little without it.
    loop_.RunOnce(std::chrono::milliseconds(50));
    ASSERT_TRUE(RunUntil(loop_, [&] { return Runs("plant").size() == 1; }));
    EXPECT_TRUE(Runs("station").empty());
    EXPECT_TRUE(engine_->connects.empty());
}

TEST_F(StartStop, EngineThatCannotStartEndsTheStation) {
    std::filesystem::remove(folder_.path() / "bin" / "engine.sh");
    // The engine is launched inside Command(), so its failure is printed before the call returns
    // and the capture can end right after it. The exit status 1 marks a failed start, whereas the
    // menu's exit gives 0.
    testing::internal::CaptureStdout();
    Station().Command(kCmdExercise0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Create Model Process failed (2).\n");
    EXPECT_EQ(view_.exits, std::vector<int>{1});
    EXPECT_EQ(Station().running(), -1);
}

TEST_F(StartStop, StationThatCannotStartClosesTheEngineAndEndsTheStation) {
    FakeWindow engine(loop_, window_class::kEngine);
    std::filesystem::remove_all(folder_.path() / "station");
    // Here the failure comes from a later step of the start, which runs from the loop. The capture
    // therefore has to stay open until the view has received its exit status, or the message would
    // be missed.
    testing::internal::CaptureStdout();
    Station().Command(kCmdExercise0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return !view_.exits.empty(); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Create DCS Process failed (2).\n");
    EXPECT_EQ(view_.exits, std::vector<int>{1});
    // The engine was already running when the station program failed to start, so its window must
    // be closed too; otherwise the engine would be left behind by a station that has ended.
    ASSERT_TRUE(RunUntil(loop_, [&] { return engine.closes == 1; }));
}

TEST_F(StartStop, ExitSaysGoodbyeAndStops) {
    FakeWindow engine(loop_, window_class::kEngine);
    StartAndWait(0);
    Station().Command(kCmdExit);
    EXPECT_EQ(view_.exits, std::vector<int>{0});
    EXPECT_EQ(Station().running(), -1);
    ASSERT_TRUE(RunUntil(loop_, [&] { return engine.closes == 1; }));
}

// --- engine commands ---

struct CommandRow {
    // Becomes the last part of the test's name, so within one table it must be unique and consist
    // of letters, digits and underscores, as GoogleTest requires.
    const char* label;
    int command;
    // The expected kind and value as the recording link stores them. Saving state 7, for example,
    // is kind 3 with value 7.
    SentCommand sent;
};

// One trainee after another: the question at the start, the trainee in the engine's settings,
// the previous trainee's states and sheet cleared after asking, the state menus' slots.
class Trainees : public StationFixture {
protected:
    // Records the trainee offered and the clearing question, and answers both from its fields. An
    // empty answer stands for a cancelled dialog, and clear decides whether the previous trainee's
    // files may go.
    struct TraineeView : testing_support::RecordingView {
        std::optional<Trainee> AskTrainee(const Trainee& offered) override {
            offers.push_back(offered);
            return answer;
        }
        bool Confirm(const std::string& gbkText) override {
            asked.push_back(platform::GbkToUtf8(gbkText));
            return clear;
        }
        std::vector<Trainee> offers;
        std::optional<Trainee> answer;
        std::vector<std::string> asked;
        bool clear = true;
    };
    // The base set-up runs first because everything here is written into its folder. The engine
    // script is replaced before Asking() creates the station, so the first start already runs the
    // version that notes the trainee.
    void SetUp() override {
        StationFixture::SetUp();
        const auto& dir = folder_.path();
        // The engine stand-in notes the trainee of its settings.
        testing_support::WriteFile(
            dir / "bin" / "engine.sh",
            "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$KESTRO_TRAINEE_NAME\" "
            "\"$KESTRO_TRAINEE_NUMBER\" \"$KESTRO_TRAINEE_ORGANISATION\" >> trainee.txt\n");
        ::chmod((dir / "bin" / "engine.sh").c_str(), 0755);
        testing_support::WriteFile(
            dir / "plant" / "user" / "pmdata01.idx",
            "Basic = a.bas\nProcess = a.prc\nStream = a.str\nUnit = a.unt\n"
            "Table = a.tab\nUpDown1 = u1\nUpDown2 = u2\nDownUp1 = d1\nDownUp2 = d2\n"
            "Command = cmd\nMark = mark.txt\nState = st\nBoard = board.dat\n$END\n");
        // drives_ maps drive D to this directory, so it has to exist before a path on that drive
        // is used.
        std::filesystem::create_directories(dir / "drive-D");
    }
    // Puts its station into the fixture's own station_, built with the view that asks. A station
    // that already exists is returned unchanged, whatever view it was built with, so this has to
    // be the first access in a test.
    TraineeStation& Asking() {
        if (!station_) {
            station_ =
                std::make_unique<TraineeStation>(loop_, Settings(), MakeLink(), traineeView_);
            station_->SetExercises(exercises_);
        }
        return *station_;
    }
    StationSettings Settings() override {
        StationSettings s = StationFixture::Settings();
        s.trainee = {"张三", "001", "一车间"};
        return s;
    }
    // Returns eight paths for exercise 0. Index n - 1 belongs to the numbered state n, from 1 to
    // 7, and index 7 to the automatically saved one.
    std::vector<std::filesystem::path> Slots() { return StateFiles(exercises_[0], folder_.path()); }
    // Initialised after the base class, so folder_ is already there to build the path from. The
    // variable is also set before SetUp() runs and before any station is created.
    testing_support::ScopedEnv drives_{"KESTRO_DRIVES",
                                       "D=" + (folder_.path() / "drive-D").string()};
    TraineeView traineeView_;
};

TEST_F(Trainees, TheTraineeAskedForReachesTheEnginesSettings) {
    // The untidy input is deliberate: the name has a leading blank and a trailing line break, and
    // the organisation has a tab inside. They must arrive as \"李四\" and \"化工 学院\", trimmed at the
    // ends and with a blank for the tab.
    traineeView_.answer = Trainee{" 李四\n", "007", "化工\t学院"};
    Asking().Command(kCmdExercise0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return !Asking().starting(); }));
    ASSERT_EQ(traineeView_.offers.size(), 1u);
    EXPECT_EQ(traineeView_.offers[0], (Trainee{"张三", "001", "一车间"})); // today's settings
    // The script writes its line from its own process, so the finished start sequence does not
    // guarantee the file yet. Waiting for some content avoids reading it too early.
    ASSERT_TRUE(RunUntil(loop_, [&] {
        return !testing_support::ReadFile(folder_.path() / "plant" / "trainee.txt").empty();
    }));
    // A line break or tab would break the score sheet's line: blanks, trimmed.
    EXPECT_EQ(testing_support::ReadFile(folder_.path() / "plant" / "trainee.txt"),
              "李四|007|化工 学院\n");
    Asking().StopExercise();
    Asking().Command(kCmdExercise0);
    // The trainee is asked for inside Command(), so the second offer can be read without turning
    // the loop. It holds the tidied texts, not the raw answer given above.
    ASSERT_EQ(traineeView_.offers.size(), 2u);
    EXPECT_EQ(traineeView_.offers[1], (Trainee{"李四", "007", "化工 学院"})); // the last one
}

TEST_F(Trainees, CancelStartsNothing) {
    traineeView_.answer.reset();
    Asking().Command(kCmdExercise0);
    EXPECT_EQ(Asking().running(), -1);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "plant" / "runs.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "plant" / "trainee.txt"));
}

TEST_F(Trainees, ANewTraineeClearsThePreviousStatesAndSheetAfterAsking) {
    const std::vector<std::filesystem::path> slots = Slots();
    ASSERT_EQ(slots.size(), 8u);
    // Fills the first slot, the last slot and the score sheet. With both ends of the list covered,
    // a clearing loop that stops one short would leave a file behind.
    const auto leaveStates = [&] {
        testing_support::WriteFile(slots[0], "state 1");
        testing_support::WriteFile(slots[7], "automatic state");
        testing_support::WriteFile(folder_.path() / "mark.txt", "previous sheet");
    };
    // Adds three yes-or-no results, so 3 means that everything is still there and 0 that
    // everything was removed. A value between them would reveal a partial clearing.
    const auto left = [&] {
        return std::filesystem::exists(slots[0]) + std::filesystem::exists(slots[7]) +
               std::filesystem::exists(folder_.path() / "mark.txt");
    };
    leaveStates();
    traineeView_.answer = Trainee{"李四", "007", ""};
    traineeView_.clear = false; // "否": everything stays
    // The previous trainee is the one from the settings, 张三, and the answer is 李四, so the station
    // has a reason to ask even at its first start.
    Asking().Command(kCmdExercise0);
    EXPECT_EQ(traineeView_.asked.size(), 1u);
    EXPECT_EQ(left(), 3);
    Asking().StopExercise();

    traineeView_.answer = Trainee{"王五", "008", ""};
    traineeView_.clear = true;
    Asking().Command(kCmdExercise0);
    EXPECT_EQ(traineeView_.asked.size(), 2u);
    EXPECT_EQ(left(), 0);
    Asking().StopExercise();

    // The same trainee again keeps its own states, unasked.
    leaveStates();
    // The answer is still 王五, who was also the trainee of the last start. Nobody new sits down, so
    // the question count stays at 2 and all three files survive.
    Asking().Command(kCmdExercise0);
    EXPECT_EQ(traineeView_.asked.size(), 2u);
    EXPECT_EQ(left(), 3);
}

TEST_F(Trainees, StateMenusShowTheSlotsThatHoldAStateAndWhenSaved) {
    const std::vector<std::filesystem::path> slots = Slots();
    ASSERT_EQ(slots.size(), 8u);
    traineeView_.answer = Trainee{"张三", "001", "一车间"};
    Asking().Command(kCmdExercise0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return !Asking().starting(); }));
    testing_support::WriteFile(slots[1], "state 2"); // saved by the engine meanwhile
    // The slot file was written after the exercise had started, so the menu's knowledge of the
    // slots is refreshed before the tree is fetched.
    Asking().UpdateStateSlots();
    const MenuItem menu = Asking().MainMenuTree();
    // The label, two blanks and the time in brackets, as in \"状态2  (09:30:00)\". Menu texts are
    // compared as UTF-8 directly, unlike the station's name and titles, which go through Utf8().
    const std::regex savedAt("状态2  \\(\\d\\d:\\d\\d:\\d\\d\\)");
    EXPECT_TRUE(std::regex_match(FindItem(menu, kCmdSaveState1 + 1)->text, savedAt))
        << FindItem(menu, kCmdSaveState1 + 1)->text;
    EXPECT_TRUE(std::regex_match(FindItem(menu, kCmdRestoreState1 + 1)->text, savedAt));
    EXPECT_TRUE(FindItem(menu, kCmdRestoreState1 + 1)->enabled);
    // Slot 1 is empty, so its save item shows the bare label without a time. The restore items of
    // empty slots are greyed, since there is nothing to load.
    EXPECT_EQ(FindItem(menu, kCmdSaveState1)->text, "状态1");
    EXPECT_FALSE(FindItem(menu, kCmdRestoreState1)->enabled); // holds nothing
    EXPECT_FALSE(FindItem(menu, kCmdRestoreAuto)->enabled);
}

class EngineCommands : public StationFixture, public testing::WithParamInterface<CommandRow> {};

TEST_P(EngineCommands, SendTheirKindAndValue) {
    StartAndWait(0);
    // The whole list is compared below, so the menu item must send exactly one command, and the
    // start of the exercise must have sent none.
    Station().Command(GetParam().command);
    EXPECT_EQ(engine_->commands, std::vector<SentCommand>{GetParam().sent});
    EXPECT_TRUE(boxes_.messages().empty());
}

// Values count from 1 while menu ids are offsets from the first item, so kCmdTimeScale1 + 7 sends
// 8. In kind 5 the value 1 clears, so fault n is sent as n + 1 and fault 8 as 9. Restoring the
// automatic state takes 8, after the seven numbered ones. Two fault ids are written as plain
// numbers, which pins the ids themselves and not just the helper.
INSTANTIATE_TEST_SUITE_P(Menu, EngineCommands,
                         testing::Values(CommandRow{"Fastest", kCmdTimeScale1, {1, 1}},
                                         CommandRow{"HalfRealTime", kCmdTimeScale1 + 7, {1, 8}},
                                         CommandRow{"SaveState1", kCmdSaveState1, {3, 1}},
                                         CommandRow{"SaveState7", kCmdSaveState1 + 6, {3, 7}},
                                         CommandRow{"RestoreState1", kCmdRestoreState1, {4, 1}},
                                         CommandRow{"RestoreState7", kCmdRestoreState1 + 6, {4, 7}},
                                         CommandRow{"RestoreAutoSaved", kCmdRestoreAuto, {4, 8}},
                                         CommandRow{"ClearFaults", kCmdClearFaults, {5, 1}},
                                         CommandRow{"Fault1", kCmdFault1, {5, 2}},
                                         CommandRow{"Fault2", 32836, {5, 3}},
                                         CommandRow{"Fault8", 32842, {5, 9}},
                                         CommandRow{"ScoreAndPause", kCmdScoreAndPause, {6, 2}},
                                         CommandRow{"Continue", kCmdContinue, {6, 3}}),
                         [](const auto& info) { return info.param.label; });

class Menus : public StationFixture {};

TEST_F(Menus, TimeScaleCheckMovesToTheChosenItem) {
    StartAndWait(0);
    // The start of an exercise marks the eighth speed item. This has to hold first, or the later
    // check that the mark has left it would prove nothing.
    EXPECT_TRUE(FindItem(Station().MainMenuTree(), kCmdTimeScale1 + 7)->checked);
    Station().Command(kCmdTimeScale1 + 1);
    const MenuItem menu = Station().MainMenuTree();
    EXPECT_TRUE(FindItem(menu, kCmdTimeScale1 + 1)->checked);
    EXPECT_FALSE(FindItem(menu, kCmdTimeScale1 + 7)->checked);
}

TEST_F(Menus, FaultIsSentOnceUntilTheFaultsAreCleared) {
    StartAndWait(0);
    for (int n = 1; n <= kFaultEntries; ++n) Station().Command(FaultCommand(n));
    EXPECT_TRUE(Station().menus().clearFaultsEnabled);
    // The second round repeats every fault. Each item stays checked but sends nothing, so the
    // count below is still 8 and not 16.
    for (int n = 1; n <= kFaultEntries; ++n) {
        Station().Command(FaultCommand(n));
        EXPECT_TRUE(FindItem(Station().MainMenuTree(), FaultCommand(n))->checked);
    }
    ASSERT_EQ(engine_->commands.size(), 8u);
    Station().Command(kCmdClearFaults);
    EXPECT_EQ(engine_->commands.back(), (SentCommand{5, 1}));
    EXPECT_FALSE(FindItem(Station().MainMenuTree(), FaultCommand(3))->checked);
    // Clearing leaves its own item as it was: only the start of an exercise greys it.
    EXPECT_TRUE(FindItem(Station().MainMenuTree(), kCmdClearFaults)->enabled);
    // Every item is armed again.
    for (int n = 1; n <= kFaultEntries; ++n) Station().Command(FaultCommand(n));
    // Eight faults, one clear and eight faults again make 17. The repeated round in between added
    // nothing.
    ASSERT_EQ(engine_->commands.size(), 17u);
    // Index 8 is the clear command, so the second series occupies indexes 9 to 16. For n = 1 that
    // is index 9 with value 2, and for n = 8 index 16 with value 9.
    for (int n = 1; n <= kFaultEntries; ++n)
        EXPECT_EQ(engine_->commands[8 + n], (SentCommand{5, static_cast<float>(n + 1)}));
}

TEST_F(Menus, ScoringItemsFollowPauseContinueAndEnd) {
    StartAndWait(0);
    // Fetches a new tree at every call, so that each check sees the state left by the command just
    // before it.
    const auto enabled = [&](int id) { return FindItem(Station().MainMenuTree(), id)->enabled; };
    Station().Command(kCmdScoreAndPause);
    EXPECT_TRUE(FindItem(Station().MainMenuTree(), kCmdScoreAndPause)->checked);
    EXPECT_TRUE(enabled(kCmdViewSheet));
    EXPECT_TRUE(enabled(kCmdContinue));
    Station().Command(kCmdContinue);
    EXPECT_FALSE(FindItem(Station().MainMenuTree(), kCmdScoreAndPause)->checked);
    EXPECT_FALSE(enabled(kCmdContinue));
    // Continuing greys only its own item again. The sheet can still be requested, which the next
    // command relies on.
    EXPECT_TRUE(enabled(kCmdViewSheet));
    Station().Command(kCmdViewSheet);
    EXPECT_EQ(engine_->sheetRequests, 1);
    Station().Command(kCmdScoreAndEnd);
    EXPECT_EQ(engine_->scoreAndQuits, 1);
    // After scoring and ending, all four scoring items are greyed at once, so none of them can
    // address an exercise that is over.
    for (int id : {kCmdViewSheet, kCmdScoreAndEnd, kCmdScoreAndPause, kCmdContinue})
        EXPECT_FALSE(enabled(id)) << id;
}

// The marks follow the engine's run state, whichever station changed it (the operator station,
// kestro-ctl): speed, faults, scoring pause.
TEST_F(Menus, MarksFollowTheEnginesRunState) {
    StartAndWait(0);
    // The station installs this callback on the link. Calling an empty std::function would throw,
    // so its presence is checked before the test plays the engine's part.
    ASSERT_TRUE(engine_->onRunState);
    const auto checked = [&](int id) { return FindItem(Station().MainMenuTree(), id)->checked; };
    const auto enabled = [&](int id) { return FindItem(Station().MainMenuTree(), id)->enabled; };
    link::RunStateRecord state;
    // Speed levels count from 1, so level 2 is the item at kCmdTimeScale1 + 1. The value 0 means
    // that no level was chosen and is used further down.
    state.speedLevel = 2;
    // The fault set is a bit mask in which fault number k occupies bit k - 1. FaultNumber() turns
    // the menu entry into the engine's number first, and the one is widened to 64 bits before the
    // shift so that high numbers fit.
    state.faults = std::uint64_t{1} << (command::FaultNumber(4) - 1);
    state.paused = 1;
    state.frozen = 1;
    state.scored = 1;
    engine_->onRunState(state);
    EXPECT_TRUE(checked(kCmdTimeScale1 + 1));
    EXPECT_FALSE(checked(kCmdTimeScale1 + 7));
    for (int n = 1; n <= kFaultEntries; ++n) EXPECT_EQ(checked(FaultCommand(n)), n == 4) << n;
    EXPECT_TRUE(enabled(kCmdClearFaults));
    EXPECT_TRUE(checked(kCmdScoreAndPause));
    EXPECT_TRUE(enabled(kCmdContinue));
    // A fault the engine runs is not sent again from here.
    Station().Command(FaultCommand(4));
    EXPECT_TRUE(engine_->commands.empty());

    // The same record is reported again with the faults and the pause gone. The marks must be
    // taken back as well as set, because another station may have cleared them.
    state.faults = 0;
    state.paused = 0;
    state.frozen = 0;
    state.speedLevel = 0; // none chosen: the mark stays
    engine_->onRunState(state);
    EXPECT_TRUE(checked(kCmdTimeScale1 + 1));
    EXPECT_FALSE(checked(FaultCommand(4)));
    EXPECT_FALSE(checked(kCmdScoreAndPause));
    EXPECT_FALSE(enabled(kCmdContinue));

    // After the exercise nothing is marked from a late answer.
    Station().StopExercise();
    state.paused = 1;
    // An answer that was under way when the exercise stopped can still arrive. It reports a pause,
    // and the stopped station has to ignore it.
    engine_->onRunState(state);
    EXPECT_FALSE(checked(kCmdScoreAndPause));
}

// Keyboard navigation of a pop-up starts on its first enabled item: in the scoring pop-up that
// is "查看成绩单" for as long as the exercise runs, never "评分并终止仿真".
TEST_F(Menus, ScoringPopupStartsOnViewSheetWhileTheExerciseRuns) {
    // Walks the seventh top-level entry, the scoring pop-up, and returns the id of its first
    // enabled item that is not a separator, or 0 if there is none. If the main menu gets a new
    // entry before it, the index 6 must move along; at() throws if the menu becomes too short.
    const auto firstEnabled = [&] {
        const MenuItem tree = Station().MainMenuTree();
        for (const MenuItem& item : tree.items.at(6).items)
            if (item.enabled && !item.separator()) return item.id;
        return 0;
    };
    EXPECT_EQ(firstEnabled(), 0); // nothing runs
    StartAndWait(0);
    EXPECT_EQ(firstEnabled(), kCmdViewSheet);
    Station().Command(kCmdScoreAndPause);
    EXPECT_EQ(firstEnabled(), kCmdViewSheet);
    Station().Command(kCmdContinue);
    EXPECT_EQ(firstEnabled(), kCmdViewSheet);
}

// One failing send per row. The number in the text tells the kinds apart: 600 for an ordinary
// command, 2000 for the sheet request and 3000 for scoring and ending.
struct FailedSendRow {
    const char* label;
    int command;
    const char* text;
};

class FailedSends : public StationFixture, public testing::WithParamInterface<FailedSendRow> {};

TEST_P(FailedSends, ShowTheirCode) {
    StartAndWait(0);
    // Switched off only after the start has finished, so the failure belongs to the one command
    // under test and the box count can be exactly one.
    engine_->sendWorks = false;
    Station().Command(GetParam().command);
    ASSERT_EQ(boxes_.messages().size(), 1u);
    EXPECT_EQ(boxes_.messages()[0].text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, FailedSends,
    testing::Values(FailedSendRow{"Command", kCmdSaveState1, "msg600消息发送错误!"},
                    FailedSendRow{"Sheet", kCmdViewSheet, "msg2000消息发送错误!"},
                    FailedSendRow{"ScoreAndEnd", kCmdScoreAndEnd, "msg3000消息发送错误!"}),
    [](const auto& info) { return info.param.label; });

struct WarningRow {
    const char* label;
    int exercise; // -1: none running
    int command;
    const char* text;
};

class Warnings : public StationFixture, public testing::WithParamInterface<WarningRow> {};

TEST_P(Warnings, ExplainWhatIsMissing) {
    // A negative index leaves the station idle. That lets one test body cover both the warnings
    // for an idle station and the one that needs a running exercise.
    if (GetParam().exercise >= 0) StartAndWait(GetParam().exercise);
    Station().Command(GetParam().command);
    ASSERT_EQ(boxes_.messages().size(), 1u);
    EXPECT_EQ(boxes_.messages()[0].text, GetParam().text);
    EXPECT_EQ(boxes_.messages()[0].caption, "警告");
}

// The field window appears twice because the reason differs. With nothing running the trainee is
// told to start an exercise first; exercise 0 runs but has no field view configured, which gives
// the other text.
INSTANTIATE_TEST_SUITE_P(Menu, Warnings,
                         testing::Values(WarningRow{"StationWindow", -1, kCmdShowStation,
                                                    "必须先运行工艺仿真，才能打开TORQ窗口!"},
                                         WarningRow{"FieldWindow", -1, kCmdShowFieldView,
                                                    "必须先运行工艺仿真，才能打开Vistrel窗口!"},
                                         WarningRow{"NoFieldView", 0, kCmdShowFieldView,
                                                    "该工艺仿真没有配置Vistrel窗口!"},
                                         WarningRow{"Manual", -1, kCmdManual,
                                                    "必须先运行仿真软件，才能查看对应帮助!"}),
                         [](const auto& info) { return info.param.label; });

TEST_F(Menus, StationWindowIsShownOrStartedAgain) {
    StartAndWait(0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return Runs("station").size() == 1; }));
    {
        // The window lives only inside this block. While it exists the command shows it, and no
        // new program is needed.
        FakeWindow torq(loop_, window_class::kStation);
        Station().Command(kCmdShowStation);
        ASSERT_TRUE(RunUntil(loop_, [&] { return torq.shows == 1; }));
    }
    // The fake window is gone at this point, so the same command finds nothing to show and has to
    // start the station program a second time.
    Station().Command(kCmdShowStation);
    ASSERT_TRUE(RunUntil(loop_, [&] { return Runs("station").size() == 2; }));
}

TEST_F(Menus, SheetIsStoredInMarkTxtAndShown) {
    StartAndWait(0);
    // Plays the engine's reply. With false as the second argument the sheet is stored and then
    // shown to the trainee; the final sheet of a stop comes with true and is only stored.
    engine_->onSheet("score 95\n", false);
    ASSERT_EQ(view_.sheets.size(), 1u);
    EXPECT_EQ(view_.sheets[0], folder_.path() / "mark.txt");
    EXPECT_EQ(testing_support::ReadFile(folder_.path() / "mark.txt"), "score 95\n");
}

// A sheet that cannot be stored (the disk is full) keeps the previous mark.txt and tells the
// trainee; an empty sheet (the engine had none to give) is said so and shown nowhere.
TEST_F(Menus, SheetThatCannotBeStoredKeepsTheOldMarkTxtAndSaysSo) {
    StartAndWait(0);
    engine_->onSheet("score 95\n", false);
    ASSERT_EQ(view_.sheets.size(), 1u);
    // A separate capture opened after the start, so its count begins at zero and covers only the
    // two failing sheets.
    platform::MessageCapture boxes;
    {
        // The new sheet is 30 bytes long, far above the limit of 4, so storing it fails as on a
        // full disk. The limit ends with the block, before the checks and the following call.
        platform::testing_support::ScopedFileSizeLimit full(4);
        engine_->onSheet("score 40, a much longer sheet\n", false);
    }
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_NE(boxes.messages()[0].text.find("写入错误"), std::string::npos);
    EXPECT_EQ(testing_support::ReadFile(folder_.path() / "mark.txt"), "score 95\n");
    engine_->onSheet("", false);
    ASSERT_EQ(boxes.messages().size(), 2u);
    EXPECT_NE(boxes.messages()[1].text.find("没有收到成绩单"), std::string::npos);
    // Still the one sheet from the beginning: neither the sheet that could not be stored nor the
    // empty one was shown, and the old file content has survived both.
    EXPECT_EQ(view_.sheets.size(), 1u);
    EXPECT_EQ(testing_support::ReadFile(folder_.path() / "mark.txt"), "score 95\n");
}

// --- teacher ---

class TeacherCodes : public StationFixture {
protected:
    // Builds a message with just the code and the exercise set. The remaining fields keep the
    // defaults of TeacherMessage, which is enough for codes without a text.
    TeacherMessage Message(int code, int exercise = 0) {
        TeacherMessage m;
        m.code = code;
        m.exercise = exercise;
        return m;
    }
};

TEST_F(TeacherCodes, StartAndStopLikeTheMenu) {
    Station().OnTeacherMessage(Message(kTeacherStart, 1));
    EXPECT_EQ(Station().running(), 1);
    Station().OnTeacherMessage(Message(kTeacherStop));
    EXPECT_EQ(Station().running(), -1);
    // An exercise tray.ini does not have.
    Station().OnTeacherMessage(Message(kTeacherStart, 2));
    // A negative index must be refused as well as one past the end. The number comes from the
    // wire, and used unchecked it would reach outside the exercise list.
    Station().OnTeacherMessage(Message(kTeacherStart, -1));
    EXPECT_EQ(Station().running(), -1);
}

TEST_F(TeacherCodes, TextGoesToTheInformationWindow) {
    StartAndWait(0);
    TeacherMessage m = Message(kTeacherText);
    SetTeacherText(m, platform::Utf8ToGbk("请开始开车操作 <b>x</b>"));
    Station().OnTeacherMessage(m);
    ASSERT_EQ(Station().infoLines().size(), 1u);
    const std::string line = Utf8(Station().infoLines()[0]);
    // The line starts with the time, 8 characters, followed by 5 blanks, which gives the 13 bytes
    // cut off here. The teacher's text follows from byte 13, and the markup in it stays as plain
    // characters.
    EXPECT_TRUE(
        std::regex_match(line.substr(0, 13), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]     ")))
        << line;
    EXPECT_EQ(line.substr(13), "请开始开车操作 <b>x</b>");
    EXPECT_EQ(view_.infoShown, 1);
}

TEST_F(TeacherCodes, ShutdownWithoutTheSettingIsRefused) {
    std::vector<std::vector<std::string>> runs;
    // Replaces the function that would run the shutdown with a recorder. It must be set before the
    // message is handed over, so that the test cannot switch off the machine it runs on.
    Station().runShutdown = [&](const std::vector<std::string>& argv) {
        runs.push_back(argv);
        return true;
    };
    Station().OnTeacherMessage(Message(kTeacherShutdown));
    EXPECT_TRUE(runs.empty());
    ASSERT_EQ(Station().infoLines().size(), 1u);
    EXPECT_NE(Utf8(Station().infoLines()[0]).find("已拒绝"), std::string::npos);
}

TEST_F(TeacherCodes, ManualItemGreyedAndEnabled) {
    Station().OnTeacherMessage(Message(kTeacherManualOff));
    EXPECT_FALSE(FindItem(Station().MainMenuTree(), kCmdManual)->enabled);
    Station().OnTeacherMessage(Message(kTeacherManualOn));
    EXPECT_TRUE(FindItem(Station().MainMenuTree(), kCmdManual)->enabled);
}

// Turns on the one setting that the refusal test above leaves off, so the two tests together cover
// both sides of the same check.
class ShutdownAllowed : public TeacherCodes {
protected:
    StationSettings Settings() override {
        StationSettings s = TeacherCodes::Settings();
        s.allowShutdown = true;
        return s;
    }
};

TEST_F(ShutdownAllowed, RunsTheShutdownArgumentVector) {
    std::vector<std::vector<std::string>> runs;
    Station().runShutdown = [&](const std::vector<std::string>& argv) {
        runs.push_back(argv);
        return true;
    };
    Station().OnTeacherMessage(Message(kTeacherShutdown));
    // The command is passed as separate arguments, program first, and it is run exactly once. The
    // recorder returns true, so the station sees the shutdown as started.
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{"/sbin/shutdown", "-h", "now"}}));
}

// The teacher over the wire: port 8001's messages reach the station.
struct WireTeacher {
    // Installs the handlers before connecting, so no event is lost, and then runs the shared loop
    // until the connection stands or has failed. The handlers capture this, so the object must
    // stay where it was created.
    WireTeacher(platform::EventLoop& loop, std::uint16_t port) : socket(loop) {
        socket.onClose = [this](int) { closed = true; };
        socket.onConnect = [this](int error) { connected = error == 0; };
        socket.onReceive = [this] {
            char buffer[2048];
            // Reads until nothing more is available, since one notification can stand for more
            // than one buffer of 2048 bytes. The loop ends on zero or a negative result, which
            // keeps the cast to an unsigned size valid.
            for (long n; (n = socket.Receive(buffer, sizeof(buffer))) > 0;)
                received.append(buffer, static_cast<std::size_t>(n));
        };
        socket.Connect("127.0.0.1", port);
        RunUntil(loop, [this] { return connected || closed; });
    }
    // The message goes out as the raw bytes of the structure, so the layout of TeacherMessage is
    // itself the wire format.
    void Send(int code, int exercise = 0) {
        TeacherMessage m;
        m.code = code;
        m.exercise = exercise;
        socket.Send(&m, sizeof(m));
    }
    void SendText(const std::string& utf8) {
        TeacherMessage m;
        m.code = kTeacherText;
        SetTeacherText(m, platform::Utf8ToGbk(utf8));
        socket.Send(&m, sizeof(m));
    }
    platform::AsyncSocket socket;
    bool connected = false;
    bool closed = false;
    std::string received;
};

TEST_F(TeacherCodes, LoopbackTeacherStartsExerciseZero) {
    // Port 0 lets the system choose a free port, so tests can run side by side. The chosen number
    // is then read back from the teacher endpoint.
    ASSERT_TRUE(Station().ListenForTeacher(0));
    WireTeacher teacher(loop_, Station().teacher().port());
    teacher.Send(kTeacherStart, 0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return Station().running() == 0; }));
}

TEST_F(TeacherCodes, TeacherFetchesMarkTxt) {
    testing_support::WriteFile(folder_.path() / "mark.txt", "score 80\n");
    ASSERT_TRUE(Station().ListenForTeacher(0));
    WireTeacher teacher(loop_, Station().teacher().port());
    teacher.Send(kTeacherFetchSheet);
    // The sheet \"score 80\\n\" is 9 bytes long and may arrive in pieces, so the test waits for
    // the full length before comparing.
    ASSERT_TRUE(RunUntil(loop_, [&] { return teacher.received.size() >= 9; }));
    EXPECT_EQ(teacher.received, "score 80\n");
}

TEST_F(TeacherCodes, ExitSendsTheTeacherAClosingMessage) {
    ASSERT_TRUE(Station().ListenForTeacher(0));
    WireTeacher teacher(loop_, Station().teacher().port());
    // A client can be connected before the server side has accepted it. Exiting earlier could mean
    // that the station has no teacher to send the closing message to.
    ASSERT_TRUE(RunUntil(loop_, [&] { return Station().teacher().connected(); }));
    Station().Command(kCmdExit);
    ASSERT_TRUE(RunUntil(loop_, [&] { return teacher.received.size() >= kTeacherMessageBytes; }));
    TeacherMessage closing;
    // Copies the bytes into a real object instead of casting the buffer, which might not be
    // aligned for the structure.
    std::memcpy(&closing, teacher.received.data(), sizeof(closing));
    EXPECT_EQ(closing.close, 1);
}

// A box of the station is open (its loop runs) while teachers speak: what they send is carried
// out after the box has closed, in order; a newer teacher connection does not lose what the
// older one sent.
class ModalBox : public TeacherCodes {
protected:
    // Confirm() runs duringBox before it returns, so the station is still inside its own command
    // while the callback turns the loop, as with a real modal box. The answer is no, which cancels
    // the command that asked.
    struct BoxView : testing_support::RecordingView {
        bool Confirm(const std::string&) override {
            if (duringBox) duringBox();
            return false;
        }
        std::function<void()> duringBox;
    };
    TraineeStation& BoxStation() {
        if (!boxStation_) {
            boxStation_ = std::make_unique<TraineeStation>(loop_, Settings(), MakeLink(), boxView_);
            boxStation_->SetExercises(exercises_);
        }
        return *boxStation_;
    }
    BoxView boxView_;
    std::unique_ptr<TraineeStation> boxStation_;
};

TEST_F(ModalBox, TeacherMessagesDuringABoxAreCarriedOutAfterIt) {
    TraineeStation& s = BoxStation();
    ASSERT_TRUE(s.ListenForTeacher(0));
    WireTeacher first(loop_, s.teacher().port());
    ASSERT_TRUE(RunUntil(loop_, [&] { return s.teacher().connected(); }));
    // Everything in here happens while the box is open. Two messages come from the first teacher
    // and one from the second, so three must be waiting, with none of them shown or carried out
    // yet.
    boxView_.duringBox = [&] {
        first.SendText("一");
        first.Send(kTeacherStart, 0);
        // Local to the callback, so this connection is closed again before the box returns. Its
        // message has already been queued by then and must still be carried out.
        WireTeacher second(loop_, s.teacher().port()); // replaces the first
        second.SendText("二");
        ASSERT_TRUE(RunUntil(loop_, [&] { return s.teacherMessagesWaiting() == 3; }));
        EXPECT_TRUE(s.infoLines().empty());
        EXPECT_EQ(s.running(), -1);
    };
    s.Command(kCmdExit); // asks; the answer is "否"
    EXPECT_TRUE(boxView_.exits.empty());
    // Once the box has closed, the queue is worked off from the loop. Both texts appear in the
    // order in which they were sent, and the start between them takes effect as well.
    ASSERT_TRUE(RunUntil(loop_, [&] { return s.infoLines().size() == 2; }));
    EXPECT_NE(Utf8(s.infoLines()[0]).find("一"), std::string::npos);
    EXPECT_NE(Utf8(s.infoLines()[1]).find("二"), std::string::npos);
    EXPECT_EQ(s.running(), 0);
    EXPECT_EQ(s.teacherMessagesWaiting(), 0u);
}

// A stop asks the engine for its final sheet: "mark.txt" keeps it, and the teacher's 3000 right
// behind the 111 gets that sheet, not the one the trainee viewed last.
class FinalSheet : public TeacherCodes {
protected:
    StationSettings Settings() override {
        StationSettings s = TeacherCodes::Settings();
        // Long enough that the sheet delivered by the test ends the wait, and not the time limit.
        // With a short wait the window could close before the checks in between.
        s.finalSheetWait = std::chrono::seconds(20);
        return s;
    }
};

TEST_F(FinalSheet, StopKeepsTheFinalSheetForTheTeacher) {
    testing_support::WriteFile(folder_.path() / "mark.txt", "viewed half-way\n");
    FakeWindow engineWindow(loop_, window_class::kEngine);
    StartAndWait(0);
    ASSERT_TRUE(Station().ListenForTeacher(0));
    WireTeacher teacher(loop_, Station().teacher().port());
    teacher.Send(kTeacherStop);
    teacher.Send(kTeacherFetchSheet);
    ASSERT_TRUE(RunUntil(loop_, [&] { return engine_->scoreAndQuits == 1; }));
    // The exercise counts as over at once, although the engine's window and connection are kept
    // until the final sheet is in.
    EXPECT_EQ(Station().running(), -1);
    // The stop has been handled, and the fetch behind it is held back. Answering it now would send
    // the old \"viewed half-way\" content of the file.
    ASSERT_TRUE(RunUntil(loop_, [&] { return Station().teacherMessagesWaiting() == 1; }));
    EXPECT_TRUE(teacher.received.empty());
    EXPECT_EQ(engineWindow.closes, 0); // not before its sheet is in
    ASSERT_TRUE(engine_->onSheet);
    // The second argument marks this as the final sheet. Its arrival stores the file, releases the
    // waiting fetch and lets the engine's window be closed.
    engine_->onSheet(platform::Utf8ToGbk("final 72\n"), true);
    ASSERT_TRUE(RunUntil(loop_, [&] { return teacher.received.size() >= 9; }));
    EXPECT_EQ(teacher.received, "final 72\n");
    EXPECT_EQ(testing_support::ReadFile(folder_.path() / "mark.txt"), "final 72\n");
    ASSERT_TRUE(RunUntil(loop_, [&] { return engineWindow.closes == 1; }));
    EXPECT_FALSE(engine_->isConnected);
    EXPECT_TRUE(view_.sheets.empty()); // kept, not shown
}

class ForeignTeacher : public TeacherCodes {
protected:
    StationSettings Settings() override {
        StationSettings s = TeacherCodes::Settings();
        s.teacherAllow = {"10.9.8.7"};
        return s;
    }
};

TEST_F(ForeignTeacher, AddressNotInTheSettingIsRefused) {
    ASSERT_TRUE(Station().ListenForTeacher(0));
    WireTeacher teacher(loop_, Station().teacher().port());
    // Sent straight after connecting, before the test has seen the refusal, so the message may
    // already be on its way when the station closes the connection.
    teacher.Send(kTeacherStart, 0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return teacher.closed; }));
    // One more turn for a message that might have been read before the close. The exercise must
    // still not have started.
    loop_.RunOnce(std::chrono::milliseconds(20));
    EXPECT_EQ(Station().running(), -1);
}

// --- the instructor's extension codes ---

struct ExtensionRow {
    const char* label;
    int code;
    int command; // the menu item the code stands for
};

// Each code against the menu item it stands for, on two stations running the same exercise.
class ExtensionCodes : public TeacherCodes, public testing::WithParamInterface<ExtensionRow> {
protected:
    // A second station beside the fixture's, driven through its menu.
    void StartMenuStation() {
        // Uses a link of its own instead of MakeLink(), so engine_ keeps pointing to the first
        // station's recorder and the two command lists stay apart.
        auto link = std::make_unique<testing_support::RecordingEngineLink>();
        // The plain pointer is taken before the ownership moves into the station. It stays usable
        // only as long as menuStation_ lives.
        menuEngine_ = link.get();
        menuStation_ =
            std::make_unique<TraineeStation>(loop_, Settings(), std::move(link), menuView_);
        menuStation_->SetExercises(exercises_);
        menuStation_->Command(kCmdExercise0);
        ASSERT_TRUE(RunUntil(loop_, [&] { return !menuStation_->starting(); }));
    }
    // Compares the parts of the menu state that commands change. Run with the same exercise, both
    // stations must agree in all of them, whichever way the command came in.
    static void ExpectSameMenus(const MenuState& a, const MenuState& b) {
        EXPECT_EQ(a.timeScale, b.timeScale);
        EXPECT_EQ(a.faultChecked, b.faultChecked);
        EXPECT_EQ(a.clearFaultsEnabled, b.clearFaultsEnabled);
        EXPECT_EQ(a.scoringEnabled, b.scoringEnabled);
        EXPECT_EQ(a.pauseChecked, b.pauseChecked);
    }
    // Declared before menuStation_, so that it is destroyed after the station that was constructed
    // with it.
    testing_support::RecordingView menuView_;
    testing_support::RecordingEngineLink* menuEngine_ = nullptr;
    std::unique_ptr<TraineeStation> menuStation_;
};

TEST_P(ExtensionCodes, SendWhatTheirMenuItemSends) {
    StartAndWait(0);
    StartMenuStation();
    Station().OnTeacherMessage(Message(GetParam().code));
    menuStation_->Command(GetParam().command);
    // Two empty lists would also be equal, so the menu side has to have sent its one command
    // before the comparison means anything.
    ASSERT_EQ(menuEngine_->commands.size(), 1u);
    EXPECT_EQ(engine_->commands, menuEngine_->commands);
    ExpectSameMenus(Station().menus(), menuStation_->menus());
    // A fault set twice goes once, as its menu item.
    Station().OnTeacherMessage(Message(GetParam().code));
    menuStation_->Command(GetParam().command);
    // Both histories are compared instead of a fixed count, because the rows need not behave alike
    // when repeated: a fault that is already set is not sent again.
    EXPECT_EQ(engine_->commands, menuEngine_->commands);
}

// The code helpers count from 1 and the menu offsets from 0, so SaveState(7) belongs to
// kCmdSaveState1 + 6. RestoreState(8) is the automatic state, which has a menu item of its own.
INSTANTIATE_TEST_SUITE_P(
    Instructor, ExtensionCodes,
    testing::Values(ExtensionRow{"Fault1", teacher_code::SetFault(1), kCmdFault1},
                    ExtensionRow{"Fault2", teacher_code::SetFault(2), FaultCommand(2)},
                    ExtensionRow{"Fault8", teacher_code::SetFault(8), FaultCommand(8)},
                    ExtensionRow{"ClearFaults", teacher_code::kClearFaults, kCmdClearFaults},
                    ExtensionRow{"Fastest", teacher_code::TimeScale(1), kCmdTimeScale1},
                    ExtensionRow{"HalfRealTime", teacher_code::TimeScale(8), kCmdTimeScale1 + 7},
                    ExtensionRow{"SaveState1", teacher_code::SaveState(1), kCmdSaveState1},
                    ExtensionRow{"SaveState7", teacher_code::SaveState(7), kCmdSaveState1 + 6},
                    ExtensionRow{"RestoreState1", teacher_code::RestoreState(1), kCmdRestoreState1},
                    ExtensionRow{"RestoreAuto", teacher_code::RestoreState(8), kCmdRestoreAuto},
                    ExtensionRow{"ScoreAndPause", teacher_code::kScoreAndPause, kCmdScoreAndPause},
                    ExtensionRow{"Continue", teacher_code::kContinue, kCmdContinue}),
    [](const auto& info) { return info.param.label; });

TEST_F(TeacherCodes, UnknownCodesAreDiscarded) {
    StartAndWait(0);
    // An exercise is running, so a code wrongly taken for a command would leave a trace in the
    // recorded list. The negative value checks that the sign is not dropped.
    for (const int code : {0, 112, 200, 209, 211, 220, 229, 230, 238, 240, 249, 253, 299, -250})
        Station().OnTeacherMessage(Message(code));
    EXPECT_TRUE(engine_->commands.empty());
    EXPECT_EQ(Station().running(), 0);
    EXPECT_TRUE(boxes_.messages().empty());
}

// A plain test on the parameterised class, used for its second station. It has no row, so
// GetParam() must not be called here. The sheet request is counted separately from the commands,
// which is why it does not fit the table above.
TEST_F(ExtensionCodes, ViewSheetAsksTheEngineAsItsMenuItem) {
    StartAndWait(0);
    StartMenuStation();
    Station().OnTeacherMessage(Message(teacher_code::kViewSheet));
    menuStation_->Command(kCmdViewSheet);
    EXPECT_EQ(menuEngine_->sheetRequests, 1);
    EXPECT_EQ(engine_->sheetRequests, menuEngine_->sheetRequests);
    EXPECT_TRUE(engine_->commands.empty());
}

TEST_F(TeacherCodes, LoopbackTeacherFreezesTheStation) {
    StartAndWait(0);
    ASSERT_TRUE(Station().ListenForTeacher(0));
    WireTeacher teacher(loop_, Station().teacher().port());
    teacher.Send(teacher_code::kScoreAndPause);
    // The code travels through the socket, so the test waits for the first recorded command before
    // it compares the list and the pause mark.
    ASSERT_TRUE(RunUntil(loop_, [&] { return !engine_->commands.empty(); }));
    EXPECT_EQ(engine_->commands,
              (std::vector<SentCommand>{{command::kScoring, command::kScoreAndPause}}));
    EXPECT_TRUE(Station().menus().pauseChecked);
}

} // namespace
} // namespace kestro::vorlanta
