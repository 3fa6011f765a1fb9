#pragma once
// CTheat (type 10, "THEAT"): the fired tube furnace. Fuel burns with air in the radiant box, the
// flue gas rises through the convection section and leaves by the stack; two tube sections
// carry the process: section 1 the radiant coil, section 2 the convection coil (with its shock
// rows, which also see the firebox). Burner switches light the flame; it goes out when the fuel
// or the oxidant runs out.
//
// Streams of a unit, in topology order (8 + 2 per optional pass):
//   1, 2, 3 (+) furnace feeds into the radiant box: fuel, air, a third gas (steam, purge gas,
//               or what a leaking tube lets in)
//   4 (-)       flue gas to the stack
//   5, 6 (+/-)  pass 1, in the radiant coil (section 1)
//   7, 8 (+/-)  pass 2, in the convection coil (section 2)
//   then, in this order, (+/-) an optional second pass of section 1 (pass flag 1 non-zero) and
//   (+/-) an optional second pass of section 2 (pass flag 2 non-zero)
//
// The unit parameter line (19 fields):
//   first name G1 G2 G3 G4 G5 G6 pass1 pass2 C1 C2 C3 C4 C5 C6 C7 C8 combustionFile
//   G1  radiant box diameter, m        G2  radiant box (coil) height, m
//   G3  convection section equivalent diameter, m
//   G4  convection section height, m   G5  extended-surface ratio of the convection coil
//       (finned over bare area)
//   G6  half the height of the stack above the convection section, m; the record holds the
//       height (2 G6); every G at least 0.1
//   C1, C2  radiant exchange factors of the radiant box and of the convection gas (0..1,
//           emissivity times view): C1 * 5 and C2 * 4.98 W/(m2 (100 K)^4)
//   C3, C4  convective factors of the radiant box and of the convection section: the film
//           coefficient outside the tubes is C3 * 3.48 and C4 * 3.48 W/(m2 K)
//   C5, C6  process film coefficients inside the coils of sections 1 and 2 at their reference
//           flows, W/(m2 K)
//   C7, C8  reference flow of one pass of sections 1 and 2, kmol/h
// Sizes computed at load (m2, m3, kg):
//   A1 = pi G1 G2 (radiant coil)   A2 = pi G3 G4 G5 (convection coil, extended)
//   V1 = 50 (pi/4) G1^2 G2,  V2 = 50 (pi/4) G3^2 G4 (gas volumes; the factor 50 counts the
//   refractory and the ducts that the gas mixes with)
//   M1 = pi G1 G2 * 0.003 * 7800,  M2 = pi G3 G4 * 0.003 * 7800 (3 mm steel walls)
// Sizing: the radiant coil takes about 0.8 * 5 C1 th(T1, Tm1) W/m2 (C1 0.9, a 1000 K box over
// 700 K tubes: 27 kW/m2; fired heaters run 20 to 40); choose G1 and G2 for the radiant duty,
// then G3, G4 and G5 so that the convection coil (C4 about 10, 35 W/(m2 K) over finned tubes)
// brings the stack down to 350 to 450 C; C5 and C6 of 500 to 2000 W/(m2 K) (gases and vapours
// at pressure, liquids) keep the tubes near the process.
//
// The combustion file (model folder):
//   NAME: unit name             the unit's name
//   KEY: k                      the oxidant, component number from 0
//   BURNERS: b                  burner count (switch offsets 1..b), at most 16
//   label heat nu_0 .. nu_NC-1  one row per reaction (at most 8): kJ released per kmol of
//                               extent, coefficients per component (negative for reactants);
//                               the reactant other than the key is the row's fuel
//
// The step (dt h; n kmol, E kJ/kmol, T K, P kPa, Q kJ/h; zone 1 the radiant box, zone 2 the
// convection section; Tz the zone temperature smoothed as 0.8 T + 0.2 T of the step before):
//   flame   lit := 1 when a burner flag is 1; lit := 0 without rows, when no row finds more
//           than 0.0001 kmol of its fuel in zone 1, or when the oxidant fraction there is
//           below 0.0001
//   burning extent of row r in this step: each reactant c limits it to
//           n1 y1_c / |nu_rc| * dt_s / (dt_s + 5) (a 5 s lag, dt_s the step in s); reactants
//           shared by rows scale them; rate_r = extent / dt (kmol/h);
//           Qc = sum_r heat_r rate_r
//   transfer, gas to metal (3.6 = 3600 s/h * 0.001 kJ/J; th(a, b) = (a/100)^4 - (b/100)^4):
//           Q11 = (0.8 * 5 C1 A1 th(T1, Tm1) + 3.48 C3 A1 (T1 - Tm1)) * 3.6   radiant coil
//           Q12 = 0.2 * 5 C1 A1 th(T1, Tm2) * 3.6                           shock rows
//           Q22 = (4.98 C2 A2 th(T2, Tm2) + 3.48 C4 A2 (T2 - Tm2)) * 3.6    convection coil
//           each path is taken implicitly: Q / (1 + dt k (1 / (n cp + 1e-6) + 1 / Cm)), k =
//           Q / (Tg - Tm), n cp the zone's gas heat-capacity term (kJ/K), Cm = 0.46024 M
//           (kJ/K), and never more than the share 0.5 of what would equalise gas and metal
//   passes  pass p of section j (the inside area, A1 or the bare pi G3 G4, shared equally by
//           the section's passes as A_pj; cp of its inlet):
//           h = C(5|6) (F / C(7|8))^0.8 * 3.6,   a_p = F cp (1 - exp(-h A_pj / (F cp)))
//           (a tube at the metal temperature); the metal is taken implicitly:
//           Cm (Tm' - Tm) = dt (Q_gas,j - sum_p a_p (Tm' - T_in,p)),  Q_p = a_p (Tm' - T_in,p)
//           E_out = E_in + Q_p / F, composition = the inlet's, T and V from a flash at the
//           outlet's Pfr; a pass without flow holds the metal temperature
//   zones   zone 1 mixes its gas with the feeds and the combustion (+Qc - Q11 - Q12); the
//           gas that does not stay (amount n1' = w1 N' with w1 = (V1/T1) / (V1/T1 + V2/T2)
//           of the total N' after the step) passes to zone 2, which mixes it (-Q22) and
//           gives the flue flow F4 (valve-set) as its stream shows it (the set written
//           in the step before, which the stack reads in this one)
//           P = 8.314 N / (V1/T1 + V2/T2)
//   stack   T4 relaxes by 0.06 a step towards T2, never below T2 nor above 1.2 T2, and
//           leaves in the next step;
//           draft dp = (2 G6 + G4) * 9.80665 * (rho_air - rho_flue) * 0.001 kPa,
//           rho_air = 101.325 * 28.84 / (8.314 T_air) with T_air the air feed's temperature,
//           rho_flue = P Mw / ((T2 + T4) * 4.157); |rho_air - rho_flue| < 1e-8 gives no draft;
//           the feeds enter against P - dp (their Pto), the flue leaves from P (its Pfr) and
//           shows the firebox pressure P - dp, vapour, with zone 2's composition
// Energy: Qc dt = (F4 E4 - sum F_k E_k) dt + delta(n1 E1 + n2 E2) + sum_p Q_p dt +
// delta(Cm1 Tm1 + Cm2 Tm2), exactly up to rounding (E4 the flue stream's current set); the
// components likewise.
//
// Switch bytes (attachment offsets): 0 the flame (lit), 1..16 the burners (a 1 lights).
// Quantities of the measurement wiring (UNIT <furnace> <name>): "T1", "T2" zone temperatures,
// "TM1", "TM2" metal temperatures, "TSTACK" flue outlet (K); "P" the zone pressure, "DRAFT"
// (kPa); "QC" heat released, "DUTY1", "DUTY2" process duty of sections 1 and 2 (kJ/h); "FLAME"
// 1 while lit, else 0.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/family_registry.h"
#include "engine/core/physical_constants.h"
#include "engine/core/unit.h"

