#include "engine/vessels/tank_flash.h"

namespace kestro {

namespace {

constexpr double kLargestRatio = 1e50; // bound of an equilibrium ratio
constexpr double kLeastDenominator = 1e-30;

} // namespace

void TankRatios(const CBasic& basic, const double* f, const double* x, double M, double T,
                double Vg, double* K) {
    T = std::max(T, 1e-32);
    const double Pe = std::max(physics::kGasConstant * M * T / Vg, 1e-32);
    double gamma[kMaxComponents];
    basic.Gamma(T, x, gamma);
    for (int c = 0; c < basic.NC; ++c) {
        const Component& k = basic.components[c];
        K[c] =
            std::min(k.Pc * std::exp(k.a * (1 - k.Tc / T)) * f[c] * gamma[c] / Pe, kLargestRatio);
        if (!(K[c] >= 0)) K[c] = 0;
    }
}

void SolveVapourShare(const double* z, const double* K, int NC, double& psi) {
    for (int update = 0; update < 6; ++update) {
        double g = -1, dg = 0;
        for (int c = 0; c < NC; ++c) {
            const double d = std::max(1 - psi + K[c], kLeastDenominator);
            g += z[c] / d;
            dg += z[c] / (d * d);
        }
        if (psi >= 1 && g < 0) break; // all vapour
        if (!(dg > 0)) break;
        psi = std::clamp(psi - g / dg, 0.0, 1.0);
        if (std::fabs(g) < 0.00001) break;
    }
}

void SplitPhases(const CBasic& basic, const double* z, const double* K, double psi, double* x,
                 double* y) {
    const int NC = basic.NC;
    // At psi = 0 the contents are all liquid and the vapour is taken equal to the liquid. x and
    // y are normalised: they sum to 1 once the Newton has converged, and an all-vapour tank
    // (psi held at 1) would otherwise hand its liquid outlets a composition that does not.
    if (!(psi > 0)) {
        std::copy_n(z, NC, x);
        std::copy_n(z, NC, y);
        return;
    }
    for (int c = 0; c < NC; ++c) {
        const double den = std::max(K[c] + 1 - psi, kLeastDenominator);
        x[c] = z[c] / den;
        y[c] = K[c] * x[c] / psi;
    }
    basic.Normalise(x);
    basic.Normalise(y);
}

} // namespace kestro
