#include "engine/core/document.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/control/unit_file.h"
#include "engine/core/app.h"
#include "engine/core/load_error.h"
#include "engine/core/topology.h"
#include "link/contract/command_file.h"
#include "link/contract/commands.h"
#include "link/contract/run_state.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kestro {

namespace {

// The model step runs the unit families in the alphabetical order of their keywords
// (ATANK, BTANK, CDTANK ... TYPE32, WTANK).
constexpr std::array<int, kTypeCount> kStepOrder = [] {
    std::array<int, kTypeCount> order{};
    for (int i = 0; i < kTypeCount; ++i) order[i] = i + 1;
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return std::string_view(kTypeKeywords[a]) < std::string_view(kTypeKeywords[b]);
    });
    return order;
}();

constexpr double kMsPerDay = 24.0 * 3600000.0;

} // namespace

double LocalTimeOfDayMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return local.tm_min * 60000.0 + local.tm_hour * 3600000.0 + local.tm_sec * 1000.0 +
           now.tv_nsec / 1e6;
}

std::optional<int> SpeedLevelInterval(int level, double stepSeconds) {
    // Levels 2..8 with the 0.5 s step: 32, 16, 8, 4, 2, 1 and 0.5 times real time.
    static constexpr int kMsPerStepSecond[] = {31, 62, 124, 247, 494, 988, 1976};
    if (level == 1) return 1;
    if (level < 2 || level > 8) return std::nullopt;
    // In double first: a restored step length may be far beyond what an int holds.
    const double interval = stepSeconds * kMsPerStepSecond[level - 2];
    if (!(interval >= 1)) return 1;
    if (interval >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(interval);
}

std::string SimulatedTimeLine(double simHours) {
    return "模拟时间 = " + link::ClockText(simHours);
}

std::string RealTimeLine(double realElapsedMs) {
    return "实    时 = " + link::ClockText(realElapsedMs / 3600000.0);
}

CKestroDoc::CKestroDoc() {
    services.timeOfDayMs = LocalTimeOfDayMs;
    services.askPort = [] {
        return platform::AskInt("通信端口", "输入端口号：", 8000, 8000, 9000);
    };
    services.openTextViewer = [](const std::filesystem::path& file) {
        return platform::OpenTextViewer(file);
    };
}

CKestroDoc::~CKestroDoc() {
    // The last automatic save is finished before the model goes.
    autoSaver_.Wait();
}

void CKestroDoc::LoadModel() {
    CSys& sys = model.sys;

    // 1. The model folder "user" below the start directory becomes the current directory; the
    //    relative model file names are taken from there. A missing folder shows as a data
    //    index that cannot be read.
    const std::filesystem::path start =
        startDirectory.empty() ? std::filesystem::current_path() : startDirectory;
    sys.modelDir = platform::ResolvePath("user", start);
    std::error_code ignored;
    std::filesystem::current_path(sys.modelDir, ignored);

    // 2. The data index: every file name of the model. The command file is read on every
    //    tick: its host path is resolved once here, so that the tick allocates nothing for it.
    sys.ReadIndex();
    commandPath_ = sys.Resolve(sys.FileName(kCommandFile));

    // 3. Board: references and Init.
    board.Attach(elements, sys);
    board.Init();

    // 4. Property data.
    model.basic.ReadBasic(sys.Resolve(sys.FileName(kBasicFile)), sys.FileName(kBasicFile));
    model.basic.ReadActivity(sys.Resolve(CBasic::kActivityFile), CBasic::kActivityFile);

    // 5. Topology: title, streams, unit lists; every family gets its units.
    ReadTopology(model);
    AttachFamilies(model, families.table(), &elements.regulators, &elements.manuals,
                   &elements.gauges);

    // 6. Initial stream states.
    model.streams.ReadStreams(model);

    // 7. The switches get the valves, the families and the data index. The valves get the stream
    //    table, the regulators and the manual operators here too: their reader needs them for
    //    the design point and the opening sources.
    elements.switches.Link(&sys, &elements.valves, families.table());
    elements.valves.Link(&model, &elements.regulators, &elements.manuals);

    // 8. Control elements and unit parameters, then the plant's measurement wiring, which
    //    names the elements.
    ReadUnitFile(model, elements, families.table());
    measurement.Load(model, elements, families.table());

    // 9. Scoring: the rules of the Table file and the plant's procedure checks; the sheet's
    //    head (trainee settings, host address); the plant's faults.
    mark.Load(sys.FileName(kTableFile), sys.Resolve(sys.FileName(kTableFile)));
    markName_ = sys.FileName(kMarkFile);
    markPath_ = sys.Resolve(markName_);
    mark.header = TraineeFromEnvironment();
    if (hostAddress.empty()) hostAddress = LocalHostAddress().value_or("");
    mark.header.address = hostAddress;
    faults.Load(model, elements);

    // 10. Two valve steps settle the flows and pressures.
    elements.valves.Step();
    elements.valves.Step();

    // 11. Every stream starts without flow.
    for (int k = 1; k <= model.streams.count; ++k) model.streams[k].F = 0;

    // 12. Automatic state save every 30 simulated minutes into state file 8, whose path is
    //     resolved once here (the step allocates nothing for it); the board description.
    debug.autosaveInterval = static_cast<std::int32_t>(1800 / model.clock.stepSeconds);
    autoSaveName_ = sys.FileName(StateFileEntry(8));
    autoSaver_.SetTarget(sys.Resolve(autoSaveName_));
    board.WriteDescription();

    // 13. The port, asked when the command line gave none (Cancel keeps 0), then the station
    //     server on the application's event loop.
    if (port == 0 && services.askPort) {
        if (const std::optional<int> chosen = services.askPort()) port = *chosen;
    }
    if (eventLoop != nullptr) StartServer();
}

void CKestroDoc::StartServer() {
    if (port < 1 || port > 65535) ThrowLoadError("没有输入有效的端口号，程序将退出！");
    link::ServerHost host;
    host.writeCommand = [this](std::int16_t kind, std::int32_t argument) {
        WriteCommand(kind, argument);
    };
    host.scored = [this] { return debug.scored != 0; };
    host.finalScoring = [this] { FinalScoring(); };
    // The latest sheet could not be written: the old file is not this trainee's score, so the
    // stations get no sheet (an empty text) and a score-and-quit keeps the engine open.
    host.sheetPath = [this] {
        return sheetSaveFailed_ ? std::filesystem::path()
                                : model.sys.Resolve(model.sys.FileName(kMarkFile));
    };
    host.closeMainWindow = [this] {
        if (services.postClose) services.postClose();
    };
    host.runState = [this] { return RunState(); };
    server.reset();
    server = std::make_unique<link::CStationServer>(*eventLoop, elements, std::move(host));
    if (!server->Start(port)) {
        server.reset();
        ThrowLoadError("侦听失败!");
    }
}

void CKestroDoc::OnTick() {
    CSys& sys = model.sys;
    if (sys.frozen) {
        ServiceStep();
        // The real time runs on while the model stands still (the view shows it).
        if (stepsRun_ > 1) UpdateRealTime();
    } else {
        if (stepsRun_ == 1) {
            startTimeOfDay = services.timeOfDayMs();
            dayCount = 0;
        }
        StepModel();
        ++stepsRun_;
        if (stepsRun_ > 1) {
            UpdateRealTime();
            if (stepsRun_ == 8) secondsPerStep = realElapsedMs / 1000 * 0.125;
        }
    }
    const std::int16_t viewPeriod = sys.viewPeriod > 0 ? sys.viewPeriod : 1;
    if (!measured && sys.tickCount % viewPeriod == 0 && secondsPerStep != 0) MeasureSpeed();
}

void CKestroDoc::UpdateRealTime() {
    const double now = services.timeOfDayMs();
    if (now < startTimeOfDay) {
        if (!dayLatch) {
            ++dayCount;
            dayLatch = 1;
        }
    } else {
        dayLatch = 0;
    }
    realElapsedMs = now + dayCount * kMsPerDay - startTimeOfDay;
}

void CKestroDoc::StepModel() {
    BeginStep();
    if (abandonStep_) {
        abandonStep_ = false;
        inStep_ = false;
        return;
    }
    FinishStep();
}

void CKestroDoc::BeginStep() {
    inStep_ = true;
    // 1. The values of the last step become the current set; the step writes the other one.
    std::swap(model.clock.current, model.clock.next);
    // 2. Every unit family, in the order of its keyword.
    for (int type : kStepOrder) families[type].StepAll();
    // 3. Process values of gauges and regulators.
    measurement.Step();
    // 4. Board values every board period steps.
    const std::int16_t boardPeriod = model.sys.boardPeriod > 0 ? model.sys.boardPeriod : 1;
    if (model.sys.tickCount % static_cast<std::uint32_t>(boardPeriod) == 0) board.WriteValues();
    // 5.
    ServiceStep();
}

void CKestroDoc::FinishStep() {
    CSys& sys = model.sys;
    // 6. Automatic state save into state file 8.
    if (debug.autosaveInterval > 0 && sys.tickCount > 1 &&
        sys.tickCount % static_cast<std::uint32_t>(debug.autosaveInterval) == 1)
        AutoSave();
    inStep_ = false;
    // 7.-10.
    elements.regulators.StepAll();
    if (const int k = model.streams.EndOfStep(model); k != 0) StopOnNotFinite(k);
    elements.valves.Step();
    PlantStep();
    // 11. The clock.
    ++sys.tickCount;
    model.clock.simHours += model.clock.stepHours;
    model.clock.stepHours = model.clock.stepSeconds / 3600;
}

void CKestroDoc::ServiceStep() {
    // Board exchange with the event file.
    board.Exchange();
    const std::int16_t viewPeriod = model.sys.viewPeriod > 0 ? model.sys.viewPeriod : 1;
    if (model.sys.tickCount % viewPeriod == 0 && services.redrawViews) services.redrawViews();
    ReportAutoSave();
    ReadCommand();
    ScoringStep();
}

void CKestroDoc::MeasureSpeed() {
    CSys& sys = model.sys;
    measured = 1;
    speedRatio = model.clock.stepSeconds / secondsPerStep;
    static constexpr double kRatios[] = {32, 16, 8, 4, 2, 1, 0.5};
    sys.speedCode = 9;
    for (int i = 0; i < 7; ++i) {
        if (speedRatio >= kRatios[i]) {
            sys.speedCode = static_cast<std::uint8_t>(2 + i);
            break;
        }
    }
    platform::File f = platform::File::Open(sys.Resolve(sys.FileName(kMaxSpeedFile)),
                                            platform::kRead | platform::kWrite | platform::kCreate |
                                                platform::kRegular);
    if (f) {
        const std::uint8_t bytes[2] = {sys.speedCode, sys.frozen};
        f.WriteAt(0, bytes, sizeof bytes);
    }
    WriteCommand(command::kSpeed, command::kSpeedHalfRealTime);
}

const std::filesystem::path& CKestroDoc::CommandPath() {
    if (commandPath_.empty()) commandPath_ = model.sys.Resolve(model.sys.FileName(kCommandFile));
    return commandPath_;
}

void CKestroDoc::WriteCommand(std::int16_t kind, std::int32_t argument) {
    command::WriteCommandRecord(CommandPath(), kind, argument);
}

void CKestroDoc::ReadCommand() {
    if (const std::optional<command::PendingCommand> pending =
            command::TakeCommandRecord(CommandPath()))
        ExecuteCommand(pending->kind, pending->argument);
}

void CKestroDoc::ExecuteCommand(std::int16_t kind, std::int16_t argument) {
    CSys& sys = model.sys;
    const auto clamp = [](int value, int lo, int hi) {
        return value < lo ? lo : (value > hi ? hi : value);
    };
    switch (kind) {
    case command::kSpeed:
        if (const std::optional<int> interval =
                SpeedLevelInterval(argument, model.clock.stepSeconds)) {
            debug.timerInterval = *interval;
            debug.speedLevel = argument;
            if (services.resetStepTimer) services.resetStepTimer(*interval);
        }
        break;
    case command::kBoardPeriod:
        sys.boardPeriod = static_cast<std::int16_t>(clamp(argument, 1, command::kMaxBoardPeriod));
        break;
    case command::kSaveState: {
        const int k = clamp(argument, 1, command::kStateFiles);
        TransferState(sys.FileName(StateFileEntry(k)), true);
        break;
    }
    case command::kRestoreState: {
        const int k = clamp(argument, 1, command::kStateFiles);
        // The joined stations still show the old modes and values: they download again.
        if (TransferState(sys.FileName(StateFileEntry(k)), false) && server)
            server->NotifyRestored();
        break;
    }
    case command::kFault:
        ApplyFault(clamp(argument, command::kClearFaults, command::kMaxFault));
        break;
    case command::kScoring: {
        if (argument > command::kMaxScoringArgument) break;
        const int what = argument < command::kEndEngine ? command::kEndEngine : argument;
        if (what == command::kEndEngine) {
            sheetRequestMode = 1;
            closing = 1;
            if (services.postClose) services.postClose();
        } else if (what == command::kScoreAndPause) {
            if (!debug.paused) {
                debug.scored = 1;
                debug.paused = 1;
                sys.frozen = 1;
                sheetRequestMode = 2;
            }
        } else if (what == command::kResume) {
            debug.paused = 0;
            sheetRequestMode = 0;
            sys.frozen = 0;
        } else if (what == command::kShowSheet) {
            if (debug.scored) {
                const std::filesystem::path sheet = sys.Resolve(sys.FileName(kMarkFile));
                if (!services.openTextViewer || !services.openTextViewer(sheet))
                    platform::MessageBox(
                        platform::GbkFormat("成绩单在文件%s中。",
                                            platform::Utf8ToGbk(sheet.string()).c_str()),
                        {}, platform::Icon::Information);
            }
        }
        break;
    }
    default:
        break;
    }
}

void CKestroDoc::TransferItems(StateStream& s) {
    CSys& sys = model.sys;
    SimClock& clock = model.clock;

    // 1. Header words.
    s.Bytes(sys.title, sizeof sys.title);
    // The speed level is the stations' choice for this session: saved, but a restore keeps the
    // running speed (and the stations' display of it).
    std::int32_t speedLevel = debug.speedLevel;
    s.Value(speedLevel);
    s.Value(sys.speedCode);
    s.Value(sys.frozen);
    s.Expect(static_cast<std::int32_t>(model.basic.NC));
    s.Expect(sys.unitCount);
    s.Value(clock.current);
    s.Value(clock.next);
    s.Value(sys.tickCount);
    s.Expect(std::int32_t{0});
    s.Expect(std::int32_t{0});
    // The valve table's two constants, the default opening sources.
    s.Expect(CValve::kOne);
    s.Expect(CValve::kZero);
    s.Value(clock.simHours);
    s.Value(clock.stepHours);
    s.Value(clock.stepSeconds);

    // 2. Topology unit table; the scoring's three 2048-byte work blocks (the procedure checks).
    s.Records(sys.units, 0, sys.unitCount);
    mark.TransferWorkBlocks(s);
    s.Value(sys.boardPeriod);
    s.Value(sys.viewPeriod);
    for (std::int16_t counter : sys.typeCounters) s.Expect(counter);

    // 3. Streams.
    s.Expect(static_cast<std::int32_t>(model.streams.count));
    s.Records(model.streams.records, 0, model.streams.count);

    // 4. Control elements. The switches' own bytes follow the manual operators (the other
    //    switch bytes live in the valve and unit records), then the measurement's totalisers.
    elements.valves.Transfer(s);
    elements.regulators.Transfer(s);
    elements.gauges.Transfer(s);
    elements.manuals.Transfer(s);
    s.Expect(static_cast<std::int32_t>(elements.switches.count));
    if (elements.switches.ownBytes.size() > static_cast<std::size_t>(elements.switches.count))
        s.Records(elements.switches.ownBytes, 0, elements.switches.count);
    measurement.Transfer(s);

    // 5. Unit families in type-number order.
    for (int type = 1; type <= kTypeCount; ++type) families[type].Transfer(s);

    // 6. The scoring's rules and flags, then the fault timers.
    mark.Transfer(s);
    faults.Transfer(s);

    // Whether the image holds a half-done step (taken at the service step).
    std::int32_t midStep = inStep_ ? 1 : 0;
    s.Value(midStep);
    if (s.mode() == StateStream::Mode::Restore) restoredMidStep_ = midStep != 0;
}

bool CKestroDoc::StateIsUsable() const {
    const SimClock& clock = model.clock;
    const CSys& sys = model.sys;
    const bool sets = (clock.current == 0 || clock.current == 1) && clock.next == 1 - clock.current;
    // The step is 0.5 s; the unit models integrate explicitly and are not built for steps of
    // minutes, so an image with a step beyond kMaxStepSeconds (or its step in hours beyond that)
    // does not run this model.
    constexpr double kMaxStepSeconds = 60;
    const auto stepFits = [](double seconds) { return seconds > 0 && seconds <= kMaxStepSeconds; };
    if (!sets || !stepFits(clock.stepSeconds) || !stepFits(clock.stepHours * 3600) ||
        sys.boardPeriod < 1 || sys.viewPeriod < 1)
        return false;
    // Texts the engine prints with %s: an image of this engine always ends them inside their
    // fields.
    const auto terminated = [](const char* field, std::size_t size) {
        return std::memchr(field, '\0', size) != nullptr;
    };
    if (!terminated(sys.title, sizeof sys.title)) return false;
    for (int u = 0; u <= sys.unitCount; ++u)
        if (!terminated(sys.units[u].name, sizeof sys.units[u].name)) return false;
    for (int k = 0; k <= model.streams.count; ++k)
        if (!terminated(model.streams[k].name, sizeof model.streams[k].name)) return false;
    return true;
}

void CKestroDoc::StopOnNotFinite(int stream) {
    // A value that is no number would spread through every unit downstream and into the
    // automatic save: the model stops where it is and says where it went wrong, so that the
    // trainer can restore a state.
    model.sys.frozen = 1;
    platform::MessageBox(
        platform::GbkFormat("物流%s的数值不是有限数, 模型已冻结!", model.streams[stream].name),
        platform::ErrorCaption(), platform::Icon::Warning);
}

void CKestroDoc::AutoSave() {
    // A state whose streams hold a value that is no number would overwrite the last sound one:
    // it is not saved (the step's end freezes the model).
    const CStrm& streams = model.streams;
    const int nc = model.basic.NC;
    if (streams.FirstNotFinite(model.clock.current, nc) != 0 ||
        streams.FirstNotFinite(model.clock.next, nc) != 0)
        return;
    // Inside the step: the image goes into the saver's buffer, whose memory is kept from one
    // save to the next, and the file is written by the saver's thread. A save still under way
    // (a very slow disk) is waited for.
    autoSaver_.Wait();
    ReportAutoSave();
    StateStream image = StateStream::Saving(std::move(autoSaver_.buffer()));
    TransferItems(image);
    autoSaver_.buffer() = image.TakeImage();
    autoSaver_.Start();
}

void CKestroDoc::ReportAutoSave() {
    const std::optional<platform::BackgroundSaver::Result> result = autoSaver_.TakeResult();
    if (!result || result->ok) return;
    platform::MessageBox(platform::GbkFormat("状态文件%s写入错误!", autoSaveName_.c_str()),
                         platform::ErrorCaption(), platform::Icon::Warning);
}

void CKestroDoc::FinishAutoSave() {
    autoSaver_.Wait();
    ReportAutoSave();
}

bool CKestroDoc::TransferState(std::string_view fileName, bool save) {
    const std::filesystem::path path = model.sys.Resolve(fileName);
    // The automatic save may be writing this very file: it is finished first.
    FinishAutoSave();
    if (save) {
        // Written whole into a temporary file and renamed over the old one: a crash or a full
        // disk never leaves a cut state file, and a failed save keeps the previous one.
        StateStream image = StateStream::Saving(std::move(autoSaver_.buffer()));
        TransferItems(image);
        const bool saved = platform::SaveFileAtomically(path, image.image());
        autoSaver_.buffer() = image.TakeImage();
        if (!saved)
            platform::MessageBox(
                platform::GbkFormat("状态文件%s写入错误!", std::string(fileName).c_str()),
                platform::ErrorCaption(), platform::Icon::Warning);
        return saved;
    }

    // A missing state file is one that cannot be opened: nothing happens (it is not created).
    // Only a regular file is read: a FIFO or a device in its place is no state.
    std::string content;
    bool readable = false;
    {
        platform::File f = platform::File::Open(path, platform::kRead | platform::kRegular);
        if (!f && errno == ENOENT) return false;
        readable = f && f.ReadAll(content);
    }
    if (!readable) content.clear();
    const std::string message =
        platform::GbkFormat("状态文件%s错误!", std::string(fileName).c_str());
    StateStream measure = StateStream::Measuring();
    TransferItems(measure);
    if (content.size() != measure.size()) {
        platform::MessageBox(message, platform::ErrorCaption(), platform::Icon::Warning);
        return false;
    }
    StateStream backup = StateStream::Saving();
    TransferItems(backup);
    StateStream restore = StateStream::Restoring(std::move(content));
    TransferItems(restore);
    if (!restore.ok() || !restore.AtEnd() || !StateIsUsable()) {
        StateStream undo = StateStream::Restoring(backup.image());
        TransferItems(undo);
        platform::MessageBox(message, platform::ErrorCaption(), platform::Icon::Warning);
        return false;
    }
    // Bring the step in progress in line with the image.
    if (restoredMidStep_ && !inStep_) {
        inStep_ = true;
        FinishStep();
    } else if (!restoredMidStep_ && inStep_) {
        abandonStep_ = true;
    }
    return true;
}

link::RunStateRecord CKestroDoc::RunState() const {
    link::RunStateRecord state;
    state.simSeconds = model.clock.simHours * 3600;
    state.speedLevel = debug.speedLevel;
    state.frozen = model.sys.frozen != 0 ? 1 : 0;
    state.paused = debug.paused != 0 ? 1 : 0;
    state.scored = debug.scored != 0 ? 1 : 0;
    for (int n = 2; n <= CFaults::kMaxFault; ++n)
        if (faults.Timer(n) >= 0) state.faults |= std::uint64_t{1} << (n - 1);
    return state;
}

void CKestroDoc::ApplyFault(int n) {
    // The faults are data of the plant model ("faults.dat"); 1 restores the normal state.
    faults.Apply(n);
}

void CKestroDoc::PlantStep() {
    // Fault timers and the quantities the running faults hold.
    faults.Step(model.clock.stepHours);
}

void CKestroDoc::ScoringStep() {
    // A frozen model stands still: its alarms do not last longer meanwhile. What counts is
    // whether a model step runs, not the frozen flag: a pause taken inside a step still ends
    // that step, and the tick that resumes only services.
    const bool stepping = inStep_ && !abandonStep_;
    const std::optional<bool> written =
        mark.WriteSheet(markPath_, stepping ? model.clock.stepHours : 0.0);
    if (!written) return;
    // Said once when the sheet stops being written (the closing writes it on every tick).
    if (!*written && !sheetSaveFailed_)
        platform::MessageBox(platform::GbkFormat("成绩单文件%s写入错误!", markName_.c_str()),
                             platform::ErrorCaption(), platform::Icon::Warning);
    sheetSaveFailed_ = !*written;
}

void CKestroDoc::FinalScoring() {
    sheetRequestMode = 1;
    closing = 1;
    model.sys.frozen = 1;
    ScoringStep();
}

void CKestroDoc::OnClose() {
    sheetRequestMode = 1;
    model.sys.frozen = 1;
    ScoringStep();
    // The document closes: every station is told to disconnect.
    if (server) server->CloseAll();
}

} // namespace kestro
