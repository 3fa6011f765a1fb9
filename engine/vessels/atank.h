#pragma once
// CAtank (type 11, "ATANK"): a well-mixed single-phase tank. A liquid tank has a gas blanket at
// a fixed pressure and may have an overflow stream that takes the excess above the overflow
// height; a gas tank's pressure follows the ideal-gas law. Two heaters (a heat-transfer term
// towards a fixed temperature, scaled by a regulator output or a manual value and switched by a
// switch byte), the natural-convection loss to the surroundings and the steel wall's heat
// capacity enter the energy balance.
//
// Switch bytes (attachment offsets): 0 heater 1 on, 1 heater 2 on (record bytes 12 and 13).
// Quantities of the measurement wiring (UNIT <tank> <name>): "LEVEL" m, "P" kPa, "T" K,
// "HOLDUP" kmol, "OVERFLOW" kmol a liquid tank without an overflow stream has removed at its
// overflow height since load.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/vessels/heated_tank.h"

namespace kestro {

struct AtankRecord {
    char name[12] = {};         // unit name
    std::uint8_t heater1On = 0; // switch byte, 1 at load
    std::uint8_t heater2On = 0; // switch byte, 1 at load
    std::int16_t phase = 0;     // 0 liquid tank, 1 gas tank
    double area = 0;            // m2
    double H = 0;               // height, m
    double D = 0;               // diameter, m
    double Lov = 0;             // overflow height, m
    double kP = 0;              // relaxation factor of the gas pressure
    double L = 0;               // level, m
    double T = 0;               // K
    double P = 0;               // gas pressure, kPa
    std::int16_t src1 = 0;      // heater sources: regulator + 10000, manual, 0 none
    std::int16_t src2 = 0;
    std::int16_t rev1 = 0; // non-zero: the heater uses 1 - source value
    std::int16_t rev2 = 0;
    double amin = 0;  // least share of the volume left to the gas
    double kloss = 0; // heat-loss factor
    double UA1 = 0;   // heater capacities, kW/K
    double UA2 = 0;
    double T1 = 0; // heater temperatures, K
    double T2 = 0;
    double wallMass = 0;           // kg
    double surface = 0;            // m2
    double VL = 0;                 // liquid volume, m3
    double Vg = 0;                 // gas volume, m3
    double volume = 0;             // m3
    double M = 0;                  // holdup, kmol
    double V = 0;                  // vapour fraction of the contents (= phase)
    double nout = 0;               // number of outflows
    double x[kMaxComponents] = {}; // composition
    std::int16_t overflow = 0;     // overflow stream, 0 for none
    double overflowed = 0;         // kmol the overflow removed without a stream since load
};
static_assert(offsetof(AtankRecord, heater1On) == 12 && offsetof(AtankRecord, heater2On) == 13);

class CAtank : public CHeatedTank<AtankRecord> {
public:
    static constexpr int kType = unit_type::ATANK;
    explicit CAtank(Model& model) : CHeatedTank(model, kType) {}

    int StepUnit(int i) override;
    // The "ATANK" section: "first name D H Lov amin L T P initial overflow kloss source1 UA1 T1
    // rev1 source2 UA2 T2 rev2 kP" (temperatures in C). Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    // The count, then records 1..count; a restore whose sources or overflow stream address
    // nothing of this model fails.
    void Transfer(StateStream& s) override;

private:
    bool IsOutflow(int i, int stream) const;
};

} // namespace kestro
