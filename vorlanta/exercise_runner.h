#pragma once
// Starting and stopping the programs of an exercise: the engine (window hidden), the operator
// station and the 3D field view, each in its own folder with "%s %s %s" (program, argument 1,
// argument 2) split into words. Programs are started with an argument vector, never through a
// shell.
//
// Paths from tray.ini (programs and folders, GBK, Windows or Unix form) resolve against the
// station's working folder; a program without any '/' or '\' is searched on PATH.
//
// Stopping closes the windows by class through the window registry; the field view registers
// nothing, so it is also ended through its process (SIGTERM).

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link/contract/window_classes.h"
#include "vorlanta/tray_ini.h"

namespace kestro::vorlanta {

enum class Program { Engine, Station, FieldView };

struct LaunchPlan {
    std::vector<std::string> argv;
    std::filesystem::path folder;
    bool hidden = false;
    // Settings given to the child: the engine listens on KESTRO_ENGINE_LISTEN, else loopback,
    // never on the KESTRO_LISTEN the trainee station itself was given.
    std::vector<std::pair<std::string, std::string>> env;
};

// Where the engine of an exercise listens: KESTRO_ENGINE_LISTEN, else 127.0.0.1.
std::string EngineListenAddress();
// Where the teacher port listens: KESTRO_TEACHER_LISTEN, else KESTRO_LISTEN, else 127.0.0.1.
std::string TeacherListenAddress();

// What starting `program` of the exercise runs; base = the station's working folder.
LaunchPlan PlanLaunch(const Exercise& exercise, Program program, const std::filesystem::path& base);

// The exercise engine's state files of slots 1..8 (8 the automatic save), from its data index
// (the model folder "user" below the engine's folder, the working disk of its first argument);
// nothing when the index cannot be read (why goes to *why, GBK).
std::vector<std::filesystem::path>
StateFiles(const Exercise& exercise, const std::filesystem::path& base, std::string* why = nullptr);

class ExerciseRunner {
public:
    explicit ExerciseRunner(std::filesystem::path base) : base_(std::move(base)) {}

    // Settings given to the engine besides its listening address (the trainee for its score
    // sheet), from the next start on.
    std::vector<std::pair<std::string, std::string>> engineSettings;

    // Starts the program; 0 when it runs, else the system error code.
    int Start(const Exercise& exercise, Program program);
    // Sends the close command to the three window classes and ends the field view's process.
    void CloseAll();
    // True while the field view started last still runs.
    bool FieldViewRunning() const { return Running(Program::FieldView); }
    // True while the program started last still runs (an ended one is collected).
    bool Running(Program program) const;
    std::optional<pid_t> pid(Program program) const { return pids_[Index(program)]; }
    const std::filesystem::path& base() const { return base_; }

private:
    static int Index(Program p) { return static_cast<int>(p); }

    std::filesystem::path base_;
    std::optional<pid_t> pids_[3];
};

} // namespace kestro::vorlanta
