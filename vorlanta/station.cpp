#include "vorlanta/station.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

constexpr int kStartTimer = 1;
constexpr int kConnectTimer = 2;
constexpr int kWatchTimer = 3;
constexpr int kRunStateTimer = 4;

// The information window keeps this many of the teacher's lines.
constexpr std::size_t kMaxInfoLines = 500;

void Warn(const std::string& gbkText) {
    platform::MessageBox(gbkText, platform::Utf8ToGbk("警告"), platform::Icon::Warning);
}

void Log(const std::string& utf8) {
    std::fprintf(stderr, "vorlanta: %s\n", utf8.c_str());
    std::fflush(stderr);
}

bool SpawnShutdown(const std::vector<std::string>& argv) {
    platform::SpawnOptions options;
    options.argv = argv;
    return platform::Spawn(options).has_value();
}

} // namespace

StationSettings StationSettings::FromEnvironment() {
    StationSettings settings;
    const char* shutdown = std::getenv("KESTRO_ALLOW_SHUTDOWN");
    settings.allowShutdown = shutdown && std::strcmp(shutdown, "1") == 0;
    settings.teacherAllow = TeacherAllowList();
    return settings;
}

TraineeStation::TraineeStation(platform::EventLoop& loop, StationSettings settings,
                               std::unique_ptr<EngineLink> engine, StationView& view)
    : loop_(loop), settings_(std::move(settings)), engine_(std::move(engine)), view_(view),
      runner_(settings_.workDir), teacher_(loop, settings_.teacherAllow) {
    runShutdown = SpawnShutdown;
    engine_->onConnected = [this](int error) {
        if (error == 0 || menus_.running < 0) return;
        if (++connectTries_ < settings_.connectAttempts) {
            loop_.SetTimer(kConnectTimer, settings_.connectRetry, [this](int) {
                loop_.KillTimer(kConnectTimer);
                Connect();
            });
            return;
        }
        std::string reason = link::ConnectErrorText(error);
        if (reason.empty()) reason = std::strerror(error);
        platform::MessageBox(reason, link::ConnectErrorCaption(), platform::Icon::Error);
    };
    engine_->onSheet = [this](const std::string& sheet, bool) { OnSheet(sheet); };
    engine_->onError = [](const std::string& text, const std::string& caption) {
        platform::MessageBox(text, caption, platform::Icon::Error);
    };
    engine_->onRunState = [this](const link::RunStateRecord& state) { OnRunState(state); };
    teacher_.onMessage = [this](const TeacherMessage& m) { OnTeacherMessage(m); };
    teacher_.onRefused = [](const std::string& address) {
        Log("teacher connection from " + (address.empty() ? std::string("?") : address) +
            " refused (not in KESTRO_TEACHER_ALLOW)");
    };
}

TraineeStation::~TraineeStation() {
    loop_.KillTimer(kStartTimer);
    loop_.KillTimer(kConnectTimer);
    loop_.KillTimer(kWatchTimer);
    loop_.KillTimer(kRunStateTimer);
}

void TraineeStation::SetExercises(std::vector<Exercise> exercises) {
    exercises_ = std::move(exercises);
    view_.MenusChanged();
}

bool TraineeStation::ListenForTeacher(std::uint16_t port) {
    return teacher_.Listen(port, TeacherListenAddress());
}

std::string TraineeStation::NameText() const {
    if (menus_.running >= 0) return exercises_[menus_.running].name;
    return platform::Utf8ToGbk("化工过程动态模拟与分析系统ORVA V1.0");
}

std::string TraineeStation::InfoTitle() const {
    if (menus_.running >= 0)
        return platform::Utf8ToGbk("学员台信息窗——") + exercises_[menus_.running].name;
    return platform::Utf8ToGbk("学员台信息窗");
}

