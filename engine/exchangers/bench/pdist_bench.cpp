// The step of one PDIST column of 60 trays and 10 components, running at total reflux.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/exchangers/pdist.h"
#include "engine/exchangers/tests/column_model.h"

namespace kestro {
namespace {

using testing_columns::Column;
using testing_columns::ColumnSpec;

void BmPdistStep(benchmark::State& state) {
    Column c(false, 8);
    ColumnSpec shape;
    shape.N = 60;
    shape.dP = 0.3;
    shape.xExtra = 0.01; // every component takes part in the bubble points
    if (c.Load(shape) != "(no error)") {
        state.SkipWithError("the column does not load");
        return;
    }
    c.stream(c.bottom).F = 30;
    c.stream(c.reboil).F = 30;
    for (auto _ : state) {
        // Total reflux: the overhead comes back as reflux, the top pressure holds.
        c.stream(c.overhead).F = std::max(c.tray(1).V, 0.0);
        c.stream(c.reflux).F = c.stream(c.overhead).F;
        std::copy_n(c.now(c.overhead).x, 10, c.now(c.reflux).x);
        std::copy_n(c.now(c.bottom).x, 10, c.now(c.reboil).x);
        c.Step();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BmPdistStep)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kestro
