/*
 * Works out the heat a vessel's contents exchange with a jacket fluid and the outlet state that
 * results. JacketDuty takes a log-mean temperature law and cuts it by two limits, the second from
 * JacketFluidLimit. StepJacketOutlet takes a duty of the same sign, plus heating the jacket, and
 * writes the outlet's next value set from the current ones. Nothing is remembered here between
 * steps; a previous duty comes in through side.lastQ.
 */
#include "engine/vessels/jacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestro {

double JacketDuty(const JacketSide& side, const ValueSet& inlet, const ValueSet& outlet, double Fj,
                  double dt) {
    const double T = side.T;
    const double Tji = inlet.T;
    const double Tjo = outlet.T;
    const double Eji = inlet.E;
    const double Ejo = outlet.E;

    // 1. Log-mean temperature difference, K, kept on the side of s.
    const double s = Tji < T ? 1.0 : (Tji > T ? -1.0 : 0.0);
    double dT1 = T - Tjo;
    double dT2 = T - Tji;
    // Keeps the logarithm's ratio positive when the outlet has crossed T: with T 350, inlet 300
    // and outlet 355, dT1 = -5 becomes 1e-128 and the plain mean about 0.17 K.
    if (s * dT1 < 1e-128) dT1 = s * 1e-128;
    if (s * dT2 < 1e-128) dT2 = s * 1e-128;
    double lmtd = dT1;
    if (side.lmtd == JacketLmtd::Plain) {
        if (dT1 != dT2) lmtd = (dT1 - dT2) / std::log(dT1 / dT2);
    } else {
        // Equal differences make 0/0 here: the limit of the mean is dT1.
        const double offset = (dT1 - dT2) / std::log(dT1 / (dT2 + 1e-16));
        if (std::isfinite(offset)) lmtd = offset;
    }

    // 2. Duty, kJ/h; the coefficient falls with the flow (to sqrt(0.2) without flow).
    const double flowFactor = 1 + 0.8 * (Fj - kJacketReferenceFlow) / kJacketReferenceFlow;
    double Q = std::sqrt(std::max(flowFactor, 0.0)) * side.UA * lmtd;
    if (side.lastQ != nullptr) Q = 0.5 * (Q + *side.lastQ);

    // 3. Limits by the contents and by the jacket fluid.
    const auto limitTo = [&](double limit) {
        const bool smaller =
            side.limit == JacketLimit::BySign ? s * limit < s * Q : std::fabs(limit) < std::fabs(Q);
        if (smaller) Q = limit;
        if (s * Q < 0) Q = 0;
    };
    // Half the gap to the inlet per step: 20 K, 1000 kJ/K and 0.01 h give 1e6 kJ/h, which moves
    // the contents 10 K.
    limitTo((T - Tji) * 0.5 * side.heat / dt);
    const double room = side.flash != nullptr
                            ? side.flash->FlashH(side.Pout, T, inlet.x, outlet.V) - Ejo
                            : ServiceHeatCapacity(inlet, outlet) * (T - Tjo); // kJ/kmol
    limitTo(JacketFluidLimit(room, inlet, outlet, side.Mj, Fj, dt));
    return Q;
}

double ServiceHeatCapacity(const ValueSet& inlet, const ValueSet& outlet) {
    // Equal states give 1e-7 / 2e-8 = 5 instead of 0/0.
    return (std::fabs(outlet.E - inlet.E) + 1e-7) / (std::fabs(outlet.T - inlet.T) + 2e-8);
}

double JacketFluidLimit(double room, const ValueSet& inlet, const ValueSet& outlet, double Mj,
                        double Fj, double dt) {
    return room * 0.5 * Mj / dt + (outlet.E - inlet.E) * Fj;
}

void StepJacketOutlet(const CBasic& basic, ValueSet& next, const ValueSet& inlet,
                      const ValueSet& outlet, double Fj, double Pfr, double Q, double Mj, double dt,
                      bool phaseChange) {
    const int NC = basic.NC;
    // With Mj = 2 and dt = 0.01, a flow of 100 moves E halfway to the inlet's; from 200 on it
    // lands on inlet.E + Q / Fj without overshooting.
    next.E = outlet.E + (Fj * (inlet.E - outlet.E) + Q) * std::min(1 / (Fj + 1e-20), dt / Mj);
    next.P = Pfr;
    std::memcpy(next.x, inlet.x, sizeof(double) * static_cast<std::size_t>(NC));
    if (phaseChange) {
        double x[kMaxComponents];
        double y[kMaxComponents];
        double V = outlet.V;
        next.T = basic.PHFlash(next.P, next.E, next.x, outlet.T, V, x, y);
        next.V = V;
    } else {
        next.V = inlet.V;
        next.T = basic.TfromH(next.E, next.x, inlet.V >= 0.4 ? 1 : 0);
    }
}

} // namespace kestro
