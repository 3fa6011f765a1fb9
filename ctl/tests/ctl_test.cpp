// kestro-ctl as a program: its command line, exit status and output against the scripted engine.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "link/tests/fake_engine.h"
#include "platform/text.h"

// Handed to posix_spawn so that the program inherits this process's environment, including the
// KESTRO_DRIVES that the command file test sets.
extern char** environ;

namespace kestro::link {
namespace {

namespace fs = std::filesystem;
using testing::FakeEngine;

// Goes from the running test's own path, so the result does not depend on the working directory:
// /b/tests/x leads to /b/bin/kestro-ctl.
fs::path CtlProgram() {
    // Tests live in <build>/tests, programs in <build>/bin.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "kestro-ctl";
}

// A file that cannot be opened reads as an empty string, so a program that never started simply
// shows no output.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    // Stays -1 when the program could not be started, was killed or ended by a signal. A real exit
    // status lies within 0..255, so no expected status can match it by accident.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs kestro-ctl with `args` ("{port}" replaced by the engine's port) while the engine's loop
// runs; the loop is bounded, so a program that hangs fails the test instead of stalling it.
Outcome RunCtl(platform::PollLoop& loop, std::uint16_t port, std::vector<std::string> args) {
    Outcome outcome;
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kestro-ctl-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) return outcome;
    const fs::path dir(made);
    const fs::path outFile = dir / "out";
    const fs::path errFile = dir / "err";

