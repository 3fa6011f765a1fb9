// Cost of the flashes on synthetic component tables of 10 and 100 components, and on the demo
// plant's methanol-water-nitrogen with ideal ratios and with the Wilson activity model.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/core/basic.h"

namespace {

using kestro::CBasic;

// Components from light to heavy: Tc 150..800 K, Pc 5000..2000 kPa, acentric factor 0..0.6.
CBasic Synthetic(int n) {
    CBasic b;
    b.NC = n;
    b.components.resize(n);
    for (int c = 0; c < n; ++c) {
        // Each property is linear in s, which runs from 0 for the lightest component to 1 for the
        // heaviest, so tables of 10 and 100 components span the same range. With n = 10, component
        // 3 has s = 3/9, Tc 366.7 K and Pc 4000 kPa. A single component takes s = 0, as n - 1
        // would divide by zero.
        const double s = n > 1 ? double(c) / (n - 1) : 0;
        kestro::Component& k = b.components[c];
        k.Mw = 16 + 300 * s;
        k.v = 0.04 + 0.4 * s;
        k.Tc = 150 + 650 * s;
        k.Pc = 5000 - 3000 * s;
        k.a = 5.373 * (1 + 0.6 * s);
        k.bL = 100 + 150 * s;
        k.CpL = k.bL;
        // Makes aL + bL * T zero at 298.15 K. For the lightest component bL = 100 gives aL =
        // -29815 and aV = -29815 + 10000 + 5963 = -13852; adding bV * T = 80 * 298.15 = 23852
        // leaves the latent heat of 10000.
        k.aL = -k.bL * 298.15;
        k.bV = 0.8 * k.bL;
        k.CpV = k.bV;
        k.aV = k.aL + (10000 + 30000 * s) + 0.2 * k.bL * 298.15; // latent heat at 298.15 K
    }
    return b;
}

struct Case {
    CBasic basic;
    std::vector<double> z, x, y;
    double P = 500; // kPa
    double T = 0;   // K, two-phase
    double H = 0;   // kJ/kmol at T
    double V = 0;

    // The midpoint of the bubble and dew temperatures lies between the phases for either table
    // size, so no temperature has to be chosen by hand. H is taken from the solved T and V, which
    // makes T the known answer of a flash at P and H.
    explicit Case(int n) : basic(Synthetic(n)), z(n, 1.0 / n), x(n), y(n) {
        const double bubble = basic.BubbleDew(P, z.data(), 300, x.data(), 0);
        const double dew = basic.BubbleDew(P, z.data(), 500, y.data(), 1);
        T = 0.5 * (bubble + dew);
        V = basic.Flash(P, T, z.data(), 0.5, x.data(), y.data());
        H = basic.H2(P, T, z.data(), V);
    }
};

void BM_Flash(benchmark::State& state) {
    Case k(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double V = k.basic.Flash(k.P, k.T, k.z.data(), 0.5, k.x.data(), k.y.data());
        benchmark::DoNotOptimize(V);
    }
}

void BM_PHFlash(benchmark::State& state) {
    Case k(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // PHFlash changes V, so it is set back for each iteration; otherwise later iterations
        // would start from the solved value.
        double V = 0.5;
        double T = k.basic.PHFlash(k.P, k.H, k.z.data(), k.T - 20, V, k.x.data(), k.y.data());
        benchmark::DoNotOptimize(T);
        benchmark::DoNotOptimize(V);
    }
}

void BM_BubbleDew(benchmark::State& state) {
    Case k(static_cast<int>(state.range(0)));
    // 0 asks for the bubble point and 1 for the dew point; x receives the composition in both
    // cases.
    const int dew = static_cast<int>(state.range(1));
    for (auto _ : state) {
        double T = k.basic.BubbleDew(k.P, k.z.data(), 373.15, k.x.data(), dew);
        benchmark::DoNotOptimize(T);
    }
}

// Methanol, water, nitrogen as the demo plant's demo.bas holds them; activity: with its
// activity.dat (Wilson, methanol-water).
CBasic MethanolWater(bool activity) {
    CBasic b;
    b.NC = 3;
    b.components.resize(3);
    const double data[3][8] = {// Mw, v, Tc, Pc, a, bL, aV, bV
                               {32.042, 0.0405, 512.6, 8097, 8.470, 81.1, 47710, 44.1},
                               {18.015, 0.01807, 647.1, 22064, 7.333, 75.3, 56220, 33.6},
                               {28.014, 0.0348, 126.2, 3394, 5.560, 29.1, 5570, 29.1}};
    for (int c = 0; c < 3; ++c) {
        kestro::Component& k = b.components[c];
        k.Mw = data[c][0], k.v = data[c][1], k.Tc = data[c][2], k.Pc = data[c][3];
        k.a = data[c][4], k.bL = k.CpL = data[c][5], k.aV = data[c][6], k.bV = k.CpV = data[c][7];
    }
    // The names must match those in the WILSON line below, which refers to its components by name.
    std::snprintf(b.components[0].name, sizeof b.components[0].name, "METHANOL");
    std::snprintf(b.components[1].name, sizeof b.components[1].name, "WATER");
    std::snprintf(b.components[2].name, sizeof b.components[2].name, "NITROGEN");
    if (activity) {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / "kestro_basic_bench_activity.dat";
        if (std::FILE* f = std::fopen(file.c_str(), "w")) {
            std::fputs("WILSON METHANOL WATER 44 270\n", f);
            std::fclose(f);
        }
        b.ReadActivity(file, "activity.dat");
        std::filesystem::remove(file);
    }
    return b;
}

// The drum's flash: 30 % methanol at 150 kPa and 98 C.
void BM_FlashMethanolWater(benchmark::State& state) {
    const CBasic basic = MethanolWater(state.range(0) != 0);
    // Nitrogen stays in the table with a fraction of zero, so the flash still handles three
    // components.
    const double z[3] = {0.3, 0.7, 0};
    double x[3], y[3];
    for (auto _ : state) {
        double V = basic.Flash(150, 371.15, z, 0.5, x, y);
        benchmark::DoNotOptimize(V);
    }
}

void BM_PHFlashMethanolWater(benchmark::State& state) {
    const CBasic basic = MethanolWater(state.range(0) != 0);
    const double z[3] = {0.3, 0.7, 0};
    double x[3], y[3];
    // H belongs to 371.15 K, so PHFlash below has to find its way back there from 360 K.
    const double H = basic.FlashH(150, 371.15, z, 0.5);
    for (auto _ : state) {
        double V = 0.5;
        double T = basic.PHFlash(150, H, z, 360, V, x, y);
        benchmark::DoNotOptimize(T);
    }
}

} // namespace

BENCHMARK(BM_FlashMethanolWater)->Arg(0)->Arg(1);
BENCHMARK(BM_PHFlashMethanolWater)->Arg(0)->Arg(1);
BENCHMARK(BM_Flash)->Arg(10)->Arg(100);
BENCHMARK(BM_PHFlash)->Arg(10)->Arg(100);
// Each pair is the component count, then the bubble (0) or dew (1) choice.
BENCHMARK(BM_BubbleDew)->Args({10, 0})->Args({10, 1})->Args({100, 0})->Args({100, 1});
