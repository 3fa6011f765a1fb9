#pragma once
// CType17 (type 17, "TYPE17"): the two-phase tank BTANK with the drum's jacket. A service stream
// flows through the jacket (the last two streams of the unit's list: jacket inlet, jacket
// outlet) and exchanges heat with the contents; everything else is BTANK's (heaters, heat loss,
// wall, overflow, flash), except that the gas pressure has no 10 kPa floor (its relaxation
// factor kP is held within -1..1, so that it never overshoots). On the common attach
// of types 15..32: each unit's record is the start of its 512524 zero bytes.
//
// Section lines: "first name D H Lov amin L T P liquid vapour kloss source1 UA1 T1 rev1 source2
// UA2 T2 rev2 kP jacket jacketFlash Uj Aj f1 .. fNC" (temperatures in C; Uj in kJ/(h m2 K) at the
// jacket flow of 200 kmol/h, Aj in m2), at least NC + 25 words.
//
// Switch bytes (attachment offsets): 0 heater 1 on, 1 heater 2 on (record bytes 12 and 13).
// Quantities of the measurement wiring (UNIT <tank> <name>): BTANK's "LEVEL" m, "P" kPa, "T" K,
// "HOLDUP" kmol, "PSI"; and "Q", the jacket duty, kJ/h (positive from the contents into the
// jacket).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/placeholder_family.h"
#include "engine/vessels/btank.h"

namespace kestro {

struct Type17Record {
    BtankRecord tank;         // the contents, as BTANK keeps them
    std::int16_t jacket;      // non-zero: the last two streams are jacket inlet and outlet
    std::int16_t jacketFlash; // non-zero: the jacket fluid may change phase
    double Uj;                // jacket coefficient at 200 kmol/h, kJ/(h m2 K)
    double Aj;                // jacket area, m2
    double Q;                 // jacket duty of the last step, kJ/h, + from the contents
    double Mj;                // jacket holdup, kmol
};
static_assert(offsetof(Type17Record, tank) == 0 && offsetof(BtankRecord, heater1On) == 12 &&
              offsetof(BtankRecord, heater2On) == 13);

class CType17 : public CCommonRecordFamily {
public:
    static constexpr int kType = unit_type::TYPE17;

    explicit CType17(Model& model) : CCommonRecordFamily(model, kType), contents_(model) {}

    int StepUnit(int i) override;
    // Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    // The common records, with both heaters on before the unit file is read (a switch's initial
    // value wins wherever its section stands).
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    // The common records; a restore whose heater sources address nothing fails.
    void Transfer(StateStream& s) override;

    Type17Record& record(int i) { return TypedRecord<Type17Record>(i); }
    const Type17Record& record(int i) const { return TypedRecord<Type17Record>(i); }

private:
    int ProcessStreams(int i) const;

    CBtank contents_; // the model of the contents, without units of its own
};

} // namespace kestro
