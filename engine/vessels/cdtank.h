#pragma once
// CCondens (type 5, "CDTANK"): a shell condenser with its condensate drum. A vapour feed
// condenses on tubes cooled by a coolant stream; the vapour space holds the uncondensed vapour
// (vented at the top), the drum below the condensate (drawn at the bottom). Condensation is
// driven by the vapour's enthalpy above its dew point and limited by the heat the coolant
// removes, whose coefficient depends on both flows and on the share of the tubes the condensate
// does not flood.
//
// Streams, exactly in this order: 1 vapour feed (in), 2 condensate (out), 3 coolant inlet (in),
// 4 coolant outlet (out), 5 vent (out); another list is refused at load.
//
// Settled points, so that each component's holdup changes by exactly what the streams bring
// and take:
// - What condenses in a step leaves the vapour and enters the condensate at one rate,
//   composition and enthalpy (those of the last step; the new rate applies from the next step).
// - The compositions of the vapour and the condensate are updated against the holdups after
//   the step (a drum filling from empty takes the composition of what condenses).
// - The composition of the condensing liquid (the dew point's first liquid) is normalised.
// - A negative heat-loss coefficient kc is raised to 0, and the loss never carries the coolant
//   past the surroundings' temperature within a step.
// - The vent may draw, beyond the feed's surplus over the condensation, an eighth of the vapour
//   holdup per step: the eighth by which the holdup may fall. A feed that falls between two
//   steps while the vent draws on meets that bound: then what condenses yields first (at most
//   Ff - Fv + M_V / (8 dt) in that step), so the bound does not make vapour; only a vent alone
//   beyond it still can.
// - A flooded drum (L >= H) raises the feed's Pto by kFloodedPressure and pushes the condensate
//   with the feed's pressure; over the last kFloodBand below the top the feed's Pto rises from
//   the drum's pressure towards the feed's own and the push with it, so that the feed stops
//   smoothly (stopped at once it flowed on alternate steps).
// - The condensation rate of a step is the rate whose latent heat the coolant takes (beyond the
//   feed's sensible heat) plus half the rate that brings the vapour to its dew point within the
//   step, not that half added to the last rate: added up as an integral, the rate and the
//   vapour's enthalpy integrate each other and swing without end (every few steps with a fixed
//   vent). Both reach the same steady state, the vapour at its dew point.
// - The condensation rate takes the coolant's heat as latent heat of what condenses
//   (H_V(T_V, c) - H_L(T_V, c)) beyond the feed's sensible heat (its enthalpy above that of its
//   own composition at T_V), not against the vapour's mean enthalpy: the mean enthalpy of a
//   vapour of mostly inert gas holds little latent heat, and such a vapour never condensed.
// - The duty moves halfway from the last step's towards its law, within both limits: at a pinch
//   (the vapour at the coolant's temperature) the law and the limits swung every step.
// - No component condenses in a step beyond half of what the vapour holds of it and the feed
//   brings of it in the step (a vapour space the feed replaces within a few steps): the first
//   liquid's composition is that of the dew point, and a vapour of mostly inert gas below its
//   dew point (cooled while the inert gas passes) would else condense the condensables it does
//   not have, and the inert gas would vanish with them.
//
// The unit has no switch bytes (attachments 12.. fall in the name).
// Quantities of the measurement wiring (UNIT <unit> <name>): "LEVEL" m, "P" kPa, "T" vapour and
// "TL" condensate temperature K, "HOLDUP_V", "HOLDUP_L" kmol, "DUTY" kJ/h (from the vapour to the
// coolant), "CONDENSATION" kmol/h.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/unit.h"

namespace kestro {

struct CondensRecord {
    char name[20] = {};            // the second field of the parameter line
    std::int16_t coolantFlash = 0; // non-zero: the coolant outlet's state comes from a flash
    ValueSet vapour;               // M_V kmol, T_V K, P kPa, V, E_V kJ/kmol, y
    ValueSet liquid;               // M_L kmol, T_L K, P_L kPa, V, E_L kJ/kmol, x
    ValueSet condensation;         // Nc kmol/h (in M), Tc K, Ec kJ/kmol, c: the condensing liquid
    double U = 0;                  // coefficient at the reference flows, kJ/(h m2 K)
    double A = 0;                  // tube area, m2
    double D = 0;                  // drum diameter, m
    double H = 0;                  // drum height, m
    double F1ref = 0;              // reference vapour flow, kmol/h
    double F2ref = 0;              // reference coolant flow, kmol/h
    double Q = 0;                  // duty of the last step, kJ/h
    double L = 0;                  // level, m
    double kc = 0;                 // heat-loss coefficient of the coolant side, kJ/(h K)
    double area = 0;               // m2
    double Mt = 0;                 // tube-side vapour holdup, kmol
    double Mc = 0;                 // coolant holdup, kmol
};

class CCondens : public CUnit {
public:
    static constexpr int kType = unit_type::CDTANK;
    explicit CCondens(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "CDTANK" section: "unit name coolantFlash U A D H F1ref F2ref L kc"; the FIRST field
    // is the unit. Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    void Transfer(StateStream& s) override;

    std::vector<CondensRecord> records{CondensRecord{}}; // 0..count

    // Extra pressure on the feed of a flooded drum, kPa.
    static constexpr double kFloodedPressure = 1000000;
    // Level band below the top over which the feed's back pressure rises to its own, m.
    static constexpr double kFloodBand = 0.05;
};

} // namespace kestro
