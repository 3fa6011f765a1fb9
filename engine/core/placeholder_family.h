#pragma once
// The common records of types 15..32, and the families without a model of their own: the
// registration-only types (TYPE18, TYPE20..TYPE32), whose units exist and must be defined but
// never step, and the types whose model is not built yet, which stop the load as soon as the
// model uses them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/core/unit.h"

namespace kestro {

// The common attach of types 15..32: one zero-filled record of kRecordBytes per unit (numbered
// from 1, each allocated on its own so that a family's typed record at its start is aligned),
// whose bytes switches may address. The families of these types with a model (TYPE15, TYPE16,
// TYPE17, TYPE19) keep their record at the start of each unit's bytes.
class CCommonRecordFamily : public CUnit {
public:
    static constexpr std::size_t kRecordBytes = 512524;

    CCommonRecordFamily(Model& model, int type) : CUnit(model, type) {}

    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override;
    std::span<std::uint8_t> ParameterRecord(int i) override;
    void Transfer(StateStream& s) override;

protected:
    // Record of family unit i (1..count), nullptr out of range.
    std::uint8_t* Record(int i);
    // The typed record of a modelled family at the start of unit i's bytes (1..count).
    template <class Typed> Typed& TypedRecord(int i) {
        static_assert(sizeof(Typed) <= kRecordBytes && std::is_trivially_copyable_v<Typed> &&
                      alignof(Typed) <= alignof(std::max_align_t));
        return *std::launder(reinterpret_cast<Typed*>(Record(i)));
    }
    template <class Typed> const Typed& TypedRecord(int i) const {
        return const_cast<CCommonRecordFamily*>(this)->TypedRecord<Typed>(i);
    }
    // Units whose records are allocated (count after Attach).
    int recordCount() const { return static_cast<int>(records_.size()) - 1; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<std::uint8_t, Free>> records_; // 1..count; entry 0 empty
};

// The registration-only types (TYPE18, TYPE20..TYPE32) on the common attach. Their reader is the
// placeholder reader: every line registers the unit named by its first word and stores nothing;
// their step does nothing.
class CPlaceholderFamily : public CCommonRecordFamily {
public:
    CPlaceholderFamily(Model& model, int type) : CCommonRecordFamily(model, type) {}

    void ReadParameters(TokenReader& in, std::uint8_t* defined) override;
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
