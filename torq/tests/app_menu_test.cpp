/*
 * Tests the station's commands at three depths: the messages the document sends, the enabled and
 * checked states it reports, and the actions and windows of the main frame. A loopback socket
 * takes the engine's place and collects the raw bytes, which are decoded on request. Everything
 * shares one event loop that runs only while a test turns it, so a test must turn the loop before
 * it looks for a sent message or a lost connection. The frame tests run on an offscreen Qt
 * platform and replace questions and dialogs with hooks.
 */
#include "torq/app/commands.h"
#include "torq/app/main_frame.h"
#include "torq/app/torq_doc.h"
#include "torq/config/config_mode.h"
#include "torq/screens/torq_view.h"

#include "link/contract/commands.h"
#include "link/contract/protocol.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/qt/qt_presenters.h"
#include "platform/text.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace kestro::torq;
using kestro::link::StationMessage;

// What the document sends, seen by a listening socket standing in for the engine.
class FakeEngine {
public:
    // Port 0 lets the system choose a free port, which port() then reports, so tests do not
    // collide. The callbacks capture this object, so it must stay where it was built.
    explicit FakeEngine(platform::EventLoop& loop) : listener_(loop) {
        EXPECT_TRUE(listener_.Listen(0, "127.0.0.1"));
        // The connection is taken up only when the loop runs. Its receive callback reads until
        // nothing is left and appends to bytes_, because the stream may split or join messages at
        // will.
        listener_.onAccept = [this] {
            peer_ = listener_.Accept();
            peer_->onReceive = [this] {
                char buffer[4096];
                long n;
                while ((n = peer_->Receive(buffer, sizeof buffer)) > 0)
                    bytes_.append(buffer, static_cast<std::size_t>(n));
            };
        };
    }
    int port() const { return listener_.LocalPort(); }
    bool accepted() const { return peer_ != nullptr; }
    // Decodes from the start of the buffer on each call, so repeated calls return the same
    // messages until Clear. A message that has arrived only in part is left out until its
    // remaining bytes come.
    std::vector<StationMessage> Messages() const {
        std::vector<StationMessage> out;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(bytes_.data());
        for (std::size_t at = 0; at + kestro::link::kMessageBytes <= bytes_.size();
             at += kestro::link::kMessageBytes)
            out.push_back(
                *kestro::link::DecodeMessage(std::span(bytes + at, kestro::link::kMessageBytes)));
        return out;
    }
    // This would also drop the first part of a message still arriving, so it belongs between
    // commands, not within them.
    void Clear() { bytes_.clear(); }
    // The engine ends without a word.
    void HangUp() { peer_.reset(); }

private:
    platform::AsyncSocket listener_;
    std::unique_ptr<platform::AsyncSocket> peer_;
    std::string bytes_;
};

class DocCommands : public testing::Test {
protected:
    void SetUp() override {
        // Set before connecting; otherwise the download's own messages would mix with those of the
        // commands.
        doc.client.downloadOnConnect = false; // only the commands are looked at
        ASSERT_TRUE(doc.Connect(Endpoint{"127.0.0.1", engine.port()}));
        // Both ends must be ready: the client may count as connected before the loop has let the
        // listener accept.
        ASSERT_TRUE(Turn([&] { return engine.accepted() && doc.client.connected(); }));
    }
    // Turns the loop until the condition holds, for at most 1000 rounds, and returns the
    // condition's final value, so a caller can assert on it and a lost message ends in a failure,
    // not a hang.
    template <class Done> bool Turn(Done done) {
        for (int round = 0; round < 1000 && !done(); ++round) loop.RunOnce(5ms);
        return done();
    }
    // The messages the commands send, in order.
    std::vector<StationMessage> Run(const std::vector<int>& commands, std::size_t expected) {
        engine.Clear();
        for (int id : commands) doc.OnCommand(id);
        // The result is not looked at here: if messages are missing, the caller's comparison of
        // the counts fails.
        Turn([&] { return engine.Messages().size() >= expected; });
        loop.RunOnce(20ms); // nothing more may come
        return engine.Messages();
    }

