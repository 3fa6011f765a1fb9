#pragma once
// CWtank (type 4, "WTANK"): the stepped tank of CTANK with a mode that selects how the contents
// are treated:
//
//   mode  phases                                   liquid layers
//   0     liquid only                              one
//   1     vapour only                              none
//   2     vapour-liquid flash (factors f)          one
//   3     fixed split (vapour share f of each)     one
//   4     liquid only                              two
//   5     vapour-liquid flash                      two
//   6     fixed split                              two
//
// The temperature comes from the energy in one pass (no flash passes), the outlets' limits have
// no factor 2, and in modes 0 and 3 an inflow enters below the liquid.
//
// Settled points:
// - In modes 0 to 3 the layers are not split: both equal the whole liquid and the interface
//   height is 0, so that every liquid outlet draws in proportion to the liquid above it.
// - In modes 0 and 4 the gas blanket (its loaded holdup) is not part of the contents: the
//   holdup M is the liquid, the pressure stays at its loaded value. In mode 1 the contents are
//   the vapour from the load on (no liquid, level 0).
// - In modes 3 and 6 a vapour share f outside 0..1 is taken as its bound, so that the split
//   keeps every component's amount.
// - Liquid above the overflow height (not in mode 1) is removed at once without a stream, with
//   the overall composition; the amount is counted in "OVERFLOW" (kmol since load).
// - Mode 3 with every f = 0 is liquid-only: the vapour holdup is 0 and the gas pressure relaxes
//   towards 0 with the factor kP (it stays constant with kP = 0).
// - A mode outside 0..6 and a unit with more than 16 streams (Hx and the shares would overlap)
//   are refused at load, and so is a name that is no WTANK unit of the topology.
//
// - A pressure relaxation factor |kP| above 1 is taken as 1 (it would overshoot without end).
//
// Record (with the mode after the switch bytes), switch bytes and quantities: those of
// CSteppedTank.

#include <cstdint>

#include "engine/vessels/stepped_tank.h"

namespace kestro {

class CWtank : public CSteppedTank {
public:
    static constexpr int kType = unit_type::WTANK;
    static constexpr int kModes = 7;
    explicit CWtank(Model& model) : CSteppedTank(model, kType) {}

    int StepUnit(int i) override;
    // The "WTANK" section: "first name mode area1 area2 H1 H2 Lov amin L T P liquid vapour kloss
    // source1 UA1 T1 rev1 source2 UA2 T2 rev2 kP Hx1 .. Hxn f1 .. fNC s1 .. sNC" (areas in m2,
    // temperatures in C). Missing fields stay 0; an initial stream not found gives the pure
    // first component, a source not found none. Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;

protected:
    // A restored record fits with sources of this model and a mode 0..6.
    bool RecordFits(const SteppedTankRecord& r) const override;
};

} // namespace kestro