void TraineeStation::Command(int id) {
    if (id >= kCmdExercise0 && id < kCmdExercise0 + static_cast<int>(exercises_.size())) {
        StartExercise(id - kCmdExercise0);
        return;
    }
    if (id >= kCmdTimeScale1 && id < kCmdTimeScale1 + kTimeScales) {
        const int n = id - kCmdTimeScale1 + 1;
        if (Send(command::kSpeed, static_cast<float>(n))) menus_.timeScale = n;
        view_.MenusChanged();
        return;
    }
    if (id >= kCmdSaveState1 && id < kCmdSaveState1 + kSavedStates) {
        Send(command::kSaveState, static_cast<float>(id - kCmdSaveState1 + 1));
        return;
    }
    if (id >= kCmdRestoreState1 && id <= kCmdRestoreAuto) {
        Send(command::kRestoreState, static_cast<float>(id - kCmdRestoreState1 + 1));
        return;
    }
    if (const int n = FaultOfCommand(id); n > 0) {
        // A fault is set once; only clearing the faults re-arms it.
        if (menus_.faultChecked[n - 1]) return;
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
        if (!engine_->RequestScoreSheet()) SendFailed(link::MSG_SCORE_SHEET);
        return;
    case kCmdScoreAndEnd:
        if (!view_.Confirm(platform::Utf8ToGbk("评分并终止仿真？本次练习将就此结束。"))) return;
        if (!engine_->ScoreAndQuit()) {
            SendFailed(link::MSG_SCORE_AND_QUIT);
            return;
        }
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
        menus_.scoringEnabled[3] = false;
        view_.MenusChanged();
        return;
    case kCmdStop:
        if (menus_.running < 0) return;
        if (!view_.Confirm(platform::Utf8ToGbk("停止仿真软件？本次练习将不评分就结束。"))) return;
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
    menus_.running = k;
    connectTries_ = 0;
    if (const int error = runner_.Start(exercises_[k], Program::Engine); error != 0) {
        Fail("Create Model Process failed (%d).\n", error);
        return;
    }
    view_.MenusChanged();
    StartWatch();
    Schedule(Phase::Station);
}

void TraineeStation::StartWatch() {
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
    StopExercise();
}

void TraineeStation::Schedule(Phase next) {
    phase_ = next;
    loop_.SetTimer(kStartTimer, settings_.pause, [this](int) {
        loop_.KillTimer(kStartTimer);
        Continue();
    });
}

// The start of an exercise goes on here after each pause, so the station keeps serving its
// windows and the teacher while the programs come up.
void TraineeStation::Continue() {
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
        if (e.hasFieldView) {
            Schedule(Phase::FieldView);
            return;
        }
        [[fallthrough]];
    case Phase::FieldView:
        if (phase_ == Phase::FieldView) {
            if (const int error = runner_.Start(e, Program::FieldView); error != 0) {
                Fail("Create Vistrel Process failed (%d).\n", error);
                return;
            }
        }
        [[fallthrough]];
    case Phase::Menus: {
        const std::optional<FaultMenu> menu = ReadFaultMenu(FaultMenuFile(
            platform::ResolvePath(platform::GbkToUtf8(e.stationFolder), settings_.workDir)));
        const std::vector<std::string> names =
            menu ? menu->matterFaults : std::vector<std::string>();
        for (int i = 0; i < kFaultEntries; ++i)
            menus_.faultTexts[i] = i < static_cast<int>(names.size()) && !names[i].empty()
                                       ? names[i]
                                       : std::string(kNoFaultText);
        menus_.faultChecked.fill(false);
        menus_.clearFaultsEnabled = false;
        menus_.scoringEnabled = {false, true, true, false};
        menus_.pauseChecked = false;
        view_.MenusChanged();
        view_.TitlesChanged();
        Schedule(Phase::Connect);
        return;
    }
    case Phase::Connect:
        phase_ = Phase::Idle;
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
    if (settings_.runStateInterval.count() > 0)
        loop_.SetTimer(kRunStateTimer, settings_.runStateInterval,
                       [this](int) { engine_->RequestRunState(); });
}

void TraineeStation::OnRunState(const link::RunStateRecord& state) {
    if (menus_.running < 0) return;
    // Whichever station changed them, the marks show what the engine runs with.
    MenuState next = menus_;
    if (state.speedLevel >= 1 && state.speedLevel <= kTimeScales) next.timeScale = state.speedLevel;
    bool anyFault = false;
    for (int n = 1; n <= kFaultEntries; ++n)
        next.faultChecked[n - 1] = state.FaultRunning(command::FaultNumber(n));
    for (int n = 2; n <= command::kMaxFault; ++n) anyFault = anyFault || state.FaultRunning(n);
    // Only the start of an exercise greys "解除事故"; a fault set elsewhere enables it.
    if (anyFault) next.clearFaultsEnabled = true;
    next.pauseChecked = state.paused != 0;
    // "继续运行仿真" only while paused; the sheet once the engine has scored.
    if (next.scoringEnabled[2] || next.scoringEnabled[3])
        next.scoringEnabled[3] = next.pauseChecked;
    if (state.scored) next.scoringEnabled[0] = true;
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
    std::printf(text, error);
    std::fflush(stdout);
    loop_.KillTimer(kStartTimer);
    loop_.KillTimer(kWatchTimer);
    loop_.KillTimer(kRunStateTimer);
    phase_ = Phase::Idle;
    runner_.CloseAll();
    menus_.running = -1;
    view_.MenusChanged();
    view_.TitlesChanged();
    view_.Exit(1);
}

void TraineeStation::StopExercise() {
    if (menus_.running < 0) return;
    loop_.KillTimer(kStartTimer);
    loop_.KillTimer(kConnectTimer);
    loop_.KillTimer(kWatchTimer);
    loop_.KillTimer(kRunStateTimer);
    phase_ = Phase::Idle;
    engine_->Close();
    runner_.CloseAll();
    menus_.running = -1;
    menus_.faultTexts.fill(kNoFaultText);
    menus_.faultChecked.fill(false);
    menus_.scoringEnabled.fill(false);
    menus_.pauseChecked = false;
    view_.MenusChanged();
    view_.TitlesChanged();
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
    if (platform::WindowClassExists(cls)) {
        platform::SendWindowCommand(cls, "show");
        return;
    }
    // The field view registers no class: while its process runs it is there already.
    if (!station && runner_.FieldViewRunning()) return;
    if (const int error = runner_.Start(e, program); error != 0)
        Fail(station ? "Create DCS Process failed (%d).\n"
                     : "Create Vistrel Process failed (%d).\n",
             error);
}

void TraineeStation::OnSheet(const std::string& sheet) {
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
    if (infoLines_.size() > kMaxInfoLines)
        infoLines_.erase(infoLines_.begin(),
                         infoLines_.begin() + (infoLines_.size() - kMaxInfoLines));
    view_.ShowInfoWindow();
    view_.TitlesChanged();
    view_.InfoLinesChanged();
}

void TraineeStation::OnTeacherMessage(const TeacherMessage& m) {
    switch (m.code) {
    case kTeacherStart:
        if (m.exercise < 0 || m.exercise >= static_cast<int>(exercises_.size())) {
            Log("teacher asked for exercise " + std::to_string(m.exercise) +
                ", which tray.ini lacks");
            return;
        }
        StartExercise(m.exercise);
        return;
    case kTeacherStop:
        StopExercise();
        return;
    case kTeacherText:
        AddInfoLine(TeacherText(m));
        return;
    case kTeacherShutdown:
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
            Command(id);
            return;
        }
        teacher_.DiscardWaiting();
        return;
    }
}

void TraineeStation::Exit() {
    teacher_.SendCloseAndDisconnect();
    StopExercise();
    view_.Exit(0);
}

} // namespace kestro::vorlanta
