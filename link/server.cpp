/*
 * Serves operator stations over TCP: accepts connections, assembles their bytes into whole
 * messages, and answers each one from the live element tables. Received bytes go from OnReceive
 * through Feed to Dispatch, which sends counts, record chunks, refresh data or the score sheet, or
 * applies an operation and queues it for the other joined stations. Each connection keeps its own
 * chunk positions and snapshots, while the element tables are shared by all. A connection is first
 * marked by Drop, then taken out of the list by Reap and deleted on a later loop iteration, so
 * code running inside its notification still has a valid object. Unsent output decides through
 * UpdateHold whether further requests are handed on.
 */
#include "link/server.h"

#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/control/operations.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro::link {

namespace {

constexpr const char* kServerCaption = "ORVS";
constexpr const char* kErrorCaption = "错误";

// Box texts of a kind: the count, the record chunk.
struct KindTexts {
    const char* count;
    const char* chunk;
};
// Rows are picked by KindIndex, so their order must follow the values of ChunkKind. Refresh has no
// row; it must never be used as an index here.
constexpr KindTexts kKindTexts[4] = {
    {"reg.num消息发送错误!", "reg.pmar消息发送错误!"},
    {"gau.num消息发送错误!", "gau.pmag消息发送错误!"},
    {"man.num消息发送错误!", "man.pmmr消息发送错误!"},
    {"tsw.num消息发送错误!", "pmts1消息发送错误!"},
};

// The text must already be GBK, while the caption is UTF-8 and is converted here.
void ShowBox(const std::string& gbkText, const char* utf8Caption) {
    platform::MessageBox(gbkText, platform::Utf8ToGbk(utf8Caption), platform::Icon::Error);
}

// The result indexes both kKindTexts and a connection's five plans, so the values of ChunkKind
// must stay within 0..4.
int KindIndex(ChunkKind kind) {
    return static_cast<int>(kind);
}

} // namespace

