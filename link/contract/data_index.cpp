#include "link/contract/data_index.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestro {

namespace {

[[noreturn]] __attribute__((format(printf, 1, 2))) void ThrowIndexError(const char* utf8Format,
                                                                        ...) {
    va_list args;
    va_start(args, utf8Format);
    std::string text = platform::GbkVFormat(utf8Format, args);
    va_end(args);
    throw DataIndexError(std::move(text));
}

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

DataIndex ReadDataIndex(std::string_view workDisk, const std::filesystem::path& modelDir) {
    DataIndex index;
    FileNameTable& fileNames = index.fileNames;
    index.driveLetter =
        workDisk.empty() ? 0
                         : static_cast<char>(std::toupper(static_cast<unsigned char>(workDisk[0])));
    if (index.driveLetter < 'C' || index.driveLetter > 'Z')
        ThrowIndexError("虚拟盘号超出范围(C-Z)");

    // The station number is the decimal number after the drive letter; range-checked before it
    // is narrowed so that a huge number cannot wrap into the range.
    const std::string disk(workDisk);
    const char* number = disk.c_str() + 1;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(number, &end, 10);
    if (end == number || errno == ERANGE || parsed < 1 || parsed > 35)
        ThrowIndexError("工作站号超出范围(1-35)");
    index.station = static_cast<int>(parsed);
    // The working disk must be there, and a default one private: a missing folder would drop
    // every command and the score sheet without a word.
    if (const std::string problem = platform::DriveProblem(index.driveLetter); !problem.empty())
        ThrowIndexError("工作盘%c:不能使用：%s", index.driveLetter, problem.c_str());
    index.stationDigit = index.station <= 9 ? static_cast<char>('0' + index.station)
                                            : static_cast<char>('A' + index.station - 10);

    std::snprintf(fileNames[kIndexFile].data(), fileNames[kIndexFile].size(), "pmdata%02d.idx",
                  index.station);
    const char* indexName = fileNames[kIndexFile].data();

    // The value of each key, the later one winning.
    std::array<std::string, kKeyCount> values;
    // Only a regular file: a FIFO or a device there would hang or never end the load. A missing
    // index shows as its missing keys below.
    std::FILE* file = platform::OpenRegularForReading(platform::ResolvePath(indexName, modelDir));
    if (file == nullptr && errno != ENOENT && errno != ENOTDIR)
        ThrowIndexError("无法打开文件%s!", indexName);
    if (file != nullptr) {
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

    const std::string drive = std::string(1, index.driveLetter) + ":\\";
    auto store = [&](int entry, const std::string& name, const char* key) {
        if (name.size() > kMaxFileName)
            ThrowIndexError("数据文件%s中%s的文件名太长(最多31个字符)!", indexName, key);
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
            store(key.entry, drive + value + index.stationDigit, key.key);
            break;
        case NameRule::OnDrive:
            store(key.entry, drive + value, key.key);
            break;
        case NameRule::MarkFile:
            store(key.entry, HoldsFolderOrDrive(value) ? value : drive + value, key.key);
            break;
        case NameRule::StateFiles:
            for (int s = 1; s <= 16; ++s)
                store(StateFileEntry(s), value + kStateDigits[s - 1] + index.stationDigit, key.key);
            break;
        }
    }
    store(kMaxSpeedFile, drive + "maxspeed.dat", "maxspeed.dat");

    for (const IndexKey& key : kIndexKeys)
        if (fileNames[key.entry][0] == '\0') ThrowIndexError("在%s.中缺少%s", indexName, key.key);

    return index;
}

void DeleteExchangeFiles(const FileNameTable& fileNames, const std::filesystem::path& modelDir) {
    for (int entry : kStaleEntries) {
        std::error_code ignored;
        std::filesystem::remove(platform::ResolvePath(fileNames[entry].data(), modelDir), ignored);
    }
}

} // namespace kestro
