#include "engine/exchangers/exchanger_families.h"

#include <cstring>

namespace kestro {

std::unique_ptr<CUnit> MakeExchangerFamily(Model& model, int type) {
    (void)model;
    const char* keyword = kTypeKeywords[type];
    (void)keyword;
    // One line per built family: if (std::strcmp(keyword, "GHEXC") == 0) return ...;
    return nullptr;
}

} // namespace kestro
