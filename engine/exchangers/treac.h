#pragma once
// CTreac (type 9, "TREAC"): the conversion reactor. One inlet, one outlet, no holdup: the outlet
// answers the inlet within the same step. Up to 8 reactions, each with integer stoichiometry, a
// key component, the fraction of the entering key component it converts and its heat of
// reaction; a reactant that runs short scales down every reaction that uses it. The outlet
// enthalpy carries the heat of reaction less a heat loss to the surroundings, and its
// temperature and vapour fraction come from a pressure-enthalpy flash.
//
// Streams of a unit, in topology order: the inlet (+), then the outlet (-).
// The unit parameter line: "first name reactorFile". The reactor file (in the model folder):
//   / comment lines
//   NAME  K1  K2  K3           K1*K2 the heat-loss coefficient, kJ/(h K); K3 the metal, kg
//   nu_0 .. nu_NC-1  key  conversion  heat   one line per reaction (at most 8): integer
//                              coefficients per component (negative for reactants), the key
//                              component (numbered from 0), the fraction 0..1 of the entering
//                              key component converted, kJ per kmol of key converted (> 0
//                              releases heat)
// The step (x the inlet composition, F its flow in kmol/h):
//   e_r = x_key * F * conversion_r                       kmol/h of key converted
//   D_u = sum_r nu_ru e_r / nu_r,key over nu_ru < 0      kmol/h of u demanded
//   A_u = 0.99998 x_u F; where D_u > A_u every reaction using u is scaled by A_u / D_u
//   n_u = x_u F - sum_r nu_ru e_r / nu_r,key             outlet component flows, normalised
//   E_out = E_in + (sum_r e_r heat_r - (T_reactor - 298.15) K1 K2) / (0.46024 K3 + F_out)
// Quantities of the measurement wiring (UNIT <reactor> <name>): "T" the reactor temperature
// (K), "QR" the heat of reaction of the last step (kJ/h).
// No switch bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/family_registry.h"
#include "engine/core/unit.h"

namespace kestro {

struct TreacRecord {
    static constexpr int kMaxReactions = 8;
    char name[12] = {};        // unit name
    char reactorFile[16] = {}; // the unit's reactor file, at most 15 characters
    std::int16_t reactionCount = 0;
    std::int16_t key[kMaxReactions] = {};                // component number from 0
    std::int16_t nu[kMaxReactions][kMaxComponents] = {}; // stoichiometric coefficients
    double conversion[kMaxReactions] = {};               // fraction of the key converted
    double heat[kMaxReactions] = {}; // kJ per kmol of key converted, > 0 releases heat
    double T = 0;                    // reactor (outlet) temperature of the last step, K
    double K1 = 0, K2 = 0;           // K1 * K2: heat-loss coefficient, kJ/(h K)
    double K3 = 0;                   // metal mass, kg
    double Qr = 0;                   // heat of reaction of the last step, kJ/h
};

class CTreac : public CUnit {
public:
    static constexpr int kType = unit_type::TREAC;
    explicit CTreac(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "TREAC" section: "first name reactorFile"; reads each reactor file. Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The count, then records 1..count; a restored reaction that addresses a component outside
    // the model fails.
    void Transfer(StateStream& s) override;

    std::vector<TreacRecord> records{TreacRecord{}}; // 0..count

private:
    void ReadReactorFile(TreacRecord& r);
    bool ReactionsValid(const TreacRecord& r) const;
};

} // namespace kestro