int ElementCount(const ControlElements& elements, ChunkKind kind) {
    switch (kind) {
    case ChunkKind::Regulators:
        return elements.regulators.table.count;
    case ChunkKind::Gauges:
        return elements.gauges.count;
    case ChunkKind::Manuals:
        return elements.manuals.count;
    case ChunkKind::Switches:
        return elements.switches.count;
    // For the refresh block the count is its length in floats, not a number of elements, because
    // its chunks are cut by floats.
    case ChunkKind::Refresh:
        return RefreshLength(elements.regulators.table.count, elements.gauges.count,
                             elements.manuals.count, elements.switches.count);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

CListeningSocket::CListeningSocket(CStationServer& server, platform::EventLoop& loop)
    : server_(server), socket_(loop) {
    socket_.onAccept = [this] {
        // One notification may stand for several waiting connections, so accepting goes on until
        // Accept yields nothing.
        for (;;) {
            std::unique_ptr<platform::AsyncSocket> accepted = socket_.Accept();
            if (!accepted) {
                // Out of descriptors: the connection stays waiting in the backlog and the
                // listener would be notified again at once, for ever.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    server_.PauseAccepting();
                return;
            }
            server_.OnAccept(std::move(accepted));
        }
    };
}

bool CListeningSocket::Listen(std::uint16_t port, std::string_view address) {
    return socket_.Listen(port, address);
}

// ---------------------------------------------------------------------------------------------

CClientSocket::CClientSocket(const CStationServer& server,
                             std::unique_ptr<platform::AsyncSocket> socket, int id,
                             const RefreshLayout& layout)
    : socket_(std::move(socket)), id_(id) {
    // All plans exist from the start, so a station that asks for records or a refresh without
    // first asking for a count still has valid positions.
    const ChunkKind kinds[5] = {ChunkKind::Regulators, ChunkKind::Gauges, ChunkKind::Manuals,
                                ChunkKind::Switches, ChunkKind::Refresh};
    for (ChunkKind kind : kinds)
        plans[KindIndex(kind)] = ChunkPlan::For(kind, ElementCount(server.elements_, kind));
    // Sized once from the server's layout; FillRefreshBlock writes by the same layout and never
    // resizes it.
    refreshBlock.assign(static_cast<std::size_t>(layout.length()), 0.0f);
}

bool CClientSocket::Send(const void* data, std::size_t size) {
    if (dropped_) return false;
    // The test counter: with 2, two sends pass and the third fails; at 0 every send fails; the
    // default -1 is never decremented and never fails.
    if (sendsBeforeFailureForTest == 0) return false;
    if (sendsBeforeFailureForTest > 0) --sendsBeforeFailureForTest;
    if (!socket_) {
        testOutput.append(static_cast<const char*>(data), size);
        return true;
    }
    // The new bytes count towards the limit before they are queued, so output that would land
    // exactly on kMaxPendingBytes is still accepted and one byte more drops the connection.
    if (socket_->pendingSend() + size > CStationServer::kMaxPendingBytes) {
        // A peer that reads nothing: it goes before it takes the engine's memory.
        overflowed_ = true;
        Drop();
        return false;
    }
    // Only a send that took the whole size counts as success; callers treat anything less as a
    // failure and drop the connection.
    return socket_->Send(data, size) == static_cast<long>(size);
}

// Only marks and silences the connection; the object stays in the server's list until Reap. That
// is why it may be called while the list is being walked. A second call does nothing.
void CClientSocket::Drop() {
    if (dropped_) return;
    dropped_ = true;
    if (socket_) socket_->Close();
    // Expecting 0 bytes stops the receiver from handing on units that are still buffered.
    receiver.Expect(0);
    groupQueue.clear();
}

// ---------------------------------------------------------------------------------------------

CStationServer::CStationServer(platform::EventLoop& loop, ControlElements& elements,
                               ServerHost host)
    : loop_(loop), elements_(elements), host_(std::move(host)) {
    // The counts are taken once, here, so the element tables must be filled before the server is
    // built. Every refresh block is laid out by them.
    layout_.nR = elements.regulators.table.count;
    layout_.nG = elements.gauges.count;
    layout_.nM = elements.manuals.count;
    layout_.nS = elements.switches.count;
}

// The alive flag is cleared first so that a burial still posted by Reap does not touch the dead
// server. The timers are killed because their callbacks hold this object's address.
CStationServer::~CStationServer() {
    *alive_ = false;
    CloseAll();
    if (closeScheduled_) loop_.KillTimer(kCloseTimerId);
    if (acceptPaused_) loop_.KillTimer(kAcceptTimerId);
    loop_.KillTimer(kWatchTimerId);
}

bool CStationServer::Start(int port, std::string_view address) {
    if (port < 1 || port > 65535) return false;
    // The list is read once per start, so a change of the setting does not affect a server that is
    // already listening.
    allowed_ = platform::AllowListSetting("KESTRO_STATION_ALLOW");
    listener_ = std::make_unique<CListeningSocket>(*this, loop_);
    if (!listener_->Listen(static_cast<std::uint16_t>(port), address)) {
        // Without a listener, port() reports 0 and PauseAccepting does nothing.
        listener_.reset();
        return false;
    }
    loop_.SetTimer(kWatchTimerId, kWatchInterval, [this](int) { DropLateDownloads(); });
    return true;
}

void CStationServer::PauseAccepting() {
    // Accept failures can repeat while the pause runs; only the first one sets the timer.
    if (acceptPaused_ || !listener_) return;
    acceptPaused_ = true;
    listener_->PauseAccepting(true);
    // The timer kills itself on its first tick, so the pause is a single one. CloseAll may have
    // removed the listener by then, hence the check before resuming.
    loop_.SetTimer(kAcceptTimerId, kAcceptPause, [this](int) {
        loop_.KillTimer(kAcceptTimerId);
        acceptPaused_ = false;
        if (listener_) listener_->PauseAccepting(false);
    });
}

void CStationServer::DropLateDownloads() {
    const auto now = std::chrono::steady_clock::now();
    // Drop leaves connections_ unchanged, so the loop stays valid; Reap removes the marked entries
    // afterwards.
    for (const std::unique_ptr<CClientSocket>& c : connections_)
        if (c->downloadDeadline && now >= *c->downloadDeadline) c->Drop();
    Reap();
}

void CStationServer::UpdateHold(CClientSocket& c) {
    if (c.dropped() || !c.socket_) return;
    // Output of exactly kAnswerBytes does not hold the connection; one byte more does. The same
    // bound releases it, tested after each message and whenever output has left.
    const bool hold = c.socket_->pendingSend() > kAnswerBytes;
    // The receiver and the socket are switched only when the state changes.
    if (hold == c.held) return;
    c.held = hold;
    // Held: buffered requests wait in the receiver and new ones in the kernel.
    c.receiver.Expect(hold ? 0 : kMessageBytes);
    c.socket_->PauseReceive(hold);
}

void CStationServer::CloseAll() {
    listener_.reset();
    while (!connections_.empty()) {
        // The connection leaves the list before the send, so a lookup by id no longer finds it. It
        // is deleted at the end of this pass rather than through the graveyard, so this must not
        // run inside a notification of one of the connections.
        std::unique_ptr<CClientSocket> c = std::move(connections_.front());
        connections_.erase(connections_.begin());
        StationMessage closing;
        closing.close = 1;
        std::uint8_t bytes[kMessageBytes];
        Encode(closing, bytes);
        // Sent directly rather than through SendOrReport: a station that cannot be reached at
        // shutdown raises no box.
        c->Send(bytes, sizeof bytes);
    }
}

int CStationServer::AddTestConnection() {
    const int id = nextId_++;
    connections_.push_back(std::make_unique<CClientSocket>(*this, nullptr, id, layout_));
    return id;
}

void CStationServer::FeedForTest(int id, const void* data, std::size_t size) {
    if (CClientSocket* c = FindConnection(id)) Feed(*c, data, size);
    Reap();
}

// Dropped connections can still be in the list until the next Reap; they are skipped, so late
// notifications for them have no effect.
CClientSocket* CStationServer::FindConnection(int id) {
    for (const std::unique_ptr<CClientSocket>& c : connections_)
        if (c->id() == id && !c->dropped()) return c.get();
    return nullptr;
}

void CStationServer::OnAccept(std::unique_ptr<platform::AsyncSocket> socket) {
    // Peers the allow list does not name, and connections beyond the cap, are closed at once.
    if (!platform::AddressAllowed(socket->PeerAddress(), allowed_, true) ||
        connections_.size() >= kMaxConnections) {
        socket->Close();
        return;
    }
    // A modest kernel send buffer: a station that does not read fills it after a few dozen
    // answers, and the back-pressure below then holds its requests (with the kernel's default
    // of megabytes, a flooding station would keep the engine busy answering until then).
    const int sendBuffer = static_cast<int>(kKernelSendBuffer);
    ::setsockopt(socket->fd(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // The callbacks below capture the id and look the connection up each time, so one that arrives
    // after a drop finds nothing instead of using a stale pointer.
    const int id = nextId_++;
    // The reference is taken before the pointer is moved; the socket object itself stays where it
    // is, so the callbacks can still be set through it.
    platform::AsyncSocket& s = *socket;
    connections_.push_back(std::make_unique<CClientSocket>(*this, std::move(socket), id, layout_));
    s.onReceive = [this, id] {
        if (CClientSocket* c = FindConnection(id)) OnReceive(*c);
    };
    s.onClose = [this, id](int) {
        if (CClientSocket* c = FindConnection(id)) OnPeerClosed(*c);
    };
    // The output has left: held requests are handed on.
    s.onSent = [this, id] {
        CClientSocket* c = FindConnection(id);
        if (c == nullptr) return;
        UpdateHold(*c);
        // Feeding zero bytes makes the receiver hand on requests it had buffered during the hold.
        // UpdateHold must come first, as it restores the expected unit size.
        if (!c->held) Feed(*c, nullptr, 0);
        Reap();
    };
}

void CStationServer::OnReceive(CClientSocket& c) {
    std::uint8_t buffer[16384];
    std::size_t total = 0;
    bool ended = false;
    bool failed = false;
    // The budget is tested before each read, so the last read may pass it by less than one buffer.
    // With full 16384-byte reads, four reach 65536 and end the loop. A hold or a drop caused by
    // the bytes just fed ends it too.
    while (total < kReadBudget && !c.dropped() && !c.held) {
        const long n = c.socket_->Receive(buffer, sizeof buffer);
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            Feed(c, buffer, static_cast<std::size_t>(n));
            continue;
        }
        // Zero means that the peer has ended the stream. An interrupted read is repeated, and one
        // that would block just ends the loop with the connection kept.
        if (n == 0) {
            ended = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failed = true;
        }
        break;
    }
    if (failed && !c.dropped()) ShowBox(platform::Utf8ToGbk("信息接收错误！"), kServerCaption);
    // A peer that has gone, with or without its closing message, is forgotten.
    if (ended || failed) c.Drop();
    // The connection may move to the graveyard here but is not deleted yet, so returning into its
    // notification is still valid.
    Reap();
}

void CStationServer::OnPeerClosed(CClientSocket& c) {
    c.Drop();
    Reap();
}

void CStationServer::Feed(CClientSocket& c, const void* data, std::size_t size) {
    c.receiver.Feed(data, size, [this, &c](std::span<const std::uint8_t> unit) {
        // One batch of bytes can hold several messages; those that follow a closing message or a
        // failed send are ignored.
        if (c.dropped()) return;
        if (const std::optional<StationMessage> m = DecodeMessage(unit)) Dispatch(c, *m);
        // Checked after every message, not once per batch, so a burst of requests stops being
        // answered as soon as the output passes the bound.
        UpdateHold(c);
    });
}

void CStationServer::Reap() {
    // The sockets of dropped connections are closed already; the objects may still be running
    // the notification that dropped them, so they are deleted on a later loop iteration.
    bool any = false;
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->dropped()) {
            graveyard_.push_back(std::move(*it));
            it = connections_.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    // One posted burial serves all drops made before it runs, since they share the graveyard.
    if (any && !buryPosted_) {
        buryPosted_ = true;
        // The task may run after the server is gone, so it holds only a weak reference to the
        // alive flag and tests it before using the server.
        loop_.Post([this, alive = std::weak_ptr<bool>(alive_)] {
            const std::shared_ptr<bool> token = alive.lock();
            if (!token || !*token) return;
            buryPosted_ = false;
            graveyard_.clear();
        });
    }
}

bool CStationServer::SendOrReport(CClientSocket& c, const void* data, std::size_t size,
                                  const char* utf8Text, const char* utf8Caption) {
    // Returning silently for a dropped connection lets callers send several parts in a row: after
    // the first failure the rest do nothing and show no further box.
    if (c.dropped()) return false;
    if (c.Send(data, size)) return true;
    if (!c.overflowed()) ShowBox(platform::Utf8ToGbk(utf8Text), utf8Caption);
    c.Drop();
    return false;
}

// The message is taken by value because only its code is replaced; the station gets its other
// fields back as it sent them.
bool CStationServer::Answer(CClientSocket& c, StationMessage m, std::int32_t code) {
    if (c.dropped()) return false;
    m.code = code;
    std::uint8_t bytes[kMessageBytes];
    Encode(m, bytes);
    if (c.Send(bytes, sizeof bytes)) return true;
    if (!c.overflowed())
        ShowBox(platform::GbkFormat("msg消息发送错误!-----%d", code), kServerCaption);
    c.Drop();
    return false;
}

void CStationServer::SendCount(CClientSocket& c, const StationMessage& m, ChunkKind kind) {
    Answer(c, m, m.code);
    const std::int32_t count = ElementCount(elements_, kind);
    // Asking for the count renews the plan, so this is also how a station starts the records of a
    // kind over.
    c.plans[KindIndex(kind)] = ChunkPlan::For(kind, count);
    SendOrReport(c, &count, sizeof count, kKindTexts[KindIndex(kind)].count, kErrorCaption);
}

void CStationServer::SendRecordChunk(CClientSocket& c, const StationMessage& m, ChunkKind kind) {
    ChunkPlan& plan = c.plans[KindIndex(kind)];
    // The request is echoed only ahead of the first chunk; later requests of the same run are
    // answered by the bare chunk.
    if (plan.current == 0) Answer(c, m, m.code);
    // Once all chunks are out, further requests get no reply until a count request renews the
    // plan.
    if (plan.current >= plan.chunks) return;
    const int k = plan.current;
    const int first = plan.FirstUnit(k);
    const std::size_t bytes = static_cast<std::size_t>(plan.UnitsIn(k)) * UnitBytes(kind);
    const void* data = nullptr;
    switch (kind) {
    case ChunkKind::Regulators:
        // Plan units count from 0 but the element tables from 1, so unit 0 is rec[1].
        data = &elements_.regulators.table.rec[first + 1];
        break;
    case ChunkKind::Gauges:
        data = &elements_.gauges.rec[first + 1];
        break;
    case ChunkKind::Manuals:
        data = &elements_.manuals.rec[first + 1];
        break;
    case ChunkKind::Switches:
        if (!c.switchTablePrepared) PrepareSwitchTable(c);
        // The snapshot counts from 0, unlike the live tables, so no offset is added.
        data = &c.switchTable[first];
        break;
    case ChunkKind::Refresh:
        return;
    }
    SendOrReport(c, data, bytes, kKindTexts[KindIndex(kind)].chunk, kServerCaption);
    ++plan.current; // also after a failed send
}

// Copies names and states at one moment, so all chunks of a download agree even if switches change
// in between. The copy stays until the station's next MSG_PREPARE.
void CStationServer::PrepareSwitchTable(CClientSocket& c) {
    const CTswitch& switches = elements_.switches;
    c.switchTable.assign(static_cast<std::size_t>(switches.count), LinkSwitchRecord{});
    for (int i = 1; i <= switches.count; ++i) {
        LinkSwitchRecord& r = c.switchTable[i - 1];
        // The records are sent as raw bytes, so every byte is cleared, any padding included.
        std::memset(&r, 0, sizeof r);
        const std::string_view name = switches.NameOf(i);
        // A longer name is cut to the field and then has no terminating zero; a shorter one is
        // followed by zeros.
        std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
        r.state = switches.Read(i);
    }
    c.switchTablePrepared = true;
}

// Every value, switch states included, goes into one float array at the place the layout gives it.
// The loops use the layout's counts, the ones the block was sized by.
void CStationServer::FillRefreshBlock(CClientSocket& c) {
    float* block = c.refreshBlock.data();
    const CReg& regs = elements_.regulators;
    for (int i = 1; i <= layout_.nR; ++i) {
        block[layout_.RegPV(i)] = regs[i].PV;
        block[layout_.RegMV(i)] = regs[i].MV;
    }
    for (int i = 1; i <= layout_.nG; ++i) block[layout_.GaugePV(i)] = elements_.gauges[i].PV;
    for (int i = 1; i <= layout_.nM; ++i)
        block[layout_.ManualValue(i)] = elements_.manuals[i].value;
    for (int i = 1; i <= layout_.nS; ++i)
        block[layout_.SwitchState(i)] = static_cast<float>(elements_.switches.Read(i));
}

// Each request moves the cycle on by one chunk. With three chunks, the first request gets the echo
// and chunk 0, the second chunk 1, the third chunk 2 and then one queued message, if there is one.
// With a single chunk all of this happens in one request.
void CStationServer::Refresh(CClientSocket& c, const StationMessage& m) {
    ChunkPlan& plan = c.plans[KindIndex(ChunkKind::Refresh)];
    if (plan.current == 0) {
        Answer(c, m, m.code);
        // Taken only at the start of a cycle, so all its chunks show the same moment of the model.
        FillRefreshBlock(c);
    }
    if (plan.current < plan.chunks) {
        const int k = plan.current;
        SendOrReport(c, c.refreshBlock.data() + plan.FirstUnit(k),
                     static_cast<std::size_t>(plan.UnitsIn(k)) * sizeof(float), "刷新消息发送错误!",
                     kServerCaption);
        ++plan.current;
    }
    if (plan.current >= plan.chunks) {
        plan.current = 0;
        // One message goes out per completed cycle, so three waiting operations need three cycles.
        if (!c.groupQueue.empty() && !c.dropped()) {
            std::uint8_t bytes[kMessageBytes];
            Encode(c.groupQueue.front(), bytes);
            // Removed before the send, because a failed send drops the connection and that clears
            // the queue.
            c.groupQueue.pop_front();
            SendOrReport(c, bytes, sizeof bytes, "群消息发送错误!", kServerCaption);
        }
    }
}

// The result tells only whether the file could be opened. It is true even when the connection
// fails on the way, so a score-and-quit still closes the engine then.
bool CStationServer::SendSheet(CClientSocket& c) {
    const std::filesystem::path path =
        host_.sheetPath ? host_.sheetPath() : std::filesystem::path();
    // Only a regular file, not through a link: a folder or a pipe of that name is no sheet (and
    // a pipe would block).
    if (path.empty()) return false;
    std::FILE* file = platform::OpenRegularForReading(path);
    if (file == nullptr) return false;
    char chunk[kSheetChunk];
    std::size_t total = 0;
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n == 0) {
            if (std::ferror(file)) ok = false;
            break;
        }
        total += n;
        if (!c.dropped() && !c.Send(chunk, n)) c.Drop();
        if (n < sizeof chunk) break;
    }
    std::fclose(file);
    // The first chunk shorter than kSheetChunk ends the text: a text of whole chunks (or none)
    // gets one more line end.
    if (ok && total % kSheetChunk == 0 && !c.dropped() && !c.Send("\n", 1)) c.Drop();
    return true;
}

bool CStationServer::ApplyOperation(const StationMessage& m) {
    return ApplyElementOperation(elements_, m.code, m.index, m.value);
}

void CStationServer::Forward(const CClientSocket& sender, const StationMessage& m) {
    for (const std::unique_ptr<CClientSocket>& c : connections_) {
        // The sender is left out, and a station that has not joined receives nothing, not even
        // later, as nothing is stored for it.
        if (c.get() == &sender || !c->joined || c->dropped()) continue;
        if (c->groupQueue.size() >= kGroupQueueLimit) c->groupQueue.pop_front();
        c->groupQueue.push_back(m);
    }
}

void CStationServer::NotifyRestored() {
    for (const std::unique_ptr<CClientSocket>& c : connections_) {
        if (!c->joined || c->dropped()) continue;
        // What was queued happened before the restore; the new download supersedes it.
        c->groupQueue.clear();
        c->groupQueue.push_back(StationMessage{0, MSG_STATE_RESTORED, 0, 0.0f});
    }
}

void CStationServer::ScheduleClose(int connectionId) {
    // Only the first request counts: a second one neither moves the time limit nor changes the
    // connection waited for.
    if (closeScheduled_) return;
    closeScheduled_ = true;
    closeWaitEnd_ = std::chrono::steady_clock::now() + kCloseWaitLimit;
    loop_.SetTimer(kCloseTimerId, kCloseDelay, [this, connectionId](int) {
        // The sheet must have left the engine before the closing message follows it.
        CClientSocket* c = FindConnection(connectionId);
        // The timer repeats every kCloseDelay, so returning means trying again at the next tick.
        // Waiting ends when the output has left, the connection is gone or the limit has passed.
        if (c != nullptr && c->pendingSend() > 0 &&
            std::chrono::steady_clock::now() < closeWaitEnd_)
            return;
        loop_.KillTimer(kCloseTimerId);
        closeScheduled_ = false;
        if (host_.closeMainWindow) host_.closeMainWindow();
    });
}

void CStationServer::Dispatch(CClientSocket& c, const StationMessage& m) {
    // Tested before the code, so a closing message has no other effect whatever code it carries.
    if (m.close != 0) {
        c.Drop();
        return;
    }
    // The range test relies on the count and record codes lying together between these two values.
    const bool downloading =
        m.code == MSG_PREPARE || (m.code >= MSG_REG_NUM && m.code <= MSG_PMTS1);
    // Set by the first download request only; later ones do not extend it. With 60 s, a download
    // begun at second 0 is dropped soon after second 60, at the next tick of the watch timer, even
    // if it asked for a chunk at second 59.
    if (downloading && !c.downloadDeadline)
        c.downloadDeadline = std::chrono::steady_clock::now() + downloadLimit;
    // Ends the watch; a later download request starts a new one.
    if (m.code == MSG_JOIN || m.code == MSG_REFRESH) c.downloadDeadline.reset();
    switch (m.code) {
    case MSG_PREPARE:
        PrepareSwitchTable(c);
        // Unlike the other requests, this one is answered with a different code than it came with.
        Answer(c, m, MSG_PREPARED);
        return;
    case MSG_JOIN:
        c.joined = true;
        return;
    case MSG_REG_NUM:
        SendCount(c, m, ChunkKind::Regulators);
        return;
    case MSG_GAU_NUM:
        SendCount(c, m, ChunkKind::Gauges);
        return;
    case MSG_MAN_NUM:
        SendCount(c, m, ChunkKind::Manuals);
        return;
    case MSG_TSW_NUM:
        SendCount(c, m, ChunkKind::Switches);
        return;
    case MSG_REG_PMAR:
        SendRecordChunk(c, m, ChunkKind::Regulators);
        return;
    case MSG_GAU_PMAG:
        SendRecordChunk(c, m, ChunkKind::Gauges);
        return;
    case MSG_MAN_PMMR:
        SendRecordChunk(c, m, ChunkKind::Manuals);
        return;
    case MSG_PMTS1:
        SendRecordChunk(c, m, ChunkKind::Switches);
        return;
    case MSG_REG_MAN:
    case MSG_REG_AUT:
    case MSG_REG_CAS:
    case MSG_REG_MV:
    case MSG_REG_SV:
    case MSG_MAN_VALUE:
    case MSG_TSW_ON:
    case MSG_TSW_OFF:
        // Only an operation that was applied reaches the other stations.
        if (ApplyOperation(m)) Forward(c, m);
        return;
    case MSG_COMMAND: {
        // The kind is an int16 of the record; the argument is truncated to an integer.
        if (m.index < std::numeric_limits<std::int16_t>::min() ||
            m.index > std::numeric_limits<std::int16_t>::max() || !std::isfinite(m.value))
            return;
        const double limit = 2147483647.0;
        // Cut towards zero: 3.9 gives 3 and -3.9 gives -3. The range is tested in double, which
        // holds both int32 bounds exactly, and before the cast, which is undefined outside them:
        // -2147483648 passes, 2147483648 does not.
        const double argument = std::trunc(static_cast<double>(m.value));
        if (argument > limit || argument < -limit - 1) return;
        if (host_.writeCommand)
            host_.writeCommand(static_cast<std::int16_t>(m.index),
                               static_cast<std::int32_t>(argument));
        return;
    }
    case MSG_REFRESH:
        Refresh(c, m);
        return;
    case MSG_RUN_STATE: {
        if (!host_.runState) return;
        const RunStateRecord state = host_.runState();
        if (Answer(c, m, m.code))
            SendOrReport(c, &state, sizeof state, "运行状态消息发送错误!", kServerCaption);
        return;
    }
    case MSG_SCORE_SHEET:
        // Before scoring has been carried out the station gets no reply at all, not even the echo.
        if (!host_.scored || !host_.scored()) return;
        if (Answer(c, m, m.code)) SendSheet(c);
        return;
    case MSG_SCORE_AND_QUIT: {
        // Must come before SendSheet, because it writes the file that is then sent.
        if (host_.finalScoring) host_.finalScoring();
        Answer(c, m, m.code);
        // The engine ends once the sheet has been sent; without a sheet file it stays open.
        if (SendSheet(c)) ScheduleClose(c.id());
        return;
    }
    default:
        // Unknown code: ignored. The units are assembled whole, so the stream stays in step and
        // what follows is read as it comes (nothing waiting is thrown away with it).
        return;
    }
}

} // namespace kestro::link
