/*
 * Runs the life of an exercise on the trainee's side and keeps the menus in step with it. Menu
 * commands, teacher messages, timers and the engine link's callbacks all act on the same state,
 * above all menus_, where running is the index of the current exercise or -1. A start launches the
 * engine, then goes through the phases in Continue with a pause before each scheduled one, and
 * ends in Connect, after which the engine is polled. A stop goes through StopExercise and
 * FinishStop, which may wait in between for a last score sheet. Handlers can show modal boxes, so
 * teacher messages queue up until no handler is active.
 */
#include "vorlanta/station.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "link/contract/commands.h"
#include "link/contract/fault_menu.h"
#include "link/contract/protocol.h"
#include "link/contract/window_classes.h"
#include "link/station_client.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window_registry.h"

namespace kestro::vorlanta {

namespace {

// Each purpose has its own timer number, as setting or killing one must not touch another. A new
// number also needs its KillTimer in the destructor.
constexpr int kStartTimer = 1;
constexpr int kConnectTimer = 2;
constexpr int kWatchTimer = 3;
constexpr int kRunStateTimer = 4;
constexpr int kTeacherTimer = 5;
constexpr int kFinalSheetTimer = 6;
// How often teacher messages that arrived during a box are tried again, ms.
constexpr std::chrono::milliseconds kTeacherRetry{50};

// The information window keeps this many of the teacher's lines.
constexpr std::size_t kMaxInfoLines = 500;

void Warn(const std::string& gbkText) {
    platform::MessageBox(gbkText, platform::Utf8ToGbk("警告"), platform::Icon::Warning);
}

void Log(const std::string& utf8) {
    std::fprintf(stderr, "vorlanta: %s\n", utf8.c_str());
    std::fflush(stderr);
}

// True means only that the command could be started, not that it succeeded.
bool SpawnShutdown(const std::vector<std::string>& argv) {
    platform::SpawnOptions options;
    options.argv = argv;
    return platform::Spawn(options).has_value();
}

} // namespace

// Marks the station as inside one of its handlers (which may show a modal box) for its life.
class TraineeStation::Handling {
public:
    // A counter and not a flag, because handlers nest: a teacher code handled as a menu command
    // makes the depth 2, and the end of the inner one must not make the station look idle.
    explicit Handling(TraineeStation& station) : depth_(station.handling_) { ++depth_; }
    ~Handling() { --depth_; }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    int& depth_;
};

StationSettings StationSettings::FromEnvironment() {
    StationSettings settings;
    const char* shutdown = std::getenv("KESTRO_ALLOW_SHUTDOWN");
    // Only the exact text "1" allows it; an unset or empty variable, or "true", does not.
    settings.allowShutdown = shutdown && std::strcmp(shutdown, "1") == 0;
    settings.teacherAllow = TeacherAllowList();
    const auto setting = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::string(value) : std::string();
    };
    settings.trainee = {setting("KESTRO_TRAINEE_NAME"), setting("KESTRO_TRAINEE_NUMBER"),
                        setting("KESTRO_TRAINEE_ORGANISATION")};
    return settings;
}

// The runner and the teacher port are built from settings_, since the parameter has been moved
// from by then. This needs settings_ to be declared before them in the class.
TraineeStation::TraineeStation(platform::EventLoop& loop, StationSettings settings,
                               std::unique_ptr<EngineLink> engine, StationView& view)
    : loop_(loop), settings_(std::move(settings)), engine_(std::move(engine)), view_(view),
      runner_(settings_.workDir), teacher_(loop, settings_.teacherAllow) {
    runShutdown = SpawnShutdown;
    engine_->onConnected = [this](int error) {
        const Handling handling(*this);
        // Success needs no action here, and a failure that arrives after the exercise was stopped
        // is dropped.
        if (error == 0 || menus_.running < 0) return;
        // Counts failures since StartExercise set it to 0. With connectAttempts at 3, the first
        // two failures set the retry timer and the third shows the box.
        if (++connectTries_ < settings_.connectAttempts) {
            loop_.SetTimer(kConnectTimer, settings_.connectRetry, [this](int) {
                // Killed before Connect, so that a new failure during the call can set the same
                // timer again.
                loop_.KillTimer(kConnectTimer);
                Connect();
            });
            return;
        }
        std::string reason = link::ConnectErrorText(error);
        if (reason.empty()) reason = std::strerror(error);
        platform::MessageBox(reason, link::ConnectErrorCaption(), platform::Icon::Error);
    };
    engine_->onSheet = [this](const std::string& sheet, bool quit) {
        const Handling handling(*this);
        OnSheet(sheet, quit);
    };
    engine_->onError = [this](const std::string& text, const std::string& caption) {
        const Handling handling(*this);
        platform::MessageBox(text, caption, platform::Icon::Error);
    };
    engine_->onRunState = [this](const link::RunStateRecord& state) { OnRunState(state); };
    // No Handling here: it would raise handling_, and CarryOutTeacherMessages would then put off
    // every message to the retry timer.
    teacher_.onMessage = [this](const TeacherMessage& m) { OnTeacherMessage(m); };
    teacher_.onRefused = [](const std::string& address) {
        Log("teacher connection from " + (address.empty() ? std::string("?") : address) +
            " refused (not in KESTRO_TEACHER_ALLOW)");
    };
}

