#pragma once
// A scripted engine for the station client's tests: it listens on 127.0.0.1, accepts one
// station and answers it by the link's rules from its own tables. What it sends can be cut into
// pieces (one send per loop iteration), and every byte it sent is kept for replays.

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/contract/protocol.h"
#include "platform/event_loop.h"

namespace kestro::link::testing {

inline void SetName(char (&field)[12], const std::string& name) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
}

inline RegRecord MakeReg(int i) {
    RegRecord r{};
    SetName(r.name, "FIC" + std::to_string(i));
    r.auto_ = static_cast<std::uint8_t>(i % 2); // odd ones in automatic
    r.PV = 10.0f + static_cast<float>(i);
    r.SV = 20.0f + static_cast<float>(i);
    r.MV = 0.25f;
    r.lo = 0.0f;
    r.hi = 100.0f;
    std::memcpy(r.unit, "t/h", 4);
    std::memcpy(r.text, "feed", 5);
    return r;
}
inline GaugRecord MakeGauge(int i) {
    GaugRecord g{};
    SetName(g.name, "TI" + std::to_string(i));
    g.PV = 300.0f + static_cast<float>(i);
    g.hi = 500.0f;
    std::memcpy(g.unit, "C", 2);
    return g;
}
inline ManuRecord MakeManual(int i) {
    ManuRecord m{};
    SetName(m.name, "HV" + std::to_string(i));
    m.value = static_cast<float>(i % 10) / 10.0f;
    return m;
}
inline LinkSwitchRecord MakeSwitch(int i) {
    LinkSwitchRecord s{};
    SetName(s.name, "P" + std::to_string(i));
    s.state = static_cast<std::uint8_t>(i % 2);
    return s;
}

class FakeEngine {
public:
    explicit FakeEngine(platform::PollLoop& loop) : loop_(loop), listener_(loop) {
        listener_.onAccept = [this] {
            auto accepted = listener_.Accept();
            if (!accepted) return;
            connection_ = std::move(accepted);
            connection_->onReceive = [this] { OnReceive(); };
            connection_->onClose = [this](int) { peerClosed = true; };
        };
        listener_.Listen(0, "127.0.0.1");
    }

    std::uint16_t port() const { return listener_.LocalPort(); }

    // Tables, 1-based like the engine's.
    void SetCounts(int nR, int nG, int nM, int nS) {
        regs.assign(1, RegRecord{});
        gauges.assign(1, GaugRecord{});
        manuals.assign(1, ManuRecord{});
        switches.assign(1, LinkSwitchRecord{});
        for (int i = 1; i <= nR; ++i) regs.push_back(MakeReg(i));
        for (int i = 1; i <= nG; ++i) gauges.push_back(MakeGauge(i));
        for (int i = 1; i <= nM; ++i) manuals.push_back(MakeManual(i));
        for (int i = 1; i <= nS; ++i) switches.push_back(MakeSwitch(i));
    }
    int nR() const { return static_cast<int>(regs.size()) - 1; }
    int nG() const { return static_cast<int>(gauges.size()) - 1; }
    int nM() const { return static_cast<int>(manuals.size()) - 1; }
    int nS() const { return static_cast<int>(switches.size()) - 1; }

    std::vector<RegRecord> regs{RegRecord{}};
    std::vector<GaugRecord> gauges{GaugRecord{}};
    std::vector<ManuRecord> manuals{ManuRecord{}};
    std::vector<LinkSwitchRecord> switches{LinkSwitchRecord{}};

    // Counts sent instead of the tables' (e.g. above the maxima).
    std::optional<std::int32_t> countOverride[4];
    // The sheet's text, sent with the framing of link/contract/protocol.h.
    std::string sheet;
    bool sendsNoSheet = false;
    bool scored = true;
    // After the sheet of MSG_SCORE_AND_QUIT, the closing message at once.
    bool closeAfterQuit = true;
    // The answer to MSG_RUN_STATE; none: the request is drained unanswered.
    std::optional<RunStateRecord> runState;
    // Size of the next piece of output; empty = every send whole.
    std::function<std::size_t()> pieceSize;

