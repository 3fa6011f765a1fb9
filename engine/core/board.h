#pragma once
// CBoard: the engine's side of the board, three exchange files on the working disk through which
// a local debug tool sees and operates the control elements.
//
// Description file (UpDown1 entry, layout in link/contract/board_files.h): written whole (a
// temporary file renamed over the old one), so a reader never sees half a description.
// Value file (UpDown2): byte 0 a flag, 0 after every new description (the other side sets it);
// from byte 1 every regulator's PV and MV, then every gauge's PV (float32 each).
// Event file (Board): int16 capacity 60, int16 head (the next free slot), 60 events of 8 bytes
// (int16 code, int16 element number, float32 value): a ring written by both sides. The engine
// opens it exclusively for each exchange (a tick finding it locked skips its exchange and loses
// nothing), reads the events from the position it took last up to the head, writes its own from
// the head on and moves the head past them, so it never reads its own events.
//
// Events carried out: 100 rewrite the description (then 102 is queued); 200/201/202 regulator
// manual/automatic/cascade, 210 output (only while manual), 211 set value (the station link's
// rules); 203 reverse := value, 204 aux flag := 1, 212 PV, 220..223 HH, HI, LL, LO, 230..232 Kp,
// Ti, Td; 300 manual value; 400/401 switch on/off; 500 gauge PV, 510..513 gauge HH, HI, LL, LO.
// Other codes, element numbers outside their tables and values that are not finite are ignored,
// as is a head outside 0..59 (that exchange is skipped).

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/control/elements.h"
#include "engine/core/sys.h"
#include "link/contract/board_files.h"

namespace kestro {

using BoardEvent = board::Event;

class CBoard {
public:
    static constexpr std::int16_t kCapacity = board::kCapacity;

    // The references and the files' host paths (resolved once, so the tick allocates nothing).
    void Attach(ControlElements& elements, const CSys& sys);
    // Load: the queue empty with event 100 in it, the event file reset.
    void Init();
    // The description rewritten and the event file reset; queues 102. At load and on event 100.
    void WriteDescription();
    // The values, every board period steps.
    void WriteValues();
    // One exchange with the event file, every tick.
    void Exchange();
    // Appends an event to the outgoing queue (a full queue drops it).
    void Queue(std::int16_t code, std::int16_t index, float value);

    std::int16_t taken() const { return taken_; }
    int queued() const { return queued_; }

private:
    void ResetEventFile();
    void CarryOut(const BoardEvent& e);

    ControlElements* elements_ = nullptr;
    const CSys* sys_ = nullptr;
    std::filesystem::path descriptionPath_, valuePath_, eventPath_;
    std::string descriptionName_; // GBK, for the message
    std::int16_t taken_ = 0;      // the ring position taken up to
    std::array<BoardEvent, kCapacity> received_{};
    std::array<BoardEvent, kCapacity> queue_{};
    int queued_ = 0;
    std::vector<float> values_; // PV, MV of every regulator, then PV of every gauge
};

} // namespace kestro