    // Declared first, because the engine and the document are built on the loop and must be
    // destroyed before it.
    platform::PollLoop loop;
    FakeEngine engine{loop};
    CTORQDoc doc{loop};
};

struct SendCase {
    const char* name;
    std::vector<int> commands;
    std::vector<std::pair<int, float>> sent; // MSG_COMMAND kind and argument each
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DocCommandSends : public DocCommands, public testing::WithParamInterface<SendCase> {};

TEST_P(DocCommandSends, EngineCommands) {
    const SendCase& c = GetParam();
    const std::vector<StationMessage> got = Run(c.commands, c.sent.size());
    // Stops the test on a wrong count, so the loop below never indexes past the shorter list.
    ASSERT_EQ(got.size(), c.sent.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].close, 0);
        EXPECT_EQ(got[i].code, kestro::link::MSG_COMMAND);
        EXPECT_EQ(got[i].index, c.sent[i].first) << i;
        EXPECT_EQ(got[i].value, c.sent[i].second) << i;
    }
}

// Each pair is the command kind and its argument. For kind 5 the argument 1 clears the faults, so
// entry n is sent as n + 1: entry 1 as 2, entry 8 as 9. A fault that is already set is not sent a
// second time, but after clearing it can be sent again. The automatic state is restored as number
// 8, after the seven slots.
INSTANTIATE_TEST_SUITE_P(
    Menu, DocCommandSends,
    testing::Values(
        SendCase{"Fastest", {ID_SPEED_1}, {{1, 1.0f}}},
        SendCase{"RealTime", {ID_SPEED_1 + 6}, {{1, 7.0f}}},
        SendCase{"HalfRealTime", {ID_SPEED_8}, {{1, 8.0f}}},
        SendCase{"SaveSlot1And7", {ID_SAVE_1, ID_SAVE_1 + 6}, {{3, 1.0f}, {3, 7.0f}}},
        SendCase{"RestoreAutomaticState", {ID_RESTORE_AUTO}, {{4, 8.0f}}},
        SendCase{"FaultSendsEntryPlusOne", {ID_FAULT_1, ID_FAULT_1 + 7}, {{5, 2.0f}, {5, 9.0f}}},
        SendCase{"FaultTwiceSendsOnce", {ID_FAULT_1 + 2, ID_FAULT_1 + 2}, {{5, 4.0f}}},
        SendCase{"FaultAgainAfterClearing",
                 {ID_FAULT_1, ID_CLEAR_FAULTS, ID_FAULT_1},
                 {{5, 2.0f}, {5, 1.0f}, {5, 2.0f}}},
        SendCase{
            "ScoreAndPauseThenResume", {ID_SCORE_AND_PAUSE, ID_RESUME}, {{6, 2.0f}, {6, 3.0f}}}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST_F(DocCommands, ScoreSheetRequestsUseTheirOwnCodes) {
    std::vector<StationMessage> got = Run({ID_VIEW_SHEET}, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kestro::link::MSG_SCORE_SHEET);
    // Run clears the buffer first, so the single message found here belongs to the second command
    // alone.
    got = Run({ID_SCORE_AND_QUIT}, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kestro::link::MSG_SCORE_AND_QUIT);
}

TEST_F(DocCommands, RestoreStopsTheRefreshTimerUntilTheDownloadRunsAgain) {
    engine.Clear();
    doc.OnCommand(ID_RESTORE_1 + 1);
    // Checked before the loop turns: the command itself stops the timer and notes the pending
    // download.
    EXPECT_FALSE(doc.refreshTimerRunning());
    EXPECT_TRUE(doc.redownloadWaiting());
    // The wait covers both the restore command and the message that opens the new download; once
    // that one is out, the waiting flag is down again.
    ASSERT_TRUE(Turn([&] { return engine.Messages().size() >= 2; }));
    const std::vector<StationMessage> got = engine.Messages();
    EXPECT_EQ(got[0].code, kestro::link::MSG_COMMAND);
    EXPECT_EQ(got[0].index, 4);
    EXPECT_EQ(got[0].value, 2.0f);
    EXPECT_EQ(got[1].code, kestro::link::MSG_PREPARE); // a second later
    EXPECT_FALSE(doc.redownloadWaiting());
}

// The update state of every entry after a sequence of commands.
struct StateCase {
    const char* name;
    std::vector<int> commands;
    std::vector<std::pair<int, MenuState>> states;
};

class DocMenuStates : public testing::TestWithParam<StateCase> {};

// Each case gets a new document, so marks from one sequence cannot reach the next.
TEST_P(DocMenuStates, AfterCommands) {
    platform::PollLoop loop;
    CTORQDoc doc(loop); // not connected: the commands only change the marks and flags
    for (int id : GetParam().commands) doc.OnCommand(id);
    for (const auto& [id, state] : GetParam().states) {
        EXPECT_EQ(doc.CommandState(id), state) << CommandText(id);
    }
}

// The first flag is enabled, the second checked.
constexpr MenuState kOn{true, false};
constexpr MenuState kOff{false, false};
constexpr MenuState kChecked{true, true};

// The cases fix how the entries depend on each other: clearing is enabled only while a fault is
// set, resuming only while paused, and the score sheet from the first scoring on, even after
// resuming. The save and restore marks are separate: saving slot 4 leaves its restore entry
// unchecked.
INSTANTIATE_TEST_SUITE_P(
    Menu, DocMenuStates,
    testing::Values(
        StateCase{"AtStart",
                  {},
                  {{ID_SPEED_8, kChecked},
                   {ID_SPEED_1, kOn},
                   {ID_SAVE_1, kOn},
                   {ID_RESTORE_AUTO, kOn},
                   {ID_CLEAR_FAULTS, kOff},
                   {ID_FAULT_1, kOn},
                   {ID_VIEW_SHEET, kOff},
                   {ID_SCORE_AND_PAUSE, kOn},
                   {ID_RESUME, kOff},
                   {ID_SCORE_AND_QUIT, kOn},
                   {ID_RUN_LOCAL, kOff},
                   {ID_CONNECT_NETWORK, kOff}}},
        StateCase{"OneTimeScaleChecked",
                  {ID_SPEED_1 + 2},
                  {{ID_SPEED_1 + 2, kChecked}, {ID_SPEED_8, kOn}}},
        StateCase{"SavedAndRestoredMarks",
                  {ID_SAVE_1 + 3, ID_RESTORE_AUTO},
                  {{ID_SAVE_1 + 3, kChecked},
                   {ID_SAVE_1, kOn},
                   {ID_RESTORE_AUTO, kChecked},
                   {ID_RESTORE_1 + 3, kOn}}},
        StateCase{"FaultChecksItsEntryAndEnablesClearing",
                  {ID_FAULT_1 + 4},
                  {{ID_FAULT_1 + 4, kChecked}, {ID_FAULT_1, kOn}, {ID_CLEAR_FAULTS, kOn}}},
        StateCase{"ClearingUnchecksEveryFault",
                  {ID_FAULT_1, ID_FAULT_1 + 7, ID_CLEAR_FAULTS},
                  {{ID_FAULT_1, kOn}, {ID_FAULT_1 + 7, kOn}, {ID_CLEAR_FAULTS, kOff}}},
        StateCase{"PausedAndScored",
                  {ID_SCORE_AND_PAUSE},
                  {{ID_SCORE_AND_PAUSE, kChecked}, {ID_RESUME, kOn}, {ID_VIEW_SHEET, kOn}}},
        StateCase{"ResumedKeepsTheSheet",
                  {ID_SCORE_AND_PAUSE, ID_RESUME},
                  {{ID_SCORE_AND_PAUSE, kOn}, {ID_RESUME, kOff}, {ID_VIEW_SHEET, kOn}}}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// In these texts "&" precedes the access key, and what follows the tab is the shortcut, which the
// frame splits off for its actions.
TEST(MenuTexts, AsTheStationShowsThem) {
    const std::vector<std::pair<int, const char*>> texts = {
        {ID_SPEED_1, "最快速度(&1)"},
        {ID_SPEED_1 + 1, "32倍实时(&2)"},
        {ID_SPEED_1 + 6, "实时(&7)"},
        {ID_SPEED_8, "0.5倍实时(&8)"},
        {ID_SAVE_1, "状态1"},
        {ID_RESTORE_1 + 6, "状态7"},
        {ID_RESTORE_AUTO, "自动存储状态"},
        {ID_CLEAR_FAULTS, "解除事故"},
        {ID_VIEW_SHEET, "查看成绩单(&E)\tCtrl+E"},
        {ID_SCORE_AND_QUIT, "评分并终止程序(&Q)"},
        {ID_SCORE_AND_PAUSE, "评分并暂停程序(&P)"},
        {ID_RESUME, "继续运行程序(&R)"},
        {ID_ALARMS, "过程报警(&A)\tCtrl+A"},
        {ID_TRENDS, "趋势画面(&T)\tCtrl+T"},
        {ID_CONFIGURE, "组态(&C)\tCtrl+C"},
        {ID_INSTRUCTIONS, "软件使用说明(&C)"},
        {ID_APP_ABOUT, "关于(&A)..."},
        {ID_APP_EXIT, "退出(&X)\tCtrl+X"},
        {ID_RUN_LOCAL, "运行本机模型(&S)\tCtrl+S"},
        {ID_CONNECT_NETWORK, "连接网络模型(&N)...\tCtrl+N"}};
    for (const auto& [id, text] : texts) EXPECT_EQ(CommandText(id), text) << id;
    // Guards the index 5 used next, where the fault menu stands.
    ASSERT_GE(MainMenu().size(), 6u);
    const MenuNode& faults = MainMenu()[5];
    EXPECT_EQ(faults.text, "事故处理(&E)");
    // The clearing entry comes first and eight faults follow, so the child index equals the fault
    // number.
    ASSERT_EQ(faults.children.size(), 9u);
    EXPECT_EQ(faults.children[0].id, ID_CLEAR_FAULTS);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(faults.children[n].id, FaultCommand(n));
}

// The frame: the fault entries from the file, and the entries' shown states.
class FrameMenus : public testing::Test {
protected:
    // QApplication keeps references to argc and argv for its whole life, hence the statics. The
    // platform is chosen before the application is built, and a value already set in the
    // environment wins.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "app_menu_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt allows one application object per process, so an existing one is used again.
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }
    // Each test gets its own folder, and XDG_RUNTIME_DIR points into it, so that nothing a test
    // keeps there reaches the user's session.
    void SetUp() override {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "frame_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Copied into a string, because the pointer from getenv need not survive the setenv that
        // follows. An empty string stands for a variable that was not set.
        oldRuntime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        std::filesystem::create_directories(root_ / "MAP");
    }
    // Puts the environment back for the tests that follow in the same process, then removes the
    // folder.
    void TearDown() override {
        if (oldRuntime_.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        std::filesystem::remove_all(root_);
    }
    // Must run before the frame is built, since the tests expect the entries to be in place right
    // after construction. The text is converted to GBK, and the screen list beside it is left
    // empty.
    void WriteFaultMenu(const std::string& utf8) {
        std::ofstream(root_ / "MAP" / "FaultMenu.def", std::ios::binary)
            << platform::Utf8ToGbk(utf8);
        std::ofstream(root_ / "MAP" / "graph.lst", std::ios::binary) << "";
    }

    std::filesystem::path root_;
    std::string oldRuntime_;
    // A member of the fixture, so it outlives the documents and frames that the tests create as
    // locals.
    platform::PollLoop loop;
};

TEST_F(FrameMenus, FaultEntriesComeFromLinesTwoToNine) {
    std::string text = "装置\n";
    // Eleven faults are written but the menu has room for eight, so the last three must not show.
    // The leading blanks must be gone from the entries as well.
    for (int i = 1; i <= 11; ++i) text += "  事故" + std::to_string(i) + "：泵停\n";
    WriteFaultMenu(text);
    CTORQDoc doc(loop);
    // Stands before the frame so that message boxes raised during its construction are captured
    // and do not wait for a person.
    platform::MessageCapture boxes;
    CMainFrame frame(doc, loop, root_);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(frame.action(FaultCommand(n))->text().toStdString(),
                  "事故" + std::to_string(n) + "：泵停");
    // The same position as the fault menu in MainMenu().
    QMenu* faults = frame.popup(5);
    ASSERT_NE(faults, nullptr);
    EXPECT_EQ(faults->actions().size(), 9);
    EXPECT_TRUE(frame.registered());
}

// The MAP folder exists but is empty, so the entry must keep its built-in text.
TEST_F(FrameMenus, MissingFileKeepsTheEntries) {
    CTORQDoc doc(loop);
    platform::MessageCapture boxes;
    CMainFrame frame(doc, loop, root_);
    EXPECT_EQ(frame.action(FaultCommand(1))->text().toStdString(), DefaultFaultText(1));
}

TEST_F(FrameMenus, EntriesShowTheDocumentsStateAfterCommands) {
    WriteFaultMenu("Plant\nF1\n");
    CTORQDoc doc(loop);
    platform::MessageCapture boxes;
    CMainFrame frame(doc, loop, root_);
    // Sent through the frame, not straight to the document, and without turning the loop: the
    // actions must show the new state as soon as the command returns.
    frame.OnCommand(ID_FAULT_1);
    frame.OnCommand(ID_SPEED_1 + 1);
    EXPECT_TRUE(frame.action(ID_FAULT_1)->isChecked());
    EXPECT_TRUE(frame.action(ID_CLEAR_FAULTS)->isEnabled());
    EXPECT_TRUE(frame.action(ID_SPEED_1 + 1)->isChecked());
    EXPECT_FALSE(frame.action(ID_SPEED_8)->isChecked());
    EXPECT_FALSE(frame.action(ID_RESUME)->isEnabled());
    EXPECT_FALSE(frame.action(ID_RUN_LOCAL)->isEnabled());
    // Windows written elsewhere: their entries wait for them.
    EXPECT_FALSE(frame.action(ID_ALARMS)->isEnabled());
    // Configuration mode is the view's own; without a screen it says so and stays off.
    EXPECT_TRUE(frame.action(ID_CONFIGURE)->isEnabled());
    // Drops boxes from the construction and the earlier commands, so that the count of one below
    // belongs to this command.
    boxes.clear();
    frame.OnCommand(ID_CONFIGURE);
    EXPECT_FALSE(frame.configMode()->active());
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, "没有可组态的画面！");
    // Shortcuts come from the text after the tab.
    EXPECT_EQ(frame.action(ID_VIEW_SHEET)->text().toStdString(), "查看成绩单(&E)");
    EXPECT_EQ(frame.action(ID_VIEW_SHEET)->shortcut(), QKeySequence("Ctrl+E"));

    int abouts = 0;
    // The hook takes the place of the dialog, which would otherwise wait for a person.
    frame.showAbout = [&] { ++abouts; };
    frame.OnCommand(ID_APP_ABOUT);
    EXPECT_EQ(abouts, 1);
    std::filesystem::path opened;
    frame.openDocument = [&](const std::filesystem::path& file) {
        opened = file;
        return true;
    };
    frame.OnCommand(ID_INSTRUCTIONS);
    // Only the file name is compared; the folder is left open.
    EXPECT_EQ(opened.filename().string(), "软件使用说明.chm");
}

TEST_F(FrameMenus, EngineGoneShowsInTheTitleAndStatusBarAndGreysTheOperations) {
    FakeEngine engine(loop);
    CTORQDoc doc(loop);
    platform::MessageCapture boxes;
    CMainFrame frame(doc, loop, root_);
    // A known title, so the check below can show that the notice is appended and does not replace
    // it.
    frame.setWindowTitle(QStringLiteral("装置"));
    doc.client.downloadOnConnect = false;
    ASSERT_TRUE(doc.Connect(Endpoint{"127.0.0.1", engine.port()}));
    for (int i = 0; i < 1000 && !(engine.accepted() && doc.client.connected()); ++i)
        loop.RunOnce(5ms);
    ASSERT_TRUE(engine.accepted());
    // The frame is never shown, so isVisible would be false for every child; isHidden tells
    // whether the button itself was hidden.
    EXPECT_TRUE(frame.reconnectButton()->isHidden());
    engine.HangUp();
    // The document learns of the closed connection only while the loop runs.
    for (int i = 0; i < 1000 && !doc.engineGone(); ++i) loop.RunOnce(5ms);
    ASSERT_TRUE(doc.engineGone());
    EXPECT_EQ(frame.windowTitle().toStdString(), std::string("装置") + kEngineGoneTitle);
    EXPECT_FALSE(frame.reconnectButton()->isHidden());
    EXPECT_FALSE(frame.view()->isEnabled());
    for (int id : {ID_SPEED_1, ID_SAVE_1, ID_RESTORE_1, ID_FAULT_1, ID_SCORE_AND_PAUSE,
                   ID_SCORE_AND_QUIT, ID_VIEW_SHEET})
        EXPECT_FALSE(frame.action(id)->isEnabled()) << id;
    // Leaving the program must stay possible without an engine.
    EXPECT_TRUE(frame.action(ID_APP_EXIT)->isEnabled());
    EXPECT_TRUE(boxes.messages().empty()); // said in the title and the status bar, no box
}

// The engine's run state, as the link brings it: the status bar shows it with the fault entries'
// names, the marks follow it.
TEST_F(FrameMenus, StatusBarShowsTheEnginesRunState) {
    WriteFaultMenu("Plant\nF1\n泵停\n");
    CTORQDoc doc(loop);
    platform::MessageCapture boxes;
    CMainFrame frame(doc, loop, root_);
    EXPECT_TRUE(frame.runStateLabel()->text().isEmpty()); // nothing told yet
    kestro::link::RunStateRecord state;
    // 7509 seconds, shown as 2:05:09.
    state.simSeconds = 2 * 3600 + 5 * 60 + 9;
    // Level 7 is real time and belongs to the entry ID_SPEED_1 + 6.
    state.speedLevel = 7;
    state.frozen = 1;
    state.paused = 1;
    // Fault numbers count from 1 and bits from 0, hence the minus one. Entry 2 takes its name from
    // the third line of the file, the second after the title.
    state.faults = std::uint64_t{1} << (kestro::command::FaultNumber(2) - 1);
    // The buffer is one whole message of zeros with the answer copied over its start; the record
    // must follow directly after it.
    std::string bytes(kestro::link::kMessageBytes, '\0');
    const StationMessage answer{0, kestro::link::MSG_RUN_STATE, 0, 0.0f};
    std::memcpy(bytes.data(), &answer, sizeof answer);
    bytes.append(reinterpret_cast<const char*>(&state), sizeof state);
    // Hands the bytes to the client as if they had been received, so no connection or loop turn is
    // needed before the checks.
    doc.client.FeedForTest(bytes.data(), bytes.size());
    EXPECT_EQ(frame.runStateLabel()->text().toStdString(),
              "模拟时间 2:05:09  实时  暂停  事故：泵停");
    EXPECT_TRUE(frame.action(ID_SPEED_1 + 6)->isChecked());
    EXPECT_TRUE(frame.action(FaultCommand(2))->isChecked());
    EXPECT_FALSE(frame.action(FaultCommand(1))->isChecked());
    // The pause came from the engine, not from a menu command, yet it marks the entry and enables
    // resuming in the same way.
    EXPECT_TRUE(frame.action(ID_SCORE_AND_PAUSE)->isChecked());
    EXPECT_TRUE(frame.action(ID_RESUME)->isEnabled());
}

// Score-and-quit and a person's close ask first while the engine runs; "否" sends and ends
// nothing. The trainee station's close command is not asked.
TEST_F(FrameMenus, ScoreAndQuitAndCloseAskFirst) {
    FakeEngine engine(loop);
    CTORQDoc doc(loop);
    platform::MessageCapture boxes;
    CMainFrame frame(doc, loop, root_);
    std::vector<std::string> asked;
    bool answer = false;
    // Notes each question and gives the answer set by the test at that moment; the lambda refers
    // to the variable, so changing it later changes the reply.
    frame.confirm = [&](const QString& text) {
        asked.push_back(text.toStdString());
        return answer;
    };
    int closed = 0;
    frame.onClosed = [&] { ++closed; };
    doc.client.downloadOnConnect = false;
    ASSERT_TRUE(doc.Connect(Endpoint{"127.0.0.1", engine.port()}));
    for (int i = 0; i < 1000 && !(engine.accepted() && doc.client.connected()); ++i)
        loop.RunOnce(5ms);
    ASSERT_TRUE(doc.client.connected());

    frame.OnCommand(ID_SCORE_AND_QUIT);
    frame.OnCommand(ID_APP_EXIT);
    EXPECT_FALSE(frame.close());
    // One question for each of the three attempts: leaving by the menu and closing the window ask
    // the same thing.
    EXPECT_EQ(asked,
              (std::vector<std::string>{kConfirmScoreAndQuit, kConfirmClose, kConfirmClose}));
    EXPECT_EQ(closed, 0);
    // Gives a message sent in spite of the refusal time to arrive; without these turns the check
    // below would pass even if one were on its way.
    for (int i = 0; i < 20; ++i) loop.RunOnce(5ms);
    for (const StationMessage& m : engine.Messages())
        EXPECT_NE(m.code, kestro::link::MSG_SCORE_AND_QUIT);

    answer = true;
    frame.OnCommand(ID_SCORE_AND_QUIT);
    bool sent = false;
    for (int i = 0; i < 200 && !sent; ++i) {
        loop.RunOnce(5ms);
        for (const StationMessage& m : engine.Messages())
            sent = sent || m.code == kestro::link::MSG_SCORE_AND_QUIT;
    }
    EXPECT_TRUE(sent);

    // With the answer back at no, any question would keep the window open, so a successful close
    // shows that none was asked.
    answer = false;
    asked.clear();
    frame.setProperty(platform::kClosedByCommand, true); // what the close command does
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(closed, 1);
}

// Uses the frame fixture for its QApplication, without which no widget may be created.
TEST_F(FrameMenus, AboutBoxTexts) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle().toStdString(), "关于 TORQ 1.1");
    bool found = false;
    // Searches the labels at any depth, so the test does not depend on the layout of the box.
    for (const QLabel* label : about.findChildren<QLabel*>())
        found = found || label->text().toStdString() == "仿计算机集散控制系统 TORQ 1.1 版";
    EXPECT_TRUE(found);
}

TEST_F(FrameMenus, SheetWindowDecodesGbk) {
    const std::filesystem::path sheet = root_ / "mark.txt";
    // The temporary stream is closed at the end of the statement, so the viewer reads a complete
    // file.
    std::ofstream(sheet, std::ios::binary) << platform::Utf8ToGbk("总分 = 95\n操作正确\n");
    CSheetViewer viewer;
    ASSERT_TRUE(viewer.Load(sheet));
    EXPECT_EQ(viewer.text().toStdString(), "总分 = 95\n操作正确\n");
    // A missing file is reported by the return value.
    EXPECT_FALSE(viewer.Load(root_ / "none.txt"));
}

} // namespace
