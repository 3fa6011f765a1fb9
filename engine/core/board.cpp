/*
 * Lets a debug tool watch and operate the control elements through a description, a value and an
 * event file. Attach comes first, since it supplies the elements and paths the other methods use;
 * Init then empties the queue and resets the ring. WriteDescription also sizes the buffer that
 * WriteValues fills, so values are written only after a description. Exchange swaps events with
 * the ring and hands the received ones to CarryOut, which changes an element or starts a new
 * description. The position taken_ links one exchange to the next and must agree with the head in
 * the file.
 */
#include "engine/core/board.h"

#include <cmath>
#include <cstring>

#include "engine/control/operations.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {

namespace {

constexpr unsigned kOpenFlags =
    platform::kRead | platform::kWrite | platform::kCreate | platform::kRegular;

// Copies the object's memory as it stands, so T must be trivially copyable and its layout is the
// file layout.
template <class T> void Append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

// Keeps pointers, so both objects must outlive the board. The data index must have been read
// before, because the file names come from it.
void CBoard::Attach(ControlElements& elements, const CSys& sys) {
    elements_ = &elements;
    sys_ = &sys;
    descriptionName_ = sys.FileName(kUpDown1File);
    descriptionPath_ = sys.Resolve(sys.FileName(kUpDown1File));
    valuePath_ = sys.Resolve(sys.FileName(kUpDown2File));
    eventPath_ = sys.Resolve(sys.FileName(kBoardFile));
}

void CBoard::Init() {
    received_.fill(BoardEvent{});
    queued_ = 0;
    taken_ = 0;
    Queue(board::kEventDescribe, 0, 0);
    ResetEventFile();
}

// Clears all events. After tick 0 the head and taken_ are both left alone, so they still agree and
// the next exchange does not take the cleared slots for news.
void CBoard::ResetEventFile() {
    platform::File f = platform::File::Open(eventPath_, kOpenFlags);
    if (!f) return;
    const std::int16_t capacity = kCapacity;
    f.WriteAt(0, &capacity, sizeof capacity);
    // A restart begins the ring afresh; a rewrite during a run keeps the other side's head.
    if (sys_ != nullptr && sys_->tickCount == 0) {
        const std::int16_t head = 0;
        f.WriteAt(board::kHeadOffset, &head, sizeof head);
        taken_ = 0;
    }
    const std::array<BoardEvent, kCapacity> empty{};
    f.WriteAt(board::kEventOffset, empty.data(), sizeof empty);
}

void CBoard::WriteDescription() {
    if (elements_ == nullptr) return;
    ResetEventFile();
    ControlElements& e = *elements_;
    // The value file's buffer follows the tables (read after Init); the steps reuse it.
    values_.assign(static_cast<std::size_t>(2 * e.regulators.table.count + e.gauges.count), 0.0f);
    std::string description;
    Append(description, static_cast<std::int16_t>(e.regulators.table.count));
    Append(description, static_cast<std::int16_t>(e.gauges.count));
    Append(description, static_cast<std::int16_t>(e.manuals.count));
    Append(description, static_cast<std::int16_t>(e.switches.count));
    // The tables count from 1, so record 0 is never written. Only the leading bytes of regulators
    // and gauges go out, which ties the order of their first fields to the file layout.
    for (int i = 1; i <= e.regulators.table.count; ++i)
        description.append(reinterpret_cast<const char*>(&e.regulators[i]), board::kRegulatorBytes);
    for (int i = 1; i <= e.gauges.count; ++i)
        description.append(reinterpret_cast<const char*>(&e.gauges[i]), board::kGaugeBytes);
    for (int i = 1; i <= e.manuals.count; ++i) Append(description, e.manuals[i]);
    for (int i = 1; i <= e.switches.count; ++i) {
        description.append(e.switches[i].name, sizeof e.switches[i].name);
        description.push_back(static_cast<char>(e.switches.Read(i)));
    }
    // The description must be in place before the flag is cleared and the event queued, or the
    // tool could be told of a file that is not there yet. A failed save does neither.
    if (!platform::SaveFileAtomically(descriptionPath_, description)) {
        platform::MessageBox(
            platform::GbkFormat("KEL调试小环境无法打开文件%s!", descriptionName_.c_str()),
            platform::ErrorCaption(), platform::Icon::Warning);
        return;
    }
    if (platform::File f = platform::File::Open(valuePath_, kOpenFlags)) {
        const std::uint8_t flag = 0;
        f.WriteAt(0, &flag, sizeof flag);
    }
    Queue(board::kEventDescribed, 0, 0);
}

void CBoard::WriteValues() {
    if (elements_ == nullptr) return;
    platform::File f = platform::File::Open(valuePath_, kOpenFlags);
    if (!f) return;
    std::uint8_t flag = 0;
    f.ReadAt(0, &flag, sizeof flag); // the other side's flag stays as it is
    const ControlElements& e = *elements_;
    std::size_t k = 0;
    const int nR = e.regulators.table.count;
    const int nG = e.gauges.count;
    // The buffer is empty until the first description, and its size differs if the tables have
    // changed since; in both cases the file is left alone. Two regulators and three gauges need 2
    // * 2 + 3 = 7 floats, 28 bytes from offset 1.
    if (values_.size() != static_cast<std::size_t>(2 * nR + nG)) return;
    for (int i = 1; i <= nR; ++i) {
        values_[k++] = e.regulators[i].PV;
        values_[k++] = e.regulators[i].MV;
    }
    for (int i = 1; i <= nG; ++i) values_[k++] = e.gauges[i].PV;
    if (!values_.empty()) f.WriteAt(1, values_.data(), values_.size() * sizeof(float));
}

void CBoard::Queue(std::int16_t code, std::int16_t index, float value) {
    // Events wait here over ticks whose exchange is skipped. The limit also keeps one exchange
    // from writing more than a single lap of the ring.
    if (queued_ >= kCapacity) return;
    queue_[static_cast<std::size_t>(queued_++)] = BoardEvent{code, index, value};
}

void CBoard::Exchange() {
    std::int16_t head = 0;
    std::int16_t newHead = 0;
    bool receivedAny = false;
    {
        // 1. Exclusively; locked by the other side: this tick has no exchange.
        platform::File f = platform::File::Open(eventPath_, kOpenFlags, platform::Share::Exclusive);
        if (!f) return;
        // 2. The head, and the ring when the other side has written.
        if (!f.ReadAt(board::kHeadOffset, &head, sizeof head) || head < 0 || head >= kCapacity)
            return;
        // An unmoved head means nothing new. The ring is read before the engine's own events are
        // written into it.
        if (head != taken_) {
            if (!f.ReadAt(board::kEventOffset, received_.data(), sizeof received_)) return;
            receivedAny = true;
        }
        // 3. The engine's events from the head on, and the head past them.
        newHead = head;
        if (queued_ > 0) {
            for (int k = 0; k < queued_; ++k) {
                // Wraps at the end of the ring: with head 58, the events k = 0..3 go to slots 58,
                // 59, 0 and 1.
                const int slot = (head + k) % kCapacity;
                f.WriteAt(board::kEventOffset +
                              static_cast<std::uint64_t>(slot) * sizeof(BoardEvent),
                          &queue_[static_cast<std::size_t>(k)], sizeof(BoardEvent));
            }
            newHead = static_cast<std::int16_t>((head + queued_) % kCapacity);
            f.WriteAt(board::kHeadOffset, &newHead, sizeof newHead);
            queued_ = 0;
        }
    } // 4. Closed.
    // 5. What the other side wrote, in order; the engine's own events are never read back.
    const std::int16_t from = taken_;
    // Set before the events are carried out, because a description at tick 0 resets taken_ to 0
    // and a later assignment would undo that. With taken_ 58, head 2 and three queued events,
    // slots 58, 59, 0 and 1 are carried out and taken_ becomes 5. The file has to be closed by
    // then, since a description opens it again.
    taken_ = newHead;
    if (!receivedAny) return;
    for (int slot = from; slot != head; slot = (slot + 1) % kCapacity)
        CarryOut(received_[static_cast<std::size_t>(slot)]);
}

void CBoard::CarryOut(const BoardEvent& event) {
    ControlElements& e = *elements_;
    const int i = event.index;
    const float v = event.value;
    const bool finite = std::isfinite(v);
    const bool regulator = i >= 1 && i <= e.regulators.table.count;
    const bool gauge = i >= 1 && i <= e.gauges.count;
    switch (event.code) {
    case board::kEventDescribe:
        WriteDescription();
        return;
    case 203:
        // The range is tested before the cast, as converting a float outside it to a byte is
        // undefined. Fractions are cut off: 1.9 gives 1.
        if (regulator && finite && v >= 0 && v <= 255)
            e.regulators[i].reverse = static_cast<std::uint8_t>(v);
        return;
    case 204:
        if (regulator) e.regulators[i].aux_flag = 1;
        return;
    case 212:
    case 220:
    case 221:
    case 222:
    case 223:
    case 230:
    case 231:
    case 232: {
        if (!regulator || !finite) return;
        RegRecord& r = e.regulators[i];
        // The order of this array follows the event codes: 212 gives 0 (PV), 220..223 give 1..4
        // (HH to LO) and 230..232 give 5..7 (Kp, Ti, Td). A new field needs its code and its place
        // changed together.
        float* const fields[] = {&r.PV, &r.HH, &r.HI, &r.LL, &r.LO, &r.Kp, &r.Ti, &r.Td};
        const int k = event.code == 212  ? 0
                      : event.code < 230 ? event.code - 219
                                         : event.code - 225;
        *fields[k] = v;
        return;
    }
    case 500:
    case 510:
    case 511:
    case 512:
    case 513: {
        if (!gauge || !finite) return;
        GaugRecord& g = e.gauges[i];
        // Same scheme for gauges: 500 gives 0 (PV), 510 gives 1 (HH) and 513 gives 4 (LO).
        float* const fields[] = {&g.PV, &g.HH, &g.HI, &g.LL, &g.LO};
        *fields[event.code == 500 ? 0 : event.code - 509] = v;
        return;
    }
    default:
        // The operations of the station link (200..202, 210, 211, 300, 400, 401).
        ApplyElementOperation(e, event.code, event.index, v);
        return;
    }
}

} // namespace kestro