    std::vector<std::string> argv{CtlProgram().string()};
    for (std::string& a : args) {
        // Only an argument that is exactly "{port}" is replaced; the text inside a longer argument
        // stays as it is.
        if (a == "{port}") a = std::to_string(port);
        argv.push_back(a);
    }
    // The pointers are taken only after argv is complete, because adding to it could move the
    // strings they point into. posix_spawn needs the null pointer at the end.
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files and not to pipes: nobody reads while the program runs, and a full pipe
    // would block it.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    // The path is used as given, without a search through PATH. An error comes back as the return
    // value, and then the whole wait below is skipped.
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        int status = 0;
        bool ended = false;
        // The fake engine lives in this process, so its loop must keep turning or the program
        // would wait for answers in vain. The bound is 6000 turns of up to 5 ms, about 30 s at
        // most. WNOHANG makes waitpid return 0 while the program still runs.
        for (int i = 0; i < 6000 && !ended; ++i) {
            loop.RunOnce(std::chrono::milliseconds(5));
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else if (WIFEXITED(status)) {
            // Reached only for a normal exit; the branch before it kills and reaps a program that
            // used up its turns, which leaves the status at -1.
            outcome.status = WEXITSTATUS(status);
        }
        // What the engine still has to read after the program ended.
        for (int i = 0; i < 20; ++i) loop.RunOnce(std::chrono::milliseconds(1));
    }
    // Both files must be read before the directory that holds them is removed.
    outcome.out = ReadAll(outFile);
    outcome.err = ReadAll(errFile);
    fs::remove_all(dir);
    return outcome;
}

// One command line and what it must lead to. The name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores; the test body also picks the engine's
// set-up by it.
struct CtlRow {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out; // expected within standard output ("" = not checked)
    const char* err; // expected within standard error
    // Looks at the engine after the program has ended, for effects that the output does not show.
    // Rows without one leave it empty and the test skips it.
    std::function<bool(const FakeEngine&)> check = {};
};

class CtlTest : public ::testing::TestWithParam<CtlRow> {};

// Each row gets a fresh loop and engine, so changes made by one row cannot reach another. The
// engine is set up fully before the program starts, since it begins to answer as soon as RunCtl
// turns the loop.
TEST_P(CtlTest, ExitStatusOutputAndEffect) {
    ASSERT_TRUE(fs::exists(CtlProgram())) << "build kestro-ctl first: " << CtlProgram();
    platform::PollLoop loop;
    FakeEngine engine(loop);
    engine.SetCounts(2, 1, 1, 2); // FIC1 automatic, FIC2 manual; P1 on, P2 off
    engine.sheet = platform::Utf8ToGbk("成绩单\n总分 90\n");
    const CtlRow& row = GetParam();
    // Matched by prefix, so the setting below covers both SheetNotWritten and
    // SheetNotWrittenAtQuit.
    if (std::string(row.name).starts_with("SheetBeforeScoring")) engine.scored = false;
    if (std::string(row.name).starts_with("SheetNotWritten")) engine.sendsNoSheet = true;
    if (std::string(row.name) == "RunState") {
        kestro::link::RunStateRecord state;
        // 3723 s is 1 h, 2 min and 3 s, which the RunState row expects as "1:02:03".
        // RunStateUntold has a different name and so runs without any state set here.
        state.simSeconds = 3723;
        state.speedLevel = 7;
        state.paused = 1;
        state.frozen = 1;
        // Fault n is bit n - 1, so bits 2 and 4 must be printed as "3,5".
        state.faults = (std::uint64_t{1} << 2) | (std::uint64_t{1} << 4); // faults 3 and 5
        engine.runState = state;
    }
    const Outcome got = RunCtl(loop, engine.port(), row.args);
    EXPECT_EQ(got.status, row.status) << got.err;
    // An empty expected text is found at position 0 in any string, so such rows pass this check
    // whatever was printed.
    EXPECT_NE(got.out.find(row.out), std::string::npos) << got.out;
    EXPECT_NE(got.err.find(row.err), std::string::npos) << got.err;
    if (row.status != 0) {
        // A failing command must explain itself in exactly one line of standard error; the
        // newlines are counted.
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
    }
    if (row.check) {
        EXPECT_TRUE(row.check(engine));
    }
}

// The rows are built before any engine exists, so they carry this mark and RunCtl puts in the real
// port of each test's own engine.
const std::string P = "{port}";

// The rows fix the exit statuses: 2 for a command line that is itself wrong, 1 for a request that
// was refused or got no answer, 0 for success. Some write tags in lower case, such as "fic1" and
// "p1", and so also check that case does not matter. Where a refusal must not reach the engine, as
// in SetMVInAutomatic, the check counts the messages received.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CtlTest,
    ::testing::
        Values(CtlRow{"Help", {"--help"}, 0, "--port P", ""},
               CtlRow{"NoCommand", {}, 2, "", "no command given"},
               CtlRow{"UnknownCommand", {"--port", P, "frobnicate"}, 2, "", "unknown command"},
               CtlRow{"UnknownOption", {"--frob", "list"}, 2, "", "unknown option"},
               CtlRow{"PortMissing", {"list"}, 2, "", "--port"},
               CtlRow{"PortNotANumber", {"--port", "80x", "list"}, 2, "", "--port"},
               CtlRow{
                   "ModeWord", {"--port", P, "mode", "FIC2", "manual"}, 2, "", "man, auto or cas"},
               CtlRow{"ValueNotANumber", {"--port", P, "set", "HV1", "abc"}, 2, "", "VALUE"},
               CtlRow{"CountOutsideWatch", {"--port", P, "--count", "2", "list"}, 2, "", "watch"},
               CtlRow{"NoEngine", {"--port", "1", "list"}, 1, "", "cannot connect to 127.0.0.1:1"},
               CtlRow{
                   "List",
                   {"--port", P, "list"},
                   0,
                   "regulators 2\n    1 FIC1        PV=11 SV=21 MV=0.25 range 0..100 t/h auto feed",
                   "",
                   [](const FakeEngine& e) { return e.CountOf(MSG_JOIN) == 1 && e.peerClosed; }},
               CtlRow{"RunState",
                      {"--port", P, "state"},
                      0,
                      "time 1:02:03 speed 7 frozen 1 paused 1 scored 0 faults 3,5\n",
                      ""},
               CtlRow{"RunStateUntold",
                      {"--port", P, "state"},
                      1,
                      "",
                      "the engine does not tell its run state"},
               CtlRow{"GetRegulatorPV", {"--port", P, "get", "fic1"}, 0, "11\n", ""},
               CtlRow{"GetRegulatorSV", {"--port", P, "get", "FIC2.sv"}, 0, "22\n", ""},
               CtlRow{"GetGauge", {"--port", P, "get", "TI1.PV"}, 0, "301\n", ""},
               CtlRow{"GetSwitch", {"--port", P, "get", "P1"}, 0, "1\n", ""},
               CtlRow{"GetNoSuchField", {"--port", P, "get", "TI1.SV"}, 1, "", "no such value"},
               CtlRow{"GetUnknownTag", {"--port", P, "get", "XYZ"}, 1, "", "no element XYZ"},
               CtlRow{"SetSV",
                      {"--port", P, "set", "FIC2.SV", "50"},
                      0,
                      "",
                      "",
                      [](const FakeEngine& e) { return e.regs[2].SV == 50.0f; }},
               CtlRow{"SetSVAboveRange", {"--port", P, "set", "FIC2.SV", "150"}, 1, "", "within"},
               CtlRow{"SetMVInManual",
                      {"--port", P, "set", "FIC2.MV", "0.5"},
                      0,
                      "",
                      "",
                      [](const FakeEngine& e) { return e.regs[2].MV == 0.5f; }},
               CtlRow{"SetMVInAutomatic",
                      {"--port", P, "set", "FIC1.MV", "0.5"},
                      1,
                      "",
                      "not in manual",
                      [](const FakeEngine& e) { return e.CountOf(MSG_REG_MV) == 0; }},
               CtlRow{"SetMVAboveOne", {"--port", P, "set", "FIC2.MV", "1.5"}, 1, "", "0..1"},
               CtlRow{"SetManual",
                      {"--port", P, "set", "HV1", "0.7"},
                      0,
                      "",
                      "",
                      [](const FakeEngine& e) { return e.manuals[1].value == 0.7f; }},
               CtlRow{"SetManualNegative", {"--port", P, "set", "HV1", "-0.1"}, 1, "", "0..1"},
               CtlRow{
                   "SetRegulatorAlone", {"--port", P, "set", "FIC2", "5"}, 1, "", "cannot be set"},
               CtlRow{"ModeCascade",
                      {"--port", P, "mode", "FIC2", "cas"},
                      0,
                      "",
                      "",
                      [](const FakeEngine& e) {
                          // Cascade sets both flags, because a cascaded regulator is also in
                          // automatic.
                          return e.regs[2].auto_ == 1 && e.regs[2].cascade == 1;
                      }},
               CtlRow{"ModeOfAGauge", {"--port", P, "mode", "TI1", "auto"}, 1, "", "no regulator"},
               CtlRow{"SwitchOff",
                      {"--port", P, "off", "p1"},
                      0,
                      "",
                      "",
                      [](const FakeEngine& e) { return e.switches[1].state == 0; }},
               CtlRow{"SwitchOnAManual", {"--port", P, "on", "HV1"}, 1, "", "no switch"},
               CtlRow{"Command",
                      {"--port", P, "cmd", "1", "7"},
                      0,
                      "",
                      "",
                      [](const FakeEngine& e) {
                          // Exactly two messages may arrive: the command with its kind and
                          // argument, then one that carries the close mark. A join or refresh in
                          // between would make the size differ and fail the row.
                          return e.received.size() == 2 && e.received[0].code == MSG_COMMAND &&
                                 e.received[0].index == 1 && e.received[0].value == 7.0f &&
                                 e.received[1].close == 1;
                      }},
               CtlRow{"CommandKindTooBig", {"--port", P, "cmd", "70000", "1"}, 2, "", "KIND"},
               CtlRow{"Sheet", {"--port", P, "sheet"}, 0, "成绩单\n总分 90\n", ""},
               CtlRow{"SheetBeforeScoring",
                      {"--port", P, "--timeout", "0.3", "sheet"},
                      1,
                      "",
                      "no score sheet"},
               // The engine could not write its sheet: it sends none, and kestro-ctl fails.
               CtlRow{"SheetNotWritten", {"--port", P, "sheet"}, 1, "", "no score sheet to give"},
               CtlRow{"SheetNotWrittenAtQuit",
                      {"--port", P, "quit-score"},
                      1,
                      "",
                      "no score sheet to give"},
               CtlRow{"QuitScore",
                      {"--port", P, "quit-score"},
                      0,
                      "总分 90",
                      "",
                      [](const FakeEngine& e) { return e.CountOf(MSG_SCORE_AND_QUIT) == 1; }},
               CtlRow{"WatchTwice",
                      {"--port", P, "watch", "--count", "2"},
                      0,
                      "cycle 2\n  FIC1",
                      "",
                      [](const FakeEngine& e) { return e.CountOf(MSG_REFRESH) == 2; }}),
    [](const auto& info) { return std::string(info.param.name); });

