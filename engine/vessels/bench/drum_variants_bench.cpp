// The step of 100 units of each plant variant on the common records: the drums TYPE15 and
// TYPE16, the jacketed tank TYPE17 (with hot water in its jacket) and the compressor TYPE19,
// each unit on streams of its own.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/vessels/type15.h"
#include "engine/vessels/type17.h"
#include "engine/vessels/type19.h"

namespace kestro {
namespace {

using testing_network::TinyModel;

constexpr int kUnits = 100;

// Holds the timed loop for the benchmarks below, after the caller has built, attached and read its
// units. Stepping and swapping alternate, so each pass starts from the stream states the last one
// wrote.
template <class Family> void StepAll(benchmark::State& state, TinyModel& tiny, Family& family) {
    for (auto _ : state) {
        family.StepAll();
        tiny.SwapSets();
    }
    // One item is one unit step, so the reported rate is per unit and not per pass of 100.
    state.SetItemsProcessed(state.iterations() * kUnits);
}

// extra: the values after the factors on a line (TYPE16's outlet pressures).
template <class Family> void BmDrumStep(benchmark::State& state, const char* extra) {
    TinyModel tiny;
    Family family{tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int in = tiny.AddStream({.name = ("I" + n).c_str(), .T = 350, .F = 10, .x1 = 0.5});
        const int vap = tiny.AddStream(
            {.name = ("V" + n).c_str(), .T = 360, .Pfr = 200, .F = 1, .x1 = 0.4, .V = 1});
        const int liq =
            tiny.AddStream({.name = ("L" + n).c_str(), .T = 360, .Pfr = 200, .F = 9, .x1 = 0.6});
        // The signs give the direction: the drum takes 10 in and lets 1 + 9 out, so the flows
        // balance at the start.
        tiny.AddUnit(family, ("D" + n).c_str(), {in, -vap, -liq});
        // For TYPE16 the line ends in 1 1 0 30: the two factors, then the two values of extra.
        // With an empty extra it stops after the factors.
        section += "D" + n + " D" + n + " 1 2 1 0 0 0 1 1 " + extra + "\n";
    }
    // The streams and units all exist by now, so one attach covers the whole set, and the section
    // text names units already defined.
    tiny.Attach(family);
    testing_network::ReadSection(family, section);
    StepAll(state, tiny, family);
}
void BmType15Step(benchmark::State& state) {
    BmDrumStep<CType15>(state, "");
}
void BmType16Step(benchmark::State& state) {
    BmDrumStep<CType16>(state, "0 30");
}
BENCHMARK(BmType15Step);
BENCHMARK(BmType16Step);

void BmType17Step(benchmark::State& state) {
    TinyModel tiny;
    CType17 family{tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int in = tiny.AddStream({.name = ("I" + n).c_str(), .T = 350, .F = 10, .x1 = 0.5});
        const int vap =
            tiny.AddStream({.name = ("V" + n).c_str(), .T = 360, .F = 1, .x1 = 0.4, .V = 1});
        const int liq = tiny.AddStream({.name = ("L" + n).c_str(), .T = 360, .F = 9, .x1 = 0.6});
        // The jacket stream is the first component alone (x1 = 1) and enters at 420 K, above the
        // feed's 350 K and the outlets' 360 K.
        const int jin = tiny.AddStream({.name = ("J" + n).c_str(), .T = 420, .F = 30, .x1 = 1});
        const int jout = tiny.AddStream({.name = ("K" + n).c_str(), .T = 400, .F = 30, .x1 = 1});
        // The process streams come first and the jacket's inlet and outlet last, because TYPE17
        // takes the head of the list as the tank's own streams.
        tiny.AddUnit(family, ("T" + n).c_str(), {in, -vap, -liq, jin, -jout});
        section += "T T" + n + " 2 3 2.5 0.1 1 80 101.325 L" + n + " V" + n +
                   " 5 - 10 120 0 - 0 90 0 0.5 1 0 800 6 1 1\n";
    }
    tiny.Attach(family);
    testing_network::ReadSection(family, section);
    StepAll(state, tiny, family);
}
BENCHMARK(BmType17Step);

void BmType19Step(benchmark::State& state) {
    TinyModel tiny;
    CType19 family{tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        const int in =
            tiny.AddStream({.name = ("I" + n).c_str(), .T = 310, .F = 50, .x1 = 0.5, .V = 1});
        const int out = tiny.AddStream({.name = ("O" + n).c_str(), .T = 350, .x1 = 0.5, .V = 1});
        tiny.AddUnit(family, ("K" + n).c_str(), {in, -out});
        section += "K K" + n + " 40\n";
    }
    tiny.Attach(family);
    testing_network::ReadSection(family, section);
    StepAll(state, tiny, family);
}
BENCHMARK(BmType19Step);

} // namespace
} // namespace kestro
