#pragma once
// A trainee station in a temporary working folder with stand-in programs, a private window
// registry and an engine link that records what it is asked to send.

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/station_client.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window_registry.h"
#include "support.h"
#include "vorlanta/station.h"

namespace kestro::vorlanta::testing_support {

// Appends one line per run to "runs.txt" in its working folder: the folder, KESTRO_WINDOW and
// every argument, separated by '|'.
inline const char* const kStandIn = "#!/bin/sh\n"
                                    "line=\"$(pwd -P)|${KESTRO_WINDOW-unset}\"\n"
                                    "for a in \"$@\"; do line=\"$line|$a\"; done\n"
                                    "printf '%s\\n' \"$line\" >> runs.txt\n";

struct SentCommand {
    int kind = 0;
    float value = 0;
    bool operator==(const SentCommand&) const = default;
};

class RecordingEngineLink : public EngineLink {
public:
    bool Connect(std::string_view host, std::uint16_t port) override {
        connects.push_back(std::string(host) + ":" + std::to_string(port));
        isConnected = true;
        return true;
    }
    void Close() override { isConnected = false; }
    bool connected() const override { return isConnected; }
    bool SendCommand(int kind, float value) override {
        if (!sendWorks) return false;
        commands.push_back({kind, value});
        return true;
    }
    bool RequestScoreSheet() override { return sendWorks && (++sheetRequests, true); }
    bool ScoreAndQuit() override { return sendWorks && (++scoreAndQuits, true); }
    bool StoreSheet(const std::filesystem::path& file, const std::string& sheet) override {
        return link::WriteSheetFile(file, sheet);
    }

    std::vector<std::string> connects;
    std::vector<SentCommand> commands;
    int sheetRequests = 0;
    int scoreAndQuits = 0;
    bool isConnected = false;
    bool sendWorks = true;
};

class RecordingView : public StationView {
public:
    void ShowInfoWindow() override { ++infoShown; }
    void ShowSheet(const std::filesystem::path& file) override { sheets.push_back(file); }
    void ShowAbout() override { ++aboutShown; }
    void Exit(int status) override { exits.push_back(status); }
    int infoShown = 0;
    int aboutShown = 0;
    std::vector<std::filesystem::path> sheets;
    std::vector<int> exits;
};

// A window class held by the test, counting the commands it gets.
struct FakeWindow {
    FakeWindow(platform::EventLoop& loop, const char* cls) {
        platform::WindowHandlers handlers;
        handlers.onClose = [this] { ++closes; };
        handlers.onShow = [this] { ++shows; };
        handlers.onTitle = [this](const std::string& t) { titles.push_back(t); };
        registration = platform::WindowClassRegistration::Register(cls, loop, handlers);
    }
    std::unique_ptr<platform::WindowClassRegistration> registration;
    int closes = 0;
    int shows = 0;
    std::vector<std::string> titles;
};

class StationFixture : public testing::Test {
protected:
    // Exercise 0: "demo" without field view; exercise 1: "full" with one.
    void SetUp() override {
        const auto& dir = folder_.path();
        for (const char* program : {"engine.sh", "torq.sh", "field.sh"}) {
            WriteFile(dir / "bin" / program, kStandIn);
            ::chmod((dir / "bin" / program).c_str(), 0755);
        }
        for (const char* sub : {"plant", "station", "field"})
            std::filesystem::create_directories(dir / sub);
        WriteFile(dir / "station" / "MAP" / "FaultMenu.def",
                  "Demo plant\nf1\nf2\n[MATTER]\n2\nPumpTrip x\nLeak\n");
        exercises_ =
            ParseTrayIni("// test exercises\n"
                         "demo bin/engine.sh plant D1 " +
                         std::to_string(enginePort_) +
                         " bin/torq.sh station localhost 8000\n"
                         "full bin/engine.sh plant D2 8100 bin/torq.sh station localhost 8100 "
                         "bin/field.sh field fa fb\n");
    }

    virtual StationSettings Settings() {
        StationSettings s;
        s.workDir = folder_.path();
        s.pause = std::chrono::milliseconds(0);
        s.connectRetry = std::chrono::milliseconds(10);
        // The stand-in engine ends at once: only the tests of the watch look.
        s.watchInterval = std::chrono::milliseconds(0);
        // The recorder sends no final sheet: a stop closes the windows soon.
        s.finalSheetWait = std::chrono::milliseconds(20);
        return s;
    }

    // The station's engine link: a recorder unless a test wants the real one.
    virtual std::unique_ptr<EngineLink> MakeLink() {
        auto link = std::make_unique<RecordingEngineLink>();
        engine_ = link.get();
        return link;
    }

    TraineeStation& Station() {
        if (!station_) {
            station_ = std::make_unique<TraineeStation>(loop_, Settings(), MakeLink(), view_);
            station_->SetExercises(exercises_);
        }
        return *station_;
    }

    // Starts exercise k and waits until the station has connected to its engine.
    void StartAndWait(int k) {
        Station().Command(kCmdExercise0 + k);
        ASSERT_TRUE(RunUntil(loop_, [&] { return !station_->starting(); }));
    }

    std::vector<std::string> Runs(const char* folder) const {
        std::vector<std::string> lines;
        std::ifstream in(folder_.path() / folder / "runs.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string Canonical(const char* folder) const {
        return std::filesystem::canonical(folder_.path() / folder).string();
    }

    TempFolder folder_;
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", (folder_.path() / "runtime").string()};
    ScopedEnv window_{"KESTRO_WINDOW", std::nullopt};
    platform::MessageCapture boxes_;
    platform::PollLoop loop_;
    int enginePort_ = 8000;
    std::vector<Exercise> exercises_;
    RecordingView view_;
    RecordingEngineLink* engine_ = nullptr;
    std::unique_ptr<TraineeStation> station_;
};

} // namespace kestro::vorlanta::testing_support
