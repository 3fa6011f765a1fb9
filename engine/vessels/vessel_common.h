#pragma once
// Pieces shared by the tank families: the heater sources (a regulator output or a manual value),
// the heat loss to the surroundings, the vessel geometry and the liquid head.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/core/basic.h"
#include "engine/core/physical_constants.h"

namespace kestro {

class CReg;
class CManu;

// Constants of the tank models (in their own namespace: a family's source may name its own).
namespace vessel {
constexpr double kRegulatorSource = 10000; // heater source codes above it are regulators
constexpr double kLeastMolarVolume = 1e-6; // m3/kmol: floor of vL(x) before dividing by it
constexpr double kLeastGasShare = 1e-6;    // share of the volume always left to the gas
constexpr double kLeastTankPressure = 10;  // kPa
constexpr double kWallHeatCapacity = 0.5;  // kJ/(kg K), steel wall
} // namespace vessel

// Copies a unit name into a 12-byte record field (a 12-character name fills it without a NUL).
inline void CopyUnitName(char (&field)[12], std::string_view name) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), name.size() < sizeof field ? name.size() : sizeof field);
}

// Heater source code of a name: regulator number + 10000, manual operator number, 0 for "-";
// -1 when the name is neither.
std::int16_t FindHeaterSource(const CReg* regulators, const CManu* manuals, std::string_view name);
// Whether a source code addresses an existing element (0 is "no source").
bool HeaterSourceValid(const CReg* regulators, const CManu* manuals, std::int16_t source);
// The drive 0..1 of a source: the regulator's output MV or the manual value, 1 - value when
// reverse is non-zero; 1 without a source (or for a code that addresses nothing).
double HeaterDrive(const CReg* regulators, const CManu* manuals, std::int16_t source,
                   std::int16_t reverse);

// Heat the surroundings give the contents by natural convection, kW (negative: a loss).
// Tamb and T in K, kloss a factor, surface in m2.
inline double AmbientHeat(double Tamb, double T, double kloss, double surface) {
    const double d = Tamb - T;
    return d * ((d < 0 ? -d : d) * 0.052 + 9.4) * (kloss * 0.001) * surface;
}

// The vertical cylinder of a tank; D and H in m (raised to 0.01 when smaller).
struct TankShape {
    double area = 0;     // m2
    double volume = 0;   // m3
    double surface = 0;  // m2
    double wallMass = 0; // kg
};
TankShape MakeTankShape(double& D, double& H);
// The wall of a tank of that area (m2) and volume (m3): surface 5.67 volume^(2/3), 1 cm of steel.
TankShape TankShapeOfVolume(double area, double volume);

// vL(x), m3/kmol, never below vessel::kLeastMolarVolume so that holdups and heads stay finite.
inline double LiquidMolarVolume(const CBasic& basic, const double* x) {
    const double v = basic.vL(x);
    return v > vessel::kLeastMolarVolume ? v : vessel::kLeastMolarVolume;
}

// The coefficients of the mixture enthalpy H = a + b T of one phase (0 liquid, 1 vapour):
// a in kJ/kmol, b in kJ/(kmol K).
void EnthalpyLine(const CBasic& basic, const double* x, int phase, double& a, double& b);

// Moles of an ideal gas, kmol: P kPa, V m3, T K; 0 for a temperature that is not positive.
inline double GasMoles(double P, double V, double T) {
    return T > 0 ? P * V / (physics::kGasConstant * T) : 0.0;
}

} // namespace kestro
