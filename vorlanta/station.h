#pragma once
// TraineeStation: the trainee station's logic without its windows — the exercise list, the
// menus' states, every menu command and the engine messages it sends, starting and stopping an
// exercise, the score sheet and the teacher's messages. The windows (tray icon, main window,
// information window) draw its state and pass the user's commands in; StationView tells them
// when to redraw.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "vorlanta/engine_link.h"
#include "vorlanta/exercise_runner.h"
#include "vorlanta/menus.h"
#include "vorlanta/teacher_link.h"
#include "vorlanta/teacher_message.h"
#include "vorlanta/tray_ini.h"

namespace kestro::vorlanta {

// Who does the exercise: the score sheet's name, number and organisation (UTF-8).
struct Trainee {
    std::string name;
    std::string number;
    std::string organisation;
    bool operator==(const Trainee&) const = default;
};

struct StationSettings {
    // Where tray.ini and mark.txt lie and what relative program paths start from.
    std::filesystem::path workDir = std::filesystem::current_path();
    // Pause between the programs' starts, and before their windows are titled.
    std::chrono::milliseconds pause{1000};
    // The engine may still be loading when the station connects: further tries, this far apart.
    std::chrono::milliseconds connectRetry{1000};
    int connectAttempts = 15;
    // Teacher code 121 shuts the computer down only when this is set (KESTRO_ALLOW_SHUTDOWN=1).
    bool allowShutdown = false;
    // By its absolute path: a program named shutdown early on the PATH is never run instead.
    std::vector<std::string> shutdownArgv{"/sbin/shutdown", "-h", "now"};
    // How often the station collects its ended programs and looks whether the running
    // exercise's engine has ended (then the exercise is over); 0: never.
    std::chrono::milliseconds watchInterval{1000};
    // How often the station asks the running exercise's engine for its run state (the menus'
    // marks follow it); 0: never.
    std::chrono::milliseconds runStateInterval{1000};
    // How long a stop waits for the engine's final score sheet before it closes the windows.
    std::chrono::milliseconds finalSheetWait{5000};
    // The trainee of today (KESTRO_TRAINEE_NAME, KESTRO_TRAINEE_NUMBER,
    // KESTRO_TRAINEE_ORGANISATION): what the question at an exercise's start offers first.
    Trainee trainee;
    // Teacher addresses (see TeacherLink).
    std::vector<std::string> teacherAllow;

    static StationSettings FromEnvironment();
};

// What the windows are told; every function has a default that does nothing.
class StationView {
public:
    virtual ~StationView() = default;
    virtual void MenusChanged() {}
    // NameText() or InfoTitle() changed.
    virtual void TitlesChanged() {}
    virtual void InfoLinesChanged() {}
    virtual void ShowInfoWindow() {}
    // The score sheet has been stored in `file`: show it.
    virtual void ShowSheet(const std::filesystem::path& /*file*/) {}
    virtual void ShowAbout() {}
    // Asks for the trainee at an exercise's start, offering `offered`; nothing: the exercise
    // does not start. The default takes what is offered.
    virtual std::optional<Trainee> AskTrainee(const Trainee& offered) { return offered; }
    // Asks before a menu command that ends the exercise or the station (GBK text); true: go
    // on. The default goes on.
    virtual bool Confirm(const std::string& /*gbkText*/) { return true; }
    // End the program with `status` (after exit, or a program that could not be started).
    virtual void Exit(int /*status*/) {}
};

class TraineeStation {
public:
    TraineeStation(platform::EventLoop& loop, StationSettings settings,
                   std::unique_ptr<EngineLink> engine, StationView& view);
    ~TraineeStation();
    TraineeStation(const TraineeStation&) = delete;
    TraineeStation& operator=(const TraineeStation&) = delete;

    // The exercises of tray.ini, in file order (exercise k has command 2001 + k).
    void SetExercises(std::vector<Exercise> exercises);
    // Listens for the teacher; false when that fails ("侦听失败!").
    bool ListenForTeacher(std::uint16_t port = kTeacherPort);

