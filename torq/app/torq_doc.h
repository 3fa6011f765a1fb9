#pragma once
// CTORQDoc: the operator station's document. It connects to the engine through the shared
// station client (its tables are the station's copy of the element records), runs the refresh
// timer, carries out the document's menu commands and keeps the marks and flags the menu shows.
// Free of Qt: it runs on any platform::EventLoop, so tests drive it on the poll back-end.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "torq/alarms/alarm_journal.h"
#include "torq/alarms/alarm_list.h"
#include "torq/app/commands.h"
#include "torq/trends/trend_history.h"

namespace kestro::torq {

// Host and port of the engine.
struct Endpoint {
    std::string host;
    int port = 0;
};

// The command line's "host port" (two fields separated by blanks; several arguments are joined
// with blanks first); nullopt unless both are there and the port is a number in 1..65535.
std::optional<Endpoint> ParseCommandLine(const std::vector<std::string>& arguments);

// The status bar's run state (UTF-8): "模拟时间 h:mm:ss", the speed entry's text, "暂停" while
// frozen and "事故：" with the names of the running faults (faultNames[n - 1] is the name of
// menu entry n, fault n + 1; a fault without an entry is "事故<n>"), two blanks apart.
std::string RunStateStatus(const link::RunStateRecord& state,
                           const std::array<std::string, 8>& faultNames);

// What a menu entry shows.
struct MenuState {
    bool enabled = true;
    bool checked = false;
    bool operator==(const MenuState&) const = default;
};

class CTORQDoc {
public:
    // Timer 1 of the main window: the refresh, every kRefreshInterval.
    static constexpr int kRefreshTimer = 1;
    static constexpr std::chrono::milliseconds kRefreshInterval{1000};
    // The pause between a restore-state command and the new download (a timer, so that the
    // loop goes on meanwhile).
    static constexpr int kRedownloadTimer = 0x544F0001;
    static constexpr std::chrono::milliseconds kRedownloadDelay{1000};
    // Table sizes of the alarm states (one per gauge and per regulator, 1-based).
    static constexpr int kAlarmSlots = 801;

    explicit CTORQDoc(platform::EventLoop& loop);
    ~CTORQDoc(); // the closing message, when still connected
    CTORQDoc(const CTORQDoc&) = delete;
    CTORQDoc& operator=(const CTORQDoc&) = delete;

    // Starts connecting; false when that failed at once (the link has shown why, then
    // onConnectFailed ran).
    bool Connect(const Endpoint& endpoint);
    // Sends the closing message and drops the connection.
    void Close();
    // Connects again to the engine of the last Connect, after the connection has ended; false
    // when that failed at once. A failed attempt shows its box and leaves the station as it
    // was (nothing ends).
    bool Reconnect();
    // The connection has ended (the engine scored and quit, crashed or was stopped): nothing
    // more is sent, every command is refused and reported.
    bool engineGone() const { return engineGone_; }

    // Carries out a document command; false for a command the document does not handle.
    bool OnCommand(int id);
    // What the entry of a command shows; a command without a handler anywhere is disabled.
    MenuState CommandState(int id) const;
    // The main window's timer: a refresh when none is under way.
    void OnTimer();

    // --- notifications for the frame ---
    // A download is complete (the first and every later one): bind the views, make the windows.
    std::function<void()> onDownloaded;
    std::function<void()> onRefreshed;
    // The engine restored a state (asked for by any station): the tables are being fetched
    // again and onDownloaded follows; what the views show until then is the old state.
    std::function<void()> onRestored;
    // The connection to the engine has ended (engineGone() is true), or has come back
    // (false).
    std::function<void(bool gone)> onEngineGone;
    // The connect failed (its box has been shown): end the program with `status`. Default:
    // quits the loop.
    std::function<void(int status)> onQuit;
    // The engine's run state has arrived (client.runState() holds it; the marks follow it).
    std::function<void(const link::RunStateRecord&)> onRunState;
    // The score sheet is in `sheetFile`: show it.
    std::function<void(const std::filesystem::path& file)> onShowSheet;

    link::StationClient client;
    // Where the score sheet is kept ("mark.txt" of the current folder).
    std::filesystem::path sheetFile = kSheetFile;

    // --- marks and flags (the menu state) ---
    int timeScaleMark = 8;
    int savedStateMark = 0;
    int restoredStateMark = 0;
    bool anyFault = false;
    std::array<bool, 8> faultFlags{};
    bool scored = false;
    bool paused = false;
    // Alarm states of gauges and regulators (1-based, 0 = none).
    std::vector<std::int32_t> gaugeAlarms = std::vector<std::int32_t>(kAlarmSlots, 0);
    std::vector<std::int32_t> regulatorAlarms = std::vector<std::int32_t>(kAlarmSlots, 0);

    // The elements in alarm, checked every second (the view's timer) against the tables.
    CAlarmList alarms;
    // Every alarm event of the exercise (written as "alarms.csv" when the station closes).
    CAlarmJournal journal;
    void CheckAlarms(const ClockTime& now);

    // Every pen of every trend group over the exercise (the trend window makes it track its
    // pens and fills it every second).
    CTrendHistory trendHistory{CTrendHistory::kExerciseSeconds};
    // PV, SV and MV of every regulator over the last ten minutes (the regulator faceplate's
    // small trend), sized at every download that changes the regulator count.
    static constexpr int kRecentSeconds = 600;
    CTrendHistory recentRegulators{kRecentSeconds};
    // One row of recentRegulators, every second (the view's timer).
    void SampleRegulators(const SampleTime& time);

    // The time of a row or an event now: the wall clock and the engine's simulated time as its
    // last run state told it (asked for every second), NaN while the engine has told none.
    SampleTime Now() const;

    int downloads() const { return downloads_; }
    bool refreshTimerRunning() const { return refreshTimer_; }
    bool redownloadWaiting() const { return redownloadWaiting_; }

private:
    void OnDownloaded();
    void OnRestored();
    void OnEngineGone();
    // The marks of speed, faults and scoring take the engine's run state.
    void OnRunState(const link::RunStateRecord& state);
    MenuState CommandStateWhileConnected(int id) const;
    void OnConnected(int errorCode);
    void StartRefreshTimer();
    void StopRefreshTimer();
    void Quit(int status);

    platform::EventLoop& loop_;
    int downloads_ = 0;
    bool refreshTimer_ = false;
    bool redownloadWaiting_ = false;
    bool engineGone_ = false;
    bool reconnecting_ = false;
    Endpoint endpoint_;
};

} // namespace kestro::torq
