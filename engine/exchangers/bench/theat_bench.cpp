// The step of 100 lit THEAT furnaces with two passes each, on streams of their own: methane
// burning in air (six gases of their own: fuel, oxygen, nitrogen, the two products and a process
// vapour).

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/exchangers/theat.h"

namespace kestro {
namespace {

using testing_network::TinyModel;

constexpr int kUnits = 100;
constexpr int kGases = 6; // CH4, O2, N2, CO2, H2O, process vapour

// Has to run before Add, which calls basic.H on these components. Mw is a plain ramp, from 16 for
// gas 0 to 66 for gas 5.
void SetGases(CBasic& basic) {
    basic.NC = kGases;
    basic.components.assign(kGases, Component{});
    const double cp[kGases] = {36, 29.4, 29.1, 37.1, 33.6, 150};
    for (int c = 0; c < kGases; ++c) {
        Component& g = basic.components[c];
        std::snprintf(g.name, sizeof g.name, "G%d", c);
        g.Mw = 16 + 10 * c;
        g.v = 0.05;
        g.Tc = 100;
        g.Pc = 4000;
        g.a = 5;
        g.CpL = g.bL = g.CpV = g.bV = cp[c];
    }
}

int Add(TinyModel& tiny, const std::string& name, double T, double F, int gas) {
    const int k = tiny.AddStream({.name = name.c_str(), .T = T, .F = F, .V = 1});
    // Every value set gets the composition, or a swap would bring up a set without it. gas selects
    // one pure gas; a negative value gives air, 0.21 of gas 1 and 0.79 of gas 2.
    for (ValueSet& v : tiny.model.streams[k].set) {
        std::fill_n(v.x, kGases, 0.0);
        if (gas < 0) {
            v.x[1] = 0.21;
            v.x[2] = 0.79;
        } else {
            v.x[gas] = 1;
        }
        // Computed from the composition, so x has to be complete by now.
        v.E = tiny.model.basic.H(v.T, v.x, 1);
    }
    return k;
}

void BmTheatStep(benchmark::State& state) {
    // The process id keeps benchmarks that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("theat-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    TinyModel tiny;
    SetGases(tiny.model.basic);
    tiny.model.sys.modelDir = folder;
    CTheat family{tiny.model};
    std::string section;
    for (int i = 1; i <= kUnits; ++i) {
        const std::string n = std::to_string(i);
        // Fuel at 50, air at 550 and a third stream at 0 add up to the flue's 600.
        const int fuel = Add(tiny, "F" + n, 300, 50, 0);
        const int air = Add(tiny, "A" + n, 300, 550, -1);
        const int third = Add(tiny, "S" + n, 400, 0, 4);
        const int flue = Add(tiny, "G" + n, 600, 600, -1);
        const int p1 = Add(tiny, "PA" + n, 450, 500, 5), q1 = Add(tiny, "QA" + n, 450, 500, 5);
        const int p2 = Add(tiny, "PB" + n, 450, 500, 5), q2 = Add(tiny, "QB" + n, 450, 500, 5);
        tiny.AddUnit(family, ("H" + n).c_str(), {fuel, air, third, -flue, p1, -q1, p2, -q2});
        // The temporary stream closes at the end of the statement, so the file is complete before
        // ReadSection needs it. The last six numbers of the R line follow the gas order: one CH4
        // and two O2 give one CO2 and two H2O.
        std::ofstream(folder / ("h" + n + ".cmb"))
            << "NAME: H" << n << "\nKEY: 1\nBURNERS: 1\nR 802000 -1 -2 0 1 2 0\n";
        section += "H H" + n + " 6 10 2 5 4 10 0 0 0.9 0.3 2 10 1000 800 500 500 h" + n + ".cmb\n";
    }
    tiny.Attach(family);
    testing_network::ReadSection(family, section);
    std::filesystem::remove_all(folder);
    // Lights each furnace for the timed steps, once Attach and the section have put the records in
    // place.
    for (int i = 1; i <= kUnits; ++i) family.records[i].burner[0] = 1;
    for (auto _ : state) {
        tiny.SwapSets();
        family.StepAll();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BmTheatStep);

} // namespace
} // namespace kestro
