/*
 * Loads the data index into the system table and answers name lookups on it. modelDir and workDisk
 * must be set before ReadIndex, and modelDir also before Resolve.
 */
#include "engine/core/sys.h"

#include <cstring>

#include "engine/core/load_error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestro {

CSys::CSys() : units(kMaxUnit + 1), typeIndex(kTypeSlots) {
    std::strcpy(units[0].name, kEnvironmentName);
}

void CSys::ReadIndex(bool deleteExchangeFiles) {
    try {
        // Fields are assigned only after the read succeeds, so a failure leaves them unchanged.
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

int CSys::FindUnit(std::string_view name) const {
    // The second bound keeps the search inside the table.
    for (int i = 1; i <= unitCount && i < static_cast<int>(units.size()); ++i)
        if (platform::EqualsNoCase(units[i].name, name)) return i;
    return 0;
}

std::filesystem::path CSys::Resolve(std::string_view windowsName) const {
    return platform::ResolvePath(windowsName, modelDir);
}

} // namespace kestro
