// The step of 100 GHEXC units of the heat exchanger, each on streams of its own.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/exchangers/ghexc.h"

namespace kestro {
namespace {

using testing_network::TinyModel;

constexpr int kUnits = 100;

void BmGhexcStep(benchmark::State& state) {
    TinyModel tiny;
    CGhexc family{tiny.model};
    // Unit E7 runs from A7 to B7 at 400 and from C7 to D7 at 300, so no two units share a stream.
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int a = tiny.AddStream({.name = ("A" + n).c_str(), .T = 400, .F = 10});
        const int b = tiny.AddStream({.name = ("B" + n).c_str(), .T = 400, .F = 10});
        const int c = tiny.AddStream({.name = ("C" + n).c_str(), .T = 300, .F = 20});
        const int d = tiny.AddStream({.name = ("D" + n).c_str(), .T = 300, .F = 20});
        tiny.AddUnit(family, ("E" + n).c_str(), {a, -b, c, -d});
    }
    // Attach sets up the family's records, so it comes before the section that fills them in.
    tiny.Attach(family);
    std::string section;
    for (int i = 1; i <= kUnits; ++i) section += "G E" + std::to_string(i) + " 0 0 100 10 10 20\n";
    testing_network::ReadSection(family, section);
    for (auto _ : state) {
        family.StepAll();
        // StepUnit reads the current value sets and writes the next ones; the swap lets each pass
        // go on from the last result.
        tiny.SwapSets();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BmGhexcStep);

} // namespace
} // namespace kestro
