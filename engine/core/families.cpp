#include "engine/core/families.h"

#include "engine/core/family_registry.h"

namespace kestro {

// The classes of the registry rows and the makers their files define.
#define KESTRO_DECLARE_MAKER(number, keyword, Family)                                              \
    class Family;                                                                                  \
    template <> std::unique_ptr<CUnit> MakeFamily<Family>(Model & model, int type);
KESTRO_FAMILIES(KESTRO_DECLARE_MAKER)
#undef KESTRO_DECLARE_MAKER

namespace {

using FamilyMaker = std::unique_ptr<CUnit> (*)(Model&, int);

// The maker of each type, by type number (entry 0 unused).
#define KESTRO_MAKER(number, keyword, Family) &MakeFamily<Family>,
constexpr FamilyMaker kMakers[kTypeCount + 1] = {nullptr, KESTRO_FAMILIES(KESTRO_MAKER)};
#undef KESTRO_MAKER

} // namespace

UnitFamilies::UnitFamilies(Model& model) {
    for (int type = 1; type <= kTypeCount; ++type) {
        owned_[type] = kMakers[type](model, type);
        table_[type] = owned_[type].get();
    }
}

UnitFamilies::~UnitFamilies() = default;

} // namespace kestro
