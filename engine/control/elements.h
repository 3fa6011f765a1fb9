#pragma once
// The control elements of one engine, owned by the document.

#include "engine/control/gaug.h"
#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/control/tswitch.h"
#include "engine/control/valve.h"

namespace kestro {

struct ControlElements {
    explicit ControlElements(Model& model) : regulators(model) {}
    CGaug gauges;
    CReg regulators;
    CManu manuals;
    CTswitch switches;
    CValve valves;
};

} // namespace kestro
