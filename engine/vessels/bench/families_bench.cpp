// The step of 100 units of each vessel family with 20 components, each unit on streams of its
// own: the drum DTANK (for comparison), the settling tank CTANK, the condenser drum CDTANK, the
// three-phase tank TTANK and the multi-mode tank WTANK (by mode).

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/vessels/bench/homologous_series.h"
#include "engine/vessels/cdtank.h"
#include "engine/vessels/ctank.h"
#include "engine/vessels/dtank.h"
#include "engine/vessels/ttank.h"
#include "engine/vessels/wtank.h"

namespace kestro {
namespace {

using bench::kComponents;
using testing_network::TinyModel;

constexpr int kUnits = 100;

// A model of 20 components whose streams carry an even mixture (or the first component alone,
// for a coolant).
struct Plant {
    // The components must be in place before the first Stream call, which computes an enthalpy
    // from them.
    Plant() { bench::SetComponents(tiny.model.basic); }

    // Appends a stream with its flow and a full state, and returns its number; callers negate it
    // for an outlet. The enthalpy is worked out from T and x on the vapour or the liquid line, so
    // the three agree from the first step.
    int Stream(const std::string& name, double T, double P, double F, double V,
               bool coolant = false) {
        Model& m = tiny.model;
        const int k = m.streams.AppendStream(name);
        StreamRecord& r = m.streams[k];
        r.Pfr = r.Pto = P;
        r.F = F;
        r.Fmax = 1e16;
        ValueSet& s = r.set[0];
        for (int c = 0; c < kComponents; ++c)
            s.x[c] = coolant ? (c == 0 ? 1.0 : 0.0) : 1.0 / kComponents;
        s.T = T;
        s.P = P;
        s.V = V;
        s.E = m.basic.H(T, s.x, V > 0.5 ? 1 : 0);
        r.set[1] = s;
        return k;
    }

