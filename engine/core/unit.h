#pragma once
// CUnit: the base of every unit family (one object per unit type holds all units of the type).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/model.h"
#include "engine/core/state_stream.h"
#include "engine/core/tokens.h"

namespace kestro {

class CReg;
class CManu;
class CGaug;

// Unit record: the unit's name and its signed stream list, copied from the topology.
struct UnitRecord {
    char name[13] = {};                   // as in the topology (at most 12 characters)
    std::int16_t streamCount = 0;         // at most 64
    std::int16_t streams[kUnitStrm] = {}; // +k inflow, -k outflow
};

class CUnit {
public:
    // type: the unit-type number 1..33 (0 for the regulator family, which is no unit type)
    CUnit(Model& model, int type) : m(model), type_(type) {}
    virtual ~CUnit() = default;
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;

    // Steps units 1..count in ascending order.
    void StepAll() {
        for (int i = 1; i <= count; ++i) StepUnit(i);
    }
    // Advances unit i by one step: reads the current value sets, writes the next ones.
    virtual int StepUnit(int i) {
        (void)i;
        return 0;
    }
    // Reads the family's section of the unit parameter file; `in` is positioned after the
    // section's header and the reader consumes the closing "$" line. defined[topology unit]
    // (or defined[element] for element families) is incremented for every definition.
    virtual void ReadParameters(TokenReader& in, std::uint8_t* defined) = 0;
    // Builds the unit records from the topology and keeps the references. A family with parameter
    // records allocates count + 1 of them, zero-filled, then calls this default.
    virtual void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                        CReg* regulators, CManu* manuals, CGaug* gauges);

    // The bytes of family unit i's parameter record (switches address byte 12 + offset);
    // empty when the family keeps no parameter records.
    virtual std::span<std::uint8_t> ParameterRecord(int i) {
        (void)i;
        return {};
    }
    // Address of a named quantity of family unit i for the measurement wiring ("HOLDUP" in kmol,
    // "LEVEL" in m, "P" in kPa ...); nullptr when the family has no such quantity.
    virtual const double* UnitQuantity(int i, std::string_view quantity) const {
        (void)i;
        (void)quantity;
        return nullptr;
    }
    // The family's part of the state image: its count, then its parameter records.
    virtual void Transfer(StateStream& s) { s.Expect(static_cast<std::int32_t>(count)); }

    // Family unit number 1..count whose name equals `name` exactly (case-sensitive), 0 if none.
    int FindUnit(std::string_view name) const;

    int type() const { return type_; }
    const char* keyword() const { return kTypeKeywords[type_]; }
    std::string_view unitName(int i) const;
    // Topology number of family unit i.
    int topologyNumber(int i) const { return unitIndex_ ? unitIndex_[i] : 0; }

    int count = 0; // units of this type, set by the topology reader before Attach

protected:
    // The bytes of parameter record i (0..count) of a family's 1-based record table; empty
    // outside it.
    template <class Record>
    std::span<std::uint8_t> RecordBytes(std::vector<Record>& records, int i) const {
        if (i < 0 || i > count || i >= static_cast<int>(records.size())) return {};
        return {reinterpret_cast<std::uint8_t*>(&records[static_cast<std::size_t>(i)]),
                sizeof(Record)};
    }

    // The family's part of the state image with parameter records: the count, then records
    // 1..count. True when a restore has just brought the records in, so that the family checks
    // what it refers to (and calls s.Fail() for what does not fit the model).
    template <class Record> bool TransferRecords(StateStream& s, std::vector<Record>& records) {
        s.Expect(static_cast<std::int32_t>(count));
        if (!s.ok()) return false;
        s.Records(records, 1, static_cast<std::size_t>(count));
        return s.mode() == StateStream::Mode::Restore && s.ok();
    }

    Model& m;
    std::vector<UnitRecord> units; // 0..count
    CReg* reg = nullptr;
    CManu* manu = nullptr;
    CGaug* gaug = nullptr;

private:
    int type_;
    const std::int16_t* unitIndex_ = nullptr;
};

} // namespace kestro