// The timer callbacks hold this object's address, so none may fire after it is gone.
TraineeStation::~TraineeStation() {
    loop_.KillTimer(kStartTimer);
    loop_.KillTimer(kConnectTimer);
    loop_.KillTimer(kWatchTimer);
    loop_.KillTimer(kRunStateTimer);
    loop_.KillTimer(kTeacherTimer);
    loop_.KillTimer(kFinalSheetTimer);
}

// running is an index into this list, so replace the list only while no exercise runs.
void TraineeStation::SetExercises(std::vector<Exercise> exercises) {
    exercises_ = std::move(exercises);
    view_.MenusChanged();
}

void TraineeStation::SetWithoutTray(bool withoutTray) {
    menus_.exitInMainMenu = withoutTray;
    view_.MenusChanged();
}

bool TraineeStation::ListenForTeacher(std::uint16_t port) {
    return teacher_.Listen(port, TeacherListenAddress());
}

// Exercise names are GBK, so the fixed text is converted to give callers one encoding.
std::string TraineeStation::NameText() const {
    if (menus_.running >= 0) return exercises_[menus_.running].name;
    return platform::Utf8ToGbk("化工过程动态模拟与分析系统ORVA V1.0");
}

std::string TraineeStation::InfoTitle() const {
    if (menus_.running >= 0)
        return platform::Utf8ToGbk("学员台信息窗——") + exercises_[menus_.running].name;
    return platform::Utf8ToGbk("学员台信息窗");
}

