#include "engine/core/families.h"

#include <cstring>
#include <utility>

#include "engine/control/node.h"
#include "engine/core/placeholder_family.h"
#include "engine/exchangers/exchanger_families.h"
#include "engine/vessels/vessel_families.h"

namespace kestro {

int UnitFamilies::TypeOf(const char* keyword) {
    for (int type = 1; type <= kTypeCount; ++type)
        if (std::strcmp(kTypeKeywords[type], keyword) == 0) return type;
    return 0;
}

UnitFamilies::UnitFamilies(Model& model) {
    const int node = TypeOf("NODE");
    const int pnode = TypeOf("PNODE");
    for (int type = 1; type <= kTypeCount; ++type) {
        if (type == node)
            owned_[type] = std::make_unique<CNode>(model);
        else if (type == pnode)
            owned_[type] = std::make_unique<CPnode>(model);
        else if (auto vessel = MakeVesselFamily(model, type))
            owned_[type] = std::move(vessel);
        else if (auto exchanger = MakeExchangerFamily(model, type))
            owned_[type] = std::move(exchanger);
        else if (type == 18 || (type >= 20 && type <= 32))
            // Registration-only types: their units exist and must be defined, but never step.
            owned_[type] = std::make_unique<CPlaceholderFamily>(model, type);
        else
            // Models not built yet: loading ends naming the type once the model uses it.
            owned_[type] = std::make_unique<CUnbuiltFamily>(model, type);
        table_[type] = owned_[type].get();
    }
}

UnitFamilies::~UnitFamilies() = default;

} // namespace kestro
