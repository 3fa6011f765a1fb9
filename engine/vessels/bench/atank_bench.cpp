// The step of 100 ATANK units of the single-phase tank, each on streams of its own.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/vessels/atank.h"

namespace kestro {
namespace {

using testing_network::TinyModel;

constexpr int kUnits = 100;

void BmAtankStep(benchmark::State& state) {
    TinyModel tiny;
    CAtank family{tiny.model};
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int in = tiny.AddStream({.name = ("I" + n).c_str(), .T = 320, .F = 10});
        const int out = tiny.AddStream({.name = ("O" + n).c_str(), .T = 300, .F = 10});
        // The minus sign marks the outflow. Streams and units must exist before the section is
        // read, because reading looks them up.
        tiny.AddUnit(family, ("T" + n).c_str(), {in, -out});
    }
    tiny.Attach(family);
    // A level of 1 m stays below the 2.5 m overflow height at the start, and "-" names no overflow
    // stream.
    std::string section;
    for (int i = 1; i <= kUnits; ++i)
        section += "A T" + std::to_string(i) + " 2 3 2.5 0.1 1 25 101.325 I" + std::to_string(i) +
                   " - 5 - 10 100 0 - 10 90 0 0.1\n";
    testing_network::ReadSection(family, section);
    for (auto _ : state) {
        family.StepAll();
        // Makes the values just written current, so the next iteration steps from them instead of
        // repeating the same stream input.
        tiny.SwapSets();
    }
    // Counts single tank steps, 100 per iteration.
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BmAtankStep);

} // namespace
} // namespace kestro