// Carries out a command number, whether it comes from a menu or from a teacher's extension code.
// Numbers that form a range are turned back into their position first, the single ones follow in
// the switch, and unknown ones do nothing.
void TraineeStation::Command(int id) {
    const Handling handling(*this);
    if (id >= kCmdExercise0 && id < kCmdExercise0 + static_cast<int>(exercises_.size())) {
        StartExercise(id - kCmdExercise0);
        return;
    }
    if (id >= kCmdTimeScale1 && id < kCmdTimeScale1 + kTimeScales) {
        const int n = id - kCmdTimeScale1 + 1;
        // The mark moves only if the command was sent. The menus are redrawn in either case, so
        // after a failure they show the old scale again.
        if (Send(command::kSpeed, static_cast<float>(n))) menus_.timeScale = n;
        view_.MenusChanged();
        return;
    }
    if (id >= kCmdSaveState1 && id < kCmdSaveState1 + kSavedStates) {
        Send(command::kSaveState, static_cast<float>(id - kCmdSaveState1 + 1));
        return;
    }
    // The automatic state directly follows slot 7, so one range covers both: 32803 - 32796 + 1 =
    // 8.
    if (id >= kCmdRestoreState1 && id <= kCmdRestoreAuto) {
        Send(command::kRestoreState, static_cast<float>(id - kCmdRestoreState1 + 1));
        return;
    }
    if (const int n = FaultOfCommand(id); n > 0) {
        // A fault is set once; only clearing the faults re-arms it.
        if (menus_.faultChecked[n - 1]) return;
        // After a failed send the item stays unmarked, so the same fault can be tried again.
        if (!Send(command::kFault, static_cast<float>(command::FaultNumber(n)))) return;
        menus_.faultChecked[n - 1] = true;
        menus_.clearFaultsEnabled = true;
        view_.MenusChanged();
        return;
    }
    switch (id) {
    case kCmdClearFaults:
        if (!Send(command::kFault, command::kClearFaults)) return;
        menus_.faultChecked.fill(false);
        view_.MenusChanged();
        return;
    case kCmdViewSheet:
        // This only sends the request; the sheet arrives later through onSheet.
        if (!engine_->RequestScoreSheet()) SendFailed(link::MSG_SCORE_SHEET);
        return;
    case kCmdScoreAndEnd:
        if (!view_.Confirm(platform::Utf8ToGbk("评分并终止仿真？本次练习将就此结束。"))) return;
        if (!engine_->ScoreAndQuit()) {
            SendFailed(link::MSG_SCORE_AND_QUIT);
            return;
        }
        // running stays set. The sheet comes through OnSheet and is shown because no stop is
        // pending, and Watch ends the exercise once the engine's process has gone.
        menus_.scoringEnabled.fill(false);
        view_.MenusChanged();
        return;
    case kCmdScoreAndPause:
        if (!Send(command::kScoring, command::kScoreAndPause)) return;
        menus_.pauseChecked = true;
        menus_.scoringEnabled[0] = true;
        menus_.scoringEnabled[3] = true;
        view_.MenusChanged();
        return;
    case kCmdContinue:
        if (!Send(command::kScoring, command::kResume)) return;
        menus_.pauseChecked = false;
        // Only the continue item goes off; the sheet of the scoring just made can still be viewed.
        menus_.scoringEnabled[3] = false;
        view_.MenusChanged();
        return;
    case kCmdStop:
        if (menus_.running < 0) return;
        if (!view_.Confirm(platform::Utf8ToGbk(
                "停止仿真软件？本次练习将就此结束，最后的成绩单留在mark.txt中。")))
            return;
        StopExercise();
        return;
    case kCmdExit:
        if (!view_.Confirm(platform::Utf8ToGbk(
                menus_.running >= 0 ? "退出学员台？正在运行的练习将停止。" : "退出学员台？")))
            return;
        Exit();
        return;
    case kCmdInfoWindow:
        view_.ShowInfoWindow();
        return;
    case kCmdShowStation:
        ShowProgramWindow(Program::Station);
        return;
    case kCmdShowFieldView:
        ShowProgramWindow(Program::FieldView);
        return;
    case kCmdManual: {
        if (menus_.running < 0) {
            Warn(platform::Utf8ToGbk("必须先运行仿真软件，才能查看对应帮助!"));
            return;
        }
        const std::filesystem::path help =
            platform::ResolvePath(platform::GbkToUtf8(exercises_[menus_.running].engineFolder) +
                                      "\\map\\软件使用说明.chm",
                                  settings_.workDir);
        if (!platform::OpenWithDefaultViewer(help)) Log("cannot open " + help.string());
        return;
    }
    case kCmdAbout:
        view_.ShowAbout();
        return;
    default:
        return;
    }
}

// Tells the user about a failure itself, so callers need only skip their change of state.
bool TraineeStation::Send(int kind, float value) {
    if (engine_->SendCommand(kind, value)) return true;
    SendFailed(link::MSG_COMMAND);
    return false;
}

void TraineeStation::SendFailed(int code) {
    platform::MessageBox(platform::GbkFormat("msg%d消息发送错误!", code), platform::ErrorCaption(),
                         platform::Icon::Error);
}

void TraineeStation::StartExercise(int k) {
    if (k < 0 || k >= static_cast<int>(exercises_.size())) return;
    if (menus_.running >= 0) {
        Warn(exercises_[menus_.running].name + platform::Utf8ToGbk("还在运行，必须先关闭该程序！"));
        return;
    }
    // The programs of the stopped exercise go before the new ones come.
    if (finalSheetPending_) FinishStop();
    // Has to come before the engine starts, because it fills in the engine settings that the
    // runner hands over. If the dialog is cancelled, nothing has been started or marked yet.
    if (!AskForTrainee(exercises_[k])) return;
    menus_.running = k;
    connectTries_ = 0;
    if (const int error = runner_.Start(exercises_[k], Program::Engine); error != 0) {
        Fail("Create Model Process failed (%d).\n", error);
        return;
    }
    view_.MenusChanged();
    // Only after the engine was started: a tick of the watch that finds no engine ends the
    // exercise.
    StartWatch();
    Schedule(Phase::Station);
}

