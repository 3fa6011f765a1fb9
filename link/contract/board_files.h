#pragma once
// The board's three files on the working disk, as the engine writes them and a debug tool reads
// them: the layout, a length-checked reader of the description and the values, and the other
// side's way of putting an event into the ring.
//
// Description: int16 counts (regulators, gauges, manual operators, switches); then the first 65
// bytes of every regulator record, the first 40 of every gauge record, every 16-byte manual
// record, and every switch's 12-byte name with its state byte.
// Values: byte 0 a flag (0 after a new description), then PV and MV of every regulator and PV of
// every gauge (float32).
// Events: int16 capacity (60), int16 head (next free slot), 60 events of 8 bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::board {

inline constexpr std::int16_t kCapacity = 60;
inline constexpr int kHeadOffset = 2;
inline constexpr int kEventOffset = 4;
inline constexpr int kRegulatorBytes = 65;
inline constexpr int kGaugeBytes = 40;
inline constexpr int kManualBytes = 16;
inline constexpr int kSwitchBytes = 13; // name and state

struct Event {
    std::int16_t code = 0;
    std::int16_t index = 0; // element number
    float value = 0;
};
static_assert(sizeof(Event) == 8);
inline constexpr int kEventFileBytes = kEventOffset + kCapacity * static_cast<int>(sizeof(Event));

// Event codes the engine writes: 100 at load (the board was reset), 102 a new description.
inline constexpr std::int16_t kEventDescribe = 100;
inline constexpr std::int16_t kEventDescribed = 102;

struct Description {
    int regulators = 0, gauges = 0, manuals = 0, switches = 0;
    std::vector<std::string> regulatorNames, gaugeNames, manualNames, switchNames; // GBK
    std::vector<float> manualValues;
    std::vector<std::uint8_t> switchStates;
};
// nullopt when the bytes are shorter than their counts say or a count is negative.
std::optional<Description> ParseDescription(std::string_view bytes);

struct Values {
    std::uint8_t flag = 0;
    std::vector<float> regulatorPV, regulatorMV, gaugePV;
};
std::optional<Values> ParseValues(std::string_view bytes, const Description& description);

// Writes one event at the ring's head and moves the head on, the event file opened exclusively
// (a busy file is tried again every 10 ms, up to `attempts` times). False when the file cannot be
// opened or is not a ring of 60.
bool SendEvent(const std::filesystem::path& eventFile, const Event& event, int attempts = 100);

} // namespace kestro::board
