#pragma once
// StationClient: the station side of the link, one connection to the engine. It runs the
// download (counts, record chunks, join), the refresh cycle, the operations, the operations
// forwarded from other stations, engine commands and the score-sheet transfer, on any
// platform::EventLoop (the poll back-end or the Qt one). The operator station, the 3D-field
// interface, the trainee station and kestro-ctl all use it.
//
// The client keeps 1-based copies of the engine's records (record 0 is a spare). Every unit
// (message, count, chunk) is assembled whole before it is acted on, whatever pieces TCP
// delivers. Errors are reported through onError with the message texts and captions of the
// link; the protocol carries on as the engine does.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/contract/protocol.h"
#include "platform/event_loop.h"

namespace kestro::link {

enum class RegMode { Manual, Automatic, Cascade };

// How long the score sheet's last, short chunk must stay quiet before it ends the text, ms.
// TCP may split a 1024-byte chunk; only a piece shorter than kSheetChunk after which nothing
// arrives for this long (or a station message, or the end of the connection) ends the text.
// An answer that no byte at all follows for this long ends with an empty text (the engine had
// no sheet file to send).
constexpr int kSheetQuietMs = 100;

// The text (GBK) and caption of an immediate connect failure (errno); empty text for an error
// that is shown by nothing.
std::string ConnectErrorText(int errorCode);
// Caption of the connect failure boxes.
std::string ConnectErrorCaption();

class StationClient {
public:
    // Receive states: 0 idle, 1..4 counts, 5..8 record chunks, 1000 refresh, 1200 run state,
    // 2000/3000 sheet.
    enum State : int {
        kIdle = 0,
        kSheet = MSG_SCORE_SHEET,
        kScoreAndQuit = MSG_SCORE_AND_QUIT,
        kRefreshing = MSG_REFRESH,
        kRunState = MSG_RUN_STATE
    };

    explicit StationClient(platform::EventLoop& loop);
    ~StationClient(); // sends the closing message when still connected
    StationClient(const StationClient&) = delete;
    StationClient& operator=(const StationClient&) = delete;

    // --- notifications (set the ones you need) ---
    // The connect finished: 0 = connected (the download starts at once), else the errno.
    std::function<void(int errorCode)> onConnected;
    // The download is complete: the tables are filled, MSG_JOIN has been sent.
    std::function<void()> onDownloaded;
    // A refresh cycle is complete and its values are in the tables.
    std::function<void()> onRefreshed;
    // An operation of another station was applied to the tables.
    std::function<void(const StationMessage&)> onOperation;
    // The engine has restored a state: the client downloads again at once (onDownloaded
    // follows); the owner drops what it showed from the old state.
    std::function<void()> onRestored;
    // The score sheet's text has arrived whole (GBK bytes, as the engine sent them);
    // quit = true for the answer to ScoreAndQuit.
    std::function<void(const std::string& sheet, bool quit)> onSheet;
    // The engine's run state has arrived (runState() holds it).
    std::function<void(const RunStateRecord&)> onRunState;
    // The engine closed the connection (its closing message, or the connection ended).
    std::function<void()> onClosed;
    // A send or receive failed: GBK text and caption as the link's tables give them.
    std::function<void(const std::string& gbkText, const std::string& gbkCaption)> onError;

    // --- connection ---
    // Starts connecting; false when it failed at once (onError has said why, with the caption
    // "连接失败").
    bool Connect(std::string_view host, std::uint16_t port);
    // Sends the closing message (close = 1) and drops the connection.
    void Close();
    bool connected() const;
    // Runs the whole download again (MSG_PREPARE), e.g. after a restore-state command.
    void Download();
    bool downloaded() const { return downloaded_; }

    // --- refresh ---
    // Sends MSG_REFRESH when no refresh (and no other transfer) is under way; false otherwise.
    bool Refresh();
    State state() const { return static_cast<State>(state_); }

    // --- operations: applied to the local copy at once, then sent ---
    // index is 1-based; an index outside the table, a value that is not finite, or a
    // connection that is not (or no longer) up does nothing and returns false.
    bool SetRegMode(int index, RegMode mode);
    bool SetRegMV(int index, float value);
    bool SetRegSV(int index, float value);
    bool SetManual(int index, float value);
    bool SetSwitch(int index, bool on);
    // Sends a station message as it stands (all four fields, for callers that speak the codes
    // themselves); an operation is applied to the local copy first, as above. false when it
    // could not be sent.
    bool SendMessage(const StationMessage& m);
    // MSG_COMMAND: a command kind of the run loop and its argument.
    bool SendCommand(int kind, float argument);
    // MSG_RUN_STATE, sent now or when the transfer under way has finished. false when not
    // connected, or when the engine of this connection left an earlier request unanswered (it
    // does not know the code; the client then stops asking).
    bool RequestRunState();
    // The engine's last run state on this connection; nothing before the first answer, after
    // an unanswered request and once the connection has ended.
    const std::optional<RunStateRecord>& runState() const;
    // MSG_SCORE_SHEET (answered only once the engine has scored) and MSG_SCORE_AND_QUIT.
    bool RequestScoreSheet();
    bool ScoreAndQuit();

    // Applies an operation message to the local tables with the engine's rules (MV only while
    // manual); false for a code that is no operation, an index outside its table or a value
    // that is not finite.
    bool ApplyOperation(const StationMessage& m);

    // Feeds received bytes as if they came from the socket (tests and fuzzing).
    void FeedForTest(const void* data, std::size_t size);

    // false: a connect does not start the download (a station that only sends commands and
    // fetches the score sheet).
    bool downloadOnConnect = true;
    // Bytes handed to the socket that the kernel has not taken yet.
    std::size_t pendingSend() const;
    // True while a download, a refresh or a sheet transfer is under way; requests that need an
    // answer wait until it has finished.
    bool busy() const;

    // --- the tables, 1-based (index 0 is a spare) ---
    std::vector<RegRecord> regulators{RegRecord{}};
    std::vector<GaugRecord> gauges{GaugRecord{}};
    std::vector<ManuRecord> manuals{ManuRecord{}};
    std::vector<LinkSwitchRecord> switches{LinkSwitchRecord{}};
    int regCount() const { return static_cast<int>(regulators.size()) - 1; }
    int gaugeCount() const { return static_cast<int>(gauges.size()) - 1; }
    int manualCount() const { return static_cast<int>(manuals.size()) - 1; }
    int switchCount() const { return static_cast<int>(switches.size()) - 1; }

    // Element number of a name (case-insensitive), 0 if none.
    int FindRegulator(std::string_view name) const;
    int FindGauge(std::string_view name) const;
    int FindManual(std::string_view name) const;
    int FindSwitch(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int state_ = kIdle;
    bool downloaded_ = false;
};

// Writes a received sheet into "mark.txt" (or `file`) as the stations keep it; false on error.
bool WriteSheetFile(const std::filesystem::path& file, const std::string& sheet);

} // namespace kestro::link