    TinyModel tiny;
};

// " v v v ..." for the 20 components, alternating a and b.
std::string PerComponent(const char* a, const char* b) {
    std::string s;
    // The leading blank lets the text follow a field directly: a = 1 and b = 0.05 give 1 0.05 1
    // 0.05 and so on, ten pairs.
    for (int c = 0; c < kComponents; ++c) s += std::string(" ") + (c % 2 == 0 ? a : b);
    return s;
}

// Only the loop is timed. The stream states run on from pass to pass, while a new call of the
// benchmark builds a new Plant and so starts from the same point again.
template <class Family> void RunSteps(benchmark::State& state, Plant& p, Family& family) {
    for (auto _ : state) {
        family.StepAll();
        p.tiny.SwapSets();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}

void BmDtank100(benchmark::State& state) {
    Plant p;
    CDtank family{p.tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int feed = p.Stream("F" + n, 360, 300, 50, 0);
        const int vap = p.Stream("V" + n, 370, 200, 10, 1);
        const int liq = p.Stream("L" + n, 370, 200, 40, 0);
        p.tiny.AddUnit(family, ("D" + n).c_str(), {feed, -vap, -liq});
        section += "T D" + n + " 1 2 1.6 0.8 0 0 0" + PerComponent("1", "1") + "\n";
    }
    p.tiny.Attach(family);
    testing_network::ReadSection(family, section);
    RunSteps(state, p, family);
}
BENCHMARK(BmDtank100);

void BmCtank100(benchmark::State& state) {
    Plant p;
    CCtank family{p.tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int feed = p.Stream("F" + n, 350, 300, 20, 0);
        const int vap = p.Stream("V" + n, 360, 200, 1, 1);
        const int light = p.Stream("A" + n, 360, 200, 9, 0);
        const int heavy = p.Stream("B" + n, 360, 200, 10, 0);
        p.tiny.AddUnit(family, ("C" + n).c_str(), {feed, -vap, -light, -heavy});
        section += "C C" + n + " 2 1.5 2 1 2.8 0.1 1.5 80 200 B" + n + " V" + n +
                   " 0 - 0 100 0 - 0 100 0 0.5 0 -1 1.4 0" + PerComponent("1", "1") +
                   PerComponent("0.9", "0.1") + "\n";
    }
    p.tiny.Attach(family);
    testing_network::ReadSection(family, section);
    RunSteps(state, p, family);
}
BENCHMARK(BmCtank100);

void BmCdtank100(benchmark::State& state) {
    Plant p;
    CCondens family{p.tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int feed = p.Stream("F" + n, 420, 150, 20, 1);
        const int cond = p.Stream("L" + n, 360, 120, 15, 0);
        // The coolant is the first component alone, at 300 K in and 310 K out. The first step
        // therefore sees differences of 420 - 310 = 110 K and 380 - 300 = 80 K, a log mean of
        // about 94 K.
        const int cw = p.Stream("W" + n, 300, 300, 200, 0, true);
        const int cwr = p.Stream("R" + n, 310, 200, 200, 0, true);
        const int vent = p.Stream("V" + n, 380, 110, 5, 1);
        // CCondens::ReadParameters insists on five streams with just these signs, in, out, in,
        // out, out, and throws a load error otherwise.
        p.tiny.AddUnit(family, ("CD" + n).c_str(), {feed, -cond, cw, -cwr, -vent});
        // The reference flows 20 and 200 equal the feed and coolant flows, so both flow factors of
        // the duty start at 1. The level of 0.5 m in a height of 2 m gives the tubes a share of
        // 1.5 / 2 + 0.2 = 0.95 above the condensate.
        section += "CD" + n + " E" + n + " 0 2000 8 1.2 2 20 200 0.5 0\n";
    }
    // CCondens::Attach assigns fresh records, so it has to come before the section is read or the
    // parameters would be lost.
    p.tiny.Attach(family);
    testing_network::ReadSection(family, section);
    RunSteps(state, p, family);
}
BENCHMARK(BmCdtank100);

void BmTtank100(benchmark::State& state) {
    Plant p;
    CTtank family{p.tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        // The feed of 50 is matched by 10 in the vapour outlet and 20 in each of the two liquid
        // outlets.
        const int feed = p.Stream("F" + n, 360, 300, 50, 0);
        const int vap = p.Stream("V" + n, 370, 200, 10, 1);
        const int upper = p.Stream("A" + n, 370, 200, 20, 0);
        const int lower = p.Stream("B" + n, 370, 200, 20, 0);
        p.tiny.AddUnit(family, ("T" + n).c_str(), {feed, -vap, -upper, -lower});
        section += "T T" + n + " 1 2 1.6 0.8 0 0 0" + PerComponent("1", "1") +
                   PerComponent("4", "0.3") + " 3\n";
    }
    p.tiny.Attach(family);
    testing_network::ReadSection(family, section);
    RunSteps(state, p, family);
}
BENCHMARK(BmTtank100);

void BmWtank100(benchmark::State& state) {
    Plant p;
    CWtank family{p.tiny.model};
    std::string section;
    // The mode is written into every unit's line, so a run times 100 units in one and the same
    // mode.
    const std::string mode = std::to_string(state.range(0));
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int feed = p.Stream("F" + n, 350, 300, 20, 0);
        const int vap = p.Stream("V" + n, 360, 200, 1, 1);
        const int up = p.Stream("A" + n, 360, 200, 9, 0);
        const int bot = p.Stream("B" + n, 360, 200, 10, 0);
        p.tiny.AddUnit(family, ("W" + n).c_str(), {feed, -vap, -up, -bot});
        section += "W W" + n + " " + mode + " 3 2 2 1 2.8 0.1 1.5 80 200 B" + n + " V" + n +
                   " 0 - 0 100 0 - 0 100 0 0.5 0 -1 1.4 0" + PerComponent("1", "0.05") +
                   PerComponent("0.9", "0.1") + "\n";
    }
    p.tiny.Attach(family);
    testing_network::ReadSection(family, section);
    RunSteps(state, p, family);
}
// Both ends count: seven runs, modes 0 to 6.
BENCHMARK(BmWtank100)->ArgName("mode")->DenseRange(0, 6);

} // namespace
} // namespace kestro
