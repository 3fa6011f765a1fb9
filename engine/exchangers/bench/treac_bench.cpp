// The step of 100 TREAC reactors, each on streams of its own: two components, one reaction
// 2 A -> B at half conversion, with a heat loss and metal.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/exchangers/treac.h"

namespace kestro {
namespace {

using testing_network::TinyModel;

constexpr int kUnits = 100;

void BmTreacStep(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("treac-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    TinyModel tiny;
    tiny.model.sys.modelDir = folder;
    CTreac family{tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int a = tiny.AddStream({.name = ("A" + n).c_str(), .T = 330, .F = 10, .x1 = 0.9});
        const int b = tiny.AddStream({.name = ("B" + n).c_str(), .T = 330, .F = 7, .x1 = 0.9});
        tiny.AddUnit(family, ("R" + n).c_str(), {a, -b});
        std::ofstream(folder / ("r" + n + ".rx")) << "R" << n << " 10 2 50\n-2 1 0 0.5 -8000\n";
        section += "R R" + n + " r" + n + ".rx\n";
    }
    tiny.Attach(family);
    testing_network::ReadSection(family, section);
    std::filesystem::remove_all(folder);
    for (auto _ : state) {
        tiny.SwapSets();
        family.StepAll();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BmTreacStep);

} // namespace
} // namespace kestro
