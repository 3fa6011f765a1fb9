#pragma once
// The engine's station server: the listening socket, one CClientSocket per accepted station and
// the dispatch of the station messages of link/contract/protocol.h against the live element
// records. It runs on the engine's event loop, interleaved with the step timer; the run loop never
// calls it.
//
// Where it differs from a plain reading of the protocol, and why:
// - Every station message is assembled whole (platform::UnitReceiver) before it is acted on,
//   whatever pieces TCP delivers. The 1 ms pauses after each message, count and record chunk
//   existed only so that every unit arrived as one read; with the assembling they are not
//   needed, and a pause in the engine's only thread would stall the model at its fastest
//   speed, so there are none.
// - The five chunk plans, the switch table snapshot and the refresh snapshot are kept per
//   connection: two stations downloading or refreshing at once do not disturb each other. A
//   switch chunk asked for before any MSG_PREPARE takes its snapshot then.
// - An index outside 1..count is ignored (nothing written, nothing forwarded); so is a value
//   that is not finite (NaN, inf) for MV, SV or a manual operator, and a command whose kind
//   does not fit 16 bits or whose argument is not a finite number. Values are otherwise applied
//   as sent.
// - A message with an unknown code is ignored alone. Since every unit is assembled whole the
//   stream cannot lose its step, and discarding whatever happened to be waiting behind it
//   would drop well-formed operations depending on how TCP cut the bytes.
// - The group queue of a connection holds at most kGroupQueueLimit messages; when full the
//   oldest is dropped.
// - A connection whose peer vanishes without a closing message is dropped on the close
//   notification (or on a receive error). A send that fails shows its box once and drops the
//   connection: nothing more is sent to it, so a dead peer cannot flood the screen with boxes.
// - The listening socket is bound to the loopback address unless KESTRO_LISTEN names another
//   IPv4 address (read by platform::AsyncSocket::Listen), e.g. KESTRO_LISTEN=0.0.0.0 to serve
//   stations on other machines.
// - After MSG_SCORE_AND_QUIT the main window is closed kCloseDelay after the sheet has been
//   handed to the socket, and only once that connection's send queue is empty (at most
//   kCloseWaitLimit): the station ends the sheet's text after 100 ms of quiet, so the closing
//   message must not follow the text at once.
// - One connection reads at most kReadBudget bytes per notification, so that a flooding
//   station cannot hold the step timer off; the loop notifies again while data remains.
// - Limits, so that hostile or broken clients cannot exhaust the engine (a class of stations
//   and tools needs far less):
//   - back-pressure: while a connection's unsent output exceeds kAnswerBytes (one answer) its
//     requests are not read (the kernel's send buffer of a connection is kept at
//     kKernelSendBuffer, so that it fills soon); reading resumes once the output has left. A
//     connection whose unsent output would pass kMaxPendingBytes is dropped without a box;
//   - at most kMaxConnections connections; one more is accepted and closed at once;
//   - when accepting fails for lack of descriptors (EMFILE and the like) the listener pauses
//     for kAcceptPause instead of being notified again at once;
//   - a connection that has begun its download (MSG_PREPARE or a count or record request) and
//     has not finished it (MSG_JOIN or its first MSG_REFRESH) within kDownloadLimit is dropped.
// - Allow list: only peers that the setting KESTRO_STATION_ALLOW lists (a comma list of IPv4
//   addresses, "*" for every address) are served, and loopback peers always (the trainee's own
//   stations); others are closed at once. Opening the listener to the network with
//   KESTRO_LISTEN therefore serves other machines only when the list names them.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/elements.h"
#include "link/contract/protocol.h"
#include "platform/event_loop.h"

