/*
 * Decodes the board's description and values from bytes already in memory, and appends events to
 * the ring in the event file. The description has to be parsed first: the values carry no counts
 * of their own, so ParseValues takes them from it. Both parsers give nothing at all when the bytes
 * run out, never a partly filled result, and ignore bytes left over at the end. SendEvent works on
 * the file itself and holds it exclusively while it reads the head and writes.
 */
#include "link/contract/board_files.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/files.h"

namespace kestro::board {

namespace {

// Reads from a byte range with every length checked.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <class T> bool Take(T& out) {
        // at_ never passes the end, so this subtraction cannot wrap. A failed Take leaves the
        // position and `out` as they were.
        if (bytes_.size() - at_ < sizeof out) return false;
        std::memcpy(&out, bytes_.data() + at_, sizeof out);
        at_ += sizeof out;
        return true;
    }
    bool Take(std::size_t size, std::string_view& out) {
        if (bytes_.size() - at_ < size) return false;
        // A view into the caller's bytes, not a copy.
        out = bytes_.substr(at_, size);
        at_ += size;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::string NameOf(std::string_view field) {
    const std::size_t end = field.find('\0');
    // A name that fills its field has no NUL; find then returns npos and the limit of 12 applies.
    return std::string(field.substr(0, std::min<std::size_t>(end, 12)));
}

} // namespace

std::optional<Description> ParseDescription(std::string_view bytes) {
    Reader in(bytes);
    std::int16_t counts[4];
    for (std::int16_t& n : counts)
        if (!in.Take(n) || n < 0) return std::nullopt;
    Description d;
    d.regulators = counts[0], d.gauges = counts[1], d.manuals = counts[2], d.switches = counts[3];
    std::string_view record;
    for (int i = 0; i < d.regulators; ++i) {
        if (!in.Take(kRegulatorBytes, record)) return std::nullopt;
        d.regulatorNames.push_back(NameOf(record));
    }
    for (int i = 0; i < d.gauges; ++i) {
        if (!in.Take(kGaugeBytes, record)) return std::nullopt;
        d.gaugeNames.push_back(NameOf(record));
    }
    for (int i = 0; i < d.manuals; ++i) {
        if (!in.Take(kManualBytes, record)) return std::nullopt;
        d.manualNames.push_back(NameOf(record));
        float value = 0;
        // The value follows the 12-byte name, in bytes 12 to 15 of the record; Take has already
        // made sure of all 16.
        std::memcpy(&value, record.data() + 12, sizeof value);
        d.manualValues.push_back(value);
    }
    for (int i = 0; i < d.switches; ++i) {
        if (!in.Take(kSwitchBytes, record)) return std::nullopt;
        d.switchNames.push_back(NameOf(record));
        d.switchStates.push_back(static_cast<std::uint8_t>(record[12]));
    }
    return d;
}

std::optional<Values> ParseValues(std::string_view bytes, const Description& d) {
    Reader in(bytes);
    Values v;
    if (!in.Take(v.flag)) return std::nullopt;
    for (int i = 0; i < d.regulators; ++i) {
        float pv = 0, mv = 0;
        if (!in.Take(pv) || !in.Take(mv)) return std::nullopt;
        v.regulatorPV.push_back(pv);
        v.regulatorMV.push_back(mv);
    }
    for (int i = 0; i < d.gauges; ++i) {
        float pv = 0;
        if (!in.Take(pv)) return std::nullopt;
        v.gaugePV.push_back(pv);
    }
    return v;
}

bool SendEvent(const std::filesystem::path& eventFile, const Event& event, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        platform::File f =
            platform::File::Open(eventFile, platform::kRead | platform::kWrite | platform::kRegular,
                                 platform::Share::Exclusive);
        if (!f) {
            // Only a file held by another opener is worth waiting for; other errors end the call
            // at once.
            if (errno != EWOULDBLOCK) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::int16_t capacity = 0, head = 0;
        if (!f.ReadAt(0, &capacity, sizeof capacity) || capacity != kCapacity ||
            !f.ReadAt(kHeadOffset, &head, sizeof head) || head < 0 || head >= kCapacity)
            return false;
        // The slot after 59 is 0. With head 59 the event goes to offset 4 + 59 * 8 = 476, the last
        // 8 of the file's 484 bytes.
        const std::int16_t next = static_cast<std::int16_t>((head + 1) % kCapacity);
        // The event is written before the head, so the head never points past a slot that is not
        // filled. If the event write fails, the head stays.
        return f.WriteAt(kEventOffset + static_cast<std::uint64_t>(head) * sizeof(Event), &event,
                         sizeof event) &&
               f.WriteAt(kHeadOffset, &next, sizeof next);
    }
    return false;
}

} // namespace kestro::board
