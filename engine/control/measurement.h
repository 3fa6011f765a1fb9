#pragma once
// CMeasurement: the measurement step, which writes the process values (PV) of gauges and
// regulators from model quantities after the unit families and before the regulators. The
// wiring is data of the plant model, read at load from the optional file "wiring.dat" in the
// model folder; without that file the wiring is empty and the step does nothing.
//
// "wiring.dat": one wire per line; blank lines and lines whose first word begins with "/" are
// skipped; a line whose first word begins with "$" ends the file. Words are separated by blanks
// or tabs:
//
//     GAUGE|REGULATOR  <element name>  <quantity>  <source...>  [scale offset [lo hi]]
//
//     T <stream>                 temperature, °C (T - 273.15)
//     P <stream>                 pressure, kPa
//     F <stream>                 molar flow, kmol/h
//     X <stream> <component>     mole percent of the component (100 x)
//     TOTAL <stream>             totalised flow, kmol: accumulates the flow times the step
//                                (h) every step and restarts from 0 above 999999
//     UNIT <unit> <name>         a quantity of a topology unit, as its family names it
//                                (for example HOLDUP, kmol, or LEVEL, m)
//
// The element gets clamp(scale q + offset, lo, hi); scale defaults to 1, offset to 0, and
// without lo and hi the value is not bounded. Keywords and quantity names are exact (upper
// case); element, stream, component and unit names compare without regard to case. Stream values
// are those of the newest value sets (the ones the units wrote in this step).

#include <array>
#include <cstdint>
#include <vector>

#include "engine/control/elements.h"
#include "engine/core/model.h"
#include "engine/core/state_stream.h"
#include "engine/core/sys.h"
#include "engine/core/unit.h"

namespace kestro {

class CMeasurement {
public:
    static constexpr const char* kFileName = "wiring.dat";
    static constexpr double kTotalLimit = 999999; // kmol; a totaliser above it restarts from 0

    // Reads the wiring of the model folder (none without the file). families[type] is the family
    // of unit type 1..33. The element tables must be allocated. Throws LoadError naming the file
    // and line.
    void Load(Model& model, ControlElements& elements,
              const std::array<CUnit*, kTypeCount + 1>& families);
    // Writes every wired PV. Allocates nothing.
    void Step();
    // The number of wires (a restore must find it unchanged), then the totalisers, kmol.
    void Transfer(StateStream& s);

    enum class Quantity : std::uint8_t { Temperature, Pressure, Flow, MolePercent, Total, Unit };

    struct Wire {
        Quantity quantity = Quantity::Temperature;
        int stream = 0;                    // stream number (all but Unit)
        int component = 0;                 // component 0..NC-1 (MolePercent)
        const double* unitValue = nullptr; // the unit's quantity (Unit)
        float* target = nullptr;           // the element's PV
        double scale = 1;
        double offset = 0;
        bool banded = false;
        double lo = 0; // band, in the element's units
        double hi = 0;
        double total = 0; // totalised flow, kmol (Total)
    };

    const std::vector<Wire>& wires() const { return wires_; }

private:
    Model* model_ = nullptr;
    std::vector<Wire> wires_;
};

} // namespace kestro