namespace {

// A text for one line of the score sheet: control characters (a line break would start a line
// of its own) become blanks, and the blanks around it go.
std::string SheetField(const std::string& text) {
    std::string field;
    // The cast matters where char is signed: bytes of Chinese text would be negative there and
    // would be taken for control characters.
    for (const char c : text) field += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // For two blanks, "abc" and one blank, first is 2 and the last letter is at 4, so 4 - 2 + 1 =
    // 3 characters remain.
    return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

// "HH:MM:SS" of a file's last write, with the date in front when it is not today's; empty when
// there is no such regular file.
std::string SavedAt(const std::filesystem::path& file) {
    struct stat info {};
    // Callers use the empty result as the sign that nothing is saved, both for greying menu items
    // and for finding what a trainee left.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    std::tm saved{}, today{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&info.st_mtime, &saved);
    localtime_r(&now, &today);
    char text[32];
    // The day of the year alone would also match the same day of another year.
    if (saved.tm_year == today.tm_year && saved.tm_yday == today.tm_yday)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", saved.tm_hour, saved.tm_min,
                      saved.tm_sec);
    else
        std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", saved.tm_year + 1900,
                      saved.tm_mon + 1, saved.tm_mday, saved.tm_hour, saved.tm_min);
    return text;
}

} // namespace

// Returns false only when the dialog is cancelled. Refusing to clear the old files still lets the
// exercise start, with those files left in place.
bool TraineeStation::AskForTrainee(const Exercise& exercise) {
    // Suggests the trainee entered last, or the one from the environment if nobody has been
    // entered since the station started.
    const std::optional<Trainee> asked = view_.AskTrainee(lastTrainee_.value_or(settings_.trainee));
    if (!asked) return false;
    const Trainee trainee{SheetField(asked->name), SheetField(asked->number),
                          SheetField(asked->organisation)};
    // The first start after the station came up also counts as a change of trainee, so files from
    // an earlier run are found as well.
    if (!lastTrainee_ || *lastTrainee_ != trainee) {
        // What the previous trainee left: the exercise's saved states and the kept sheet.
        std::vector<std::filesystem::path> left;
        std::string why;
        for (const std::filesystem::path& file : StateFiles(exercise, settings_.workDir, &why))
            if (!SavedAt(file).empty()) left.push_back(file);
        // An unreadable index gives no state files, so in that case only the sheet can be offered
        // for removal.
        if (!why.empty()) Log("state slots not found: " + platform::GbkToUtf8(why));
        if (!SavedAt(SheetFile()).empty()) left.push_back(SheetFile());
        if (!left.empty() &&
            view_.Confirm(platform::Utf8ToGbk(
                "清除上一位学员的记忆状态和成绩单(mark.txt)？新学员将从头开始。"))) {
            for (const std::filesystem::path& file : left) {
                std::error_code ec;
                // remove also returns false when the file has already gone, with no error set;
                // that is not worth a message.
                if (!std::filesystem::remove(file, ec) && ec)
                    Log("cannot remove " + file.string() + ": " + ec.message());
            }
        }
    }
    lastTrainee_ = trainee;
    // Replaces the whole list, so nothing of the previous trainee is passed on.
    runner_.engineSettings = {{"KESTRO_TRAINEE_NAME", trainee.name},
                              {"KESTRO_TRAINEE_NUMBER", trainee.number},
                              {"KESTRO_TRAINEE_ORGANISATION", trainee.organisation}};
    return true;
}

void TraineeStation::UpdateStateSlots() {
    std::array<std::string, command::kAutoSavedState> saved{};
    bool known = false;
    if (menus_.running >= 0) {
        const std::vector<std::filesystem::path> files =
            StateFiles(exercises_[menus_.running], settings_.workDir);
        // StateFiles gives all slots or none, so a different size means that the index could not
        // be read, and no restore item may be greyed.
        known = files.size() == saved.size();
        for (std::size_t k = 0; k < files.size() && k < saved.size(); ++k)
            saved[k] = SavedAt(files[k]);
    }
    // This runs on every poll of the engine; without the test the menus would be rebuilt each
    // time.
    if (saved == menus_.stateSaved && known == menus_.stateSlotsKnown) return;
    menus_.stateSaved = saved;
    menus_.stateSlotsKnown = known;
    view_.MenusChanged();
}

