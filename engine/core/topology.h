#pragma once
// The plant topology file: units, their types and the streams that join them.

#include <array>

#include "engine/core/model.h"
#include "engine/core/sys.h"

namespace kestro {

class CUnit;
class CReg;
class CManu;
class CGaug;

// Reads the Process file of the data index: the model title, the topology unit table, the
// per-type unit lists and the stream names with their source and destination units; then writes
// the listing "pmpm.out" in the model folder. Throws LoadError.
void ReadTopology(Model& model);

// Sets every family's count from its type's counter and attaches the families in type order
// 1..33. families[type] is the family of that type number (entry 0 unused).
void AttachFamilies(Model& model, const std::array<CUnit*, kTypeCount + 1>& families,
                    CReg* regulators, CManu* manuals, CGaug* gauges);

} // namespace kestro