    // The main window is the station's only face (no notification area): its menu gets "退出".
    void SetWithoutTray(bool withoutTray);
    // A menu command (MenuCommand or 2001 + k).
    void Command(int id);
    void StartExercise(int k);
    // Stops the running exercise. keepFinalSheet: the engine is asked for its final sheet first
    // ("mark.txt" keeps it; the windows close once it is in).
    void StopExercise(bool keepFinalSheet = true);
    // A teacher message: carried out now, or, when it arrives while a handler of the station
    // runs (a modal box of it is open), after that handler has returned; never dropped.
    void OnTeacherMessage(const TeacherMessage& message);
    // Teacher messages waiting for a handler to return.
    std::size_t teacherMessagesWaiting() const { return teacherQueue_.size(); }

    // Shuts the computer down; replaceable (tests). Returns whether the command was started.
    std::function<bool(const std::vector<std::string>& argv)> runShutdown;

    const std::vector<Exercise>& exercises() const { return exercises_; }
    const MenuState& menus() const { return menus_; }
    // Shows in the state menus which slots of the running exercise hold a state, and when
    // each was saved (also done every runStateInterval).
    void UpdateStateSlots();
    // The trainee of the exercise started last (nothing before the first).
    const std::optional<Trainee>& trainee() const { return lastTrainee_; }
    MenuItem TrayMenuTree() const { return TrayMenu(menus_, exercises_); }
    MenuItem MainMenuTree() const { return MainMenu(menus_, exercises_); }
    int running() const { return menus_.running; }
    // True while the programs of the running exercise are still being started.
    bool starting() const { return phase_ != Phase::Idle; }
    // Static 1004: the running exercise's name, else the system's name (GBK).
    std::string NameText() const;
    // The information window's title (GBK).
    std::string InfoTitle() const;
    // The information window's lines (GBK), oldest first.
    const std::vector<std::string>& infoLines() const { return infoLines_; }
    TeacherLink& teacher() { return teacher_; }
    ExerciseRunner& runner() { return runner_; }
    std::filesystem::path SheetFile() const { return settings_.workDir / "mark.txt"; }

private:
    enum class Phase { Idle, Station, FieldView, Menus, Connect };

    void Continue();
    void Schedule(Phase next);
    void Connect();
    void Fail(const char* text, int error);
    bool Send(int kind, float value);
    void SendFailed(int code);
    void AddInfoLine(const std::string& gbkText);
    void ShowProgramWindow(Program program);
    void OnSheet(const std::string& sheet, bool quit);
    // The end of a stop: the link and the exercise's windows are closed.
    void FinishStop();
    void Exit();
    // A trainee other than the previous one starts: the previous one's state files and
    // "mark.txt" go, after asking. False when the trainee chose not to start.
    bool AskForTrainee(const Exercise& exercise);
    // The watch timer: collects ended programs; an ended engine ends the exercise.
    void StartWatch();
    void Watch();
    // The marks of speed, faults and scoring pause take the engine's run state.
    void OnRunState(const link::RunStateRecord& state);

    class Handling;
    void CarryOutTeacherMessages();
    void CarryOut(const TeacherMessage& message);

    platform::EventLoop& loop_;
    StationSettings settings_;
    std::unique_ptr<EngineLink> engine_;
    StationView& view_;
    ExerciseRunner runner_;
    TeacherLink teacher_;
    std::vector<Exercise> exercises_;
    MenuState menus_;
    Phase phase_ = Phase::Idle;
    int connectTries_ = 0;
    std::vector<std::string> infoLines_;
    std::deque<TeacherMessage> teacherQueue_;
    // Depth of the station's handlers on the stack (menu commands, teacher messages, the
    // engine link's notifications).
    int handling_ = 0;
    bool teacherTimer_ = false;
    // A stop waits for the engine's final sheet.
    bool finalSheetPending_ = false;
    // The trainee of the last exercise started here.
    std::optional<Trainee> lastTrainee_;
};

} // namespace kestro::vorlanta
