#pragma once
// Shared pieces of the station server tests: element tables of any size in the test plant, a
// station on a plain blocking socket driven message by message, and a loaded engine document
// whose server runs on a poll loop in this thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/tests/doc_test_support.h"
#include "link/contract/protocol.h"
#include "link/server.h"
#include "link/tests/server_model_text.h"
#include "platform/event_loop.h"

namespace kestro::testing_support {

// A port nobody listens on now (the kernel's choice).
inline int FreePort() {
    return platform::FreeLoopbackPort();
}

// A station on a blocking socket. Reads turn the engine's loop until the bytes are there.
class RawStation {
public:
    RawStation(platform::PollLoop& loop, int port) : loop_(loop) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawStation() { CloseSocket(); }
    RawStation(const RawStation&) = delete;
    RawStation& operator=(const RawStation&) = delete;

    bool connected() const { return connected_; }
    void CloseSocket() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Sends everything, turning the engine's loop while the socket is full.
    void SendBytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                loop_.RunOnce(std::chrono::milliseconds(2));
                continue;
            }
            if (n <= 0) {
                ADD_FAILURE() << "send failed: " << std::strerror(errno);
                return;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    void Send(const link::StationMessage& m) { SendBytes(&m, sizeof m); }
    void Send(std::int32_t code, std::int32_t index = 0, float value = 0, std::int32_t close = 0) {
        Send(link::StationMessage{close, code, index, value});
    }

    // Exactly n bytes; fewer when the engine closed the connection or did not answer at all.
    std::string Read(std::size_t n) {
        std::string got;
        for (int round = 0; got.size() < n && round < kRounds; ++round) {
            loop_.RunOnce(std::chrono::milliseconds(2));
            char buffer[65536];
            const ssize_t r =
                ::recv(fd_, buffer, std::min(n - got.size(), sizeof buffer), MSG_DONTWAIT);
            if (r == 0) break;
            if (r > 0) got.append(buffer, static_cast<std::size_t>(r));
        }
        return got;
    }
    link::StationMessage ReadMessage() {
        const std::string bytes = Read(link::kMessageBytes);
        const std::optional<link::StationMessage> m = link::DecodeMessage(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return m ? *m : link::StationMessage{-1, -1, -1, -1};
    }
    std::int32_t ReadInt() {
        const std::string bytes = Read(4);
        std::int32_t v = -1;
        if (bytes.size() == 4) std::memcpy(&v, bytes.data(), 4);
        return v;
    }
    std::vector<float> ReadFloats(int n) {
        const std::string bytes = Read(static_cast<std::size_t>(n) * 4);
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }

    // True when the next thing the engine sends is the answer to a fresh request: nothing
    // else was waiting before it.
    bool NothingPending() {
        Send(link::MSG_TSW_NUM);
        const link::StationMessage answer = ReadMessage();
        const std::int32_t count = ReadInt();
        return answer.code == link::MSG_TSW_NUM && count >= 0;
    }

    // True when the engine has closed this connection (after what it sent before).
    bool ClosedByEngine() {
        for (int round = 0; round < kRounds; ++round) {
            loop_.RunOnce(std::chrono::milliseconds(2));
            char c;
            const ssize_t r = ::recv(fd_, &c, 1, MSG_DONTWAIT);
            if (r == 0) return true;
            if (r > 0) return false;
        }
        return false;
    }

private:
    static constexpr int kRounds = 5000; // a bound against a hang, not a time limit

    platform::PollLoop& loop_;
    int fd_ = -1;
    bool connected_ = false;
};

// What a station holds after its download.
struct Download {
    bool ok = false;
    ElementCounts counts;
    std::vector<RegRecord> regulators;
    std::vector<GaugRecord> gauges;
    std::vector<ManuRecord> manuals;
    std::vector<link::LinkSwitchRecord> switches;
};

// The download of a station, each step checked as it goes; joins at the end when asked.
inline Download RunDownload(RawStation& s, bool join = true) {
    Download d;
    s.Send(link::MSG_PREPARE);
    if (s.ReadMessage().code != link::MSG_PREPARED) return d;
    int* counts[4] = {&d.counts.regulators, &d.counts.gauges, &d.counts.manuals,
                      &d.counts.switches};
    for (int k = 0; k < 4; ++k) {
        s.Send(link::MSG_REG_NUM + k);
        if (s.ReadMessage().code != link::MSG_REG_NUM + k) return d;
        *counts[k] = s.ReadInt();
        if (*counts[k] < 0) return d;
    }
    const auto records = [&s](int code, link::ChunkKind kind, int count, auto& out) {
        const link::ChunkPlan plan = link::ChunkPlan::For(kind, count);
        out.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < plan.chunks; ++k) {
            s.Send(code);
            if (k == 0 && s.ReadMessage().code != code) return false;
            const std::size_t bytes =
                static_cast<std::size_t>(plan.UnitsIn(k)) * link::UnitBytes(kind);
            const std::string chunk = s.Read(bytes);
            if (chunk.size() != bytes) return false;
            std::memcpy(&out[static_cast<std::size_t>(plan.FirstUnit(k))], chunk.data(), bytes);
        }
        return true;
    };
    if (!records(link::MSG_REG_PMAR, link::ChunkKind::Regulators, d.counts.regulators,
                 d.regulators) ||
        !records(link::MSG_GAU_PMAG, link::ChunkKind::Gauges, d.counts.gauges, d.gauges) ||
        !records(link::MSG_MAN_PMMR, link::ChunkKind::Manuals, d.counts.manuals, d.manuals) ||
        !records(link::MSG_PMTS1, link::ChunkKind::Switches, d.counts.switches, d.switches))
        return d;
    if (join) {
        s.Send(link::MSG_JOIN);
        // A round trip: the join has been handled before the caller goes on (other stations'
        // messages may otherwise be handled first).
        if (!s.NothingPending()) return d;
    }
    d.ok = true;
    return d;
}

// A whole refresh cycle of `length` values: the block (empty when the answer was wrong).
inline std::vector<float> RunRefresh(RawStation& s, int length) {
    const link::ChunkPlan plan = link::ChunkPlan::For(link::ChunkKind::Refresh, length);
    std::vector<float> block;
    s.Send(link::MSG_REFRESH);
    if (s.ReadMessage().code != link::MSG_REFRESH) return {};
    for (int k = 0; k < plan.chunks; ++k) {
        if (k > 0) s.Send(link::MSG_REFRESH);
        const std::vector<float> chunk = s.ReadFloats(plan.UnitsIn(k));
        block.insert(block.end(), chunk.begin(), chunk.end());
    }
    return block;
}

// The test plant loaded with its server on a poll loop of this thread.
class ServerDocTest : public DocTest {
protected:
    // Replaces the plant's unit file (and drops its measurement wiring) before the load.
    void UseCounts(const ElementCounts& counts) {
        WriteText(ModelFile("doc.unt"), GeneratedUnitFile(counts));
        std::filesystem::remove(ModelFile("wiring.dat"));
    }

    CKestroDoc& LoadWithServer() {
        CKestroDoc& d = MakeDoc();
        d.eventLoop = &loop;
        d.port = FreePort();
        d.LoadModel();
        return d;
    }

    void TearDown() override {
        doc_.reset(); // the sockets go before the loop
        DocTest::TearDown();
    }

    CKestroDoc& doc() { return *doc_; }
    link::CStationServer& server() { return *doc_->server; }
    int port() { return doc_->port; }

    // Turns the loop until the server holds n connections (or gives up).
    bool WaitForConnections(std::size_t n) {
        for (int round = 0; round < 5000 && server().connectionCount() != n; ++round)
            loop.RunOnce(std::chrono::milliseconds(2));
        return server().connectionCount() == n;
    }

    std::unique_ptr<RawStation> Connect() {
        auto s = std::make_unique<RawStation>(loop, port());
        EXPECT_TRUE(s->connected());
        return s;
    }

    int RefreshLength() const { return doc_->server->layout().length(); }

    platform::PollLoop loop;
};

} // namespace kestro::testing_support
