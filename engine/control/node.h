#pragma once
// The flow network nodes: CNode (type 1, "NODE"), a junction without holdup that splits or mixes
// streams, and CPnode (type 14, "PNODE"), a pressure node whose pressure follows its flow
// imbalance and the deviation of its holdup from a reference. Flows are set by the valves; the
// nodes set the pressures at the ends of their streams, the outflows' flow limits and the state
// their outflows carry.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/unit.h"

namespace kestro {

// NODE parameter record.
struct NodeRecord {
    char name[20];     // unit name from the parameter line
    std::int16_t mode; // <= 0 pass-through; 1 liquid mixing; 2 vapour mixing; >= 3 two-phase
};

// PNODE parameter record.
struct PnodeRecord {
    char name[16];     // unit name from the parameter line
    ValueSet contents; // holdup M (kmol) and its state (T K, P kPa, V, E kJ/kmol, x)
    std::int16_t mode; // 0 liquid; 1 vapour; >= 2 two-phase (flash)
    double Pn;         // node pressure, kPa
    double Mref;       // reference holdup, kmol
    double K;          // pressure gain, kPa per kmol/h
};

class CNode : public CUnit {
public:
    static constexpr int kType = unit_type::NODE;
    explicit CNode(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "NODE" section: "first name mode". Throws LoadError for a name that is no NODE.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    void Transfer(StateStream& s) override;

    std::vector<NodeRecord> records{NodeRecord{}}; // 0..count
};

class CPnode : public CUnit {
public:
    static constexpr int kType = unit_type::PNODE;
    explicit CPnode(Model& model) : CUnit(model, kType) {}

    int StepUnit(int i) override;
    // The "PNODE" section: "first name mode Pn Mref K". Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    // "HOLDUP": contents.M, kmol; "P": Pn, kPa.
    const double* UnitQuantity(int i, std::string_view quantity) const override;
    void Transfer(StateStream& s) override;

    std::vector<PnodeRecord> records{PnodeRecord{}}; // 0..count
};

} // namespace kestro
