// A class of five trainee stations on this machine, each the real program (headless) in its
// own folder with its own engine on the demo plant, working disk, window registry and ports:
// the instructor's kept connections start the exercise on all, set a fault on two, one seat's
// engine is killed mid-run, and the sheets are collected. A station of the test's own watches
// each engine's run state (speed, faults, pause).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "link/contract/commands.h"
#include "link/contract/teacher_codes.h"
#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/text.h"
#include "vorlanta/class/class_console.h"
#include "vorlanta/class/class_links.h"
#include "vorlanta/class/class_sheet.h"
#include "vorlanta/tests/support.h"

namespace kestro::vorlanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ReadFile;
using testing_support::RunUntil;
using testing_support::TempFolder;
using testing_support::WriteFile;

constexpr int kSeats = 5;
constexpr std::size_t kKilled = 3;                         // this seat's engine is killed mid-run
constexpr std::size_t kFaulted[] = {0, 1};                 // these get fault 1
constexpr const char* kExercise = "甲醇-水闪蒸罐冷态开车"; // the demo plant's subject line

// The processes whose parent is `parent` (from /proc).
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...: comm may hold blanks, so read after its ')'.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

// Whether a station is connected to the engine listening on `port` (from /proc/net/tcp:
// an established connection with that local port).
bool EngineHasStation(std::uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    char local[16];
    std::snprintf(local, sizeof local, ":%04X", port);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string slot, localAddress, remote, state;
        if (!(words >> slot >> localAddress >> remote >> state)) continue;
        if (state == "01" && localAddress.size() > 5 &&
            localAddress.compare(localAddress.size() - 5, 5, local) == 0)
            return true;
    }
    return false;
}

// Runs the loop for a while.
void Pump(platform::EventLoop& loop, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) loop.RunOnce(10ms);
}

struct Member {
    fs::path folder;
    std::uint16_t enginePort = 0;
    pid_t station = -1;
    pid_t engine = -1;
};

class FiveSeats : public testing::Test {
protected:
    void SetUp() override {
        for (int k = 0; k < kSeats; ++k) {
            Member m;
            m.folder = folder_.path() / ("seat" + std::to_string(k + 1));
            for (const char* sub : {"drive", "runtime", "station/MAP"})
                fs::create_directories(m.folder / sub);
            ::chmod((m.folder / "runtime").c_str(), 0700);
            fs::copy(fs::path(KESTRO_SOURCE_DIR) / "demo/plant/user", m.folder / "user",
                     fs::copy_options::recursive);
            fs::copy(fs::path(KESTRO_SOURCE_DIR) / "demo/station/MAP/FaultMenu.def",
                     m.folder / "station/MAP/FaultMenu.def");
            m.enginePort = platform::FreeLoopbackPort();
            const std::uint16_t teacherPort = platform::FreeLoopbackPort();
            ASSERT_NE(m.enginePort, 0);
            ASSERT_NE(teacherPort, 0);
            // No operator station: /bin/true stands for it.
            WriteFile(m.folder / "tray.ini", "// one exercise\n"
                                             "demo " KESTRO_ENGINE " . D1 " +
                                                 std::to_string(m.enginePort) +
                                                 " /bin/true station localhost " +
                                                 std::to_string(m.enginePort) + "\n");
            const std::string trainee = "Trainee" + std::to_string(k + 1);
            platform::SpawnOptions options;
            options.argv = {KESTRO_STATION, "--teacher-port", std::to_string(teacherPort)};
            options.workingDir = m.folder;
            options.hidden = true;
            options.extraEnv = {{"QT_QPA_PLATFORM", "offscreen"},
                                {"XDG_RUNTIME_DIR", (m.folder / "runtime").string()},
                                {"KESTRO_DRIVES", "D=" + (m.folder / "drive").string()},
                                {"KESTRO_VIEWER", "/bin/true"},
                                {"KESTRO_TRAINEE_NAME", trainee}};
            const std::optional<pid_t> pid = platform::Spawn(options);
            ASSERT_TRUE(pid);
            m.station = *pid;
            seats_.push_back({"127.0.0.1", teacherPort, "seat" + std::to_string(k + 1), trainee});
            members_.push_back(m);
        }
        // The stations need a moment to listen: the kept connections try again until they do.
        links_ = std::make_unique<ClassLinks>(loop_, seats_, Backoff{100ms, 400ms});
        links_->onSheet = [this](std::size_t i, const SeatOutcome& o) { sheets_[i] = o; };
        links_->Start();
    }

    void TearDown() override {
        // Stop every exercise (the engines close), then end the stations; whatever still runs
        // is killed.
        watchers_.clear();
        if (links_) {
            for (std::size_t i = 0; i < seats_.size(); ++i) links_->Send(i, StopAction().message);
            Pump(loop_, 1s);
            links_.reset();
        }
        for (const Member& m : members_) {
            for (const pid_t engine : ChildrenOf(m.station)) ::kill(engine, SIGKILL);
            if (m.station > 0) ::kill(m.station, SIGKILL);
        }
        for (const Member& m : members_)
            if (m.station > 0) ::waitpid(m.station, nullptr, 0);
    }

