#pragma once
// The 20 components of the vessel benches: the constants of a homologous series, with Tc, Pc and
// the enthalpy lines stepping from light to heavy, so that a vessel holds both phases.

#include <cstdio>

#include "engine/core/basic.h"

namespace kestro::bench {

constexpr int kComponents = 20;

inline void SetComponents(CBasic& basic) {
    basic.NC = kComponents;
    basic.components.assign(kComponents, Component{});
    for (int c = 0; c < kComponents; ++c) {
        Component& k = basic.components[c];
        std::snprintf(k.name, sizeof k.name, "C%d", c + 1);
        k.Mw = 18 + 6.0 * c;     // kg/kmol
        k.v = k.Mw / 800;        // m3/kmol
        k.Tc = 300 + 16.0 * c;   // K
        k.Pc = 6000 - 200.0 * c; // kPa
        k.a = 6 + 0.1 * c;
        k.CpL = k.bL = 80 + 8.0 * c; // kJ/(kmol K)
        k.CpV = k.bV = 40 + 6.0 * c;
        k.aV = 30000 + 1500.0 * c + (k.CpL - k.CpV) * (0.7 * k.Tc); // kJ/kmol
    }
}

} // namespace kestro::bench