    // A request of this code gets its answer and nothing more (no count, chunk or block).
    std::optional<std::int32_t> stallOn;
    // Drops the connection with a reset, so that the station's next receive fails.
    void Abort() {
        if (!connection_) return;
        const linger hard{1, 0};
        ::setsockopt(connection_->fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        connection_.reset();
    }

    std::vector<StationMessage> received; // every station message, in order
    std::string sent;                     // every byte sent, in order
    bool peerClosed = false;
    bool connected() const { return connection_ != nullptr; }

    // Queued for the station: sent behind its next complete refresh.
    void Forward(const StationMessage& m) { queue_.push_back(m); }
    // Raw bytes, at once.
    void SendRaw(const std::string& bytes) { Out(bytes.data(), bytes.size()); }
    void SendMessage(const StationMessage& m) {
        std::uint8_t b[kMessageBytes];
        Encode(m, b);
        Out(b, sizeof b);
    }
    void SendClose() { SendMessage(StationMessage{1, 0, 0, 0.0f}); }
    bool outputDone() const { return pending_.empty(); }

    int CountOf(int code) const {
        return static_cast<int>(std::count_if(received.begin(), received.end(),
                                              [code](const auto& m) { return m.code == code; }));
    }

private:
    void OnReceive() {
        rx_.Feed(*connection_, [this](std::span<const std::uint8_t> unit) {
            if (const std::optional<StationMessage> m = DecodeMessage(unit)) Handle(*m);
        });
    }

    void Answer(const StationMessage& m) { SendMessage(m); }

    template <class Record> void SendChunk(const std::vector<Record>& table, ChunkPlan& plan) {
        if (plan.current >= plan.chunks) return;
        const std::size_t first = static_cast<std::size_t>(plan.FirstUnit(plan.current)) + 1;
        Out(&table[first], static_cast<std::size_t>(plan.UnitsIn(plan.current)) * sizeof(Record));
        ++plan.current;
    }

    void Handle(const StationMessage& m) {
        received.push_back(m);
        if (m.close != 0) {
            peerClosed = true;
            return;
        }
        if (stallOn && m.code == *stallOn) {
            Answer(m);
            return;
        }
        const int counts[4] = {nR(), nG(), nM(), nS()};
        const ChunkKind kinds[4] = {ChunkKind::Regulators, ChunkKind::Gauges, ChunkKind::Manuals,
                                    ChunkKind::Switches};
        switch (m.code) {
        case MSG_PREPARE:
            Answer(StationMessage{0, MSG_PREPARED, 0, 0.0f});
            break;
        case MSG_REG_NUM:
        case MSG_GAU_NUM:
        case MSG_MAN_NUM:
        case MSG_TSW_NUM: {
            const int k = m.code - MSG_REG_NUM;
            Answer(m);
            plans_[k] = ChunkPlan::For(kinds[k], counts[k]);
            const std::int32_t n = countOverride[k].value_or(counts[k]);
            Out(&n, sizeof n);
            break;
        }
        case MSG_REG_PMAR:
        case MSG_GAU_PMAG:
        case MSG_MAN_PMMR:
        case MSG_PMTS1: {
            const int k = m.code - MSG_REG_PMAR;
            if (plans_[k].current == 0) Answer(m);
            if (k == 0) SendChunk(regs, plans_[k]);
            if (k == 1) SendChunk(gauges, plans_[k]);
            if (k == 2) SendChunk(manuals, plans_[k]);
            if (k == 3) SendChunk(switches, plans_[k]);
            break;
        }
        case MSG_REG_MAN:
        case MSG_REG_AUT:
        case MSG_REG_CAS:
        case MSG_REG_MV:
        case MSG_REG_SV:
            if (m.index >= 1 && m.index <= nR()) {
                RegRecord& r = regs[static_cast<std::size_t>(m.index)];
                if (m.code == MSG_REG_MAN) r.auto_ = 0, r.cascade = 0;
                if (m.code == MSG_REG_AUT) r.auto_ = 1, r.cascade = 0;
                if (m.code == MSG_REG_CAS) r.auto_ = 1, r.cascade = 1;
                if (m.code == MSG_REG_MV && r.auto_ == 0) r.MV = m.value;
                if (m.code == MSG_REG_SV) r.SV = m.value;
            }
            break;
        case MSG_MAN_VALUE:
            if (m.index >= 1 && m.index <= nM())
                manuals[static_cast<std::size_t>(m.index)].value = m.value;
            break;
        case MSG_TSW_ON:
        case MSG_TSW_OFF:
            if (m.index >= 1 && m.index <= nS())
                switches[static_cast<std::size_t>(m.index)].state = m.code == MSG_TSW_ON ? 1 : 0;
            break;
        case MSG_REFRESH: {
            if (refreshPlan_.current == 0) {
                Answer(m);
                const RefreshLayout l{nR(), nG(), nM(), nS()};
                refreshPlan_ = ChunkPlan::For(ChunkKind::Refresh, l.length());
                block_.assign(static_cast<std::size_t>(l.length()), 0.0f);
                for (int i = 1; i <= l.nR; ++i) {
                    block_[l.RegPV(i)] = regs[i].PV;
                    block_[l.RegMV(i)] = regs[i].MV;
                }
                for (int i = 1; i <= l.nG; ++i) block_[l.GaugePV(i)] = gauges[i].PV;
                for (int i = 1; i <= l.nM; ++i) block_[l.ManualValue(i)] = manuals[i].value;
                for (int i = 1; i <= l.nS; ++i) block_[l.SwitchState(i)] = switches[i].state;
            }
            if (refreshPlan_.current < refreshPlan_.chunks) {
                const int k = refreshPlan_.current;
                Out(block_.data() + refreshPlan_.FirstUnit(k),
                    static_cast<std::size_t>(refreshPlan_.UnitsIn(k)) * sizeof(float));
                ++refreshPlan_.current;
            }
            if (refreshPlan_.current >= refreshPlan_.chunks) {
                refreshPlan_.current = 0;
                if (!queue_.empty()) {
                    SendMessage(queue_.front());
                    queue_.pop_front();
                }
            }
            break;
        }
        case MSG_RUN_STATE:
            // An engine without a run state drains the code as unknown.
            if (!runState) break;
            Answer(m);
            Out(&*runState, sizeof *runState);
            break;
        case MSG_SCORE_SHEET:
        case MSG_SCORE_AND_QUIT:
            if (m.code == MSG_SCORE_SHEET && !scored) break;
            Answer(m);
            SendSheet();
            if (m.code == MSG_SCORE_AND_QUIT && closeAfterQuit) SendClose();
            break;
        default:
            break; // MSG_JOIN, MSG_COMMAND: no answer
        }
    }

    void SendSheet() {
        // The engine could not write its sheet: the answer and no text follow.
        if (sendsNoSheet) return;
        std::string text = sheet;
        if (text.size() % kSheetChunk == 0) text += "\n";
        for (std::size_t at = 0; at < text.size(); at += kSheetChunk)
            Out(text.data() + at, std::min(kSheetChunk, text.size() - at));
    }

    void Out(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        sent.append(bytes, size);
        if (!pieceSize) {
            if (pending_.empty()) {
                if (connection_) connection_->Send(bytes, size);
            } else {
                pending_.append(bytes, size);
            }
            return;
        }
        const bool idle = pending_.empty();
        pending_.append(bytes, size);
        if (idle) loop_.Post([this] { SendPiece(); });
    }

    // One piece per loop iteration, so that the station's reads see them apart.
    void SendPiece() {
        if (pending_.empty() || !connection_) return;
        const std::size_t n =
            std::clamp<std::size_t>(pieceSize ? pieceSize() : pending_.size(), 1, pending_.size());
        connection_->Send(pending_.data(), n);
        pending_.erase(0, n);
        if (!pending_.empty()) loop_.Post([this] { SendPiece(); });
    }

    platform::PollLoop& loop_;
    platform::AsyncSocket listener_;
    std::unique_ptr<platform::AsyncSocket> connection_;
    platform::UnitReceiver rx_{kMessageBytes};
    ChunkPlan plans_[4];
    ChunkPlan refreshPlan_;
    std::vector<float> block_;
    std::deque<StationMessage> queue_;
    std::string pending_;
};

// Runs the loop until `done` holds or the bound of iterations is reached; the result of done().
inline bool RunUntil(platform::PollLoop& loop, const std::function<bool()>& done,
                     int maxIterations = 20000) {
    for (int i = 0; i < maxIterations && !done(); ++i) loop.RunOnce(std::chrono::milliseconds(5));
    return done();
}

} // namespace kestro::link::testing
