#pragma once
// The heat-exchange, reaction and column unit families built so far, by type number.

#include <memory>

#include "engine/core/model.h"
#include "engine/core/unit.h"

namespace kestro {

// The family object of exchanger type `type` (a number of kTypeKeywords); nullptr when the type is
// no exchanger or its model is not built yet.
std::unique_ptr<CUnit> MakeExchangerFamily(Model& model, int type);

} // namespace kestro