namespace kestro::link {

// What the server needs from the engine's document.
struct ServerHost {
    // Writes one command record into the command file (int16 kind, int32 argument).
    std::function<void(std::int16_t kind, std::int32_t argument)> writeCommand;
    // True once a score-and-pause command has been carried out.
    std::function<bool()> scored;
    // The scoring's final flag, the closing and freeze flags, one scoring end-of-step (it
    // writes the score sheet file).
    std::function<void()> finalScoring;
    // Host path of the score sheet file (the data index's Mark entry).
    std::function<std::filesystem::path()> sheetPath;
    // Sends a close request to the main window.
    std::function<void()> closeMainWindow;
    // The run state that MSG_RUN_STATE answers; without it the code is ignored as unknown.
    std::function<RunStateRecord()> runState;
};

class CStationServer;

// The accepting socket of the server.
class CListeningSocket {
public:
    CListeningSocket(CStationServer& server, platform::EventLoop& loop);
    // Listens on `port` of `address` (empty: KESTRO_LISTEN, else 127.0.0.1); false on failure.
    bool Listen(std::uint16_t port, std::string_view address = {});
    std::uint16_t LocalPort() const { return socket_.LocalPort(); }
    // Stops or resumes the accept notifications.
    void PauseAccepting(bool paused) { socket_.PauseReceive(paused); }

private:
    CStationServer& server_;
    platform::AsyncSocket socket_;
};

// One accepted station connection with its own transfer positions.
class CClientSocket {
public:
    // The chunk plans start from the server's element counts.
    CClientSocket(const CStationServer& server, std::unique_ptr<platform::AsyncSocket> socket,
                  int id, const RefreshLayout& layout);

    // Sends all of data; false when the connection is gone or the send failed. Output that
    // would pass kMaxPendingBytes drops the connection (overflowed() then says so).
    bool Send(const void* data, std::size_t size);
    bool overflowed() const { return overflowed_; }
    // Bytes handed to the socket that the kernel has not taken yet.
    std::size_t pendingSend() const { return socket_ ? socket_->pendingSend() : 0; }
    // Closes the socket; the server then forgets the connection.
    void Drop();

    int id() const { return id_; }
    bool dropped() const { return dropped_; }
    bool joined = false;
    // Operations of other stations waiting for this station's next completed refresh, oldest
    // first.
    std::deque<StationMessage> groupQueue;
    // Chunk plans of the regulator, gauge, manual, switch records and of the refresh block.
    std::array<ChunkPlan, 5> plans{};
    // Switch table of the last MSG_PREPARE of this station; empty before.
    std::vector<LinkSwitchRecord> switchTable;
    bool switchTablePrepared = false;
    // Refresh snapshot of the cycle under way.
    std::vector<float> refreshBlock;
    platform::UnitReceiver receiver{kMessageBytes};
    // What a connection without a socket (tests, fuzzing) has been sent.
    std::string testOutput;
    // Tests: sends that succeed before every further one fails; -1 = no failure.
    int sendsBeforeFailureForTest = -1;
    // Requests are not handed on while the output waits (back-pressure).
    bool held = false;
    // Set when the download began and not yet finished; the connection is dropped after it.
    std::optional<std::chrono::steady_clock::time_point> downloadDeadline;

private:
    friend class CStationServer;
    std::unique_ptr<platform::AsyncSocket> socket_;
    int id_ = 0;
    bool dropped_ = false;
    bool overflowed_ = false;
};

class CStationServer {
public:
    // Bound of a connection's group queue (messages); the oldest goes first.
    static constexpr std::size_t kGroupQueueLimit = 1024;
    // Timer of the delayed close after a score-and-quit (the step timer is 1, the view's 2).
    static constexpr int kCloseTimerId = 3000;
    static constexpr std::chrono::milliseconds kCloseDelay{500};
    static constexpr std::chrono::milliseconds kCloseWaitLimit{5000};
    // Bytes one connection reads per notification.
    static constexpr std::size_t kReadBudget = 64 * 1024;
    // Unsent output of one answer (a message and a chunk) beyond which requests wait, and the
    // output past which the connection is dropped (a score sheet is sent whole).
    static constexpr std::size_t kAnswerBytes = kMessageBytes + kChunkBytes;
    static constexpr std::size_t kMaxPendingBytes = 1u << 20;
    // Kernel send buffer of a connection (bytes; the largest download chunk is 1 KB).
    static constexpr std::size_t kKernelSendBuffer = 16 * 1024;
    static constexpr std::size_t kMaxConnections = 64;
    static constexpr std::chrono::milliseconds kAcceptPause{200};
    static constexpr std::chrono::milliseconds kDownloadLimit{60000};
    // Timers of the accept pause and of the download watch.
    static constexpr int kAcceptTimerId = 3001;
    static constexpr int kWatchTimerId = 3002;
    static constexpr std::chrono::milliseconds kWatchInterval{1000};

