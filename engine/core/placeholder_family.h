#pragma once
// Families without a model of their own: the registration-only types (TYPE18, TYPE20..TYPE32),
// whose units exist and must be defined but never step, and the types whose model is not built
// yet, which stop the load as soon as the model uses them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "engine/core/unit.h"

namespace kestro {

// The common attach of types 15..32: one zero-filled record of kRecordBytes per unit (numbered
// from 1, all in one block), whose bytes switches may address. Its reader is the placeholder
// reader: every line registers the unit named by its first word and stores nothing.
class CPlaceholderFamily : public CUnit {
public:
    static constexpr std::size_t kRecordBytes = 512524;

    CPlaceholderFamily(Model& model, int type) : CUnit(model, type) {}

    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    void Transfer(StateStream& s) override;

protected:
    // Record of family unit i (1..count), nullptr out of range.
    std::uint8_t* Record(int i);

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> block_;
    int recordCount_ = 0; // records in block_
};

// A type whose model is not built yet. Used by the model, it ends the load naming the first unit
// and the keyword; unused, it is an empty family whose parameter section is read like the
// placeholders' (every name counts against entry 0).
class CUnbuiltFamily : public CUnit {
public:
    CUnbuiltFamily(Model& model, int type) : CUnit(model, type) {}

    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
};

} // namespace kestro
