#pragma once
// CSys: the data index of the model (file name table, link/contract/data_index.h), the run state,
// the unit-type lookup (family_registry.h) and the topology unit table.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/family_registry.h"
#include "link/contract/data_index.h"

namespace kestro {

constexpr int kMaxUnit = 500;  // MAX_UNIT: units in the topology
constexpr int kMostUnit = 500; // MOST_UNIT: units of one type
constexpr int kUnitStrm = 64;  // UNIT_STRM: streams on one unit line
constexpr int kTypeSlots = 51; // per-type tables are sized 51 (state file layout)

// Topology unit record, 148 bytes.
struct TopologyUnit {
    std::uint8_t spare = 0;
    char name[13] = {};                   // at most 12 characters
    std::int16_t type = 0;                // unit type number
    std::int16_t position = 0;            // number inside its family, 1..
    std::int16_t streamCount = 0;         // 1..64
    std::int16_t streams[kUnitStrm] = {}; // +k inflow, -k outflow, in line order
};
static_assert(sizeof(TopologyUnit) == 148);

class CSys {
public:
    CSys();

    // Reads the data index (working-disk text already set) and builds the file name table, then
    // deletes stale exchange files unless a tool only wants the names. Throws LoadError.
    void ReadIndex(bool deleteExchangeFiles = true);

    // Unit-type number for an exact (case-sensitive) keyword, 0 if none.
    static int FindType(std::string_view keyword) { return TypeNumber(keyword); }
    // Topology unit number 1..unitCount for a name compared case-insensitively, 0 if none.
    int FindUnit(std::string_view name) const;

    // File name table entry (GBK text, at most 31 characters; "" when not given).
    const char* FileName(int entry) const { return fileNames[entry].data(); }
    // Host path of a file name of the table or of a model file: names without a drive or folder
    // are taken relative to the model folder.
    std::filesystem::path Resolve(std::string_view windowsName) const;

    // --- data index inputs ---
    std::filesystem::path modelDir; // the "user" model folder
    std::string workDisk;           // working-disk text: drive letter and station number
    char driveLetter = 0;           // upper-case C..Z
    int station = 0;                // 1..35
    char stationDigit = 0;          // '1'..'9', 'A'..'Z'

    FileNameTable fileNames{};

    // --- run state ---
    char title[128] = {};         // first line of the topology file
    std::uint8_t speedCode = 0;   // measured speed capability 2..9
    std::uint8_t frozen = 0;      // 1: the model does not advance
    std::uint32_t tickCount = 0;  // completed model steps
    std::int16_t boardPeriod = 1; // steps between board value writes
    std::int16_t viewPeriod = 1;  // steps between view refreshes

    // --- constants of the model ---
    double referenceT = 298.15;  // K
    double referenceP = 101.325; // kPa
    static constexpr const char* kEnvironmentName = "ENVIRO";

    // --- topology ---
    std::vector<TopologyUnit> units; // 0..kMaxUnit, record 0 is the environment
    std::int16_t unitCount = 0;
    std::array<std::int16_t, kTypeSlots> typeCounters{};
    // typeIndex[type][i]: topology number of the family's unit i (1..counter)
    std::vector<std::array<std::int16_t, kMaxUnit + 1>> typeIndex;
};

} // namespace kestro