    // The run state of seat i's engine, asked now.
    std::optional<link::RunStateRecord> AskRunState(std::size_t i) {
        link::StationClient& watcher = *watchers_[i];
        const int before = runStates_[i];
        if (!watcher.RequestRunState()) return std::nullopt;
        if (!RunUntil(
                loop_, [&] { return runStates_[i] > before; }, std::chrono::seconds(5)))
            return std::nullopt;
        return watcher.runState();
    }
    template <class Holds> bool WaitRunState(std::size_t i, Holds holds) {
        return RunUntil(loop_, [&] {
            const auto state = AskRunState(i);
            return state && holds(*state);
        });
    }

    bool AllConnected() {
        return RunUntil(loop_, [&] {
            for (std::size_t i = 0; i < seats_.size(); ++i)
                if (links_->state(i) != LinkState::Connected) return false;
            return true;
        });
    }
    void SendAll(std::int32_t code) {
        TeacherMessage m;
        m.code = code;
        for (std::size_t i = 0; i < seats_.size(); ++i) EXPECT_TRUE(links_->Send(i, m)) << i;
    }

    TempFolder folder_;
    platform::PollLoop loop_;
    std::vector<Seat> seats_;
    std::vector<Member> members_;
    std::unique_ptr<ClassLinks> links_;
    std::map<std::size_t, SeatOutcome> sheets_;
    std::vector<std::unique_ptr<link::StationClient>> watchers_;
    std::map<std::size_t, int> runStates_;
};

