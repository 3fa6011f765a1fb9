// The station side of the link. One receive state machine (the states of StationClient::State)
// is fed by a UnitReceiver that assembles every message, count and chunk whole.
//
// Beyond the plain lockstep of the protocol:
// - Requests that the engine answers with more than one unit (download, refresh, score sheet)
//   are never interleaved: one asked for while another runs is sent when it has finished.
// - A new download fills staging tables; the station's tables are replaced only when the
//   download is complete, so that a re-download keeps showing the last values.
// - Operations whose value is not finite (NaN, inf) are neither applied nor sent, as the engine
//   refuses them.
// - Counts outside 0..maximum end the download with the count's receive error; nothing is
//   allocated for them.
// - MSG_STATE_RESTORED (the engine restored a state) starts a new download of a station that
//   has downloaded before.
// - MSG_RUN_STATE waits for its answer at most kRunStateWaitMs; an engine that leaves it
//   unanswered (one that drains unknown codes) is not asked again on that connection.
// - The score sheet is text and holds no byte below 0x02. Its end: a piece shorter than
//   kSheetChunk after which nothing arrives for kSheetQuietMs, or a byte 0x00 or 0x01, which
//   begins a station message (an answer, close = 0; the engine's closing message, close = 1),
//   or the end of the connection. An answer that nothing follows for kSheetQuietMs (the engine
//   could not open its sheet file) gives an empty text: the station is not left waiting.

