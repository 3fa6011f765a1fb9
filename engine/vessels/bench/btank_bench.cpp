// The step of 100 BTANK units of the two-phase tank, each on streams of its own.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/vessels/btank.h"

namespace kestro {
namespace {

using testing_network::TinyModel;

constexpr int kUnits = 100;

void BmBtankStep(benchmark::State& state) {
    TinyModel tiny;
    CBtank family{tiny.model};
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int in = tiny.AddStream({.name = ("I" + n).c_str(), .T = 350, .F = 10, .x1 = 0.5});
        const int vap =
            tiny.AddStream({.name = ("V" + n).c_str(), .T = 360, .F = 1, .x1 = 0.4, .V = 1});
        const int liq = tiny.AddStream({.name = ("L" + n).c_str(), .T = 360, .F = 9, .x1 = 0.6});
        // A positive stream number flows into the unit and a negative one out of it, so each tank
        // has one feed of 10 kmol/h and two outlets that together take 1 + 9 = 10.
        tiny.AddUnit(family, ("B" + n).c_str(), {in, -vap, -liq});
    }
    // Attaching comes before reading, because ReadParameters works on units[i] and its stream
    // list.
    tiny.Attach(family);
    std::string section;
    for (int i = 1; i <= kUnits; ++i)
        section += "B B" + std::to_string(i) + " 2 3 2.5 0.1 1 80 101.325 L" + std::to_string(i) +
                   " V" + std::to_string(i) + " 5 - 10 120 0 - 0 90 0 0.5 1 1\n";
    testing_network::ReadSection(family, section);
    for (auto _ : state) {
        family.StepAll();
        // A step reads the current stream states and writes the next ones; the swap makes this
        // step's outlets the starting states of the following step.
        tiny.SwapSets();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BmBtankStep);

} // namespace
} // namespace kestro
