#pragma once
// The equilibrium flash of the two-phase tanks (BTANK and the stepped tanks CTANK and WTANK):
// the ratios against the pressure the whole holdup would have as a gas, the Newton on the vapour
// share psi, the phase compositions, and the passes that settle the temperature from the energy.

#include <algorithm>
#include <cmath>

#include "engine/core/basic.h"
#include "engine/vessels/vessel_common.h"

namespace kestro {

namespace vessel {
constexpr double kNoHoldup = 1e-12; // kmol: below it a tank holds nothing to flash
} // namespace vessel

// K_c = Pc_c exp(a_c (1 - Tc_c / T)) f_c gamma_c / Pe with Pe = 8.314 M T / Vg, kPa: M kmol,
// T K, Vg m3, gamma the activity coefficients in the liquid x; bounded to 0..1e50.
void TankRatios(const CBasic& basic, const double* f, const double* x, double M, double T,
                double Vg, double* K);
// Newton on the vapour share psi (0..1) of z over the ratios K, at most 6 updates; an all-vapour
// mixture (psi = 1 and a negative residual) keeps psi = 1.
void SolveVapourShare(const double* z, const double* K, int NC, double& psi);
// The phase compositions of z at psi, normalised; at psi = 0 both are z.
void SplitPhases(const CBasic& basic, const double* z, const double* K, double psi, double* x,
                 double* y);

// The flash of a tank step: from the overall composition z, the holdup M (kmol), the energy U
// (kJ) and the start T and psi, up to 4 passes of ratios, vapour share, phase split, volumes and
// temperature. Contents has the fields of a two-phase tank record: z, f, x, y (per component),
// M, MV, ML, psi, T (K), VL, Vg, volume (m3), amin, wallMass (kg).
template <class Contents> void FlashContents(const CBasic& basic, Contents& r, double U) {
    const int NC = basic.NC;
    const double wallCapacity = vessel::kWallHeatCapacity * r.wallMass; // kJ/K
    std::copy_n(r.z, NC, r.x);
    std::copy_n(r.z, NC, r.y);
    if (!(r.M > vessel::kNoHoldup)) {
        // Nothing to split: only the wall holds the energy.
        r.MV = r.ML = 0;
        r.VL = 0;
        r.Vg = r.volume;
        r.T = U / wallCapacity;
        return;
    }
    double K[kMaxComponents];
    for (int pass = 1; pass <= 4; ++pass) {
        const double T0 = r.T;
        const double psi0 = r.psi;
        TankRatios(basic, r.f, r.x, r.M, r.T, r.Vg, K); // activities in the last liquid
        SolveVapourShare(r.z, K, NC, r.psi);
        SplitPhases(basic, r.z, K, r.psi, r.x, r.y);
        r.MV = r.psi * r.M;
        r.ML = r.M - r.MV;
        r.VL = basic.vL(r.x) * r.ML;
        r.Vg = std::max({r.volume - r.VL, r.amin * r.volume, vessel::kLeastGasShare * r.volume});
        // Temperature from the energy, K.
        double aL = 0, bL = 0, aV = 0, bV = 0;
        EnthalpyLine(basic, r.x, 0, aL, bL);
        EnthalpyLine(basic, r.y, 1, aV, bV);
        const double capacity = wallCapacity + r.MV * bV + r.ML * bL;
        if (capacity > 0) r.T = (U - (r.MV * aV + r.ML * aL)) / capacity;
        // Converged, or a damped new start.
        if (std::fabs(T0 - r.T) < 0.0001 || pass == 4) break;
        r.T = T0 + (r.T - T0) * 0.5 / (150 * std::fabs(r.psi - psi0) + 1);
    }
}

} // namespace kestro