    CStationServer(platform::EventLoop& loop, ControlElements& elements, ServerHost host);
    ~CStationServer();
    CStationServer(const CStationServer&) = delete;
    CStationServer& operator=(const CStationServer&) = delete;

    // Listens on the port (1..65535); false when listening failed.
    bool Start(int port, std::string_view address = {});
    // A restore-state command has been carried out: every joined station is told
    // (MSG_STATE_RESTORED) behind its next completed refresh, in place of the operations its
    // queue still held.
    void NotifyRestored();
    // The document closes: the listening socket goes, every station gets a closing message
    // (close = 1) and its connection is deleted.
    void CloseAll();

    std::uint16_t port() const { return listener_ ? listener_->LocalPort() : 0; }
    std::size_t connectionCount() const { return connections_.size(); }
    // Connections in accept order (0-based).
    const CClientSocket& connection(std::size_t i) const { return *connections_[i]; }
    const RefreshLayout& layout() const { return layout_; }

    // How long a download may take (kDownloadLimit; tests shorten it).
    std::chrono::milliseconds downloadLimit = kDownloadLimit;

    // A connection without a socket whose sends go to its testOutput; returns its id.
    int AddTestConnection();
    // Feeds bytes to a connection as if they had arrived from its socket.
    void FeedForTest(int id, const void* data, std::size_t size);
    // The connection of an id; nullptr once it is gone.
    CClientSocket* FindConnection(int id);

private:
    friend class CListeningSocket;
    friend class CClientSocket;

    void OnAccept(std::unique_ptr<platform::AsyncSocket> socket);
    // Accepting failed for lack of descriptors: the listener rests for kAcceptPause.
    void PauseAccepting();
    // Back-pressure: holds or resumes a connection's requests by its unsent output.
    void UpdateHold(CClientSocket& c);
    // Drops the connections whose download has run past its deadline.
    void DropLateDownloads();
    void OnReceive(CClientSocket& c);
    void OnPeerClosed(CClientSocket& c);
    void Feed(CClientSocket& c, const void* data, std::size_t size);
    void Dispatch(CClientSocket& c, const StationMessage& m);
    // Forgets the dropped connections.
    void Reap();

    // Sends m back with `code`; the box "msg消息发送错误!-----%d" on failure.
    bool Answer(CClientSocket& c, StationMessage m, std::int32_t code);
    // Sends bytes; on failure shows the box (GBK text from UTF-8) and drops the connection.
    bool SendOrReport(CClientSocket& c, const void* data, std::size_t size, const char* utf8Text,
                      const char* utf8Caption);
    void SendCount(CClientSocket& c, const StationMessage& m, ChunkKind kind);
    void SendRecordChunk(CClientSocket& c, const StationMessage& m, ChunkKind kind);
    void Refresh(CClientSocket& c, const StationMessage& m);
    // Sends the score sheet file after the answer; false when the file could not be opened.
    bool SendSheet(CClientSocket& c);
    void PrepareSwitchTable(CClientSocket& c);
    void FillRefreshBlock(CClientSocket& c);
    // Applies an operation (codes 200..401); false when the message is refused.
    bool ApplyOperation(const StationMessage& m);
    void Forward(const CClientSocket& sender, const StationMessage& m);
    void ScheduleClose(int connectionId);

    platform::EventLoop& loop_;
    ControlElements& elements_;
    ServerHost host_;
    RefreshLayout layout_;
    std::unique_ptr<CListeningSocket> listener_;
    std::vector<std::unique_ptr<CClientSocket>> connections_;
    // Dropped connections, deleted on a later loop iteration (a notification of theirs may be
    // running when they are dropped).
    std::vector<std::unique_ptr<CClientSocket>> graveyard_;
    bool buryPosted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int nextId_ = 1;
    bool closeScheduled_ = false;
    bool acceptPaused_ = false;
    std::vector<std::string> allowed_;
    std::chrono::steady_clock::time_point closeWaitEnd_{};
};

// The counts of a kind in the element tables.
int ElementCount(const ControlElements& elements, ChunkKind kind);

} // namespace kestro::link