TEST_F(FiveSeats, StartFaultKillOneEngineAndCollect) {
    ASSERT_TRUE(AllConnected());
    SendAll(kTeacherStart); // exercise 0
    // Each station starts its engine and connects to it.
    ASSERT_TRUE(RunUntil(loop_, [&] {
        for (const Member& m : members_)
            if (!EngineHasStation(m.enginePort)) return false;
        return true;
    }));
    for (Member& m : members_) {
        const std::vector<pid_t> engines = ChildrenOf(m.station);
        ASSERT_EQ(engines.size(), 1u) << m.folder;
        m.engine = engines[0];
    }
    // What each engine does is watched from a station of the test's own.
    for (std::size_t i = 0; i < members_.size(); ++i) {
        auto watcher = std::make_unique<link::StationClient>(loop_);
        watcher->downloadOnConnect = false;
        watcher->onRunState = [this, i](const link::RunStateRecord&) { ++runStates_[i]; };
        ASSERT_TRUE(watcher->Connect("127.0.0.1", members_[i].enginePort));
        watchers_.push_back(std::move(watcher));
    }
    for (auto& watcher : watchers_)
        ASSERT_TRUE(RunUntil(loop_, [&] { return watcher->connected(); }));

    // As fast as the machine allows (the commands that follow would overwrite this one in the
    // command file if they came before the engine's next tick).
    SendAll(teacher_code::TimeScale(1));
    for (std::size_t i = 0; i < members_.size(); ++i)
        ASSERT_TRUE(WaitRunState(i, [](const link::RunStateRecord& r) {
            return r.speedLevel == command::kSpeedFastest;
        })) << i;
    TeacherMessage fault;
    fault.code = teacher_code::SetFault(1);
    for (const std::size_t i : kFaulted) EXPECT_TRUE(links_->Send(i, fault));
    const int faultNumber = command::FaultNumber(1);
    for (const std::size_t i : kFaulted)
        ASSERT_TRUE(WaitRunState(i, [&](const link::RunStateRecord& r) {
            return r.FaultRunning(faultNumber);
        })) << i;

    // One engine dies mid-run; its station ends the exercise, the class carries on.
    ASSERT_EQ(::kill(members_[kKilled].engine, SIGKILL), 0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return !watchers_[kKilled]->connected(); }));
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i == kKilled) continue;
        const auto state = AskRunState(i);
        ASSERT_TRUE(state) << i;
        const bool faulted =
            std::find(std::begin(kFaulted), std::end(kFaulted), i) != std::end(kFaulted);
        EXPECT_EQ(state->faults != 0, faulted) << i;
        EXPECT_GT(state->simSeconds, 0.0) << i;
    }

    // Score and pause everyone, and each station fetches its sheet from its engine into
    // mark.txt.
    SendAll(teacher_code::kScoreAndPause);
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i == kKilled) continue;
        ASSERT_TRUE(WaitRunState(i, [](const link::RunStateRecord& r) {
            return r.paused && r.scored;
        })) << i;
    }
    SendAll(teacher_code::kViewSheet);
    ASSERT_TRUE(RunUntil(loop_, [&] {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (i != kKilled && !fs::exists(members_[i].folder / "mark.txt")) return false;
        return true;
    }));
    EXPECT_FALSE(fs::exists(members_[kKilled].folder / "mark.txt"));

    for (std::size_t i = 0; i < seats_.size(); ++i)
        ASSERT_TRUE(links_->Fetch(i, std::chrono::seconds(3))) << i;
    ASSERT_TRUE(RunUntil(loop_, [&] { return sheets_.size() == seats_.size(); }));
    std::vector<SeatOutcome> outcomes;
    for (std::size_t i = 0; i < seats_.size(); ++i) outcomes.push_back(sheets_[i]);
    // The killed seat has no sheet to give; it is reported and costs only its own time.
    EXPECT_EQ(outcomes[kKilled].state, SeatState::TimedOut);
    const fs::path out = folder_.path() / "collected";
    std::string error;
    ASSERT_TRUE(WriteCollection(out, seats_, outcomes, error)) << error;

    // Each seat's file holds the bytes its station keeps, with its own trainee on it, and the
    // class table is the table of those sheets.
    std::vector<ClassRow> rows;
    for (std::size_t i = 0; i < seats_.size(); ++i) {
        if (i == kKilled) {
            EXPECT_FALSE(fs::exists(out / (seats_[i].name + ".txt")));
            continue;
        }
        ASSERT_EQ(outcomes[i].state, SeatState::Done) << i << " " << outcomes[i].detail;
        const std::string sheet = ReadFile(members_[i].folder / "mark.txt");
        EXPECT_EQ(ReadFile(out / (seats_[i].name + ".txt")), sheet);
        EXPECT_NE(platform::GbkToUtf8(sheet).find("：" + seats_[i].trainee), std::string::npos)
            << i;
        std::optional<SheetSummary> summary = ReadSheet(sheet);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->exercise, kExercise);
        // The untouched cold plant misses rules of its start-up.
        EXPECT_FALSE(summary->deductions.empty());
        rows.push_back({seats_[i], std::move(*summary)});
    }
    EXPECT_EQ(ReadFile(out / "class.csv"), ClassTable(rows));

    // The terminal form on the same class. A station serves one teacher at a time: the kept
    // connections step aside meanwhile (they would take the stations back within their pause)
    // and come back afterwards.
    links_.reset();
    const fs::path classFile = folder_.path() / "class.txt";
    std::string text;
    for (const Seat& s : seats_)
        text += s.host + " " + std::to_string(s.port) + " " + s.name + " " + s.trainee + "\n";
    WriteFile(classFile, text);
    platform::SpawnOptions options;
    const fs::path terminalOut = folder_.path() / "terminal";
    options.argv = {KESTRO_CLASS, "--class", classFile.string(),  "--timeout",
                    "3",          "collect", terminalOut.string()};
    const std::optional<pid_t> pid = platform::Spawn(options);
    ASSERT_TRUE(pid);
    int status = -1;
    ASSERT_TRUE(RunUntil(loop_, [&] { return ::waitpid(*pid, &status, WNOHANG) == *pid; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status; // one seat silent
    EXPECT_EQ(ReadFile(terminalOut / "class.csv"), ReadFile(out / "class.csv"));
    links_ = std::make_unique<ClassLinks>(loop_, seats_, Backoff{100ms, 400ms});
    links_->Start();
    EXPECT_TRUE(AllConnected());
}

// kestro-class's terminal form refuses code 121 unless KESTRO_CLASS_SHUTDOWN=1 is set.
TEST(TerminalForm, ShutdownCodeOnlyWithTheSetting) {
    platform::PollLoop loop;
    platform::AsyncSocket listener(loop);
    std::unique_ptr<platform::AsyncSocket> peer;
    std::string received;
    listener.onAccept = [&] {
        peer = listener.Accept();
        if (!peer) return;
        peer->onReceive = [&] {
            char buffer[1024];
            for (long n; (n = peer->Receive(buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<std::size_t>(n));
        };
    };
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    TempFolder folder;
    const fs::path classFile = folder.path() / "class.txt";
    WriteFile(classFile, "127.0.0.1 " + std::to_string(listener.LocalPort()) + " s1 One\n");
    const auto run = [&](std::vector<std::pair<std::string, std::string>> env) {
        platform::SpawnOptions options;
        options.argv = {KESTRO_CLASS, "--class", classFile.string(), "code", "121"};
        options.extraEnv = std::move(env);
        const std::optional<pid_t> pid = platform::Spawn(options);
        int status = -1;
        if (!pid || !RunUntil(loop, [&] { return ::waitpid(*pid, &status, WNOHANG) == *pid; }))
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run({{"KESTRO_CLASS_SHUTDOWN", ""}}), 2);
    EXPECT_EQ(run({{"KESTRO_CLASS_SHUTDOWN", "yes"}}), 2);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(run({{"KESTRO_CLASS_SHUTDOWN", "1"}}), 0);
    ASSERT_TRUE(RunUntil(loop, [&] { return received.size() >= kTeacherMessageBytes; }));
    const TeacherMessage m = DecodeTeacherMessage(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(received.data()), kTeacherMessageBytes));
    EXPECT_EQ(m.code, kTeacherShutdown);
}

} // namespace
} // namespace kestro::vorlanta
