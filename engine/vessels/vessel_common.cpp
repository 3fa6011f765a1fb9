/*
 * Supplies the tank models with heater control, wall geometry and linear enthalpy coefficients. A
 * heater source travels as one 16-bit code: the lookup builds it, the validity check tests it
 * against the element tables, and the drive decodes it on each call. Nothing is kept here between
 * calls.
 */
#include "engine/vessels/vessel_common.h"

#include <cmath>

#include "engine/control/manu.h"
#include "engine/control/reg.h"

namespace kestro {

std::int16_t FindHeaterSource(const CReg* regulators, const CManu* manuals, std::string_view name) {
    if (name == "-") return 0;
    // Regulators are searched first, so a name found in both tables means the regulator; regulator
    // 3 becomes code 10003.
    if (const int r = regulators ? regulators->Find(name) : 0)
        return static_cast<std::int16_t>(r + vessel::kRegulatorSource);
    if (const int k = manuals ? manuals->Find(name) : 0) return static_cast<std::int16_t>(k);
    return -1;
}

bool HeaterSourceValid(const CReg* regulators, const CManu* manuals, std::int16_t source) {
    if (source == 0) return true;
    if (source > vessel::kRegulatorSource)
        return regulators != nullptr &&
               source - vessel::kRegulatorSource <= regulators->table.count;
    return source > 0 && manuals != nullptr && source <= manuals->count;
}

double HeaterDrive(const CReg* regulators, const CManu* manuals, std::int16_t source,
                   std::int16_t reverse) {
    if (source == 0 || !HeaterSourceValid(regulators, manuals, source)) return 1.0;
    const double value = source > vessel::kRegulatorSource
                             ? (*regulators)[static_cast<int>(source - vessel::kRegulatorSource)].MV
                             : (*manuals)[source].value;
    // The value is not clamped here; reversed, 0.3 becomes 0.7.
    return reverse != 0 ? 1.0 - value : value;
}

TankShape MakeTankShape(double& D, double& H) {
    // The raised values go back to the caller through the references, so its dimensions agree with
    // the returned shape.
    if (D < 0.01) D = 0.01;
    if (H < 0.01) H = 0.01;
    const double area = 0.785398163397425 * D * D;
    return TankShapeOfVolume(area, H * area);
}

TankShape TankShapeOfVolume(double area, double volume) {
    TankShape s;
    s.area = area;
    s.volume = volume;
    // A volume of 8 m3 gives 5.67 * 4 = 22.68 m2 and, at 7800 kg/m3, about 1769 kg of wall.
    s.surface = 5.67 * std::pow(volume, 2.0 / 3.0);
    s.wallMass = s.surface * 0.01 * 7800;
    return s;
}

void EnthalpyLine(const CBasic& basic, const double* x, int phase, double& a, double& b) {
    a = 0;
    b = 0;
    // The smaller of the two counts keeps the loop inside the component table.
    const int n = basic.NC < static_cast<int>(basic.components.size())
                      ? basic.NC
                      : static_cast<int>(basic.components.size());
    for (int c = 0; c < n; ++c) {
        const Component& k = basic.components[c];
        a += (phase == 0 ? k.aL : k.aV) * x[c];
        b += (phase == 0 ? k.bL : k.bV) * x[c];
    }
}

} // namespace kestro
