#pragma once
// CBtank (type 12, "BTANK"): the two-phase variant of the ATANK tank. The same heaters, heat
// loss, wall heat capacity and gas-pressure law, but the contents split into a liquid and a
// vapour phase at one temperature by an equilibrium flash every step, with separate vapour and
// liquid outlets. Liquid above the overflow height leaves the tank within the step.
//
// Switch bytes (attachment offsets): 0 heater 1 on, 1 heater 2 on (record bytes 12 and 13).
// Quantities of the measurement wiring (UNIT <tank> <name>): "LEVEL" m, "P" kPa, "T" K,
// "HOLDUP" kmol (total), "PSI" (vapour share 0..1), "OVERFLOW" kmol removed at the overflow
// height (liquid of the tank's composition, at its temperature) since load.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vessels/heated_tank.h"

namespace kestro {

struct BtankRecord {
    char name[12] = {};                        // unit name
    std::uint8_t heater1On = 0;                // switch byte, 1 at load
    std::uint8_t heater2On = 0;                // switch byte, 1 at load
    std::uint8_t vapourOutlet[kUnitStrm] = {}; // per stream of the list: 1 vapour outlet
    double area = 0;                           // m2
    double H = 0;                              // height, m
    double D = 0;                              // diameter, m
    double Lov = 0;                            // overflow height, m
    double kP = 0;                             // relaxation factor of the gas pressure
    double L = 0;                              // level, m
    double T = 0;                              // K
    double P = 0;                              // kPa
    std::int16_t src1 = 0;                     // heater sources: regulator + 10000, manual, 0 none
    std::int16_t src2 = 0;
    std::int16_t rev1 = 0; // non-zero: the heater uses 1 - source value
    std::int16_t rev2 = 0;
    double amin = 0;  // least share of the volume left to the gas
    double kloss = 0; // heat-loss factor
    double UA1 = 0;   // heater capacities, kW/K
    double UA2 = 0;
    double T1 = 0; // heater temperatures, K
    double T2 = 0;
    double f[kMaxComponents] = {}; // factors of the equilibrium ratios
    double wallMass = 0;           // kg
    double surface = 0;            // m2
    double VL = 0;                 // liquid volume, m3
    double Vg = 0;                 // gas volume, m3
    double volume = 0;             // m3
    double ML = 0;                 // liquid holdup, kmol
    double MV = 0;                 // vapour holdup, kmol
    double M = 0;                  // total holdup, kmol
    double psi = 0;                // vapour share MV/M, 0..1
    double nL = 0;                 // number of liquid outflows
    double nV = 0;                 // number of vapour outflows
    double x[kMaxComponents] = {}; // liquid composition
    double y[kMaxComponents] = {}; // vapour composition
    double z[kMaxComponents] = {}; // overall composition
    double overflowed = 0;         // kmol removed at the overflow height since load
};
static_assert(offsetof(BtankRecord, heater1On) == 12 && offsetof(BtankRecord, heater2On) == 13);

class CBtank : public CHeatedTank<BtankRecord> {
public:
    static constexpr int kType = unit_type::BTANK;
    explicit CBtank(Model& model) : CHeatedTank(model, kType) {}

    int StepUnit(int i) override;
    // The "BTANK" section: "first name D H Lov amin L T P liquid vapour kloss source1 UA1 T1
    // rev1 source2 UA2 T2 rev2 kP f1 .. fNC" (temperatures in C). Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    // The quantities of every heated tank and "PSI".
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    static const double* Quantity(const BtankRecord& r, std::string_view quantity);
    // The count, then records 1..count; a restore whose sources address nothing fails.
    void Transfer(StateStream& s) override;

    // The tank's model on a record kept elsewhere, for the tanks built on it (TYPE17, whose
    // line begins with the same 20 fields and whose process streams are the first
    // processCount of its list; the family's references come from an Attach without units).
    using CHeatedTank::HeaterSourcesValid;
    using CHeatedTank::LineNames;
    // Scans the first 20 fields of a line into r.
    LineNames ScanLine(const TokenReader& line, std::string_view name, BtankRecord& r) const {
        return ScanCommonFields(line, name, r);
    }
    // The rest of loading the line of unit u (its factors scanned): the initial streams and
    // heater sources (throws LoadError naming the unit), the shape, the holdups, the outlets.
    void LoadContents(const LineNames& names, const std::string& name, BtankRecord& r,
                      const UnitRecord& u, int processCount);
    // One step of the contents and the process streams; duty: heat taken from the contents
    // besides the heaters and the loss, kJ/h; leastPressure: the floor of the gas pressure, kPa.
    void StepContents(BtankRecord& r, const UnitRecord& u, int processCount, double duty,
                      double leastPressure);
};

} // namespace kestro
