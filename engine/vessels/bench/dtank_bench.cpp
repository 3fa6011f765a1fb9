// Cost of one drum step with 20 components: a feed, a vapour and a liquid outlet, with and
// without a steam jacket (whose outlet is flashed every step).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/core/model.h"
#include "engine/core/tokens.h"
#include "engine/vessels/bench/homologous_series.h"
#include "engine/vessels/dtank.h"

namespace kestro {
namespace {

using bench::kComponents;
using bench::SetComponents;

// Sets up one drum by hand in a model of its own: components first, since Stream needs them for
// the enthalpies, then the streams, the topology, the attach, the parameters and last the flows.
struct Drum {
    explicit Drum(bool jacket) {
        SetComponents(model.basic);
        const int feed = Stream("FEED", 360, 300, 0);
        const int vap = Stream("VAP", 370, 200, 1);
        const int liq = Stream("LIQ", 370, 200, 0);
        const int jin = Stream("JIN", 430, 400, 1, true);
        const int jout = Stream("JOUT", 400, 300, 0, true);
        TopologyUnit& u = model.sys.units[1];
        std::strcpy(u.name, "D1");
        u.type = CDtank::kType;
        u.position = 1;
        for (int s : {feed, -vap, -liq}) u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
        // The jacket streams exist in both cases but join the drum's list only here, so the plain
        // drum leaves them unconnected.
        if (jacket)
            for (int s : {jin, -jout}) u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
        model.sys.unitCount = 1;
        model.sys.typeIndex[CDtank::kType][1] = 1;
        // Attach is not given the number of units, so it is set beforehand.
        drums.count = 1;
        drums.Attach(model.sys.units, model.sys.typeIndex[CDtank::kType].data(), nullptr, nullptr,
                     nullptr);
        std::string line = jacket ? "T D1 1 2 1.6 0.8 1 1 6000" : "T D1 1 2 1.6 0.8 0 0 0";
        for (int c = 0; c < kComponents; ++c) line += " 1";
        line += "\n$END\n";
        // The stream reads the string's own buffer, so line must stay alive and unchanged until
        // fclose.
        std::FILE* f = fmemopen(line.data(), line.size(), "r");
        TokenReader in(f, "bench.unt");
        std::uint8_t defined[2] = {};
        drums.ReadParameters(in, defined);
        std::fclose(f);
        // The drum starts in balance: 50 in against 10 + 40 out, and 15 through the jacket.
        model.streams[feed].F = 50;
        model.streams[vap].F = 10;
        model.streams[liq].F = 40;
        model.streams[jin].F = model.streams[jout].F = 15;
    }

    int Stream(const char* name, double T, double P, double V, bool water = false) {
        const int k = model.streams.AppendStream(name);
        StreamRecord& r = model.streams[k];
        r.Pfr = r.Pto = P;
        r.Fmax = 1e16;
        ValueSet& s = r.set[0];
        for (int c = 0; c < kComponents; ++c)
            s.x[c] = water ? (c == 0 ? 1.0 : 0.0) : 1.0 / kComponents;
        s.T = T;
        s.P = P;
        s.V = V;
        s.E = model.basic.H(T, s.x, V > 0.5 ? 1 : 0);
        // Both sets get the same state, because the first swap may make either of them the current
        // one.
        r.set[1] = s;
        return k;
    }

    // Must stay above drums, which is constructed from it; members are initialised in order of
    // declaration.
    Model model;
    CDtank drums{model};
};

void BM_DrumStep(benchmark::State& state) {
    Drum d(state.range(0) != 0);
    for (auto _ : state) {
        std::swap(d.model.clock.current, d.model.clock.next);
        benchmark::DoNotOptimize(d.drums.StepUnit(1));
    }
}
BENCHMARK(BM_DrumStep)->ArgName("jacket")->Arg(0)->Arg(1);

} // namespace
} // namespace kestro