void TraineeStation::StartWatch() {
    // An interval of zero or less switches the watch off, and then the end of the engine goes
    // unnoticed here.
    if (settings_.watchInterval.count() <= 0) return;
    loop_.SetTimer(kWatchTimer, settings_.watchInterval, [this](int) { Watch(); });
}

void TraineeStation::Watch() {
    // No program of ours stays a zombie until the station ends.
    platform::ReapChildren();
    if (menus_.running < 0) {
        loop_.KillTimer(kWatchTimer);
        return;
    }
    if (runner_.Running(Program::Engine)) return;
    // The engine scored and quit, crashed or was stopped: the exercise is over, and a new one
    // may start.
    Log("the engine of exercise \"" + platform::GbkToUtf8(exercises_[menus_.running].name) +
        "\" has ended");
    // The engine is gone, so it cannot be asked for a final sheet.
    StopExercise(false);
}

void TraineeStation::Schedule(Phase next) {
    phase_ = next;
    loop_.SetTimer(kStartTimer, settings_.pause, [this](int) {
        // The timer is killed before Continue, which may schedule the next phase under the same
        // number; killing it afterwards would cancel that phase.
        loop_.KillTimer(kStartTimer);
        Continue();
    });
}

// The start of an exercise goes on here after each pause, so the station keeps serving its
// windows and the teacher while the programs come up.
void TraineeStation::Continue() {
    // The exercise may have been stopped during the pause.
    if (menus_.running < 0) {
        phase_ = Phase::Idle;
        return;
    }
    const Exercise& e = exercises_[menus_.running];
    switch (phase_) {
    case Phase::Idle:
        return;
    case Phase::Station:
        if (const int error = runner_.Start(e, Program::Station); error != 0) {
            Fail("Create DCS Process failed (%d).\n", error);
            return;
        }
        // With a field view the station pauses once more before starting it. Without one, control
        // falls through to the menus in this same call.
        if (e.hasFieldView) {
            Schedule(Phase::FieldView);
            return;
        }
        [[fallthrough]];
    case Phase::FieldView:
        // Also reached by falling through from Station, where phase_ still says Station; the test
        // then keeps a field view that the exercise does not have from being started.
        if (phase_ == Phase::FieldView) {
            if (const int error = runner_.Start(e, Program::FieldView); error != 0) {
                Fail("Create Vistrel Process failed (%d).\n", error);
                return;
            }
        }
        [[fallthrough]];
    case Phase::Menus: {
        // A fault menu that cannot be read does not stop the start: names stays empty and all
        // items show "--".
        const std::optional<FaultMenu> menu = ReadFaultMenu(FaultMenuFile(
            platform::ResolvePath(platform::GbkToUtf8(e.stationFolder), settings_.workDir)));
        const std::vector<std::string> names =
            menu ? menu->matterFaults : std::vector<std::string>();
        // Fills every item, so no text of an earlier exercise remains. With three names, items 4
        // to 8 show "--".
        for (int i = 0; i < kFaultEntries; ++i)
            menus_.faultTexts[i] = i < static_cast<int>(names.size()) && !names[i].empty()
                                       ? names[i]
                                       : std::string(kNoFaultText);
        menus_.faultChecked.fill(false);
        menus_.clearFaultsEnabled = false;
        // Scoring and ending or pausing is possible at once; viewing waits for a score and
        // continuing for a pause.
        menus_.scoringEnabled = {false, true, true, false};
        menus_.pauseChecked = false;
        view_.MenusChanged();
        view_.TitlesChanged();
        UpdateStateSlots();
        Schedule(Phase::Connect);
        return;
    }
    case Phase::Connect:
        phase_ = Phase::Idle;
        // The titles are sent in this last phase, after the pauses have given the programs time to
        // open their windows.
        platform::SendWindowCommand(window_class::kStation,
                                    "title " +
                                        platform::GbkFormat("%s→中控室画面", e.name.c_str()));
        if (e.hasFieldView)
            platform::SendWindowCommand(window_class::kField,
                                        "title " +
                                            platform::GbkFormat("%s→现场画面", e.name.c_str()));
        Connect();
        return;
    }
}

