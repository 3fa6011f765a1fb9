// The trend window's picture drawn from the history: eight pens over two hours (7200 rows of an
// eight-hour history, several rows to a pixel column), into an offscreen image of the plot's
// size; the one-second row of the demo's pens and of every regulator's PV, SV and MV; and the
// memory the history of the demo's pens takes over eight hours (printed).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "torq/trends/trend_dlg.h"
#include "torq/trends/trend_history.h"

namespace kestro::torq {
namespace {

// Gives the redraw benchmarks the application object that Qt needs before it can draw. A second
// call finds the instance and does nothing, so each benchmark may call it first.
void EnsureApplication() {
    // QGuiApplication keeps references to argc and argv for as long as it lives, so all three are
    // static.
    static int argc = 1;
    static char name[] = "trend_redraw_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        // Has to be set before the application is constructed, which picks its platform then. A
        // platform already named in the environment wins; otherwise no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

constexpr std::int64_t kStart = 1'798'700'000;

// A full eight-hour history of eight pens (codes 1..8, ranges 0..100), wavy values.
struct EightPens {
    // Pen p sits in slot p - 1 of the group and in column p - 1 of a row, so the order of `codes`
    // and the order of the values in `row` must agree.
    EightPens() {
        std::vector<int> codes;
        for (int p = 1; p <= kTrendPens; ++p) {
            codes.push_back(p);
            TrendPen& pen = group.pens[static_cast<std::size_t>(p - 1)];
            pen.empty = false;
            pen.tag = "P" + std::to_string(p);
            pen.code = p;
            pen.lo = 0;
            pen.hi = 100;
        }
        // The history has to know its codes before the first row is appended.
        history.Track(codes);
        std::vector<float> row(kTrendPens);
        for (int k = 0; k < history.capacity(); ++k) {
            // The sine gives 10..90 and the jitter 0..4.95, so every value stays inside the pens'
            // 0..100. For k = 1, p = 0: 50 + 0.04 + 19 * 0.05 = 50.99.
            for (int p = 0; p < kTrendPens; ++p)
                row[static_cast<std::size_t>(p)] =
                    50.0f + 40.0f * std::sin(0.001f * static_cast<float>(k) * (p + 1)) +
                    static_cast<float>((k * 7919 + p * 104729) % 100) * 0.05f;
            history.Append(SampleTime{kStart + k}, row);
        }
    }
    CTrendHistory history;
    TrendGroup group;
};

void BM_TrendRedrawTwoHours(benchmark::State& state) {
    EnsureApplication();
    // Static because the library calls the function again while it looks for an iteration count,
    // and filling the history each time would be slow. The window is also worked out before the
    // loop, so only the drawing is timed.
    static const EightPens pens;
    const TrendWindow window = WindowOf(pens.history, 2 * 3600, 0);
    for (auto _ : state) {
        QImage picture = CTrendPlot::RenderHistory(QSize(CTrendPlot::kWidth, CTrendPlot::kHeight),
                                                   pens.history, pens.group, window);
        // Keeps the compiler from dropping a picture that nothing else reads.
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_TrendRedrawTwoHours)->Unit(benchmark::kMicrosecond);

// The same drawing as the two-hour benchmark, with 0 in place of the 7200-second span.
void BM_TrendRedrawWholeRun(benchmark::State& state) {
    EnsureApplication();
    static const EightPens pens;
    const TrendWindow window = WindowOf(pens.history, 0, 0);
    for (auto _ : state) {
        QImage picture = CTrendPlot::RenderHistory(QSize(CTrendPlot::kWidth, CTrendPlot::kHeight),
                                                   pens.history, pens.group, window);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_TrendRedrawWholeRun)->Unit(benchmark::kMicrosecond);

// The demo's groups bound to tables in which every tag is a gauge.
std::vector<TrendGroup> DemoGroups() {
    TrendFile file =
        ReadTrendFile(std::filesystem::path(KESTRO_SOURCE_DIR) / "demo/station/MAP/TREND_DEF.TAB");
    // Starts with one blank record, as record 0 is the spare and real gauges count from 1.
    std::vector<GaugRecord> gauges(1);
    for (TrendGroup& g : file.groups)
        for (const TrendPen& pen : g.pens) {
            if (pen.empty) continue;
            GaugRecord r{};
            // A tag longer than the field is cut; the last byte stays zero from r{}, so the name
            // is always terminated.
            std::strncpy(r.name, pen.tag.c_str(), sizeof r.name - 1);
            gauges.push_back(r);
        }
    // Built after the last push_back, so that the tables cover every gauge before the pens are
    // bound to them.
    const ElementTables tables{{}, gauges, {}, {}};
    for (TrendGroup& g : file.groups) BindPens(g, tables);
    return file.groups;
}

void BM_HistoryRowOfTheDemo(benchmark::State& state) {
    const std::vector<TrendGroup> groups = DemoGroups();
    const std::vector<int> codes = PenCodes(groups);
    CTrendHistory history;
    history.Track(codes);
    std::vector<GaugRecord> gauges(codes.size() + 1);
    const ElementTables tables{{}, gauges, {}, {}};
    std::int64_t second = kStart;
    // The time advances by one second per call, so no two rows carry the same second.
    for (auto _ : state) history.Sample(tables, SampleTime{second++});
    const double bytes = static_cast<double>(history.MemoryBytes());
    state.counters["pens"] = static_cast<double>(codes.size());
    state.counters["MiB_8h"] = bytes / (1 << 20);
    // The function may run several times per benchmark; the line is printed only on the first.
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("trend history of the demo: %zu groups, %zu pens, %d rows (8 h at 1 Hz): "
                    "%.0f bytes (%.2f MiB)\n",
                    groups.size(), codes.size(), history.capacity(), bytes, bytes / (1 << 20));
    }
}
BENCHMARK(BM_HistoryRowOfTheDemo);

void BM_RecentRowOf800Regulators(benchmark::State& state) {
    CTrendHistory recent(600);
    recent.TrackRegulators(800);
    // 801 records for 800 regulators: the spare at 0, then 1..800.
    std::vector<RegRecord> regs(801);
    const ElementTables tables{regs, {}, {}, {}};
    std::int64_t second = kStart;
    for (auto _ : state) recent.Sample(tables, SampleTime{second++});
    state.counters["MiB"] = static_cast<double>(recent.MemoryBytes()) / (1 << 20);
}
BENCHMARK(BM_RecentRowOf800Regulators)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kestro::torq
