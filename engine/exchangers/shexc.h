#pragma once
// CShexc (type 33, "SHEXC"; the system's CSingleGhexc): the one-stream heater or cooler. The
// stream passes through a well-mixed holdup and takes heat from a source at a fixed temperature
// (a heating-medium side that is no stream), in proportion to the temperature difference and to
// the output of the regulator or manual operator that drives it. Part of every heat input goes
// into the metal, which slows the response.
//
// Streams of a unit, in topology order: the inlet (+), then the outlet (-).
// Switch bytes (attachment offsets): 0, the heater's "on" byte (record byte 12).
// Quantities of the measurement wiring (UNIT <heater> <name>): "DUTY" kJ given to the stream in
// the last step.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/unit.h"

namespace kestro {

class CReg;
class CManu;

struct ShexcRecord {
    char name[12] = {};  // unit name
    std::uint8_t on = 0; // heater in service (switch byte), 1 at load
    std::uint8_t spare = 0;
    std::int16_t phaseChange = 0; // non-zero: the outlet state comes from a flash
    std::int16_t driver = 0;      // regulator + 10000, manual operator, 0 none
    double U = 0;                 // loss coefficient
    double A = 0;                 // area, m2 (also sizes the holdups)
    double Q = 0;                 // net heat given to the stream in the last step, kJ
    double K = 0;                 // heat-input coefficient at full drive, kJ/(s K)
    double Ts = 0;                // source temperature, K
    double cp = 0;                // apparent molar heat capacity of the stream, kJ/(kmol K)
};
static_assert(offsetof(ShexcRecord, on) == 12);

class CShexc : public CUnit {
public:
    static constexpr int kType = unit_type::SHEXC;
    explicit CShexc(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "SHEXC" section: "first name driver phaseChange U A K Ts" (Ts in C). Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    // One zeroed record per unit with the heater on.
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The count, then records 1..count; a restore whose driver addresses nothing fails.
    void Transfer(StateStream& s) override;

    std::vector<ShexcRecord> records{ShexcRecord{}}; // 0..count
};

using CSingleGhexc = CShexc;

// The driver of a heater (SHEXC, the stages of TDIST): regulator number + 10000, a manual
// operator's number, or 0 for none.
namespace exchanger {

// The driver code of a regulator's or manual operator's name (regulators first), 0 if none.
std::int16_t FindDriver(const CReg* regulators, const CManu* manuals, std::string_view name);
// A code that addresses an element of the tables (0 too).
bool DriverValid(const CReg* regulators, const CManu* manuals, std::int16_t driver);
// The drive 0..1: the regulator's output or the manual value, 1 without a driver.
double Drive(const CReg* regulators, const CManu* manuals, std::int16_t driver);

} // namespace exchanger

} // namespace kestro
