#pragma once
// The vessel unit families built so far, by type number.

#include <memory>

#include "engine/core/model.h"
#include "engine/core/unit.h"

namespace kestro {

// The family object of vessel type `type` (a number of kTypeKeywords); nullptr when the type is
// no vessel or its model is not built yet.
std::unique_ptr<CUnit> MakeVesselFamily(Model& model, int type);

} // namespace kestro
