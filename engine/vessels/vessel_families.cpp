/*
 * Turns a vessel type number into a new family object owned by the caller. The number selects a
 * keyword, and the keyword selects the class, so a type with no matching keyword ends in nullptr.
 */
#include "engine/vessels/vessel_families.h"

#include <cstring>

#include "engine/vessels/atank.h"
#include "engine/vessels/btank.h"
#include "engine/vessels/cdtank.h"
#include "engine/vessels/ctank.h"
#include "engine/vessels/dtank.h"
#include "engine/vessels/ttank.h"
#include "engine/vessels/wtank.h"

namespace kestro {

std::unique_ptr<CUnit> MakeVesselFamily(Model& model, int type) {
    (void)model;
    // The number indexes the table unchecked, so the caller must pass one the table holds.
    const char* keyword = kTypeKeywords[type];
    (void)keyword;
    // One line per built family: if (std::strcmp(keyword, "DTANK") == 0) return ...;
    if (std::strcmp(keyword, "DTANK") == 0) return std::make_unique<CDtank>(model);
    if (std::strcmp(keyword, "ATANK") == 0) return std::make_unique<CAtank>(model);
    if (std::strcmp(keyword, "BTANK") == 0) return std::make_unique<CBtank>(model);
    if (std::strcmp(keyword, "CTANK") == 0) return std::make_unique<CCtank>(model);
    if (std::strcmp(keyword, "WTANK") == 0) return std::make_unique<CWtank>(model);
    // The comparison takes whole words, so CDTANK is not caught by the DTANK test above.
    if (std::strcmp(keyword, "CDTANK") == 0) return std::make_unique<CCondens>(model);
    if (std::strcmp(keyword, "TTANK") == 0) return std::make_unique<CTtank>(model);
    return nullptr;
}

} // namespace kestro
