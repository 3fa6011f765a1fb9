#include "engine/core/sys.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "engine/core/load_error.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestro {

namespace {

constexpr int kMaxIndexLine = 500; // characters of an index line that are read
constexpr std::size_t kMaxFileName = 31;

// How a key's value becomes the name of its table entry.
enum class NameRule { Unchanged, OnDriveWithStation, OnDrive, MarkFile, StateFiles };

struct IndexKey {
    const char* key;
    int entry;
    NameRule rule;
};

// In the order in which missing keys are reported.
constexpr IndexKey kIndexKeys[] = {
    {"Basic", kBasicFile, NameRule::Unchanged},
    {"Process", kProcessFile, NameRule::Unchanged},
    {"Unit", kUnitFile, NameRule::Unchanged},
    {"UpDown1", kUpDown1File, NameRule::OnDriveWithStation},
    {"UpDown2", kUpDown2File, NameRule::OnDriveWithStation},
    {"DownUp1", kDownUp1File, NameRule::OnDriveWithStation},
    {"DownUp2", kDownUp2File, NameRule::OnDriveWithStation},
    {"Command", kCommandFile, NameRule::OnDriveWithStation},
    {"Mark", kMarkFile, NameRule::MarkFile},
    {"Table", kTableFile, NameRule::Unchanged},
    {"State", kFirstStateFile, NameRule::StateFiles},
    {"Board", kBoardFile, NameRule::OnDrive},
    {"Stream", kStreamFile, NameRule::Unchanged},
};
constexpr int kKeyCount = sizeof kIndexKeys / sizeof kIndexKeys[0];

// Exchange files of an earlier run, removed at load.
constexpr int kStaleEntries[] = {kUpDown1File, kUpDown2File,  kDownUp1File, kDownUp2File,
                                 kCommandFile, kMaxSpeedFile, kBoardFile};

constexpr char kStateDigits[] = "123456789ABCDEFG";

bool IsScanfSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The fields of an index line as the pattern "%[^ =]%[ =]%s" finds them.
struct IndexLine {
    int fields = 0;
    std::string key;
    std::string value;
};

IndexLine SplitIndexLine(const std::string& line) {
    IndexLine out;
    std::size_t i = 0;
    while (i < line.size() && line[i] != ' ' && line[i] != '=') ++i;
    if (i == 0) return out;
    out.key = line.substr(0, i);
    out.fields = 1;

    const std::size_t separator = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '=')) ++i;
    if (i == separator) return out;
    out.fields = 2;

    while (i < line.size() && IsScanfSpace(line[i])) ++i;
    const std::size_t value = i;
    while (i < line.size() && !IsScanfSpace(line[i])) ++i;
    if (i == value) return out;
    out.value = line.substr(value, i - value);
    out.fields = 3;
    return out;
}

// Reads one line (without its newline), keeping at most kMaxIndexLine characters of it.
bool ReadIndexLine(std::FILE* file, std::string& line) {
    line.clear();
    bool any = false;
    for (int c; (c = std::getc(file)) != EOF;) {
        any = true;
        if (c == '\n') break;
        if (line.size() < static_cast<std::size_t>(kMaxIndexLine))
            line.push_back(static_cast<char>(c));
    }
    return any;
}

// True when a GBK name holds a "\" or ":" of its own (not the trail byte of a double-byte
// character).
bool HoldsFolderOrDrive(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (byte == '\\' || byte == ':') return true;
    }
    return false;
}

} // namespace

CSys::CSys() : units(kMaxUnit + 1), typeIndex(kTypeSlots) {
    std::strcpy(units[0].name, kEnvironmentName);
}

void CSys::ReadIndex(bool deleteExchangeFiles) {
    driveLetter = workDisk.empty()
                      ? 0
                      : static_cast<char>(std::toupper(static_cast<unsigned char>(workDisk[0])));
    if (driveLetter < 'C' || driveLetter > 'Z') ThrowLoadError("虚拟盘号超出范围(C-Z)");

    // The station number is the decimal number after the drive letter; range-checked before it
    // is narrowed so that a huge number cannot wrap into the range.
    const char* number = workDisk.c_str() + 1;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(number, &end, 10);
    if (end == number || errno == ERANGE || parsed < 1 || parsed > 35)
        ThrowLoadError("工作站号超出范围(1-35)");
    station = static_cast<int>(parsed);
    stationDigit =
        station <= 9 ? static_cast<char>('0' + station) : static_cast<char>('A' + station - 10);

    for (auto& name : fileNames) name.fill(0);
    std::snprintf(fileNames[kIndexFile].data(), fileNames[kIndexFile].size(), "pmdata%02d.idx",
                  station);
    const char* indexName = fileNames[kIndexFile].data();

    // The value of each key, the later one winning.
    std::array<std::string, kKeyCount> values;
    if (std::FILE* file = std::fopen(Resolve(indexName).c_str(), "r")) {
        std::string text;
        while (ReadIndexLine(file, text)) {
            const IndexLine line = SplitIndexLine(text);
            if (!line.key.empty() && line.key[0] == '$') break;
            if (line.fields < 3 || line.key[0] == '/') continue;
            for (int k = 0; k < kKeyCount; ++k)
                if (line.key == kIndexKeys[k].key) values[k] = line.value;
        }
        std::fclose(file);
    }

    const std::string drive = std::string(1, driveLetter) + ":\\";
    auto store = [&](int entry, const std::string& name, const char* key) {
        if (name.size() > kMaxFileName)
            ThrowLoadError("数据文件%s中%s的文件名太长(最多31个字符)!", indexName, key);
        std::memcpy(fileNames[entry].data(), name.data(), name.size());
    };
    for (int k = 0; k < kKeyCount; ++k) {
        const IndexKey& key = kIndexKeys[k];
        const std::string& value = values[k];
        if (value.empty()) continue;
        switch (key.rule) {
        case NameRule::Unchanged:
            store(key.entry, value, key.key);
            break;
        case NameRule::OnDriveWithStation:
            store(key.entry, drive + value + stationDigit, key.key);
            break;
        case NameRule::OnDrive:
            store(key.entry, drive + value, key.key);
            break;
        case NameRule::MarkFile:
            store(key.entry, HoldsFolderOrDrive(value) ? value : drive + value, key.key);
            break;
        case NameRule::StateFiles:
            for (int s = 1; s <= 16; ++s)
                store(StateFileEntry(s), value + kStateDigits[s - 1] + stationDigit, key.key);
            break;
        }
    }
    store(kMaxSpeedFile, drive + "maxspeed.dat", "maxspeed.dat");

    for (const IndexKey& key : kIndexKeys)
        if (fileNames[key.entry][0] == '\0') ThrowLoadError("在%s.中缺少%s", indexName, key.key);

    if (!deleteExchangeFiles) return;
    for (int entry : kStaleEntries) {
        std::error_code ignored;
        std::filesystem::remove(Resolve(FileName(entry)), ignored);
    }
}

int CSys::FindUnit(std::string_view name) const {
    for (int i = 1; i <= unitCount && i < static_cast<int>(units.size()); ++i)
        if (platform::EqualsNoCase(units[i].name, name)) return i;
    return 0;
}

std::filesystem::path CSys::Resolve(std::string_view windowsName) const {
    return platform::ResolvePath(windowsName, modelDir);
}

} // namespace kestro
