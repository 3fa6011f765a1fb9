#pragma once
// Fuzz harness of the station server's receive path: bytes from two stations reach the server
// of a freshly loaded test plant in pieces of any size, with engine ticks between them.
//
// Input: records of [selector byte][length byte][length bytes]. Selector bit 0: station A (0)
// or B (1); bit 1: one engine tick after the piece; bit 2: what the station was sent is
// dropped (as if read). A record cut short by the end of the input delivers what is there.
//
// After every piece the server's invariants must hold: chunk positions within their plans,
// bounded group queues, refresh snapshots of the layout's length, element counts as loaded,
// and every element value a station can write finite unless it was so at load. A broken
// invariant is a finding (its text is returned).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "engine/core/document.h"
#include "engine/core/load_error.h"
#include "link/server.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"

namespace kestro::server_fuzz {

namespace fs = std::filesystem;

// One temporary folder per process: the start folder with the plant in "user", drive D, the
// runtime folder. Removed at exit.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "kestro-server-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        start = root / "start";
        disk = root / "disk";
        ::setenv("KESTRO_DRIVES", ("D=" + disk.string()).c_str(), 1);
        fs::create_directories(root / "run");
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        previousDir_ = fs::current_path();
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::current_path(previousDir_, ignored);
        fs::remove_all(root, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // A fresh copy of the plant and an empty drive: no input sees what another left.
    void Reset() {
        std::error_code ignored;
        fs::current_path(root, ignored);
        fs::remove_all(start, ignored);
        fs::remove_all(disk, ignored);
        fs::create_directories(start);
        fs::create_directories(disk);
        fs::copy(fs::path(KESTRO_SOURCE_DIR) / "engine/core/tests/data/doc/user", start / "user",
                 fs::copy_options::recursive);
    }

    fs::path root, start, disk;

private:
    fs::path previousDir_;
};

inline Sandbox& TheSandbox() {
    static Sandbox sandbox;
    return sandbox;
}

inline bool Finite(float v) {
    return std::isfinite(v);
}

// The writable values that are finite, as one bit string (values a station may write).
inline std::string FiniteMap(const ControlElements& e) {
    std::string map;
    for (int i = 1; i <= e.regulators.table.count; ++i) {
        map += Finite(e.regulators[i].SV) ? '1' : '0';
        map += Finite(e.regulators[i].MV) ? '1' : '0';
    }
    for (int i = 1; i <= e.manuals.count; ++i) map += Finite(e.manuals[i].value) ? '1' : '0';
    return map;
}

inline std::string CheckInvariants(link::CStationServer& server, const int ids[2]) {
    for (int k = 0; k < 2; ++k) {
        const link::CClientSocket* c = server.FindConnection(ids[k]);
        if (c == nullptr) continue; // closed by its station
        for (const link::ChunkPlan& plan : c->plans)
            if (plan.current < 0 || plan.current > plan.chunks)
                return "chunk position outside its plan";
        if (c->groupQueue.size() > link::CStationServer::kGroupQueueLimit)
            return "group queue beyond its bound";
        if (static_cast<int>(c->refreshBlock.size()) != server.layout().length())
            return "refresh snapshot of the wrong length";
        if (c->switchTablePrepared && static_cast<int>(c->switchTable.size()) != server.layout().nS)
            return "switch table of the wrong length";
    }
    return {};
}

// Runs one input; returns the finding, empty when none.
inline std::string RunInput(const std::uint8_t* data, std::size_t size) {
    Sandbox& box = TheSandbox();
    box.Reset();
    platform::MessageCapture boxes; // send failures and the scoring's boxes stay quiet

    auto doc = std::make_unique<CKestroDoc>();
    doc->startDirectory = box.start;
    doc->model.sys.workDisk = "D1";
    doc->port = 8001; // no event loop: the load listens nowhere
    int closeRequests = 0;
    doc->services.resetStepTimer = [](int) {};
    doc->services.postClose = [&closeRequests] { ++closeRequests; };
    doc->services.timeOfDayMs = [now = 12 * 3600000.0]() mutable { return now += 10; };
    doc->services.askPort = []() -> std::optional<int> { return std::nullopt; };
    doc->services.openTextViewer = [](const fs::path&) { return true; };
    try {
        doc->LoadModel();
    } catch (const LoadError&) {
        return "the test plant does not load";
    }
    const std::string finiteAtLoad = FiniteMap(doc->elements);
    const link::RefreshLayout loaded{doc->elements.regulators.table.count,
                                     doc->elements.gauges.count, doc->elements.manuals.count,
                                     doc->elements.switches.count};

    platform::PollLoop loop;
    link::ServerHost host;
    CKestroDoc& d = *doc;
    host.writeCommand = [&d](std::int16_t kind, std::int32_t argument) {
        d.WriteCommand(kind, argument);
    };
    host.scored = [&d] { return d.debug.scored != 0; };
    host.finalScoring = [&d] { d.FinalScoring(); };
    host.sheetPath = [&d] { return d.model.sys.Resolve(d.model.sys.FileName(kMarkFile)); };
    host.closeMainWindow = [&closeRequests] { ++closeRequests; };
    std::string finding;
    {
        link::CStationServer server(loop, d.elements, host);
        const int ids[2] = {server.AddTestConnection(), server.AddTestConnection()};
        int ticks = 0;
        std::size_t at = 0;
        while (at < size && finding.empty()) {
            const std::uint8_t selector = data[at++];
            std::size_t length = at < size ? data[at++] : 0;
            if (length > size - at) length = size - at;
            const int id = ids[selector & 1];
            server.FeedForTest(id, data + at, length);
            at += length;
            if ((selector & 2) && ticks < 64) {
                d.OnTick();
                ++ticks;
            }
            if (selector & 4)
                if (link::CClientSocket* c = server.FindConnection(id)) c->testOutput.clear();
            finding = CheckInvariants(server, ids);
            if (finding.empty() && FiniteMap(d.elements) != finiteAtLoad)
                finding = "a station wrote a value that is not finite";
            const ControlElements& e = d.elements;
            if (finding.empty() &&
                (e.regulators.table.count != loaded.nR || e.gauges.count != loaded.nG ||
                 e.manuals.count != loaded.nM || e.switches.count != loaded.nS))
                finding = "element counts changed";
        }
    }
    return finding;
}

} // namespace kestro::server_fuzz
