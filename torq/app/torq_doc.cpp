/*
 * Keeps the operator station in step with its engine. Events of the station client come in through
 * the callbacks set in the constructor, change the marks and flags here and go on to the frame
 * through the document's own callbacks. Menu commands travel the other way, from OnCommand to the
 * client, and set their marks at once; the next run state then overwrites those of speed, faults
 * and scoring. While engineGone_ is set, engine commands are refused; reconnecting_ decides
 * whether a failed connect ends the program or just shows a box.
 */
#include "torq/app/torq_doc.h"

#include "link/contract/commands.h"
#include "link/contract/run_state.h"
#include "platform/message_box.h"
#include "platform/shown.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace kestro::torq {
namespace {

// The commands that the document carries out by talking to the engine.
bool EngineCommand(int id) {
    // Has to cover the same commands as OnCommand handles: one left out here would, with the
    // engine gone, be returned as unknown to the document instead of being reported.
    if (SpeedEntry(id) || SaveEntry(id) || RestoreEntry(id) || FaultEntry(id)) return true;
    switch (id) {
    case ID_CLEAR_FAULTS:
    case ID_VIEW_SHEET:
    case ID_SCORE_AND_QUIT:
    case ID_SCORE_AND_PAUSE:
    case ID_RESUME:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string RunStateStatus(const link::RunStateRecord& state,
                           const std::array<std::string, 8>& faultNames) {
    // Shown in the stations' language (platform::Shown), piece by piece.
    using platform::Shown;
    std::string text = Shown("模拟时间") + " " + link::ClockText(state.simSeconds / 3600);
    if (state.speedLevel >= 1 && state.speedLevel <= kSpeedEntries) {
        // The speed entry's text without its key ("实时(&7)").
        std::string speed = CommandText(SpeedCommand(state.speedLevel));
        // Without a "(&" find gives npos and substr keeps the whole text.
        speed = speed.substr(0, speed.find("(&"));
        text += "  " + Shown(speed);
    }
    if (state.frozen) text += "  " + Shown("暂停");
    std::string faults;
    for (int n = 2; n <= command::kMaxFault; ++n) {
        if (!state.FaultRunning(n)) continue;
        // Fault numbers run one ahead of the menu entries: fault 2 is entry 1 and has its name at
        // faultNames[0], fault 9 is entry 8 at faultNames[7]. A fault above 9, or one with an
        // empty name, is shown by its number.
        const int entry = n - 1;
        faults += faults.empty() ? "" : Shown("、");
        faults += entry <= static_cast<int>(faultNames.size()) &&
                          !faultNames[static_cast<std::size_t>(entry - 1)].empty()
                      ? faultNames[static_cast<std::size_t>(entry - 1)]
                      : Shown("事故") + std::to_string(n);
    }
    if (!faults.empty()) text += "  " + Shown("事故：") + faults;
    return text;
}

std::optional<Endpoint> ParseCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += argument + ' ';
    std::istringstream words(line);
    Endpoint endpoint;
    std::string port;
    if (!(words >> endpoint.host >> port)) return std::nullopt;
    char* end = nullptr;
    // strtol does not reset errno, so an old error would otherwise count against a good port.
    // After the call, "80a" is refused because end stops at the "a", and a number too long for a
    // long is refused through errno.
    errno = 0;
    const long number = std::strtol(port.c_str(), &end, 10);
    if (errno != 0 || end == port.c_str() || *end != '\0' || number < 1 || number > 65535)
        return std::nullopt;
    endpoint.port = static_cast<int>(number);
    return endpoint;
}

CTORQDoc::CTORQDoc(platform::EventLoop& loop) : client(loop), loop_(loop) {
    journal.Attach(alarms);
    journal.simulatedTime = [this] { return Now().simulated; };
    client.onConnected = [this](int errorCode) { OnConnected(errorCode); };
    client.onDownloaded = [this] { OnDownloaded(); };
    client.onRefreshed = [this] {
        if (onRefreshed) onRefreshed();
    };
    client.onRestored = [this] { OnRestored(); };
    client.onRunState = [this](const link::RunStateRecord& state) { OnRunState(state); };
    client.onClosed = [this] { OnEngineGone(); };
    client.onError = [](const std::string& gbkText, const std::string& gbkCaption) {
        platform::MessageBox(gbkText, gbkCaption, platform::Icon::Error);
    };
    client.onSheet = [this](const std::string& sheet, bool) {
        if (!link::WriteSheetFile(sheetFile, sheet)) {
            platform::MessageBox(
                platform::GbkFormat(platform::Shown("无法写入文件%s！").c_str(), sheetFile.c_str()),
                platform::Utf8ToGbk("TORQ"), platform::Icon::Error);
            return;
        }
        if (onShowSheet) onShowSheet(sheetFile);
    };
}

CTORQDoc::~CTORQDoc() {
    // The timer callbacks hold this document, so none may stay in the loop once it is gone.
    StopRefreshTimer();
    if (redownloadWaiting_) loop_.KillTimer(kRedownloadTimer);
    client.Close();
}

bool CTORQDoc::Connect(const Endpoint& endpoint) {
    endpoint_ = endpoint;
    // The range is tested before the cast, which would wrap: 65536 would become port 0.
    const bool started = endpoint.port >= 1 && endpoint.port <= 65535 &&
                         client.Connect(endpoint.host, static_cast<std::uint16_t>(endpoint.port));
    // A station without its engine has nothing to show: end as a failed connect does.
    if (!started) OnConnected(ECONNREFUSED);
    return started;
}

void CTORQDoc::Close() {
    StopRefreshTimer();
    client.Close();
}

bool CTORQDoc::Reconnect() {
    if (!engineGone_ || reconnecting_) return false;
    // Set before the attempt, because one that fails at once runs OnConnected, which reads the
    // flag: without it the program would end instead of staying up.
    reconnecting_ = true;
    const bool started = endpoint_.port >= 1 && endpoint_.port <= 65535 &&
                         client.Connect(endpoint_.host, static_cast<std::uint16_t>(endpoint_.port));
    if (!started) OnConnected(ECONNREFUSED);
    return started;
}

void CTORQDoc::OnEngineGone() {
    StopRefreshTimer();
    // A download still waited for after a restore would otherwise start on the ended connection.
    if (redownloadWaiting_) {
        loop_.KillTimer(kRedownloadTimer);
        redownloadWaiting_ = false;
    }
    engineGone_ = true;
    if (onEngineGone) onEngineGone(true);
}

void CTORQDoc::Quit(int status) {
    if (onQuit) {
        onQuit(status);
    } else {
        loop_.Quit(status);
    }
}

void CTORQDoc::CheckAlarms(const ClockTime& now) {
    if (!client.downloaded()) return;
    alarms.Tick(TablesOf(client), regulatorAlarms, gaugeAlarms, now);
}

SampleTime CTORQDoc::Now() const {
    SampleTime now{static_cast<std::int64_t>(std::time(nullptr))};
    if (const std::optional<link::RunStateRecord>& state = client.runState())
        now.simulated = state->simSeconds;
    return now;
}

void CTORQDoc::SampleRegulators(const SampleTime& time) {
    if (!client.downloaded()) return;
    // Each regulator takes three series, so 40 regulators need 120; only a different count sets
    // the tracking up anew.
    if (recentRegulators.seriesCount() != 3 * client.regCount())
        recentRegulators.TrackRegulators(client.regCount());
    recentRegulators.Sample(TablesOf(client), time);
}

void CTORQDoc::OnConnected(int errorCode) {
    if (reconnecting_) {
        // A station that has run stays up when its engine cannot be reached again.
        if (errorCode == 0) return; // gone until the download is complete
        reconnecting_ = false;
        platform::MessageBox(platform::Utf8ToGbk(kReconnectFailed), platform::Utf8ToGbk("TORQ"),
                             platform::Icon::Error);
        return;
    }
    if (errorCode == 0) return; // the client runs the download
    platform::MessageBox(platform::Utf8ToGbk(kConnectFailedText),
                         platform::Utf8ToGbk(kConnectFailedCaption), platform::Icon::Error);
    Quit(1);
}

void CTORQDoc::OnDownloaded() {
    ++downloads_;
    // The flags fall before the callbacks run, so a frame that asks CommandState from within them
    // no longer finds the entries greyed.
    if (engineGone_) {
        engineGone_ = false;
        reconnecting_ = false;
        if (onEngineGone) onEngineGone(false);
    }
    StartRefreshTimer();
    if (onDownloaded) onDownloaded();
}

void CTORQDoc::OnRestored() {
    // The client downloads at once: a download still waited for after our own restore is not
    // needed any more, and no refresh runs until the new tables are in (OnDownloaded restarts
    // the timer).
    if (redownloadWaiting_) {
        loop_.KillTimer(kRedownloadTimer);
        redownloadWaiting_ = false;
    }
    StopRefreshTimer();
    if (onRestored) onRestored();
}

void CTORQDoc::StartRefreshTimer() {
    loop_.SetTimer(kRefreshTimer, kRefreshInterval, [this](int) { OnTimer(); });
    refreshTimer_ = true;
}

void CTORQDoc::StopRefreshTimer() {
    // The flag lets this be called with no timer set: a restore command stops the refresh, and
    // OnRestored then stops it once more.
    if (refreshTimer_) loop_.KillTimer(kRefreshTimer);
    refreshTimer_ = false;
}

void CTORQDoc::OnTimer() {
    if (engineGone_) return;
    // A tick that finds the client still busy starts no further refresh.
    if (client.state() == link::StationClient::kIdle) client.Refresh();
    // Behind the refresh; an engine that does not answer is not asked again.
    client.RequestRunState();
}

void CTORQDoc::OnRunState(const link::RunStateRecord& state) {
    // Whichever station changed them, the marks show what the engine runs with.
    if (state.speedLevel >= 1 && state.speedLevel <= kSpeedEntries)
        timeScaleMark = state.speedLevel;
    anyFault = false;
    for (int n = 1; n <= static_cast<int>(faultFlags.size()); ++n) {
        faultFlags[static_cast<std::size_t>(n - 1)] = state.FaultRunning(command::FaultNumber(n));
    }
    // Goes over the fault numbers and not the menu entries, so a running fault that has no entry
    // of its own still enables the clear command.
    for (int n = 2; n <= command::kMaxFault; ++n) anyFault = anyFault || state.FaultRunning(n);
    scored = state.scored != 0;
    paused = state.paused != 0;
    if (onRunState) onRunState(state);
}

bool CTORQDoc::OnCommand(int id) {
    if (engineGone_) {
        // Nothing reaches a dead engine; the marks stay as they were.
        if (!EngineCommand(id)) return false;
        ReportEngineGone();
        return true;
    }
    if (const int n = SpeedEntry(id)) {
        client.SendCommand(command::kSpeed, static_cast<float>(n));
        timeScaleMark = n;
        return true;
    }
    if (const int n = SaveEntry(id)) {
        client.SendCommand(command::kSaveState, static_cast<float>(n));
        savedStateMark = n;
        return true;
    }
    if (const int n = RestoreEntry(id)) {
        client.SendCommand(command::kRestoreState, static_cast<float>(n));
        restoredStateMark = n;
        // The engine restores on its next tick; the tables are fetched again a second later.
        StopRefreshTimer();
        redownloadWaiting_ = true;
        loop_.SetTimer(kRedownloadTimer, kRedownloadDelay, [this](int) {
            // A timer repeats until it is killed, as the refresh relies on; killing this one on
            // its first call makes it a single wait.
            loop_.KillTimer(kRedownloadTimer);
            redownloadWaiting_ = false;
            client.Download();
        });
        return true;
    }
    if (id == ID_CLEAR_FAULTS) {
        client.SendCommand(command::kFault, command::kClearFaults);
        anyFault = false;
        faultFlags.fill(false);
        return true;
    }
    if (const int n = FaultEntry(id)) {
        // A fault already marked is not sent again, yet the command counts as handled. Entry 3,
        // for example, is kept in faultFlags[2] and goes out as fault 4.
        if (faultFlags[static_cast<std::size_t>(n - 1)]) return true;
        faultFlags[static_cast<std::size_t>(n - 1)] = true;
        anyFault = true;
        client.SendCommand(command::kFault, static_cast<float>(command::FaultNumber(n)));
        return true;
    }
    switch (id) {
    case ID_VIEW_SHEET:
        client.RequestScoreSheet();
        return true;
    case ID_SCORE_AND_QUIT:
        client.ScoreAndQuit();
        return true;
    case ID_SCORE_AND_PAUSE:
        client.SendCommand(command::kScoring, command::kScoreAndPause);
        // Both flags drive the menu without waiting for the next run state: scored enables viewing
        // the sheet, paused checks this entry and enables resuming. Resuming clears paused alone,
        // so the sheet can still be viewed.
        scored = true;
        paused = true;
        return true;
    case ID_RESUME:
        client.SendCommand(command::kScoring, command::kResume);
        paused = false;
        return true;
    default:
        return false;
    }
}

MenuState CTORQDoc::CommandState(int id) const {
    if (engineGone_) {
        // Greyed, with the marks the engine last had.
        MenuState state = CommandStateWhileConnected(id);
        state.enabled = false;
        return state;
    }
    return CommandStateWhileConnected(id);
}

MenuState CTORQDoc::CommandStateWhileConnected(int id) const {
    // The pairs are {enabled, checked}. Speed, save and restore each keep a single number, so at
    // most one entry of each group is checked, and a mark of 0, as save and restore start with,
    // checks none. Faults have a flag apiece, so several can be checked together.
    if (const int n = SpeedEntry(id)) return {true, n == timeScaleMark};
    if (const int n = SaveEntry(id)) return {true, n == savedStateMark};
    if (const int n = RestoreEntry(id)) return {true, n == restoredStateMark};
    if (const int n = FaultEntry(id)) return {true, faultFlags[static_cast<std::size_t>(n - 1)]};
    switch (id) {
    case ID_CLEAR_FAULTS:
        return {anyFault, false};
    case ID_VIEW_SHEET:
        return {scored, false};
    case ID_SCORE_AND_PAUSE:
        return {true, paused};
    case ID_RESUME:
        return {paused, false};
    case ID_SCORE_AND_QUIT:
        return {true, false};
    case ID_RUN_LOCAL:
    case ID_CONNECT_NETWORK:
        return {false, false};
    default:
        return {true, false};
    }
}

} // namespace kestro::torq
