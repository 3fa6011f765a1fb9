#include "engine/vessels/vessel_families.h"

#include <cstring>

namespace kestro {

std::unique_ptr<CUnit> MakeVesselFamily(Model& model, int type) {
    (void)model;
    const char* keyword = kTypeKeywords[type];
    (void)keyword;
    // One line per built family: if (std::strcmp(keyword, "DTANK") == 0) return ...;
    return nullptr;
}

} // namespace kestro
