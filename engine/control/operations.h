#pragma once
// The operations that stations and the board carry out on the control elements, with one set of
// rules: regulator mode (manual, automatic, cascade), output (only while manual), set value,
// manual value, switch on and off. Indexes are element numbers, checked here; values that are
// not finite are refused.

#include <cstdint>

#include "engine/control/elements.h"

namespace kestro {

// Codes 200, 201, 202, 210, 211, 300, 400 and 401 of the station link. False for another code,
// an index outside its table or a value that is not finite; true otherwise, also for an output
// that a regulator in automatic does not take (it is still an operation to pass on).
bool ApplyElementOperation(ControlElements& elements, int code, int index, float value);

} // namespace kestro