void TraineeStation::Connect() {
    if (menus_.running < 0) return;
    // An immediate failure has been reported through onError.
    engine_->Connect("localhost", exercises_[menus_.running].port);
    // Polling starts without waiting for the connection and goes on until the exercise stops or
    // fails. A retry of Connect sets the same timer again. With an interval of zero or less,
    // neither the marks nor the state slots are refreshed.
    if (settings_.runStateInterval.count() > 0)
        loop_.SetTimer(kRunStateTimer, settings_.runStateInterval, [this](int) {
            engine_->RequestRunState();
            // A save of any station shows in the state menus.
            UpdateStateSlots();
        });
}

void TraineeStation::OnRunState(const link::RunStateRecord& state) {
    if (menus_.running < 0) return;
    // Whichever station changed them, the marks show what the engine runs with.
    MenuState next = menus_;
    // A level outside 1 to 8 is ignored and the old mark stays.
    if (state.speedLevel >= 1 && state.speedLevel <= kTimeScales) next.timeScale = state.speedLevel;
    bool anyFault = false;
    for (int n = 1; n <= kFaultEntries; ++n)
        next.faultChecked[n - 1] = state.FaultRunning(command::FaultNumber(n));
    // Looks beyond the eight menu items, so a running fault that has no item here still enables
    // clearing.
    for (int n = 2; n <= command::kMaxFault; ++n) anyFault = anyFault || state.FaultRunning(n);
    // Only the start of an exercise greys "解除事故"; a fault set elsewhere enables it.
    if (anyFault) next.clearFaultsEnabled = true;
    next.pauseChecked = state.paused != 0;
    // "继续运行仿真" only while paused; the sheet once the engine has scored.
    if (next.scoringEnabled[2] || next.scoringEnabled[3])
        next.scoringEnabled[3] = next.pauseChecked;
    if (state.scored) next.scoringEnabled[0] = true;
    // Compares just the fields that are set above. A further field taken from the engine must be
    // added here too, or a change in it alone would be lost.
    if (next.timeScale == menus_.timeScale && next.faultChecked == menus_.faultChecked &&
        next.clearFaultsEnabled == menus_.clearFaultsEnabled &&
        next.pauseChecked == menus_.pauseChecked && next.scoringEnabled == menus_.scoringEnabled)
        return;
    menus_ = next;
    view_.MenusChanged();
}

// A program of the exercise could not be started: say so, take down what did start, and end
// with a failure status.
void TraineeStation::Fail(const char* text, int error) {
    // The text is used as a printf format, so it must contain exactly one %d and no other
    // conversion.
    std::printf(text, error);
    std::fflush(stdout);
    loop_.KillTimer(kStartTimer);
    loop_.KillTimer(kWatchTimer);
    loop_.KillTimer(kRunStateTimer);
    phase_ = Phase::Idle;
    runner_.CloseAll();
    // Callers must return straight after Fail, because running is no longer a valid index into the
    // exercises.
    menus_.running = -1;
    view_.MenusChanged();
    view_.TitlesChanged();
    view_.Exit(1);
}

// Ends the running exercise, or does nothing if there is none. With keepFinalSheet the programs
// may stay up until the last sheet has come; without it, or if the engine cannot be asked, they
// are closed in this call.
void TraineeStation::StopExercise(bool keepFinalSheet) {
    if (menus_.running < 0) return;
    // The timers go first, so that no start phase, retry or poll acts on an exercise that is
    // ending.
    loop_.KillTimer(kStartTimer);
    loop_.KillTimer(kConnectTimer);
    loop_.KillTimer(kWatchTimer);
    loop_.KillTimer(kRunStateTimer);
    phase_ = Phase::Idle;
    // The engine's close scores the exercise; asked over the link, it sends that final sheet
    // first, and "mark.txt" keeps it for the teacher. The windows close once it is in (or
    // after finalSheetWait).
    if (keepFinalSheet && engine_->connected() && engine_->ScoreAndQuit()) {
        // From now on OnSheet treats a sheet sent on quitting as the final one, and
        // CarryOutTeacherMessages holds back a request for the score file.
        finalSheetPending_ = true;
        loop_.SetTimer(kFinalSheetTimer, settings_.finalSheetWait, [this](int) {
            Log("the engine sent no final score sheet; \"mark.txt\" is not this exercise's");
            FinishStop();
        });
    } else {
        FinishStop();
    }
    // Reset at once, even while the final sheet is still awaited. StartExercise therefore checks
    // finalSheetPending_ separately and finishes the old stop first.
    menus_.running = -1;
    menus_.stateSaved = {};
    menus_.stateSlotsKnown = false;
    menus_.faultTexts.fill(kNoFaultText);
    menus_.faultChecked.fill(false);
    menus_.scoringEnabled.fill(false);
    menus_.pauseChecked = false;
    view_.MenusChanged();
    view_.TitlesChanged();
}

