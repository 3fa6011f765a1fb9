#pragma once
// CCtank (type 13, "CTANK"): the stepped two-phase settling tank. The two-phase tank of BTANK
// (heaters, heat loss, wall, energy balance, flash and gas pressure) in a vessel of two stacked
// cylindrical sections; every stream connects at its own height Hx, so that a liquid outlet
// above the level draws nothing, and the liquid settles into a light upper and a heavy lower
// layer (the share s of each component goes to the light one), so that an outlet draws the
// layer in which it sits; one within 1 % of the vessel's height below the interface draws the
// mixed liquid.
//
// Settled points:
// - Hx of the streams and the shares s share their places in the record: a unit with more than
//   16 streams is refused at load.
// - Liquid above the overflow height is removed at once without a stream; the amount is counted
//   in "OVERFLOW" (kmol since load).
// - A liquid outlet above the level sees the gas pressure (no negative head).
// - A pressure relaxation factor |kP| above 1 is taken as 1 (it would overshoot without end).
//
// Record, switch bytes and quantities: those of CSteppedTank.

#include <cstdint>

#include "engine/vessels/stepped_tank.h"

namespace kestro {

class CCtank : public CSteppedTank {
public:
    static constexpr int kType = unit_type::CTANK;
    explicit CCtank(Model& model) : CSteppedTank(model, kType) {}

    int StepUnit(int i) override;
    // The "CTANK" section: "first name D1 D2 H1 H2 Lov amin L T P liquid vapour kloss source1
    // UA1 T1 rev1 source2 UA2 T2 rev2 kP Hx1 .. Hxn f1 .. fNC s1 .. sNC" (temperatures in C,
    // n the unit's streams). Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
};

} // namespace kestro
