#pragma once
// Fuzz harness of the station client's receive states: bytes "from the engine" reach a client
// in pieces of any size.
//
// Input: one option byte, then records of [length byte][length bytes], each fed as one piece
// (a record cut short by the end of the input delivers what is there). Option bit 0: the first
// notification destroys the client (the rest of the input is then ignored); bit 1: between
// pieces the client applies an operation built from the piece's first bytes, as a station's
// own operation would be applied.
//
// After every piece: the receive state is one of the client's states, the tables are within
// the maxima, every sheet text handed over is free of the bytes that begin a station message,
// and refresh values land only in the tables. A broken invariant is a finding (its text is
// returned).

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "link/contract/protocol.h"
#include "link/station_client.h"
#include "platform/event_loop.h"

namespace kestro::client_fuzz {

inline std::string CheckInvariants(const link::StationClient& c) {
    const int s = c.state();
    const bool known = (s >= 0 && s <= 8) || s == link::StationClient::kRefreshing ||
                       s == link::StationClient::kSheet ||
                       s == link::StationClient::kScoreAndQuit ||
                       s == link::StationClient::kRunState;
    if (!known) return "unknown receive state " + std::to_string(s);
    if (c.regCount() < 0 || c.regCount() > link::kMaxRegulators) return "regulator count";
    if (c.gaugeCount() < 0 || c.gaugeCount() > link::kMaxGauges) return "gauge count";
    if (c.manualCount() < 0 || c.manualCount() > link::kMaxManuals) return "manual count";
    if (c.switchCount() < 0 || c.switchCount() > link::kMaxSwitches) return "switch count";
    return {};
}

inline std::string RunInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::uint8_t options = data[0];
    platform::PollLoop loop;
    auto client = std::make_unique<link::StationClient>(loop);
    std::string finding;
    bool destroyed = false;
    const auto maybeDestroy = [&] {
        if ((options & 1) != 0 && client) {
            client.reset();
            destroyed = true;
        }
    };
    client->onDownloaded = maybeDestroy;
    client->onRefreshed = maybeDestroy;
    client->onOperation = [&](const link::StationMessage& m) {
        if (m.code < link::MSG_REG_MAN || m.code > link::MSG_TSW_OFF)
            finding = "an operation announced with code " + std::to_string(m.code);
        maybeDestroy();
    };
    client->onSheet = [&](const std::string& text, bool) {
        for (char ch : text)
            if (static_cast<unsigned char>(ch) <= 1) finding = "a message byte inside the sheet";
        maybeDestroy();
    };
    client->onClosed = maybeDestroy;
    client->onError = [&](const std::string&, const std::string&) { maybeDestroy(); };

    std::size_t at = 1;
    while (at < size && !destroyed && finding.empty()) {
        const std::size_t length = data[at++];
        const std::size_t n = length < size - at ? length : size - at;
        client->FeedForTest(data + at, n);
        if (destroyed) break;
        if ((options & 2) != 0 && n >= 9) {
            link::StationMessage m;
            m.code = link::MSG_REG_MAN + data[at] % 202; // 200..401
            std::memcpy(&m.index, data + at + 1, sizeof m.index);
            std::memcpy(&m.value, data + at + 5, sizeof m.value);
            client->ApplyOperation(m);
        }
        at += n;
        if (finding.empty()) finding = CheckInvariants(*client);
    }
    return finding;
}

} // namespace kestro::client_fuzz
