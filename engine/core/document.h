#pragma once
// CKestroDoc: the engine's document. It owns the whole model (stream table, data index, property
// data, control elements, the 33 unit families, the measurement wiring) and runs the model on
// the step timer: one model step per tick, or only the service step while frozen.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/control/elements.h"
#include "engine/control/faults.h"
#include "engine/control/measurement.h"
#include "engine/core/board.h"
#include "engine/core/families.h"
#include "engine/core/model.h"
#include "engine/core/state_stream.h"
#include "engine/scoring/mark.h"
#include "link/server.h"
#include "platform/event_loop.h"
#include "platform/files.h"

namespace kestro {

// Identifier of the step timer of the main window.
constexpr int kStepTimerId = 1;

// Run settings of the document.
struct CDebug {
    std::int32_t scored = 0;           // set by command 6/2, never cleared
    std::int32_t paused = 0;           // set by 6/2, cleared by 6/3
    std::int32_t autosaveInterval = 0; // steps between automatic state saves (set at load)
    std::int32_t timerInterval = 10;   // step timer interval, ms
    std::int32_t speedLevel = 0;       // selected speed level 1..8 (command kind 1), 0 = none
};

// What the document needs from the window it runs in. The application binds these to its event
// loop; tests replace them to see what the run loop asks for.
struct DocServices {
    // Kills the step timer and sets it again with the interval, ms.
    std::function<void(int intervalMs)> resetStepTimer;
    // Posts a close request to the main window.
    std::function<void()> postClose;
    // Redraws the views of the document.
    std::function<void()> redrawViews;
    // Local time of day, ms since midnight.
    std::function<double()> timeOfDayMs;
    // The port dialog; nullopt = Cancel.
    std::function<std::optional<int>()> askPort;
    // Starts the text viewer ("notepad %s") on a file; false when there is none.
    std::function<bool(const std::filesystem::path&)> openTextViewer;
};

// Local time of day in ms (hour, minute, second and millisecond of the wall clock).
double LocalTimeOfDayMs();

// The timer interval of speed level 1..8 (ms) with the step length in seconds; nullopt for any
// other level.
std::optional<int> SpeedLevelInterval(int level, double stepSeconds);

// The view's two lines, UTF-8: "模拟时间 = h:mm:ss" of the simulated hours and
// "实    时 = h:mm:ss" of the real elapsed ms.
std::string SimulatedTimeLine(double simHours);
std::string RealTimeLine(double realElapsedMs);

class CKestroDoc {
public:
    CKestroDoc();
    ~CKestroDoc();
    CKestroDoc(const CKestroDoc&) = delete;
    CKestroDoc& operator=(const CKestroDoc&) = delete;

    // Loads the model from the "user" folder below the start directory, which becomes the
    // current directory. Throws LoadError.
    void LoadModel();

    // One tick of the run loop (timer 1).
    void OnTick();
    // Advances the model by one step.
    void StepModel();
    // Board exchange, view refresh, command intake and scoring; every tick, frozen or not.
    void ServiceStep();
    // Reports the measured speed once (maxspeed.dat and speed level 8).
    void MeasureSpeed();
    // Writes one command record into the command file; a file that cannot be opened loses it.
    void WriteCommand(std::int16_t kind, std::int32_t argument);
    // Takes and clears the pending command of the command file and carries it out.
    void ReadCommand();
    // Saves (save = true) or restores the whole model state to or from the file (a name of the
    // file name table, GBK). A restore that does not fit the running model leaves it unchanged
    // and says so; a file that cannot be opened does nothing. True when the state was saved or
    // restored.
    bool TransferState(std::string_view fileName, bool save);
    // Every item of the state image, in its fixed order.
    void TransferItems(StateStream& s);

    // Plant hooks of the training plant the engine carries (fault n = 1..64; the step hook).
    void ApplyFault(int n);
    void PlantStep();

    // What a station's MSG_RUN_STATE is answered with: the simulated time, the selected speed
    // level, the frozen and scoring-pause flags, the faults running.
    link::RunStateRecord RunState() const;

