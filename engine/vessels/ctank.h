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
//
// Switch bytes (attachment offsets): 0 heater 1 on, 1 heater 2 on (record bytes 12 and 13).
// Quantities of the measurement wiring (UNIT <tank> <name>): those of SteppedQuantity.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/unit.h"
#include "engine/vessels/stepped_tank.h"

namespace kestro {

struct CtankRecord {
    char name[12] = {};         // unit name
    std::uint8_t heater1On = 0; // switch byte, 1 at load
    std::uint8_t heater2On = 0; // switch byte, 1 at load
    SteppedTank tank;
};
static_assert(offsetof(CtankRecord, heater1On) == 12 && offsetof(CtankRecord, heater2On) == 13);

class CCtank : public CUnit {
public:
    static constexpr int kType = 13;
    explicit CCtank(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "CTANK" section: "first name D1 D2 H1 H2 Lov amin L T P liquid vapour kloss source1
    // UA1 T1 rev1 source2 UA2 T2 rev2 kP Hx1 .. Hxn f1 .. fNC s1 .. sNC" (temperatures in C,
    // n the unit's streams). Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    // One zeroed record per unit with both heaters on.
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The count, then records 1..count; a restore whose sources address nothing fails.
    void Transfer(StateStream& s) override;

    std::vector<CtankRecord> records{CtankRecord{}}; // 0..count
};

} // namespace kestro