// "command KIND ARG" without the link: the record goes into the command file that the model's
// data index names, on the working disk.
struct CommandFileRow {
    // Also used as the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> args; // after --model DIR
    int status;
    const char* err;    // expected within standard error (UTF-8)
    // Compared byte for byte. It is a std::string and not a char pointer because the records
    // contain zero bytes, which would cut a C string short.
    std::string record; // the command file's bytes afterwards; "" = no file
};

class CtlCommandFile : public ::testing::TestWithParam<CommandFileRow> {};

// Builds a small model folder and a folder that stands for drive D, lets the program write there,
// and compares the resulting file with the row.
TEST_P(CtlCommandFile, WritesTheRecordTheRunLoopTakes) {
    ASSERT_TRUE(fs::exists(CtlProgram())) << "build kestro-ctl first: " << CtlProgram();
    char pattern[] = "/tmp/kestro-ctl-cmd-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Must follow mkdtemp, which has only now put the real name into pattern.
    const fs::path root(pattern);
    fs::create_directories(root / "model" / "user");
    fs::create_directories(root / "drive");
    // The temporary stream is closed at the end of this statement, so the index is complete on
    // disk before the program starts. Its line "Command=cmd" gives the first part of the file name
    // looked for below.
    std::ofstream(root / "model" / "user" / "pmdata01.idx")
        << "Basic basic.dat\nProcess pm.dat\nUnit unit.dat\nUpDown1 ud1\nUpDown2 ud2\n"
           "DownUp1 du1\nDownUp2 du2\nCommand=cmd\nMark mark.txt\nTable table.dat\n"
           "State state\nBoard board\nStream strm.dat\n";
    // Maps drive D to the test's folder. It must be in the environment before RunCtl, since the
    // program receives its copy when it is spawned, and it is removed afterwards so that later
    // tests do not inherit it.
    const std::string drives = "D=" + (root / "drive").string();
    ::setenv("KESTRO_DRIVES", drives.c_str(), 1);

    const CommandFileRow& row = GetParam();
    std::vector<std::string> args{"--model", (root / "model").string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    platform::PollLoop loop;
    // No engine takes part and no argument holds the port mark, so the port is 0 and the loop only
    // paces the wait for the program.
    const Outcome got = RunCtl(loop, 0, args);
    ::unsetenv("KESTRO_DRIVES");
    EXPECT_EQ(got.status, row.status) << got.err;
    EXPECT_NE(got.err.find(row.err), std::string::npos) << got.err;
    // The name joins "cmd" from the index with the station number 1 from disk D1.
    const fs::path file = root / "drive" / "cmd1";
    // A missing file counts as empty, so the rows that expect a refusal also check that nothing
    // was written.
    EXPECT_EQ(fs::exists(file) ? ReadAll(file) : std::string(), row.record);
    fs::remove_all(root);
}

// A record is six bytes with the low byte first: two for the kind, four for the argument. Kind 1
// with 7 gives 01 00 07 00 00 00, and an argument of -2 gives fe ff ff ff. The explicit length 6
// is needed because a literal would otherwise end at its first zero byte. Station 36 is refused
// with status 1, while kind 40000, above 32767, is a wrong command line with status 2. "d1" and
// "D1" name the same disk.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CtlCommandFile,
    ::testing::Values(
        CommandFileRow{"SpeedLevel",
                       {"--disk", "d1", "command", "1", "7"},
                       0,
                       "",
                       std::string("\x01\x00\x07\x00\x00\x00", 6)},
        CommandFileRow{"NegativeArgument",
                       {"--disk", "D1", "command", "6", "-2"},
                       0,
                       "",
                       std::string("\x06\x00\xfe\xff\xff\xff", 6)},
        CommandFileRow{"StationOutOfRange",
                       {"--disk", "D36", "command", "1", "7"},
                       1,
                       "工作站号超出范围(1-35)",
                       ""},
        CommandFileRow{
            "KindBeyond16Bits", {"--disk", "D1", "command", "40000", "1"}, 2, "KIND", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro::link
