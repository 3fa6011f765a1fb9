// The step of one TDIST column of 20 stages, water running down through it and the gas spaces
// venting, with every stage heated.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/exchangers/tdist.h"
#include "engine/exchangers/tests/column_model.h"

namespace kestro {
namespace {

using testing_columns::StageColumn;
using testing_columns::StageSpec;

void BmTdistStep(benchmark::State& state) {
    StageColumn c;
    StageSpec shape;
    shape.N = 20;
    shape.ventK = 0.5;
    shape.driver = "HC1";
    shape.UA = 500;
    shape.lists[1] = "LIQ 20\n";
    if (c.Load(shape) != "(no error)") {
        state.SkipWithError("the column does not load");
        return;
    }
    c.manuals[1].value = 0.5f;
    c.stream(c.feed).F = 40;
    c.stream(c.gas).F = 0.01;
    for (int j = 1; j <= 20; ++j) c.Pour(j, 10);
    const auto step = [&] {
        c.stream(c.liquid).F =
            std::clamp(40 + 400 * (c.stage(20).level - 0.3), 0.0, c.stream(c.liquid).Fmax);
        c.Step();
    };
    for (int k = 0; k < 7200; ++k) step(); // an hour to settle
    for (auto _ : state) step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BmTdistStep)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kestro
