#pragma once
// CTtank (type 8, "TTANK"): the two-phase drum of DTANK with a second liquid phase. The liquid
// holdup is divided into an upper liquid A and a lower liquid B, which exchange components
// towards a distribution ratio r per component; a liquid outlet draws either A or B, and only
// while its layer is at least 3 cm thick. Vapour-liquid exchange, jacket, energy balance,
// temperature, pressures and the full-drum rule are the drum's, with A + B as its liquid.
//
// Settled points:
// - The change of a component's liquid amount over a step is taken against what the two layers
//   hold, so that the layers always add up to the drum's liquid.
// - A listed position outside the unit's process streams is refused like an inflow.
//
// The unit has no switch bytes (attachments 12.. fall in the name).
// Quantities of the measurement wiring (UNIT <tank> <name>): the drum's ("LEVEL", "P",
// "PBOTTOM", "T", "HOLDUP", "HOLDUP_V", "HOLDUP_L", "Q") and "INTERFACE" m, "HOLDUP_A",
// "HOLDUP_B" kmol, "DUTY" (= "Q") kJ/h.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/unit.h"
#include "engine/vessels/dtank.h"

namespace kestro {

// TTANK parameter record: the drum's, whose phase bytes here are 0 vapour outlet, 1 outlet of
// the upper liquid A, 2 outlet of the lower liquid B; then the two liquids.
struct TtankRecord {
    DtankRecord drum;
    ValueSet liquidA;              // M_A kmol, T_A K, P_A kPa, V_A, E_A kJ/kmol, x_A: upper liquid
    ValueSet liquidB;              // the lower liquid
    double Li = 0;                 // interface height, m (at most the level)
    double r[kMaxComponents] = {}; // distribution ratio of each component between A and B
};

class CTtank : public CUnit {
public:
    static constexpr int kType = unit_type::TTANK;
    explicit CTtank(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "TTANK" section: "first name D H Hmax L jacket jacketFlash Uj f1 .. fNC r1 .. rNC
    // [positions of the outlets of liquid A]". Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    void Transfer(StateStream& s) override;

    std::vector<TtankRecord> records{TtankRecord{}}; // 0..count

    // Thinnest layer an outlet draws from, m.
    static constexpr double kLeastLayer = 0.03;
};

} // namespace kestro
