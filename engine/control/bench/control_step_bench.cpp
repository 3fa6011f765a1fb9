// The valve step and the regulator step of a large model: 1200 valves (900 stand-alone control
// valves, 50 series and 50 parallel groups of two members each) and 800 regulators in automatic,
// every valve on its own stream from the environment.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/control/valve.h"
#include "engine/core/model.h"
#include "engine/core/tokens.h"

namespace kestro {
namespace {

// Numbers are handed out in blocks: valves 1..900 stand alone, 901..1100 are the 2 * 100 group
// members and 1101..1200 the groups. The total has to stay kStandAlone + 3 * kGroups, because
// names and streams are made for 1..kValves while the parameter lines follow the other two counts.
constexpr int kValves = 1200;
constexpr int kRegulators = 800;
constexpr int kStandAlone = 900;
constexpr int kGroups = 100; // 50 series, then 50 parallel; members follow the stand-alone ones

// The constructor builds everything in order: streams and names, the element tables, then the
// valve parameters, which are read from text composed in memory, so the run needs no model folder.
struct LargeModel {
    LargeModel() {
        CBasic& basic = model.basic;
        basic.NC = 2;
        basic.components.assign(2, Component{});
        basic.components[0].Mw = 18.015; // kg/kmol
        basic.components[0].v = 0.018;   // m3/kmol
        basic.components[0].bL = 75.3;   // kJ/(kmol K)
        basic.components[1].Mw = 46.069;
        basic.components[1].v = 0.0584;
        basic.components[1].bL = 112.4;

        std::vector<std::string> valveNames;
        std::string section;
        for (int j = 1; j <= kValves; ++j) {
            const std::string stream = "S" + std::to_string(j);
            const int k = model.streams.AppendStream(stream);
            StreamRecord& r = model.streams[k];
            // Source pressures cycle through 300..349 (S49 gets 349, S50 gets 300 again), all
            // above the 100 at the other end.
            r.Pfr = 300 + j % 50; // kPa
            r.Pto = 100;
            r.Fmax = 1e16;
            for (ValueSet& s : r.set) {
                s.T = 320;
                s.P = r.Pfr;
                s.x[0] = 0.9;
                s.x[1] = 0.1;
            }
            valveNames.push_back("V" + std::to_string(j));
        }
        std::vector<std::string> regNames;
        for (int i = 1; i <= kRegulators; ++i) regNames.push_back("R" + std::to_string(i));
        regulators.Allocate(regNames);
        for (int i = 1; i <= kRegulators; ++i) {
            RegRecord& r = regulators[i];
            r.auto_ = 1;
            r.lo = 0;
            r.hi = 100;
            // Measured values cycle through 40..59 around the set value 50, e.g. 45 for i = 5 and
            // 55 for i = 15, so deviations of both signs occur.
            r.PV = static_cast<float>(40 + i % 20);
            r.SV = 50;
            r.MV = 0.5f;
            r.Kp = 0.5f;
            r.Ti = 30;
            r.reverse = static_cast<std::uint8_t>(i % 2);
        }
        manuals.Allocate({"HC1"});
        manuals[1].value = 0.7f;

        // Stand-alone valves first, then the group members (no pressure bits), then the groups.
        const int members = 2 * kGroups;
        const int firstMember = kStandAlone + 1;
        const int firstGroup = kStandAlone + members + 1;
        for (int j = 1; j < firstGroup; ++j) {
            const bool member = j >= firstMember;
            // Regulators are shared: valve 799 takes R800, valve 800 wraps to R1, and valves
            // 801..1100 use R2..R301 a second time.
            const std::string source = "R" + std::to_string(1 + j % kRegulators);
            // For j = 1 this gives "V V1 24 0 S1 - R2 - - - 1 0 0 100 200 0.1 0 0 0 0 1".
            section += "V V" + std::to_string(j) + (member ? " 0 0 S" : " 24 0 S") +
                       std::to_string(j) + " - " + source + " - - " + (j % 3 == 0 ? "HC1" : "-") +
                       " " + std::to_string(j % 5) + " " + std::to_string(j % 7 == 0 ? 1 : 0) +
                       " 0 100 200 0.1 0 0 0 " + (j % 4 == 0 ? "2" : "0") + " 1\n";
        }
        // Each group names two consecutive members: g = 0 is V1101 with V901 and V902, g = 50 is
        // the first parallel one, V1151 with V1001 and V1002, and g = 99 ends at V1200 with V1099
        // and V1100.
        for (int g = 0; g < kGroups; ++g) {
            const int j = firstGroup + g;
            const int m = firstMember + 2 * g;
            section += "V V" + std::to_string(j) + (g < kGroups / 2 ? " 28" : " 29") + " 0 S" +
                       std::to_string(j) + " - V" + std::to_string(m) + " V" +
                       std::to_string(m + 1) + " - 0\n";
        }
        section += "$END\n";

        valves.Allocate(valveNames);
        valves.Link(&model, &regulators, &manuals);
        // The stream reads directly from section's buffer, so section must stay unchanged and
        // outlive it; being declared earlier, it is destroyed later.
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
            fmemopen(section.data(), section.size(), "r"), &std::fclose);
        TokenReader in(file.get(), "bench.unt");
        std::vector<std::uint8_t> defined(kValves + 1, 0);
        valves.ReadParameters(in, defined.data());
        // These two steps run outside the timed loops, so measuring starts from valves that have
        // already been stepped.
        valves.Step();
        valves.Step();
    }

    // Declared before regulators because their initialiser takes it.
    Model model;
    CReg regulators{model};
    CManu manuals;
    CValve valves;
};

// Built on the first call and shared by the benchmarks, so each one continues from the state the
// previous one left. Calling it before the loop keeps construction out of the timing.
LargeModel& Large() {
    static LargeModel large;
    return large;
}

void BM_ValveStep(benchmark::State& state) {
    LargeModel& large = Large();
    for (auto _ : state) {
        large.valves.Step();
        // Makes the compiler treat memory as read here, so the step's writes cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    // Counts 1200 items per iteration, which turns the reported rate into valves per second.
    state.SetItemsProcessed(state.iterations() * kValves);
}
BENCHMARK(BM_ValveStep);

void BM_RegulatorStep(benchmark::State& state) {
    LargeModel& large = Large();
    for (auto _ : state) {
        large.regulators.StepAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRegulators);
}
BENCHMARK(BM_RegulatorStep);

// Regulators, the stream update and the valves, as they follow each other in a model step.
void BM_RegulatorsStreamsValves(benchmark::State& state) {
    LargeModel& large = Large();
    for (auto _ : state) {
        large.regulators.StepAll();
        large.model.streams.EndOfStep(large.model);
        large.valves.Step();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RegulatorsStreamsValves);

} // namespace
} // namespace kestro
