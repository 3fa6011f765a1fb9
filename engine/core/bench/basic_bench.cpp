// Cost of the flashes on synthetic component tables of 10 and 100 components.

#include <benchmark/benchmark.h>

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
        const double s = n > 1 ? double(c) / (n - 1) : 0;
        kestro::Component& k = b.components[c];
        k.Mw = 16 + 300 * s;
        k.v = 0.04 + 0.4 * s;
        k.Tc = 150 + 650 * s;
        k.Pc = 5000 - 3000 * s;
        k.a = 5.373 * (1 + 0.6 * s);
        k.bL = 100 + 150 * s;
        k.CpL = k.bL;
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
        double V = 0.5;
        double T = k.basic.PHFlash(k.P, k.H, k.z.data(), k.T - 20, V, k.x.data(), k.y.data());
        benchmark::DoNotOptimize(T);
        benchmark::DoNotOptimize(V);
    }
}

void BM_BubbleDew(benchmark::State& state) {
    Case k(static_cast<int>(state.range(0)));
    const int dew = static_cast<int>(state.range(1));
    for (auto _ : state) {
        double T = k.basic.BubbleDew(k.P, k.z.data(), 373.15, k.x.data(), dew);
        benchmark::DoNotOptimize(T);
    }
}

} // namespace

BENCHMARK(BM_Flash)->Arg(10)->Arg(100);
BENCHMARK(BM_PHFlash)->Arg(10)->Arg(100);
BENCHMARK(BM_BubbleDew)->Args({10, 0})->Args({10, 1})->Args({100, 0})->Args({100, 1});
