#pragma once
// A small model built by hand for the network tests: two components with simple linear
// enthalpies, streams added one by one, units of one family placed in the topology table, and
// parameter sections read from text held in memory.

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/model.h"
#include "engine/core/tests/support/model_text.h"
#include "engine/core/tokens.h"
#include "engine/core/unit.h"

namespace kestro::testing_network {

constexpr double kCelsius = 273.15;

// A water-like component 1 and an ethanol-like component 2.
inline void SetComponents(CBasic& basic) {
    basic.NC = 2;
    basic.components.assign(2, Component{});
    Component& w = basic.components[0];
    std::strcpy(w.name, "WATER");
    w.Mw = 18.015; // kg/kmol
    w.v = 0.018;   // m3/kmol
    w.Tc = 647.1;  // K
    w.Pc = 22064;  // kPa
    w.a = 7.227;
    w.CpL = w.bL = 75.3;
    w.aL = 0;
    w.CpV = w.bV = 33.6;
    w.aV = 56210; // kJ/kmol
    Component& e = basic.components[1];
    std::strcpy(e.name, "ETHANOL");
    e.Mw = 46.069;
    e.v = 0.0584;
    e.Tc = 513.9;
    e.Pc = 6148;
    e.a = 8.839;
    e.CpL = e.bL = 112.4;
    e.aL = 0;
    e.CpV = e.bV = 65.6;
    e.aV = 55006;
}

struct StreamSpec {
    const char* name;
    double T = 300;       // K
    double Pfr = 101.325; // kPa
    double Pto = 101.325; // kPa
    double F = 0;         // kmol/h
    double x1 = 1;        // mole fraction of component 1, the rest is component 2
    double V = 0;         // vapour fraction
    int from = 0;         // source unit (topology number)
    int to = 0;           // destination unit
};

class TinyModel {
public:
    TinyModel() { SetComponents(model.basic); }

    // Adds a stream with both value sets equal, as the stream file leaves them; returns its
    // number.
    int AddStream(const StreamSpec& def) {
        const int k = model.streams.AppendStream(def.name);
        StreamRecord& r = model.streams[k];
        r.from = static_cast<std::int16_t>(def.from);
        r.to = static_cast<std::int16_t>(def.to);
        r.Pfr = def.Pfr;
        r.Pto = def.Pto;
        r.F = def.F;
        r.Fmax = 1e16;
        ValueSet& s = r.set[0];
        s = ValueSet{};
        s.T = def.T;
        s.P = def.Pfr;
        s.V = def.V;
        s.x[0] = def.x1;
        s.x[1] = 1 - def.x1;
        s.E = def.V <= 0 ? model.basic.H(s.T, s.x, 0) : model.basic.H2(s.P, s.T, s.x, s.V);
        r.set[1] = s;
        r.Mw = model.basic.Mw(s.x);
        return k;
    }

    // Places a unit of `family` in the topology with the signed stream list and attaches the
    // family (all units of the family must be added before the first Attach).
    int AddUnit(CUnit& family, const char* name, std::initializer_list<int> streams) {
        const int n = ++model.sys.unitCount;
        TopologyUnit& u = model.sys.units[n];
        std::strcpy(u.name, name);
        u.type = static_cast<std::int16_t>(family.type());
        u.position = static_cast<std::int16_t>(++model.sys.typeCounters[family.type()]);
        for (int s : streams) u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
        model.sys.typeIndex[family.type()][u.position] = static_cast<std::int16_t>(n);
        for (int s : streams) {
            if (s > 0) model.streams[s].to = static_cast<std::int16_t>(n);
            if (s < 0) model.streams[-s].from = static_cast<std::int16_t>(n);
        }
        return u.position;
    }

    void Attach(CUnit& family, CReg* regulators = nullptr, CManu* manuals = nullptr) {
        family.count = model.sys.typeCounters[family.type()];
        family.Attach(model.sys.units, model.sys.typeIndex[family.type()].data(), regulators,
                      manuals, nullptr);
    }

    // Swaps the value sets, as the run loop does at the start of a step.
    void SwapSets() { std::swap(model.clock.current, model.clock.next); }

    Model model;
};

// Sections held in memory and load-error texts come from the engine's shared test support.
using SectionText = testing_support::MemoryFile;
using testing_support::LoadErrorText;

// Definition counters for elements or topology units.
inline std::vector<std::uint8_t> Counters(int n = 64) {
    return std::vector<std::uint8_t>(n, 0);
}

// Reads a family's parameter section from its lines ("$END" is appended), as the unit file
// hands it over.
inline void ReadSection(CUnit& family, const std::string& lines) {
    SectionText text(lines + "$END\n");
    std::vector<std::uint8_t> defined = Counters(kMaxUnit + 1);
    family.ReadParameters(text.reader(), defined.data());
}

} // namespace kestro::testing_network
