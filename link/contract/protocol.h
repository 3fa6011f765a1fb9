#pragma once
// The station link's wire format, shared by the engine's server and every station: the 16-byte
// station message, the 13-byte switch record, the chunk plans and the refresh block. Integers
// are little-endian, reals IEEE-754 single precision; regulator, gauge and manual records travel
// exactly as link/contract/records.h lays them out. The command kinds that MSG_COMMAND carries
// are in link/contract/commands.h.
//
// Score sheet: after the answer to MSG_SCORE_SHEET or MSG_SCORE_AND_QUIT the engine sends the
// sheet's text in chunks of at most kSheetChunk bytes; the first chunk shorter than that ends
// the text. A text whose length is a whole multiple of kSheetChunk (0 included) gets one more
// "\n", so that the text always ends with a short chunk.
//
// State restored: once the engine has carried out a restore-state command, whichever station
// (or the engine's own menu) asked for it, every joined connection gets MSG_STATE_RESTORED. It
// rides the group queue like a forwarded operation, so it arrives only behind a completed
// refresh, and it replaces whatever that queue still held (those operations are older than
// the restored state). A station answers it by downloading again (MSG_PREPARE), which brings
// the restored modes, set values and outputs; a station that does not know the code drains it
// as any unknown code, and an engine never receives it.
//
// Run state: a station may send MSG_RUN_STATE (index and value 0) whenever no other answer is
// under way; the engine answers with the message (code MSG_RUN_STATE) followed at once by one
// RunStateRecord of kRunStateBytes: the simulated time, the selected speed level, the frozen
// and scoring-pause flags and the faults running. It is neither queued nor forwarded. An engine
// that does not know the code drains it and sends nothing, so a station waits for the answer
// only kRunStateWaitMs, then stops asking on that connection and shows no run state.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "link/contract/records.h"

namespace kestro::link {

// Message codes (C = station, E = engine).
enum MsgCode : std::int32_t {
    MSG_PREPARE = 100,  // C: rebuild the switch table; E answers MSG_PREPARED
    MSG_PREPARED = 101, // E
    MSG_JOIN = 102,     // C: receive the other stations' operations; no answer
    MSG_REG_NUM = 111,  // C/E: answer, then the int32 regulator count
    MSG_GAU_NUM = 112,
    MSG_MAN_NUM = 113,
    MSG_TSW_NUM = 114,
    MSG_REG_PMAR = 115, // C/E: the next chunk of regulator records (answer before chunk 0)
    MSG_GAU_PMAG = 116,
    MSG_MAN_PMMR = 117,
    MSG_PMTS1 = 118,
    MSG_REG_MAN = 200, // index: manual
    MSG_REG_AUT = 201, // index: automatic
    MSG_REG_CAS = 202, // index: cascade
    MSG_REG_MV = 210,  // index, value: output (only while manual)
    MSG_REG_SV = 211,  // index, value: set value
    MSG_MAN_VALUE = 300,
    MSG_TSW_ON = 400,
    MSG_TSW_OFF = 401,
    MSG_COMMAND = 600, // index: command kind, value: argument
    MSG_REFRESH = 1000,
    MSG_STATE_RESTORED = 1100, // E: a state has been restored; the station downloads again
    MSG_RUN_STATE = 1200,      // C: the engine's run state; E answers, then a RunStateRecord
    MSG_SCORE_SHEET = 2000,
    MSG_SCORE_AND_QUIT = 3000,
};

// Largest chunk of any transfer, bytes.
constexpr std::size_t kChunkBytes = 1024;
constexpr std::size_t kSheetChunk = 1024;

// Table sizes the stations are built for (the engine refuses larger files).
constexpr int kMaxRegulators = 800;
constexpr int kMaxGauges = 800;
constexpr int kMaxManuals = 2000;
constexpr int kMaxSwitches = 1200;

// Station message, 16 bytes, both directions.
struct StationMessage {
    std::int32_t close = 0; // non-zero: the sender ends the connection
    std::int32_t code = 0;
    std::int32_t index = 0; // 1-based element number; for MSG_COMMAND the command kind
    float value = 0;
};
static_assert(sizeof(StationMessage) == 16);
constexpr std::size_t kMessageBytes = sizeof(StationMessage);

inline void Encode(const StationMessage& m, std::uint8_t (&out)[kMessageBytes]) {
    std::memcpy(out, &m, kMessageBytes);
}
// The message of exactly kMessageBytes received bytes; nothing for any other length.
inline std::optional<StationMessage> DecodeMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kMessageBytes) return std::nullopt;
    StationMessage m;
    std::memcpy(&m, bytes.data(), kMessageBytes);
    return m;
}