// The second half of a stop. It is reached directly from StopExercise, when the final sheet
// arrives, when the wait for it runs out, or when a new exercise starts before either.
void TraineeStation::FinishStop() {
    if (finalSheetPending_) loop_.KillTimer(kFinalSheetTimer);
    // Must be cleared before the teacher's messages are taken up again below, or a waiting request
    // for the score file would be held back once more.
    finalSheetPending_ = false;
    engine_->Close();
    runner_.CloseAll();
    // A score file asked for meanwhile goes out now.
    CarryOutTeacherMessages();
}

void TraineeStation::ShowProgramWindow(Program program) {
    const bool station = program == Program::Station;
    if (menus_.running < 0) {
        Warn(platform::Utf8ToGbk(station ? "必须先运行工艺仿真，才能打开TORQ窗口!"
                                         : "必须先运行工艺仿真，才能打开Vistrel窗口!"));
        return;
    }
    const Exercise& e = exercises_[menus_.running];
    if (!station && !e.hasFieldView) {
        Warn(platform::Utf8ToGbk("该工艺仿真没有配置Vistrel窗口!"));
        return;
    }
    const char* cls = station ? window_class::kStation : window_class::kField;
    // A registered window is only brought up; starting the program again would give a second copy.
    if (platform::WindowClassExists(cls)) {
        platform::SendWindowCommand(cls, "show");
        return;
    }
    // The field view registers no class: while its process runs it is there already.
    if (!station && runner_.FieldViewRunning()) return;
    // No window was found, and for the field view no running process either, so the program is
    // started again. If that fails, the whole exercise is taken down.
    if (const int error = runner_.Start(e, program); error != 0)
        Fail(station ? "Create DCS Process failed (%d).\n"
                     : "Create Vistrel Process failed (%d).\n",
             error);
}

void TraineeStation::OnSheet(const std::string& sheet, bool quit) {
    // Both conditions count: a sheet the user had asked for may arrive while a stop is pending,
    // and it is then shown in the usual way without finishing the stop.
    if (finalSheetPending_ && quit) {
        // The final sheet of a stopped exercise: kept for the teacher, not shown.
        if (sheet.empty())
            Log("the engine sent an empty final score sheet");
        else if (!engine_->StoreSheet(SheetFile(), sheet))
            Log("cannot write " + SheetFile().string());
        // Runs even if the sheet was empty or could not be written, so the stop does not hang on
        // it.
        FinishStop();
        return;
    }
    // An empty text: the engine has no sheet to give (it could not write or read its sheet
    // file); the previous "mark.txt" is not this score.
    if (sheet.empty()) {
        platform::MessageBox(
            platform::Utf8ToGbk("没有收到成绩单：仿真软件的成绩单文件写入或读取错误!"),
            platform::ErrorCaption(), platform::Icon::Error);
        return;
    }
    const std::filesystem::path file = SheetFile();
    if (!engine_->StoreSheet(file, sheet)) {
        // The old file stays as it was.
        platform::MessageBox(platform::GbkFormat("成绩单文件%s写入错误!",
                                                 platform::Utf8ToGbk(file.string()).c_str()),
                             platform::ErrorCaption(), platform::Icon::Error);
        return;
    }
    view_.ShowSheet(file);
}

