/*
 * Turns a unit type number into a new family object, owned by the caller, by matching the type's
 * keyword text.
 */
#include "engine/exchangers/exchanger_families.h"

#include <cstring>

#include "engine/exchangers/ghexc.h"
#include "engine/exchangers/pdist.h"
#include "engine/exchangers/shexc.h"
#include "engine/exchangers/tdist.h"

namespace kestro {

std::unique_ptr<CUnit> MakeExchangerFamily(Model& model, int type) {
    (void)model;
    // The type indexes the table unchecked, so it must be a valid position there.
    const char* keyword = kTypeKeywords[type];
    (void)keyword;
    // One line per built family: if (std::strcmp(keyword, "GHEXC") == 0) return ...;
    if (std::strcmp(keyword, "GHEXC") == 0) return std::make_unique<CGhexc>(model);
    // The keywords differ, so at most one test matches and their order is free.
    if (std::strcmp(keyword, "SHEXC") == 0) return std::make_unique<CShexc>(model);
    if (std::strcmp(keyword, "PDIST") == 0) return std::make_unique<CPlatdist>(model);
    if (std::strcmp(keyword, "TDIST") == 0) return std::make_unique<CTdist>(model);
    return nullptr;
}

} // namespace kestro
