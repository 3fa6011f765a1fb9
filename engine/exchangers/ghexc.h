#pragma once
// CGhexc (type 3, "GHEXC"): the two-stream heat exchanger. Each side is a well-mixed holdup
// whose outlet enthalpy relaxes towards what the inlet flow and the exchanged duty demand; the
// duty follows U, the area and the logarithmic mean temperature difference, corrected for the
// actual flows and limited so that neither side crosses the other's inlet temperature. A side
// is single-phase (the outlet keeps the inlet's vapour fraction) or phase-changing (the outlet
// state comes from a pressure-enthalpy flash).
//
// Streams of a unit, in topology order: side-1 inlet (+), side-1 outlet (-), side-2 inlet (+),
// side-2 outlet (-). Either side may be the hot one.
// Switch bytes (attachment offsets): 8 and 10, the low bytes of the phase-change flags of
// sides 1 and 2 (offsets 0 to 7 are a spare block).
// Quantities of the measurement wiring (UNIT <exchanger> <name>): "DUTY" kJ/h from side 1 to
// side 2.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/unit.h"

namespace kestro {

struct GhexcRecord {
    char name[12] = {};            // unit name
    std::uint8_t spare[8] = {};    // addressed only by switch attachments
    std::int16_t phaseChange1 = 0; // non-zero: side 1 may change phase
    std::int16_t phaseChange2 = 0; // non-zero: side 2 may change phase
    double U = 0;                  // heat-transfer coefficient at the reference flows, kJ/(h m2 K)
    double A = 0;                  // area, m2
    double Q = 0;                  // duty of the last step, kJ/h, positive from side 1 to 2
    double F1ref = 0;              // reference flows, kmol/h
    double F2ref = 0;
    double M1 = 0; // side holdups, kmol
    double M2 = 0;
};
static_assert(offsetof(GhexcRecord, phaseChange1) == 12 + 8);
static_assert(offsetof(GhexcRecord, phaseChange2) == 12 + 10);

class CGhexc : public CUnit {
public:
    static constexpr int kType = unit_type::GHEXC;
    explicit CGhexc(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "GHEXC" section: "first name phaseChange1 phaseChange2 U A F1ref F2ref". Throws
    // LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    void Transfer(StateStream& s) override;

    std::vector<GhexcRecord> records{GhexcRecord{}}; // 0..count
};

// The outlet side of a heat exchanger holdup, shared by GHEXC and SHEXC.
namespace exchanger {

// Fluid mass of an exchanger side, kg, from its area A (m2): 300 * 0.125 * sqrt(1 + A + 0.002 A2).
double HoldupMass(double A);
// Present outlet enthalpy, kJ/kmol: with a phase change the outlet's current E (what the last
// step wrote; only a value that is not finite is replaced by a flash of the inlet composition z
// at the outlet's Pfr and T); without, the enthalpy of z at the outlet's current T in its
// current phase (V truncated). Stored as its current E.
double PresentEnthalpy(Model& m, const double* z, int outlet, bool phaseChange);
// The enthalpy change, kJ/kmol, that brings an outlet holdup of composition z from its present
// state to the temperature Tlimit (K): capacity * (Tlimit - T) for a single-phase side (capacity
// its apparent heat capacity, kJ/(kmol K)), from a flash at the outlet's Pfr and Tlimit for a
// phase-changing one.
double HoldupRoom(const Model& m, const double* z, int outlet, bool phaseChange, double Tlimit,
                  double capacity);
// Writes the outlet's next value set for the enthalpy E (kJ/kmol): P from its Pfr, the inlet's
// composition, and T and V from a flash (phase change) or the inlet's phase.
void WriteOutlet(Model& m, int inlet, int outlet, bool phaseChange, double E);

} // namespace exchanger

} // namespace kestro
