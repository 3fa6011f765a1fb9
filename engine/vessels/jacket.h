#pragma once
// The heating or cooling jacket of a vessel: a service stream flows through it (the last two
// streams of the vessel's list, inlet then outlet) and exchanges heat with the contents. Shared by
// the drum DTANK, its variants TYPE15 and TYPE16 and the jacketed tank TYPE17.

#include "engine/core/basic.h"
#include "engine/core/stream.h"

namespace kestro {

// How the log-mean temperature difference treats its two differences dT1 (contents - jacket
// outlet) and dT2 (contents - jacket inlet).
enum class JacketLmtd {
    Plain,  // (dT1 - dT2) / ln(dT1 / dT2), or dT1 when the two are equal
    Offset, // (dT1 - dT2) / ln(dT1 / (dT2 + 1e-16)), or dT1 where that is no number (dT1 = dT2)
};

// How the drum-side and jacket-side limits replace the duty.
enum class JacketLimit {
    BySign,      // a limit replaces the duty when it is smaller on the side of the contents
    ByMagnitude, // a limit replaces the duty when it is smaller in absolute value
};

struct JacketSide {
    double T = 0;    // contents temperature, K
    double heat = 0; // heat capacity of the contents M * Cpm, kJ/K
    double Mj = 0;   // jacket holdup, kmol
    double UA = 0;   // coefficient at the reference flow times the jacket area, kJ/(h K)
    JacketLmtd lmtd = JacketLmtd::Plain;
    JacketLimit limit = JacketLimit::BySign;
    // A jacket fluid that changes phase: its room up to T comes from a flash at the outlet's
    // pressure Pout (kPa), not from its apparent heat capacity (a condensing steam's latent heat
    // is none: the limit would let the jacket cross T and swing back every step).
    const CBasic* flash = nullptr;
    double Pout = 0;
    // The duty of the last step, kJ/h: when given, the duty moves halfway from it towards the
    // law (near a pinch, the condensate close to T at a low flow, the mean difference moves
    // steeply with the last outlet and the duty would swing from step to step).
    const double* lastQ = nullptr;
};

// Jacket flow of reference for the coefficient, kmol/h.
inline constexpr double kJacketReferenceFlow = 200;

// The jacket duty of one step, kJ/h, positive from the contents into the jacket. It is 0 or of
// the sign of T - Tji: a jacket never drives heat against its inlet's temperature difference.
// inlet and outlet: the current value sets of the jacket streams; Fj the jacket flow, kmol/h;
// dt the step, h.
double JacketDuty(const JacketSide& side, const ValueSet& inlet, const ValueSet& outlet, double Fj,
                  double dt);

// The heat capacity of a service fluid between its inlet and outlet states, kJ/(kmol K).
double ServiceHeatCapacity(const ValueSet& inlet, const ValueSet& outlet);
// The most heat, kJ/h, the fluid of a jacket (or a coolant) of holdup Mj (kmol) and flow Fj
// (kmol/h) takes in one step: the room of its outlet (kJ/kmol up to the contents' temperature)
// for half its holdup, plus what its flow carries away already.
double JacketFluidLimit(double room, const ValueSet& inlet, const ValueSet& outlet, double Mj,
                        double Fj, double dt);

// The jacket outlet's next value set after a step with duty Q, kJ/h: its enthalpy relaxes
// towards the inlet's plus the duty (within the step when the flow renews the jacket), at the
// outlet's Pfr (kPa) and the inlet's composition; a jacket with phase change flashes it.
void StepJacketOutlet(const CBasic& basic, ValueSet& next, const ValueSet& inlet,
                      const ValueSet& outlet, double Fj, double Pfr, double Q, double Mj, double dt,
                      bool phaseChange);

} // namespace kestro