    // The main window is being closed: final scoring, then the frame ends.
    void OnClose();

    // Scoring end-of-step: procedure checks, the evaluation of the rules and, when a sheet is
    // requested, the score sheet. Runs in every service step.
    void ScoringStep();
    // A station's score-and-quit: the scoring's final flag, the closing and freeze flags, then
    // one scoring end-of-step, which writes the final score sheet.
    void FinalScoring();

    Model model;
    ControlElements elements{model};
    UnitFamilies families{model};
    CMeasurement measurement;
    // The board files of the debug tool on the working disk.
    CBoard board;
    // The scoring and the plant's faults.
    CMark mark{model, elements};
    CFaults faults;
    CDebug debug;
    DocServices services;

    // Folder holding the model folder "user"; the current directory when empty.
    std::filesystem::path startDirectory;
    // Station server port, 0 = none (the port dialog asks at load).
    int port = 0;
    // The application's event loop: the station server runs on it. Without one (documents of
    // tests and tools) the load starts no server.
    platform::EventLoop* eventLoop = nullptr;
    // The station server, from the end of the load to the close of the document.
    std::unique_ptr<link::CStationServer> server;
    // Starts the station server on eventLoop and the port. Throws LoadError when no valid port
    // was given or listening fails.
    void StartServer();

    // --- clock of the run loop ---
    double startTimeOfDay = 0; // local time of day at the start of the second tick, ms
    std::int32_t dayCount = 0; // midnights passed since then
    std::int32_t dayLatch = 0; // 1 while the time of day is below the start after a midnight
    double realElapsedMs = 0;  // real time from the second tick to the latest step, ms
    double secondsPerStep = 0; // measured real seconds per step, 0 until measured
    double speedRatio = 0;     // step length / seconds per step
    std::int32_t measured = 0; // 1 once the speed has been reported
    std::int32_t closing = 0;  // set when the engine is told to end
    // Score sheet request (the scoring's): 0 none, 1 at every evaluation, 2 the next only.
    std::int32_t& sheetRequestMode = mark.requestMode;
    // The local host's IPv4 address for the score sheet; found at load when left empty.
    std::string hostAddress;

    // Waits for the automatic state save under way (if any) and reports its outcome; tests and
    // the end of the engine.
    void FinishAutoSave();

private:
    // The automatic state save (state file 8): the image is copied into the saver's buffer in
    // the step and written by its thread; explicit saves and restores wait for it first and
    // use the same buffer. Target and name are set at load.
    platform::BackgroundSaver autoSaver_;
    std::string autoSaveName_;
    // The step's automatic save; a failed one is reported by a later service step.
    void AutoSave();
    // "状态文件%s写入错误!" once an automatic save has failed.
    void ReportAutoSave();
    // True while the latest score sheet could not be written: the stations then get no sheet.
    bool sheetSaveFailed_ = false;
    // Host path of the command file, resolved once after the data index is read.
    const std::filesystem::path& CommandPath();
    std::filesystem::path commandPath_;
    // Host path of the score sheet, resolved once at load, and its data-index name.
    std::filesystem::path markPath_;
    std::string markName_;

    // Steps 1..5 of the model step (up to and including the service step) and 6..11.
    void BeginStep();
    void FinishStep();
    // Real elapsed time and the midnight rule, from the time of day now.
    void UpdateRealTime();
    void ExecuteCommand(std::int16_t kind, std::int16_t argument);
    // The restored image's clock, periods and set indexes can run the model.
    bool StateIsUsable() const;
    // Freezes the model and says so, naming the stream whose values are no longer finite.
    void StopOnNotFinite(int stream);

    // True from the start of a model step to the end of its service step: a state image taken
    // then holds a half-done step.
    bool inStep_ = false;
    // Set when a restore inside a step brought back an image taken between two steps: the rest
    // of the running step is skipped.
    bool abandonStep_ = false;
    bool restoredMidStep_ = false;
    // Model steps this engine has run since load (a restore does not change it): the real-time
    // clock starts with the second and the speed is measured over the first eight.
    std::uint32_t stepsRun_ = 0;
};

} // namespace kestro
