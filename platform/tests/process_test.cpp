/*
 * Starts real child processes to check what reaches them, how failures to start are reported, and
 * how they are ended. The spawn tests run a probe that writes what it received to a report file,
 * one item a line, and the tests compare that report after the child has exited. The tests that
 * hold a pid collect the child themselves, while the viewer test has to poll for the report.
 * Capturing a program's output and splitting a command line are checked apart from the probe.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

const char* const kProbe = SPAWN_PROBE_PATH;

// Blocks until the child ends and collects it, so it works once per pid. Death by a signal is
// folded into the result as shells do: SIGTERM, 15, gives 143. A failed wait gives -1.
int WaitExit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened gives no lines, which lets a caller poll before the report exists.
// An empty argument shows up as an empty string.
std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SpawnTest : public testing::Test {
protected:
    fs::path report() const { return folder_.path() / "report.txt"; }
    TempFolder folder_;
    // Removed from the parent so that a value seen in the child can only come from Spawn.
    ScopedEnv window_{"KESTRO_WINDOW", std::nullopt};
    ScopedEnv extra_{"PROBE_EXTRA", "from-parent"};
};

TEST_F(SpawnTest, PassesArgumentsUnchangedInTheWorkingFolder) {
    SpawnOptions options;
    // A shell would split, expand or drop these arguments; each must arrive as written, even the
    // empty one.
    options.argv = {kProbe, report().string(), "a b", "$HOME", "x;y", ""};
    options.workingDir = folder_.path();
    const auto pid = Spawn(options);
    ASSERT_TRUE(pid);
    ASSERT_EQ(WaitExit(*pid), 0);
    // getcwd reports the path with symbolic links resolved, so the expected folder is made
    // canonical too.
    const std::vector<std::string> expected = {fs::canonical(folder_.path()).string(),
                                               "KESTRO_WINDOW=(unset)",
                                               "PROBE_EXTRA=from-parent",
                                               "a b",
                                               "$HOME",
                                               "x;y",
                                               ""};
    EXPECT_EQ(ReadLines(report()), expected);
}

TEST_F(SpawnTest, HiddenAndExtraEnvironmentReachTheChild) {
    SpawnOptions options;
    options.argv = {kProbe, report().string()};
    options.hidden = true;
    options.extraEnv = {{"PROBE_EXTRA", "replaced"}};
    const auto pid = Spawn(options);
    ASSERT_TRUE(pid);
    ASSERT_EQ(WaitExit(*pid), 0);
    const auto lines = ReadLines(report());
    // No arguments follow the report file, so just the three fixed lines remain; the check also
    // guards the indexing below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "KESTRO_WINDOW=hidden");
    EXPECT_EQ(lines[2], "PROBE_EXTRA=replaced");
}

TEST_F(SpawnTest, BareNameIsSearchedOnPath) {
    SpawnOptions options;
    options.argv = {"true"};
    const auto pid = Spawn(options);
    ASSERT_TRUE(pid);
    EXPECT_EQ(WaitExit(*pid), 0);
}

TEST_F(SpawnTest, FailuresToStartAreReported) {
    SpawnOptions empty;
    EXPECT_FALSE(Spawn(empty));
    SpawnOptions missing;
    missing.argv = {(folder_.path() / "no-such-program").string()};
    // A program that cannot be executed must show as a failed Spawn, not as a child that exits
    // with an error.
    EXPECT_FALSE(Spawn(missing));
    SpawnOptions notOnPath;
    notOnPath.argv = {"kestro-no-such-program-on-path"};
    EXPECT_FALSE(Spawn(notOnPath));
    SpawnOptions badFolder;
    // The program itself is valid here, so only the missing folder can make the start fail.
    badFolder.argv = {kProbe, report().string()};
    badFolder.workingDir = folder_.path() / "missing";
    EXPECT_FALSE(Spawn(badFolder));
}

TEST_F(SpawnTest, TerminateEndsTheChild) {
    // To kill(), 0 means the caller's own process group and -1 every process it may signal, so
    // neither may be passed on.
    EXPECT_FALSE(Terminate(0));
    EXPECT_FALSE(Terminate(-1));
    SpawnOptions options;
    options.argv = {kProbe, "--wait"};
    const auto pid = Spawn(options);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(ChildRunning(*pid));
    ASSERT_TRUE(Terminate(*pid));
    // The wait still finds the child, so Terminate must not collect it.
    EXPECT_EQ(WaitExit(*pid), 128 + SIGTERM);
}

TEST_F(SpawnTest, TextViewerComesFromTheSetting) {
    {
        ScopedEnv viewer("KESTRO_VIEWER", std::nullopt);
        EXPECT_FALSE(OpenTextViewer("mark.txt"));
    }
    // The two blanks and the tab separate words without adding empty ones. The file to show comes
    // last, so the probe gets the report path, "-r" and "mark.txt": three fixed lines plus two
    // arguments make five.
    ScopedEnv viewer("KESTRO_VIEWER", std::string(kProbe) + "  " + report().string() + "\t-r");
    ASSERT_TRUE(OpenTextViewer("mark.txt"));
    // The viewer was not waited for: poll until the report has all of its lines.
    std::vector<std::string> lines;
    // Gives up after 500 rounds of 10 ms, about five seconds.
    for (int i = 0; i < 500 && lines.size() < 5; ++i) {
        ::usleep(10000);
        ReapChildren();
        lines = ReadLines(report());
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "-r");
    EXPECT_EQ(lines[4], "mark.txt");
}

// The output of a short program (the desktop's file associations are asked so).
TEST(ProgramOutputTest, GivesTheOutputOfAProgramThatSucceedsInTime) {
    using namespace std::chrono_literals;
    // printf itself turns the backslash and n into a newline, and the captured output keeps it.
    EXPECT_EQ(ProgramOutput({"printf", "%s\\n", "a b"}, 5s), std::optional<std::string>("a b\n"));
    EXPECT_EQ(ProgramOutput({"false"}, 5s), std::nullopt) << "a failure status";
    EXPECT_EQ(ProgramOutput({"/no/such/program"}, 5s), std::nullopt);
    EXPECT_EQ(ProgramOutput({}, 5s), std::nullopt);
    // The program would run for 20 seconds, far beyond the limit of 200 ms.
    EXPECT_EQ(ProgramOutput({"sleep", "20"}, 200ms), std::nullopt) << "ended at the limit";
}

struct SplitRow {
    const char* name;
    std::string line;
    std::vector<std::string> words;
    friend void PrintTo(const SplitRow& row, std::ostream* os) { *os << row.name; }
};

class SplitTable : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitTable, SplitsAtBlanksAndTabs) {
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words);
}

// Quotes do not group words: "a b" in quotes becomes two words, each keeping its own quote mark. A
// word can therefore never contain a blank.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitTable,
    testing::Values(SplitRow{"Empty", "", {}}, SplitRow{"OnlyBlanks", " \t ", {}},
                    SplitRow{"Words", "kestro.exe D:1 8000", {"kestro.exe", "D:1", "8000"}},
                    SplitRow{"RunsOfBlanksAndTabs", "\t a \t\tb  ", {"a", "b"}},
                    SplitRow{"QuotesAreNotSpecial", "\"a b\"", {"\"a", "b\""}}),
    [](const testing::TestParamInfo<SplitRow>& row) { return row.param.name; });

} // namespace
} // namespace platform
