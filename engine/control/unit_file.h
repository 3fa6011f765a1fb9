#pragma once
// The unit parameter file (the Unit entry of the data index): a naming pass that numbers, names
// and allocates the control elements of its "$VALVE", "$REGULATOR", "$GAUGE", "$MANUAL" and
// "$TSWITCH" sections, then a definition pass that hands every section to its reader, then the
// checks that every element and every topology unit was defined exactly once.

#include <array>

#include "engine/control/elements.h"
#include "engine/core/model.h"
#include "engine/core/sys.h"
#include "engine/core/unit.h"

namespace kestro {

// Element limits of one model.
constexpr int kMaxValve = 1200;     // MAX_VALVE
constexpr int kMaxRegul = 800;      // MAX_REGUL
constexpr int kMaxGauge = 800;      // MAX_GAUGE
constexpr int kMaxManua = 2000;     // MAX_MANUA
constexpr int kMaxTswit = 1200;     // MAX_TSWIT
constexpr int kMaxElementName = 11; // characters of an element name (12-byte fields)

// families[type] is the family of unit type 1..33 (entry 0 unused). The valves and switches must
// be linked before (CValve::Link, CTswitch::Link). Throws LoadError.
void ReadUnitFile(Model& model, ControlElements& elements,
                  const std::array<CUnit*, kTypeCount + 1>& families);

} // namespace kestro