// The engine's run state, the answer to MSG_RUN_STATE, 24 bytes.
struct RunStateRecord {
    double simSeconds = 0;       // simulated time since load, s
    std::int32_t speedLevel = 0; // selected speed level 1..8 (link/contract/commands.h), 0 none
    std::uint8_t frozen = 0;     // 1: the model does not advance
    std::uint8_t paused = 0;     // 1: paused by a score-and-pause, until resumed
    std::uint8_t scored = 0;     // 1: the score sheet can be fetched
    std::uint8_t reserved = 0;
    std::uint64_t faults = 0; // bit n - 1 set: fault n (2..64) is running
    bool FaultRunning(int n) const { return n >= 1 && n <= 64 && ((faults >> (n - 1)) & 1u) != 0; }
};
static_assert(sizeof(RunStateRecord) == 24);
constexpr std::size_t kRunStateBytes = sizeof(RunStateRecord);
// How long a station waits for the answer to MSG_RUN_STATE, ms.
constexpr int kRunStateWaitMs = 2000;

// Switch record of the link, 13 bytes: the name and the state (1 on, 0 off).
struct LinkSwitchRecord {
    char name[12];
    std::uint8_t state;
};
static_assert(sizeof(LinkSwitchRecord) == 13);

static_assert(sizeof(RegRecord) == 88 && sizeof(GaugRecord) == 56 && sizeof(ManuRecord) == 16);

// Which array a chunk plan walks.
enum class ChunkKind { Regulators, Gauges, Manuals, Switches, Refresh };

// Unit size in bytes of a kind: a record, or one float32 of the refresh block.
constexpr std::size_t UnitBytes(ChunkKind kind) {
    switch (kind) {
    case ChunkKind::Regulators:
        return sizeof(RegRecord);
    case ChunkKind::Gauges:
        return sizeof(GaugRecord);
    case ChunkKind::Manuals:
        return sizeof(ManuRecord);
    case ChunkKind::Switches:
        return sizeof(LinkSwitchRecord);
    case ChunkKind::Refresh:
        return sizeof(float);
    }
    return 1;
}

// Chunk plan of one array: per chunk = 1024 / unit size; a count of 0 gives 0 chunks.
struct ChunkPlan {
    int perChunk = 1;
    int count = 0;
    int chunks = 0;
    int lastSize = 0;
    int current = 0; // the chunk to transfer next

    static ChunkPlan For(ChunkKind kind, int count) {
        ChunkPlan p;
        p.perChunk = static_cast<int>(kChunkBytes / UnitBytes(kind));
        p.count = count > 0 ? count : 0;
        p.chunks = p.count / p.perChunk + (p.count % p.perChunk != 0 ? 1 : 0);
        p.lastSize = p.count % p.perChunk != 0 ? p.count % p.perChunk : p.perChunk;
        return p;
    }
    // Units in chunk k (0-based); the first unit of chunk k is k * perChunk (0-based).
    int UnitsIn(int k) const { return k == chunks - 1 ? lastSize : perChunk; }
    int FirstUnit(int k) const { return k * perChunk; }
    bool Finished() const { return current >= chunks; }
};

// Length of the refresh block in floats: nS + 2 nR + nM + nG.
constexpr int RefreshLength(int nR, int nG, int nM, int nS) {
    return nS + 2 * nR + nM + nG;
}

// Offsets of the refresh block's parts, in floats: PV of regulators 1..nR, MV of regulators,
// PV of gauges, value of manual operators, state of switches (0.0 or 1.0).
struct RefreshLayout {
    int nR = 0, nG = 0, nM = 0, nS = 0;
    int RegPV(int i) const { return i - 1; } // i = 1..nR
    int RegMV(int i) const { return nR + i - 1; }
    int GaugePV(int i) const { return 2 * nR + i - 1; }
    int ManualValue(int i) const { return 2 * nR + nG + i - 1; }
    int SwitchState(int i) const { return 2 * nR + nG + nM + i - 1; }
    int length() const { return RefreshLength(nR, nG, nM, nS); }
};

} // namespace kestro::link
