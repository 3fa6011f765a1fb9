/*
 * Checks that a window class name has one holder at a time, across processes, and that others can
 * look it up and send commands to the holder. Registrations live below XDG_RUNTIME_DIR, which the
 * fixture points to a fresh folder so that tests do not meet one another's names. A command
 * reaches its handler only while the holder's PollLoop runs, so a test that is both sender and
 * holder must turn the loop itself. Refusals are covered as well: bad names, commands with a
 * newline and a runtime folder open to others.
 */
#include "platform/window_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

class WindowRegistryTest : public testing::Test {
protected:
    TempFolder runtime_;
    // Declared after runtime_ because its initialiser reads that path.
    ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

// The child's exit status: 40, plus 1 when the title arrived intact, plus 2 after a show.
constexpr int kChildSawAll = 43;

TEST_F(WindowRegistryTest, SecondProcessSeesTheClassAndClosesIt) {
    const std::string title = Utf8ToGbk("仿真引擎");
    // The child reports through this pipe once it has tried to register, so the parent's checks
    // cannot run too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30); // never outlive a parent that failed
        // Loop and registration are made after the fork, so they belong to the child alone.
        PollLoop loop;
        bool shown = false, titled = false;
        // The handlers are given by position: close, show, title. Close ends the loop with the
        // exit status, so it has to be the last command sent.
        auto registration = WindowClassRegistration::Register(
            "KestroFrame", loop,
            {[&] { loop.Quit(40 + (titled ? 1 : 0) + (shown ? 2 : 0)); }, [&] { shown = true; },
             [&](const std::string& text) { titled = text == title; }});
        const char status = registration ? 'y' : 'n';
        (void)!::write(ready[1], &status, 1);
        // _exit keeps the child from returning into the test runner and from running the exit
        // handlers copied from the parent.
        if (!registration) ::_exit(1);
        ::_exit(loop.Run());
    }
    ::close(ready[1]);
    char status = 0;
    // The parent has closed its own write end, so a child that dies early gives end of file here
    // instead of a wait without end.
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(status, 'y');

    EXPECT_TRUE(WindowClassExists("KestroFrame"));
    EXPECT_FALSE(WindowClassExists("OtherFrame"));
    PollLoop loop;
    // The name is held by the other process, so a second registration yields nothing.
    EXPECT_EQ(WindowClassRegistration::Register("KestroFrame", loop, {}), nullptr);
    EXPECT_TRUE(SendWindowCommand("KestroFrame", "show"));
    EXPECT_TRUE(SendWindowCommand("KestroFrame", "title " + title));
    EXPECT_TRUE(SendWindowCommand("KestroFrame", "close"));

    int exitStatus = 0;
    // Once the child is gone its hold on the name must be gone too, which the checks below rely
    // on.
    ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(exitStatus));
    EXPECT_EQ(WEXITSTATUS(exitStatus), kChildSawAll);

    EXPECT_FALSE(WindowClassExists("KestroFrame"));
    EXPECT_FALSE(SendWindowCommand("KestroFrame", "close"));
    // The class is free again; a socket file left by a killed holder does not matter.
    EXPECT_NE(WindowClassRegistration::Register("KestroFrame", loop, {}), nullptr);
}

TEST_F(WindowRegistryTest, CommandsInOneConnectionAndHandlerMayEndTheRegistration) {
    PollLoop loop;
    std::vector<std::string> titles;
    // Declared before Register is called so that the close handler can capture it by reference and
    // destroy the registration from inside its own callback.
    std::unique_ptr<WindowClassRegistration> registration;
    registration = WindowClassRegistration::Register(
        "TorqFrame", loop,
        {[&] { registration.reset(); }, nullptr,
         [&](const std::string& text) { titles.push_back(text); }});
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(WindowClassExists("TorqFrame")); // our own lock counts too
    // The loop is not running yet: sending succeeds without waiting for a handler, and the
    // commands stay queued.
    EXPECT_TRUE(SendWindowCommand("TorqFrame", "title a b"));
    EXPECT_TRUE(SendWindowCommand("TorqFrame", "title"));
    // Success means delivered, not understood; an unknown command must neither reach a handler nor
    // stop the close after it.
    EXPECT_TRUE(SendWindowCommand("TorqFrame", "bogus"));
    EXPECT_TRUE(SendWindowCommand("TorqFrame", "close"));
    // Ends as soon as the close handler has cleared the pointer, at the latest after 1000 rounds
    // of up to 10 ms.
    for (int i = 0; i < 1000 && registration; ++i) loop.RunOnce(10ms);
    EXPECT_EQ(registration, nullptr);
    // Titles arrive in the order sent, and "title" without text gives an empty one.
    EXPECT_EQ(titles, (std::vector<std::string>{"a b", ""}));
    EXPECT_FALSE(WindowClassExists("TorqFrame"));
    EXPECT_FALSE(SendWindowCommand("TorqFrame", "show"));
}

TEST_F(WindowRegistryTest, CommandWithNewlineIsRefused) {
    PollLoop loop;
    auto registration = WindowClassRegistration::Register("Tray", loop, {});
    ASSERT_NE(registration, nullptr);
    // The part after the newline is a valid command by itself, so the whole string must be
    // refused.
    EXPECT_FALSE(SendWindowCommand("Tray", "title x\nclose"));
}

TEST_F(WindowRegistryTest, FilesArePrivate) {
    PollLoop loop;
    auto registration = WindowClassRegistration::Register("Tray", loop, {});
    ASSERT_NE(registration, nullptr);
    struct stat info {};
    // The folder exists by now because registering creates it.
    ASSERT_EQ(::stat(WindowsDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A runtime folder that others can enter or that is not ours (another local user made it) is
// refused, with a box that names it: its lock could keep the program from starting.
TEST_F(WindowRegistryTest, RuntimeFolderOpenToOthersIsRefused) {
    PollLoop loop;
    const std::filesystem::path base = runtime_.path() / "kestro";
    std::filesystem::create_directories(base);
    // Set with chmod because the mode given at creation is narrowed by the umask.
    ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
    // Must exist before Register so that the message box is recorded for the checks below.
    MessageCapture capture;
    EXPECT_EQ(WindowClassRegistration::Register("Tray", loop, {}), nullptr);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].text.find(base.string()), std::string::npos);
    // Correcting the mode is enough; the same folder is then accepted.
    ASSERT_EQ(::chmod(base.c_str(), 0700), 0);
    EXPECT_NE(WindowClassRegistration::Register("Tray", loop, {}), nullptr);
}

class BadClassName : public WindowRegistryTest, public testing::WithParamInterface<std::string> {};

// Registering, looking up and sending must all refuse the name.
TEST_P(BadClassName, IsRejected) {
    PollLoop loop;
    EXPECT_EQ(WindowClassRegistration::Register(GetParam(), loop, {}), nullptr);
    EXPECT_FALSE(WindowClassExists(GetParam()));
    EXPECT_FALSE(SendWindowCommand(GetParam(), "close"));
}

// As file names, "a/b", "." and ".." would point to something other than a file in the folder, and
// the NUL would cut "a\0b" down to "a" in a C call. The 200 characters alone exceed the 108 bytes
// Linux has for a socket path.
INSTANTIATE_TEST_SUITE_P(Rows, BadClassName,
                         testing::Values(std::string(), std::string("a/b"), std::string("a\0b", 3),
                                         std::string("."), std::string(".."),
                                         std::string(200, 'x')));

} // namespace
} // namespace platform
