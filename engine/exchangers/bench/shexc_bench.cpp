// The step of 100 SHEXC units of the heater, each on streams of its own.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/exchangers/shexc.h"

namespace kestro {
namespace {

using testing_network::TinyModel;

constexpr int kUnits = 100;

void BmShexcStep(benchmark::State& state) {
    TinyModel tiny;
    CShexc family{tiny.model};
    // A1 and B1 are the inflow and outflow of unit E1, and both start with the same T and F.
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int a = tiny.AddStream({.name = ("A" + n).c_str(), .T = 300, .F = 10});
        const int b = tiny.AddStream({.name = ("B" + n).c_str(), .T = 300, .F = 10});
        tiny.AddUnit(family, ("E" + n).c_str(), {a, -b});
    }
    tiny.Attach(family);
    std::string section;
    // The lines differ only in the unit name, so all units carry the same parameters.
    for (int i = 1; i <= kUnits; ++i) section += "S E" + std::to_string(i) + " - 0 1 5 0.3 150\n";
    testing_network::ReadSection(family, section);
    for (auto _ : state) {
        family.StepAll();
        tiny.SwapSets();
    }
    // Counts units rather than passes: 1000 iterations are reported as 100000 items.
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BmShexcStep);

} // namespace
} // namespace kestro