void TraineeStation::AddInfoLine(const std::string& gbkText) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    infoLines_.push_back(platform::GbkFormat("%02d:%02d:%02d     %s", local.tm_hour, local.tm_min,
                                             local.tm_sec, gbkText.c_str()));
    // Drops the oldest lines from the front: with 501 lines the first one goes.
    if (infoLines_.size() > kMaxInfoLines)
        infoLines_.erase(infoLines_.begin(),
                         infoLines_.begin() + (infoLines_.size() - kMaxInfoLines));
    view_.ShowInfoWindow();
    view_.TitlesChanged();
    view_.InfoLinesChanged();
}

void TraineeStation::OnTeacherMessage(const TeacherMessage& m) {
    // Messages always go through the queue, even when the station is idle, so a new one cannot
    // overtake those still waiting.
    teacherQueue_.push_back(m);
    CarryOutTeacherMessages();
}

void TraineeStation::CarryOutTeacherMessages() {
    if (handling_ > 0) {
        // A handler of ours is on the stack (its box may be open): the messages wait until it
        // has returned, in their order.
        if (!teacherTimer_) {
            // Marks the retry timer as set, so that further messages arriving meanwhile do not set
            // it again.
            teacherTimer_ = true;
            loop_.SetTimer(kTeacherTimer, kTeacherRetry, [this](int) {
                // The timer keeps firing until the last handler has returned, and only then is it
                // killed and the queue worked off.
                if (handling_ > 0) return;
                loop_.KillTimer(kTeacherTimer);
                teacherTimer_ = false;
                CarryOutTeacherMessages();
            });
        }
        return;
    }
    while (!teacherQueue_.empty()) {
        // The score file waits for the final sheet of a stop under way (FinishStop goes on).
        if (teacherQueue_.front().code == kTeacherFetchSheet && finalSheetPending_) return;
        // Copied and removed before it is carried out, because an unknown code clears the queue,
        // and a reference to its front would then be invalid.
        const TeacherMessage m = teacherQueue_.front();
        teacherQueue_.pop_front();
        // Held anew for each message: anything that arrives while this one shows a box is queued
        // and not carried out inside it.
        const Handling handling(*this);
        CarryOut(m);
    }
}

void TraineeStation::CarryOut(const TeacherMessage& m) {
    switch (m.code) {
    case kTeacherStart:
        // StartExercise ignores a wrong number silently; checking here as well leaves a line in
        // the log.
        if (m.exercise < 0 || m.exercise >= static_cast<int>(exercises_.size())) {
            Log("teacher asked for exercise " + std::to_string(m.exercise) +
                ", which tray.ini lacks");
            return;
        }
        StartExercise(m.exercise);
        return;
    case kTeacherStop:
        // Unlike the menu's stop, this asks the trainee nothing; the final sheet is still
        // requested.
        StopExercise();
        return;
    case kTeacherText:
        AddInfoLine(TeacherText(m));
        return;
    case kTeacherShutdown:
        // The trainee sees the refusal in the information window, and nothing is run.
        if (!settings_.allowShutdown) {
            AddInfoLine(
                platform::Utf8ToGbk("教师要求关机：本机未允许关机(KESTRO_ALLOW_SHUTDOWN)，已拒绝"));
            return;
        }
        if (!runShutdown || !runShutdown(settings_.shutdownArgv))
            AddInfoLine(platform::Utf8ToGbk("教师要求关机：关机命令无法执行"));
        return;
    case kTeacherManualOff:
    case kTeacherManualOn:
        menus_.manualEnabled = m.code == kTeacherManualOn;
        view_.MenusChanged();
        return;
    case kTeacherFetchSheet:
        if (!teacher_.SendFile(SheetFile())) Log("cannot send " + SheetFile().string());
        return;
    default:
        // The instructor's extension codes act as their menu items; anything else is discarded.
        if (const int id = MenuCommandOfTeacherCode(m.code); id != 0) {
            // Takes the same path as a menu click, so a mark already set or a failed send has the
            // same effect as it has there.
            Command(id);
            return;
        }
        // What waits behind it goes too.
        teacherQueue_.clear();
        teacher_.DiscardWaiting();
        return;
    }
}

void TraineeStation::Exit() {
    teacher_.SendCloseAndDisconnect();
    // Does not ask for a final sheet, since waiting for it needs the event loop, which is about to
    // end.
    StopExercise(false);
    view_.Exit(0);
}

} // namespace kestro::vorlanta
