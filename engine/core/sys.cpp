#include "engine/core/sys.h"

#include <cstring>

#include "engine/core/load_error.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestro {

const std::array<const char*, kTypeCount + 1> kTypeKeywords = {
    "N.A.",   "NODE",   "TDIST",  "GHEXC",  "WTANK",  "CDTANK", "PDIST",  "DTANK",  "TTANK",
    "TREAC",  "THEAT",  "ATANK",  "BTANK",  "CTANK",  "PNODE",  "TYPE15", "TYPE16", "TYPE17",
    "TYPE18", "TYPE19", "TYPE20", "TYPE21", "TYPE22", "TYPE23", "TYPE24", "TYPE25", "TYPE26",
    "TYPE27", "TYPE28", "TYPE29", "TYPE30", "TYPE31", "TYPE32", "SHEXC",
};

CSys::CSys() : units(kMaxUnit + 1), typeIndex(kTypeSlots) {
    std::strcpy(units[0].name, kEnvironmentName);
}

void CSys::ReadIndex(bool deleteExchangeFiles) {
    try {
        const DataIndex index = ReadDataIndex(workDisk, modelDir);
        driveLetter = index.driveLetter;
        station = index.station;
        stationDigit = index.stationDigit;
        fileNames = index.fileNames;
    } catch (const DataIndexError& e) {
        throw LoadError(e.what());
    }
    if (deleteExchangeFiles) DeleteExchangeFiles(fileNames, modelDir);
}

int CSys::FindType(std::string_view keyword) const {
    for (int type = 1; type <= kTypeCount; ++type)
        if (keyword == kTypeKeywords[type]) return type;
    return 0;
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
