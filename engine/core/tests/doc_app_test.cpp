// The engine's start-up and its program entry: command line, single instance, working disk,
// title, the fast headless run and the window's close.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/app.h"
#include "engine/core/tests/doc_test_support.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/window_registry.h"

namespace kestro {
namespace {

using testing_support::DocTest;

// name becomes the last part of the test's name, so it must be unique and made of letters and
// digits; the other fields are the input line and the expected parse.
struct CommandLineRow {
    const char* name;
    const char* commandLine;
    const char* workDisk;
    int port;
};

class DocCommandLineTest : public ::testing::TestWithParam<CommandLineRow> {};

TEST_P(DocCommandLineTest, FirstWordAndPort) {
    const CommandLineRow& row = GetParam();
    const CommandLine parsed = ParseCommandLine(row.commandLine);
    // workDisk keeps the whole text, so "D1 8001" stays together, while a line of blanks gives an
    // empty one. A missing or non-numeric port gives 0.
    EXPECT_EQ(parsed.workDisk, row.workDisk);
    EXPECT_EQ(parsed.port, row.port);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DocCommandLineTest,
    ::testing::Values(CommandLineRow{"Empty", "", "", 0}, CommandLineRow{"Blank", "  ", "", 0},
                      CommandLineRow{"DiskOnly", "D1", "D1", 0},
                      CommandLineRow{"DiskAndPort", "D1 8001", "D1 8001", 8001},
                      CommandLineRow{"PortNotANumber", "c12 abc", "c12 abc", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs whole engines on the model folder DocTest prepares. Headless mode is a process-wide switch,
// so it is set after the base SetUp and cleared before the base TearDown.
class DocAppTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        platform::SetHeadless(true);
    }
    void TearDown() override {
        platform::SetHeadless(false);
        DocTest::TearDown();
    }

    // A positive steps value ends the run by itself; with -1 something else has to close the
    // engine.
    AppOptions Options(const std::string& commandLine, long steps) {
        AppOptions options;
        options.commandLine = commandLine;
        options.startDirectory = start_;
        options.steps = steps;
        return options;
    }

    // "D1 <port>" with a port that is free now: tests run in parallel, and each engine listens.
    std::string DiskAndFreePort() {
        port_ = platform::FreeLoopbackPort();
        return "D1 " + std::to_string(port_);
    }
    // Remembers the port last chosen, so that a test can compare it with the one the engine took.
    int port_ = 0;

    // argv points into the strings of words, which therefore have to live until RunKestro returns.
    // The loop takes references because pointers into copies would dangle.
    int RunProgram(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        return RunKestro(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_F(DocAppTest, FastRunStepsThenClosesLikeTheWindow) {
    platform::PollLoop loop;
    const std::string commandLine = DiskAndFreePort();
    CKestroApp app(loop, Options(commandLine, 12));
    // InitInstance must succeed before the loop runs; it registers the window class and sets the
    // title checked below.
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(platform::WindowClassExists(window_class::kEngine));
    EXPECT_EQ(app.title(),
              platform::GbkFormat("Doc test plant(操作者：%s)", app.hostAddress.c_str()));
    EXPECT_EQ(loop.Run(), 0);
    const CKestroDoc& doc = app.document();
    // One tick is counted for each of the 12 steps, and the close at the end leaves the model
    // frozen.
    EXPECT_EQ(doc.model.sys.tickCount, 12u);
    EXPECT_EQ(doc.model.sys.frozen, 1);
    EXPECT_EQ(doc.sheetRequestMode, 1);
    EXPECT_EQ(doc.port, port_);
    EXPECT_EQ(doc.model.sys.workDisk, commandLine);
}

TEST_F(DocAppTest, SecondEngineEndsSilently) {
    platform::PollLoop other;
    // Holding the engine's window class plays the part of an engine already running. first stays
    // in scope so that the class is still taken when InitInstance looks for it.
    auto first = platform::WindowClassRegistration::Register(window_class::kEngine, other, {});
    ASSERT_NE(first, nullptr);
    platform::PollLoop loop;
    CKestroApp app(loop, Options(DiskAndFreePort(), 1));
    EXPECT_FALSE(app.InitInstance());
}

TEST_F(DocAppTest, HeadlessWithoutWorkingDiskCancelsTheDialog) {
    // Drive D lies on an ordinary file system: no RAM disk, and the dialog cannot be shown.
    if (platform::IsRamFileSystem(disk_)) GTEST_SKIP() << "the test folder is a RAM disk";
    platform::PollLoop loop;
    CKestroApp app(loop, Options("", 1));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app.InitInstance());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Without a display the dialog's text goes to standard error, which shows that the dialog was
    // tried before start-up gave up.
    EXPECT_NE(err.find("ORVA1.0"), std::string::npos) << err;
}

TEST_F(DocAppTest, RamDiskIsStationOne) {
    if (!platform::IsRamFileSystem("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
    std::string pattern = "/dev/shm/kestro_doc_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ::setenv("KESTRO_DRIVES", ("R=" + pattern).c_str(), 1);
    // Station 1 of the RAM disk is taken; the port comes from the port dialog.
    DiskAndFreePort();
    platform::DialogPresenter presenter;
    // The command line is empty, so this answer is the engine's source for the port.
    presenter.askInt = [this](const platform::IntDialog&) { return std::optional<int>(port_); };
    platform::SetDialogPresenter(presenter);
    platform::SetHeadless(false); // a presenter answers only where dialogs can be shown
    {
        // The inner block destroys the engine and its loop before the presenter is reset and the
        // disk folder is deleted.
        platform::PollLoop loop;
        CKestroApp app(loop, Options("", 3));
        ASSERT_TRUE(app.InitInstance());
        // The working disk is the drive letter followed by the station number.
        EXPECT_EQ(app.document().model.sys.workDisk, "R1");
        EXPECT_EQ(app.document().port, port_);
        EXPECT_EQ(loop.Run(), 0);
    }
    // The presenter's function captures this fixture, so it must be removed before the fixture is
    // gone.
    platform::SetDialogPresenter({});
    platform::SetHeadless(true);
    std::filesystem::remove_all(pattern);
}

TEST_F(DocAppTest, WindowCloseCommandEndsTheRun) {
    platform::PollLoop loop;
    CKestroApp app(loop, Options(DiskAndFreePort(), -1));
    ASSERT_TRUE(app.InitInstance());
    // No step count limits this run, so Run returns because of the close command; the end state
    // matches that of a run that used up its steps.
    ASSERT_TRUE(platform::SendWindowCommand(window_class::kEngine, "close"));
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(app.document().model.sys.frozen, 1);
    EXPECT_EQ(app.document().sheetRequestMode, 1);
}

TEST_F(DocAppTest, EndCommandClosesTheWindow) {
    platform::PollLoop loop;
    CKestroApp app(loop, Options(DiskAndFreePort(), -1));
    ASSERT_TRUE(app.InitInstance());
    // The command is written before the loop starts. It is handled during a step, so at least one
    // tick is counted before the engine closes.
    app.document().WriteCommand(6, 1);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(app.document().closing, 1);
    EXPECT_GE(app.document().model.sys.tickCount, 1u);
}

TEST_F(DocAppTest, HeadlessProgramRunsTheGivenSteps) {
    // 3602 steps: the last one saves the state automatically (tick count 3601).
    DiskAndFreePort();
    // Disk and port are passed as separate words, so the call above serves just to fill port_.
    const int status = RunProgram({"kestro", "--headless", "--quiet", "--steps", "3602", "--model",
                                   start_.string(), "D1", std::to_string(port_)});
    EXPECT_EQ(status, 0);
    // The program must release its window class on the way out, or the next engine would take it
    // for a running one.
    EXPECT_FALSE(platform::WindowClassExists(window_class::kEngine));
    EXPECT_TRUE(std::filesystem::exists(ModelFile("st81")));
}

TEST_F(DocAppTest, ProgramRejectsUnknownOptions) {
    // A wrong option or a step count that is not a number ends with status 2, while asking for
    // help counts as success.
    EXPECT_EQ(RunProgram({"kestro", "--fast"}), 2);
    EXPECT_EQ(RunProgram({"kestro", "--steps", "x"}), 2);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunProgram({"kestro", "--help"}), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("--steps N"), std::string::npos);
}

} // namespace
} // namespace kestro