#include "link/station_client.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "link/contract/commands.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestro::link {
namespace {

constexpr int kKinds = 4; // regulators, gauges, manual operators, switches
constexpr ChunkKind kChunkKinds[kKinds] = {ChunkKind::Regulators, ChunkKind::Gauges,
                                           ChunkKind::Manuals, ChunkKind::Switches};
constexpr int kMaxima[kKinds] = {kMaxRegulators, kMaxGauges, kMaxManuals, kMaxSwitches};
constexpr const char* kCountErrors[kKinds] = {"usys.nar信息接收错误！", "usys.nag信息接收错误！",
                                              "usys.nmr信息接收错误！", "usys.nts信息接收错误！"};
constexpr const char* kChunkErrors[kKinds] = {"usar信息接收错误！", "usag信息接收错误！",
                                              "usmr信息接收错误！", "usts信息接收错误！"};
constexpr const char* kChunkCaptions[kKinds] = {"错误", "TORQ", "错误", "错误"};

// Timer ids of the sheet's quiet wait: one per client, far from the stations' own ids.
std::atomic<int> nextSheetTimer{0x4B530000};
// Timer ids of the run state's answer wait.
std::atomic<int> nextRunStateTimer{0x4B520000};

// A run state an engine can have: flags 0 or 1, a speed level of commands.h, a time >= 0.
bool PlausibleRunState(const RunStateRecord& r) {
    return std::isfinite(r.simSeconds) && r.simSeconds >= 0 && r.speedLevel >= 0 &&
           r.speedLevel <= command::kSpeedLevels && r.frozen <= 1 && r.paused <= 1 && r.scored <= 1;
}

std::string NameOf(const char (&name)[12]) {
    return std::string(name, strnlen(name, sizeof name));
}

template <class Record> int FindIn(const std::vector<Record>& table, std::string_view name) {
    for (std::size_t i = 1; i < table.size(); ++i)
        if (platform::EqualsNoCase(NameOf(table[i].name), name)) return static_cast<int>(i);
    return 0;
}

// Switch state from its refresh value: truncated; anything outside 0..255 (NaN too) is off.
std::uint8_t SwitchState(float value) {
    if (!(value >= 0.0f) || value >= 256.0f) return 0;
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::string ConnectErrorCaption() {
    return platform::Utf8ToGbk("连接失败");
}

std::string ConnectErrorText(int errorCode) {
    const char* text = nullptr;
    switch (errorCode) {
    case EFAULT:
        text = "The nSockAddrLen argument is incorrect";
        break;
    case EINVAL:
    case EHOSTUNREACH: // the platform's "name not resolved"
        text = "Invalid host address";
        break;
    case EMFILE:
        text = "No more file descriptors are available";
        break;
    case EALREADY:
        text = "A blocking Windows Sockets call is in progress";
        break;
    case ENOTSOCK:
        text = "The descriptor is not a socket";
        break;
    case EDESTADDRREQ:
        text = "A destination address is required";
        break;
    case EAFNOSUPPORT:
        text = "Addresses in the specified family cannot be used with this socket";
        break;
    case EADDRINUSE:
        text = "The specified address is already in use";
        break;
    case EADDRNOTAVAIL:
        text = "The specified address is not available from the local machine";
        break;
    case ENETDOWN:
        text = "The Windows Sockets implementation detected that the network subsystem failed";
        break;
    case ENETUNREACH:
        text = "The network cannot be reached from this host at this time";
        break;
    case ENOBUFS:
        text = "No buffer space is available. The socket cannot be connected";
        break;
    case EISCONN:
        text = "The socket is already connected";
        break;
    case ETIMEDOUT:
        text = "Attempt to connect timed out without establishing a connection";
        break;
    case ECONNREFUSED:
        text = "The attempt to connect was rejected";
        break;
    case ENFILE:
    case ENOMEM:
    case EPROTONOSUPPORT:
        return platform::Utf8ToGbk("套接字创建错误！");
    default:
        return {};
    }
    return text;
}

struct StationClient::Impl {
    Impl(StationClient& owner, platform::EventLoop& eventLoop) : self(owner), loop(eventLoop) {}
    ~Impl() {
        *alive = false;
        if (sheetTimerSet) loop.KillTimer(sheetTimer);
        if (runStatePending) loop.KillTimer(runStateTimer);
    }

    StationClient& self;
    platform::EventLoop& loop;
    std::unique_ptr<platform::AsyncSocket> socket;
    // Shared so that a handler that destroys the client does not pull it from under Feed.
    std::shared_ptr<platform::UnitReceiver> receiver =
        std::make_shared<platform::UnitReceiver>(kMessageBytes);
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Download.
    bool downloading = false;
    bool downloadWanted = false;
    int counts[kKinds] = {};
    ChunkPlan plans[kKinds];
    std::vector<RegRecord> stageRegs;
    std::vector<GaugRecord> stageGauges;
    std::vector<ManuRecord> stageManuals;
    std::vector<LinkSwitchRecord> stageSwitches;

    // Refresh.
    bool refreshPending = false;
    RefreshLayout layout;
    ChunkPlan refreshPlan;
    std::vector<float> block;

    // Score sheet.
    std::string sheet;
    bool sheetQuit = false;
    int deferredSheet = 0; // MSG_SCORE_SHEET or MSG_SCORE_AND_QUIT waiting to be sent
    const int sheetTimer = nextSheetTimer++;
    bool sheetTimerSet = false;

    // First bytes of a station message that began inside the sheet's text.
    std::uint8_t prefix[kMessageBytes] = {};
    std::size_t prefixSize = 0;

    // Run state.
    std::optional<RunStateRecord> runState;
    bool runStatePending = false; // asked for, the answer not yet in
    bool runStateWanted = false;  // asked for while another transfer ran
    bool runStateAnswered = true; // false once a request went unanswered
    const int runStateTimer = nextRunStateTimer++;

    bool drain = false; // an unknown code: what is waiting is discarded

    int& state() { return self.state_; }
    bool Busy() const {
        return downloading || refreshPending || runStatePending || self.state_ != kIdle;
    }

    // Calls a notification; false when it destroyed the client.
    template <class F, class... A> bool Notify(const F& f, A&&... args) {
        if (!f) return true;
        const std::shared_ptr<bool> token = alive;
        const F call = f; // the notification may destroy the client, and with it f
        call(std::forward<A>(args)...);
        return *token;
    }
    void Error(const char* utf8Text, const char* utf8Caption) {
        Notify(self.onError, platform::Utf8ToGbk(utf8Text), platform::Utf8ToGbk(utf8Caption));
    }

    bool Send(const StationMessage& m) {
        if (!socket) return false;
        std::uint8_t bytes[kMessageBytes];
        Encode(m, bytes);
        return socket->Send(bytes, sizeof bytes) == static_cast<long>(sizeof bytes);
    }
    bool SendCode(int code) { return Send(StationMessage{0, code, 0, 0.0f}); }

    void ExpectMessage() { receiver->Expect(kMessageBytes - prefixSize); }

    // --- receiving ---
    void Push(const std::uint8_t* data, std::size_t size) {
        const std::shared_ptr<bool> token = alive;
        const std::shared_ptr<platform::UnitReceiver> rx = receiver;
        rx->Feed(data, size, [this, token](std::span<const std::uint8_t> unit) {
            if (*token && !drain) OnUnit(unit);
        });
    }

    // After a batch of arriving bytes: discard on an unknown code, time the sheet's end.
    void AfterBatch() {
        if (drain) {
            if (socket) {
                std::uint8_t discard[kChunkBytes];
                while (socket->Receive(discard, sizeof discard) > 0) {
                }
            }
            receiver->Reset();
            prefixSize = 0;
            drain = false;
            ExpectMessage();
        }
        const bool inSheet = state() == kSheet || state() == kScoreAndQuit;
        if (inSheet && (sheet.size() % kSheetChunk != 0 || sheet.empty())) {
            sheetTimerSet = true;
            const std::shared_ptr<bool> token = alive;
            loop.SetTimer(sheetTimer, std::chrono::milliseconds(kSheetQuietMs), [this, token](int) {
                if (!*token) return;
                if ((state() == kSheet || state() == kScoreAndQuit) &&
                    (sheet.size() % kSheetChunk != 0 || sheet.empty()))
                    EndSheet();
            });
        } else if (sheetTimerSet) {
            loop.KillTimer(sheetTimer);
            sheetTimerSet = false;
        }
    }

    void OnReadable() {
        const std::shared_ptr<bool> token = alive;
        std::uint8_t buffer[8192];
        while (socket) {
            const long n = socket->Receive(buffer, sizeof buffer);
            if (n > 0) {
                Push(buffer, static_cast<std::size_t>(n));
                if (!*token) return;
                if (drain) break;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ReceiveError();
            break; // n == 0: the close notification follows
        }
        if (*token) AfterBatch();
    }

    void ReceiveError() {
        const int s = state();
        if (s >= 1 && s <= 4)
            Error(kCountErrors[s - 1], "错误");
        else if (s >= 5 && s <= 8)
            Error(kChunkErrors[s - 5], kChunkCaptions[s - 5]);
        else if (s == kRefreshing)
            Error("刷新信息接收错误！", "错误");
        else
            Error("信息接收错误！", "TORQ");
    }

    void OnSocketClosed(int errorCode) {
        const std::shared_ptr<bool> token = alive;
        if (errorCode != 0) {
            ReceiveError();
            if (!*token) return;
        }
        if (state() == kSheet || state() == kScoreAndQuit) {
            EndSheet();
            if (!*token) return;
        }
        EndConnection();
    }

    void OnUnit(std::span<const std::uint8_t> unit) {
        const int s = state();
        if (s == kIdle) {
            if (prefixSize > 0) {
                std::uint8_t whole[kMessageBytes];
                std::memcpy(whole, prefix, prefixSize);
                std::memcpy(whole + prefixSize, unit.data(), kMessageBytes - prefixSize);
                prefixSize = 0;
                ExpectMessage();
                if (const std::optional<StationMessage> m = DecodeMessage(whole)) OnMessage(*m);
            } else if (const std::optional<StationMessage> m = DecodeMessage(unit)) {
                OnMessage(*m);
            }
        } else if (s >= 1 && s <= 4) {
            OnCount(s - 1, unit);
        } else if (s >= 5 && s <= 8) {
            OnChunk(s - 5, unit);
        } else if (s == kRefreshing) {
            OnRefreshChunk(unit);
        } else if (s == kRunState) {
            OnRunStateRecord(unit);
        } else if (s == kSheet || s == kScoreAndQuit) {
            OnSheetByte(unit[0]);
        }
    }

    void OnRunStateRecord(std::span<const std::uint8_t> unit) {
        RunStateRecord record;
        std::memcpy(&record, unit.data(), sizeof record);
        state() = kIdle;
        ExpectMessage();
        StopRunStateWait();
        runStateAnswered = true;
        // A record no engine sends is dropped; the last good one stays.
        if (PlausibleRunState(record)) {
            runState = record;
            if (!Notify(self.onRunState, record)) return;
        }
        RunDeferred();
    }

    void StopRunStateWait() {
        if (runStatePending) loop.KillTimer(runStateTimer);
        runStatePending = false;
    }

    void SendRunState() {
        runStateWanted = false;
        if (!SendCode(MSG_RUN_STATE)) return;
        runStatePending = true;
        const std::shared_ptr<bool> token = alive;
        loop.SetTimer(runStateTimer, std::chrono::milliseconds(kRunStateWaitMs),
                      [this, token](int) {
                          if (!*token || !runStatePending || state() == kRunState) return;
                          // No answer: this engine does not know the request.
                          loop.KillTimer(runStateTimer);
                          runStatePending = false;
                          runStateAnswered = false;
                          runState.reset();
                          RunDeferred();
                      });
    }

    void OnMessage(const StationMessage& m) {
        if (m.close != 0) {
            EndConnection();
            return;
        }
        const int code = m.code;
        if (code == MSG_PREPARED) {
            downloading = true;
            SendCode(MSG_REG_NUM);
        } else if (code >= MSG_REG_NUM && code <= MSG_TSW_NUM) {
            state() = code - 110;
            receiver->Expect(sizeof(std::int32_t));
        } else if (code >= MSG_REG_PMAR && code <= MSG_PMTS1) {
            const int k = code - MSG_REG_PMAR;
            // An answer comes only before chunk 0; a kind without chunks sends none.
            if (!plans[k].Finished()) {
                state() = code - 110;
                receiver->Expect(ChunkBytes(k));
            }
        } else if (code >= MSG_REG_MAN && code <= MSG_TSW_OFF) {
            // The operations' range: a code in it that is no operation changes nothing.
            if (self.ApplyOperation(m)) Notify(self.onOperation, m);
        } else if (code == MSG_REFRESH) {
            if (refreshPlan.Finished()) {
                CompleteRefresh(); // nothing to refresh: the answer is the whole cycle
            } else {
                state() = kRefreshing;
                receiver->Expect(
                    static_cast<std::size_t>(refreshPlan.UnitsIn(refreshPlan.current)) *
                    sizeof(float));
            }
        } else if (code == MSG_STATE_RESTORED) {
            // Modes, set values and outputs may all have changed: the tables come again.
            if (self.downloaded_) StartDownload();
            Notify(self.onRestored);
        } else if (code == MSG_RUN_STATE) {
            state() = kRunState;
            receiver->Expect(kRunStateBytes);
        } else if (code == MSG_SCORE_SHEET || code == MSG_SCORE_AND_QUIT) {
            state() = code;
            sheet.clear();
            sheetQuit = code == MSG_SCORE_AND_QUIT;
            receiver->Expect(1);
        } else {
            drain = true;
        }
    }

    std::size_t ChunkBytes(int k) const {
        return static_cast<std::size_t>(plans[k].UnitsIn(plans[k].current)) *
               UnitBytes(kChunkKinds[k]);
    }

    void OnCount(int k, std::span<const std::uint8_t> unit) {
        std::int32_t count = 0;
        std::memcpy(&count, unit.data(), sizeof count);
        state() = kIdle;
        ExpectMessage();
        if (count < 0 || count > kMaxima[k]) {
            downloading = false;
            Error(kCountErrors[k], "错误");
            return;
        }
        counts[k] = count;
        if (k + 1 < kKinds) {
            SendCode(MSG_REG_NUM + k + 1);
            return;
        }
        for (int i = 0; i < kKinds; ++i) plans[i] = ChunkPlan::For(kChunkKinds[i], counts[i]);
        stageRegs.assign(static_cast<std::size_t>(counts[0]) + 1, RegRecord{});
        stageGauges.assign(static_cast<std::size_t>(counts[1]) + 1, GaugRecord{});
        stageManuals.assign(static_cast<std::size_t>(counts[2]) + 1, ManuRecord{});
        stageSwitches.assign(static_cast<std::size_t>(counts[3]) + 1, LinkSwitchRecord{});
        RequestKindFrom(0);
    }

    // Record 1 of a staging table.
    std::uint8_t* StageFirst(int k) {
        switch (k) {
        case 0:
            return reinterpret_cast<std::uint8_t*>(stageRegs.data() + 1);
        case 1:
            return reinterpret_cast<std::uint8_t*>(stageGauges.data() + 1);
        case 2:
            return reinterpret_cast<std::uint8_t*>(stageManuals.data() + 1);
        default:
            return reinterpret_cast<std::uint8_t*>(stageSwitches.data() + 1);
        }
    }
    std::size_t StageCount(int k) const {
        switch (k) {
        case 0:
            return stageRegs.size() - 1;
        case 1:
            return stageGauges.size() - 1;
        case 2:
            return stageManuals.size() - 1;
        default:
            return stageSwitches.size() - 1;
        }
    }

    void OnChunk(int k, std::span<const std::uint8_t> unit) {
        ChunkPlan& plan = plans[k];
        const std::size_t first = static_cast<std::size_t>(plan.FirstUnit(plan.current));
        const std::size_t units = static_cast<std::size_t>(plan.UnitsIn(plan.current));
        if (first + units <= StageCount(k))
            std::memcpy(StageFirst(k) + first * UnitBytes(kChunkKinds[k]), unit.data(),
                        units * UnitBytes(kChunkKinds[k]));
        ++plan.current;
        if (!plan.Finished()) {
            receiver->Expect(ChunkBytes(k));
            SendCode(MSG_REG_PMAR + k);
            return;
        }
        state() = kIdle;
        ExpectMessage();
        RequestKindFrom(k + 1);
    }

    void RequestKindFrom(int k) {
        for (; k < kKinds; ++k) {
            if (plans[k].chunks > 0) {
                plans[k].current = 0;
                SendCode(MSG_REG_PMAR + k);
                return;
            }
        }
        FinishDownload();
    }

    void FinishDownload() {
        self.regulators.swap(stageRegs);
        self.gauges.swap(stageGauges);
        self.manuals.swap(stageManuals);
        self.switches.swap(stageSwitches);
        layout = RefreshLayout{self.regCount(), self.gaugeCount(), self.manualCount(),
                               self.switchCount()};
        refreshPlan = ChunkPlan::For(ChunkKind::Refresh, layout.length());
        block.assign(static_cast<std::size_t>(layout.length()), 0.0f);
        downloading = false;
        self.downloaded_ = true;
        SendCode(MSG_JOIN);
        if (!Notify(self.onDownloaded)) return;
        RunDeferred();
    }

    void OnRefreshChunk(std::span<const std::uint8_t> unit) {
        const std::size_t first =
            static_cast<std::size_t>(refreshPlan.FirstUnit(refreshPlan.current));
        const std::size_t units =
            static_cast<std::size_t>(refreshPlan.UnitsIn(refreshPlan.current));
        if (first + units <= block.size())
            std::memcpy(block.data() + first, unit.data(), units * sizeof(float));
        ++refreshPlan.current;
        if (!refreshPlan.Finished()) {
            receiver->Expect(static_cast<std::size_t>(refreshPlan.UnitsIn(refreshPlan.current)) *
                             sizeof(float));
            SendCode(MSG_REFRESH);
            return;
        }
        CompleteRefresh();
    }

    void CompleteRefresh() {
        refreshPlan.current = 0;
        state() = kIdle;
        ExpectMessage();
        refreshPending = false;
        if (layout.nR == self.regCount() && layout.nG == self.gaugeCount() &&
            layout.nM == self.manualCount() && layout.nS == self.switchCount() &&
            static_cast<int>(block.size()) == layout.length()) {
            for (int i = 1; i <= layout.nR; ++i) {
                RegRecord& r = self.regulators[static_cast<std::size_t>(i)];
                r.PV = block[static_cast<std::size_t>(layout.RegPV(i))];
                // In manual the station keeps the output it set itself.
                if (r.auto_ != 0) r.MV = block[static_cast<std::size_t>(layout.RegMV(i))];
            }
            for (int i = 1; i <= layout.nG; ++i)
                self.gauges[static_cast<std::size_t>(i)].PV =
                    block[static_cast<std::size_t>(layout.GaugePV(i))];
            for (int i = 1; i <= layout.nM; ++i)
                self.manuals[static_cast<std::size_t>(i)].value =
                    block[static_cast<std::size_t>(layout.ManualValue(i))];
            for (int i = 1; i <= layout.nS; ++i)
                self.switches[static_cast<std::size_t>(i)].state =
                    SwitchState(block[static_cast<std::size_t>(layout.SwitchState(i))]);
        }
        if (!Notify(self.onRefreshed)) return;
        RunDeferred();
    }

    void OnSheetByte(std::uint8_t byte) {
        if (byte > 0x01) {
            sheet.push_back(static_cast<char>(byte));
            return;
        }
        // A station message begins: the text has ended before it.
        prefix[0] = byte;
        prefixSize = 1;
        EndSheet();
    }

    void EndSheet() {
        if (sheetTimerSet) {
            loop.KillTimer(sheetTimer);
            sheetTimerSet = false;
        }
        state() = kIdle;
        ExpectMessage();
        std::string text;
        text.swap(sheet);
        if (!Notify(self.onSheet, text, sheetQuit)) return;
        RunDeferred();
    }

    // The engine's closing message, or the connection ended.
    void EndConnection() {
        ResetConnection();
        Notify(self.onClosed);
    }

    void ResetConnection() {
        if (socket) {
            // Close first: the socket may be the caller of this handler.
            socket->Close();
            socket.reset();
        }
        if (sheetTimerSet) {
            loop.KillTimer(sheetTimer);
            sheetTimerSet = false;
        }
        state() = kIdle;
        downloading = false;
        downloadWanted = false;
        refreshPending = false;
        refreshPlan.current = 0;
        deferredSheet = 0;
        StopRunStateWait();
        runStateWanted = false;
        runStateAnswered = true;
        runState.reset();
        sheet.clear();
        prefixSize = 0;
        receiver->Reset();
        ExpectMessage();
    }

    // --- requests ---
    void StartDownload() {
        if (!socket) return;
        if (Busy()) {
            downloadWanted = true;
            return;
        }
        downloadWanted = false;
        downloading = SendCode(MSG_PREPARE);
    }

    void RunDeferred() {
        if (Busy() || !socket) return;
        if (downloadWanted) {
            StartDownload();
        } else if (deferredSheet != 0) {
            const int code = deferredSheet;
            deferredSheet = 0;
            SendCode(code);
        }
        // The engine answers in order: a run state asked for behind a sheet ends its text (the
        // answer's first byte is 0) or comes alone when the sheet is not answered.
        if (runStateWanted && !Busy()) SendRunState();
    }

    bool RequestSheet(int code) {
        if (!socket || !self.connected()) return false;
        if (Busy()) {
            deferredSheet = code;
            return true;
        }
        return SendCode(code);
    }

    void OnConnected(int errorCode) {
        if (errorCode != 0) {
            socket.reset();
        } else if (self.downloadOnConnect) {
            StartDownload();
        }
        Notify(self.onConnected, errorCode);
    }
};

StationClient::StationClient(platform::EventLoop& loop)
    : impl_(std::make_unique<Impl>(*this, loop)) {}

StationClient::~StationClient() {
    Close();
}

bool StationClient::Connect(std::string_view host, std::uint16_t port) {
    Close();
    downloaded_ = false; // the tables of another connection are no download of this one
    impl_->socket = std::make_unique<platform::AsyncSocket>(impl_->loop);
    platform::AsyncSocket& socket = *impl_->socket;
    Impl* impl = impl_.get();
    socket.onConnect = [impl](int errorCode) { impl->OnConnected(errorCode); };
    socket.onReceive = [impl] { impl->OnReadable(); };
    socket.onClose = [impl](int errorCode) { impl->OnSocketClosed(errorCode); };
    if (socket.Connect(host, port)) return true;
    const int error = errno;
    impl_->socket.reset();
    const std::string text = ConnectErrorText(error);
    if (!text.empty()) impl_->Notify(onError, text, ConnectErrorCaption());
    return false;
}

void StationClient::Close() {
    if (!impl_->socket) return;
    if (impl_->socket->isConnected()) {
        StationMessage bye;
        bye.close = 1;
        impl_->Send(bye);
        ::shutdown(impl_->socket->fd(), SHUT_WR);
    }
    impl_->ResetConnection();
}

bool StationClient::connected() const {
    return impl_->socket && impl_->socket->isConnected();
}

void StationClient::Download() {
    impl_->StartDownload();
}

bool StationClient::Refresh() {
    if (!connected() || !downloaded_ || impl_->Busy()) return false;
    impl_->refreshPending = impl_->SendCode(MSG_REFRESH);
    return impl_->refreshPending;
}

std::size_t StationClient::pendingSend() const {
    return impl_->socket ? impl_->socket->pendingSend() : 0;
}

bool StationClient::busy() const {
    return impl_->Busy();
}

bool StationClient::SetRegMode(int index, RegMode mode) {
    if (!connected()) return false; // nothing is applied that the engine would not get
    if (index < 1 || index > regCount()) return false;
    const int code = mode == RegMode::Manual      ? MSG_REG_MAN
                     : mode == RegMode::Automatic ? MSG_REG_AUT
                                                  : MSG_REG_CAS;
    const StationMessage m{0, code, index, 0.0f};
    ApplyOperation(m);
    return impl_->Send(m);
}

bool StationClient::SetRegMV(int index, float value) {
    if (!connected()) return false; // nothing is applied that the engine would not get
    if (index < 1 || index > regCount()) return false;
    const StationMessage m{0, MSG_REG_MV, index, value};
    return ApplyOperation(m) && impl_->Send(m);
}

bool StationClient::SetRegSV(int index, float value) {
    if (!connected()) return false; // nothing is applied that the engine would not get
    if (index < 1 || index > regCount()) return false;
    const StationMessage m{0, MSG_REG_SV, index, value};
    return ApplyOperation(m) && impl_->Send(m);
}

bool StationClient::SetManual(int index, float value) {
    if (!connected()) return false; // nothing is applied that the engine would not get
    if (index < 1 || index > manualCount()) return false;
    const StationMessage m{0, MSG_MAN_VALUE, index, value};
    return ApplyOperation(m) && impl_->Send(m);
}

bool StationClient::SetSwitch(int index, bool on) {
    if (!connected()) return false; // nothing is applied that the engine would not get
    if (index < 1 || index > switchCount()) return false;
    const StationMessage m{0, on ? MSG_TSW_ON : MSG_TSW_OFF, index, 0.0f};
    ApplyOperation(m);
    return impl_->Send(m);
}

bool StationClient::SendMessage(const StationMessage& m) {
    if (!connected()) return false;
    if (m.close == 0) ApplyOperation(m);
    return impl_->Send(m);
}

bool StationClient::SendCommand(int kind, float argument) {
    if (!connected()) return false;
    return impl_->Send(StationMessage{0, MSG_COMMAND, kind, argument});
}

bool StationClient::RequestRunState() {
    if (!connected() || !impl_->runStateAnswered) return false;
    if (impl_->runStatePending || impl_->runStateWanted) return true;
    if (impl_->Busy()) {
        impl_->runStateWanted = true;
        return true;
    }
    impl_->SendRunState();
    return impl_->runStatePending;
}

const std::optional<RunStateRecord>& StationClient::runState() const {
    return impl_->runState;
}

bool StationClient::RequestScoreSheet() {
    return impl_->RequestSheet(MSG_SCORE_SHEET);
}

bool StationClient::ScoreAndQuit() {
    return impl_->RequestSheet(MSG_SCORE_AND_QUIT);
}

bool StationClient::ApplyOperation(const StationMessage& m) {
    const int i = m.index;
    // The engine takes no value that is not finite (NaN, inf), so no station does.
    const bool carriesValue =
        m.code == MSG_REG_MV || m.code == MSG_REG_SV || m.code == MSG_MAN_VALUE;
    if (carriesValue && !std::isfinite(m.value)) return false;
    switch (m.code) {
    case MSG_REG_MAN:
    case MSG_REG_AUT:
    case MSG_REG_CAS:
    case MSG_REG_MV:
    case MSG_REG_SV: {
        if (i < 1 || i > regCount()) return false;
        RegRecord& r = regulators[static_cast<std::size_t>(i)];
        if (m.code == MSG_REG_MAN) {
            r.auto_ = 0;
            r.cascade = 0;
        } else if (m.code == MSG_REG_AUT) {
            r.auto_ = 1;
            r.cascade = 0;
        } else if (m.code == MSG_REG_CAS) {
            r.auto_ = 1;
            r.cascade = 1;
        } else if (m.code == MSG_REG_MV) {
            if (r.auto_ == 0) r.MV = m.value; // the output is the station's only in manual
        } else {
            r.SV = m.value;
        }
        return true;
    }
    case MSG_MAN_VALUE:
        if (i < 1 || i > manualCount()) return false;
        manuals[static_cast<std::size_t>(i)].value = m.value;
        return true;
    case MSG_TSW_ON:
    case MSG_TSW_OFF:
        if (i < 1 || i > switchCount()) return false;
        switches[static_cast<std::size_t>(i)].state = m.code == MSG_TSW_ON ? 1 : 0;
        return true;
    default:
        return false;
    }
}

void StationClient::FeedForTest(const void* data, std::size_t size) {
    const std::shared_ptr<bool> token = impl_->alive;
    Impl* impl = impl_.get();
    impl->Push(static_cast<const std::uint8_t*>(data), size);
    if (*token) impl->AfterBatch();
}

int StationClient::FindRegulator(std::string_view name) const {
    return FindIn(regulators, name);
}
int StationClient::FindGauge(std::string_view name) const {
    return FindIn(gauges, name);
}
int StationClient::FindManual(std::string_view name) const {
    return FindIn(manuals, name);
}
int StationClient::FindSwitch(std::string_view name) const {
    return FindIn(switches, name);
}

bool WriteSheetFile(const std::filesystem::path& file, const std::string& sheet) {
    // Whole or not at all: a full disk or a crash keeps the previous "mark.txt", and a link
    // planted in its place is replaced, not written through.
    return platform::SaveFileAtomically(file, sheet);
}

} // namespace kestro::link