namespace kestro {

struct TheatRecord {
    static constexpr int kMaxBurners = 16;
    static constexpr int kMaxRows = 8;
    char name[12] = {};                        // unit name
    std::uint8_t lit = 0;                      // the flame burns (switch offset 0)
    std::uint8_t burner[kMaxBurners] = {};     // burner flags (switch offsets 1..), a 1 lights
    char combustionFile[32] = {};              // the unit's combustion file, at most 31 characters
    std::int16_t passFlag1 = 0, passFlag2 = 0; // optional passes of sections 1 and 2
    std::int16_t reactionCount = 0;
    std::int16_t key = 0; // the oxidant, component number from 0
    std::int16_t burnerCount = 0;
    double G[6] = {};                // geometry, m (G5 a ratio); G[5] holds the stack height
    double C[8] = {};                // transfer factors (see above)
    double area1 = 0;                // radiant coil area, m2
    double volume1 = 0, volume2 = 0; // gas volumes of the zones, m3
    double metal1 = 0, metal2 = 0;   // tube metal of sections 1 and 2, kg
    ValueSet zone[2];                // M the gas amount (kmol), T, P, V = 1, E, composition
    double heat[kMaxRows] = {};      // kJ released per kmol of extent
    double nu[kMaxRows][kMaxComponents] = {}; // coefficients, negative for reactants
    std::int16_t fuel[kMaxRows] = {};         // component number from 0
    // State between steps.
    double Tm[2] = {};          // tube metal temperatures of sections 1 and 2, K
    double Tbefore[2] = {};     // zone temperatures of the step before, K
    double Tstack = 0;          // flue outlet temperature, K
    double rate[kMaxRows] = {}; // reaction rates, kmol/h of extent
    // Results of the last step.
    double P = 0;              // zone pressure, kPa
    double draft = 0;          // kPa
    double released = 0;       // heat of combustion, kJ/h
    double gasToMetal[2] = {}; // kJ/h into the metal of sections 1 and 2
    double duty[2] = {};       // kJ/h into the process passes of sections 1 and 2
    double flame = 0;          // 1 while lit
};
static_assert(offsetof(TheatRecord, lit) == 12);
static_assert(offsetof(TheatRecord, burner) == 13);

class CTheat : public CUnit {
public:
    static constexpr int kType = unit_type::THEAT;
    static constexpr double kMetalHeat = physics::kSteelHeatCapacity; // kJ/(kg K)
    explicit CTheat(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "THEAT" section (see above); reads each combustion file. Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The count, then records 1..count; a restore whose rows address components outside the
    // model, or whose zones hold no gas, fails.
    void Transfer(StateStream& s) override;

    // Metal area of section 2 (convection coil, extended), m2.
    static double Area2(const TheatRecord& r) { return kPi * r.G[2] * r.G[3] * r.G[4]; }
    static constexpr double kPi = 3.14159265358979323846;

    std::vector<TheatRecord> records{TheatRecord{}}; // 0..count

private:
    void ReadCombustionFile(TheatRecord& r);
    bool RecordValid(const TheatRecord& r) const;
    // The combustion of one step: the flame state and the rates; returns Qc, kJ/h.
    double Burn(TheatRecord& r, double dt);
};

} // namespace kestro
