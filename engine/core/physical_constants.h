#pragma once
// The physical constants of the models, once, with their units.

namespace kestro::physics {

inline constexpr double kGasConstant = 8.314;  // R, kJ/(kmol K)
inline constexpr double kCelsiusZero = 273.15; // K at 0 °C: T/K = t/°C + kCelsiusZero
// g = 9.80665 m/s2 as the pressure of a liquid column: kPa per (kg/m3 * m), so that
// rho * kGravityKpa * L is the head in kPa of a column L m high of density rho kg/m3.
inline constexpr double kGravityKpa = 0.00980665;
// Specific heat capacity of steel (walls, tubes, jackets), kJ/(kg K).
inline constexpr double kSteelHeatCapacity = 0.46024;

} // namespace kestro::physics
