// The operator station's alarm check, one second's worth: 800 regulators and 800 gauges against
// their limits, with the journal attached as in the station. Quiet: every value in its normal
// band; Moving: a tenth of the elements change band every second (rows raised and removed, a
// list of about a hundred standing alarms renumbered).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "torq/alarms/alarm_journal.h"
#include "torq/alarms/alarm_list.h"

namespace kestro::torq {
namespace {

constexpr int kElements = 800;

template <class Record> void Limits(Record& r, int i) {
    std::snprintf(r.name, sizeof r.name, "E%d", i);
    r.LL = 10, r.LO = 20, r.HI = 80, r.HH = 90;
    r.PV = 50;
    std::memcpy(r.unit, "kPa", 4);
}

struct Station {
    Station() {
        for (int i = 1; i <= kElements; ++i) {
            Limits(regulators[static_cast<std::size_t>(i)], i);
            Limits(gauges[static_cast<std::size_t>(i)], i);
        }
        journal.Attach(list);
    }
    void Tick() {
        const ElementTables tables{regulators, gauges, {}, {}};
        list.Tick(tables, regulatorStates, gaugeStates, now);
    }
    std::vector<RegRecord> regulators = std::vector<RegRecord>(kElements + 1);
    std::vector<GaugRecord> gauges = std::vector<GaugRecord>(kElements + 1);
    std::vector<std::int32_t> regulatorStates = std::vector<std::int32_t>(kElements + 1, 0);
    std::vector<std::int32_t> gaugeStates = std::vector<std::int32_t>(kElements + 1, 0);
    ClockTime now{2026, 12, 31, 10, 0, 0};
    CAlarmList list;
    CAlarmJournal journal;
};

void BM_AlarmCheckQuiet(benchmark::State& state) {
    Station s;
    for (auto _ : state) {
        s.Tick();
        benchmark::DoNotOptimize(s.list.rows().data());
    }
}
BENCHMARK(BM_AlarmCheckQuiet)->Unit(benchmark::kMicrosecond);

void BM_AlarmCheckMoving(benchmark::State& state) {
    Station s;
    int second = 0;
    const float bands[] = {95, 85, 50, 15, 5, 50};
    for (auto _ : state) {
        state.PauseTiming();
        // Each second another tenth of the elements moves to the next band.
        for (int i = 1 + second % 10; i <= kElements; i += 10) {
            const float v = bands[(second / 10 + i) % 6];
            s.regulators[static_cast<std::size_t>(i)].PV = v;
            s.gauges[static_cast<std::size_t>(i)].PV = v;
        }
        ++second;
        s.now.second = second % 60;
        // The journal grows over a whole exercise; here it starts afresh now and then.
        if (second % 1000 == 0) s.journal = CAlarmJournal{}, s.journal.Attach(s.list);
        state.ResumeTiming();
        s.Tick();
        benchmark::DoNotOptimize(s.list.rows().data());
    }
    state.counters["rows"] = static_cast<double>(s.list.rows().size());
}
BENCHMARK(BM_AlarmCheckMoving)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kestro::torq
