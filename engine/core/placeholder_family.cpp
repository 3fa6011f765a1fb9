/*
 * Supplies what a family without a model still needs: readers that only register units, and one
 * zero-filled byte block per unit. Attach creates the blocks, Record bounds-checks access to them,
 * and ParameterRecord and Transfer go through it. Before Attach, recordCount() is -1, so lookups
 * yield nothing.
 */
#include "engine/core/placeholder_family.h"

#include <new>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"

namespace kestro {

template <> std::unique_ptr<CUnit> MakeFamily<CPlaceholderFamily>(Model& model, int type) {
    return std::make_unique<CPlaceholderFamily>(model, type);
}

template <> std::unique_ptr<CUnit> MakeFamily<CUnbuiltFamily>(Model& model, int type) {
    return std::make_unique<CUnbuiltFamily>(model, type);
}

void CPlaceholderFamily::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    RegisterUnits(*this, in, defined);
}

void CCommonRecordFamily::Attach(const std::vector<TopologyUnit>& topology,
                                 const std::int16_t* unitIndex, CReg* regulators, CManu* manuals,
                                 CGaug* gauges) {
    records_.clear();
    // One element more than count leaves entry 0 empty, so unit numbers index directly.
    records_.resize(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) {
        // calloc: the pages of a large zero record are only touched when a unit writes them.
        auto* bytes = static_cast<std::uint8_t*>(std::calloc(1, kRecordBytes));
        // Blocks already stored belong to records_, so this throw leaks none of them.
        if (bytes == nullptr) throw std::bad_alloc();
        records_[static_cast<std::size_t>(i)].reset(bytes);
    }
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

std::uint8_t* CCommonRecordFamily::Record(int i) {
    if (i < 1 || i > recordCount()) return nullptr;
    return records_[static_cast<std::size_t>(i)].get();
}

std::span<std::uint8_t> CCommonRecordFamily::ParameterRecord(int i) {
    std::uint8_t* record = Record(i);
    if (record == nullptr) return {};
    return {record, kRecordBytes};
}

void CCommonRecordFamily::Transfer(StateStream& s) {
    // The count leads the image, so a restore for another number of units stops before any record
    // is overwritten. Three units take 4 + 3 * 512524 = 1537576 bytes.
    s.Expect(static_cast<std::int32_t>(count));
    if (!s.ok()) return;
    for (int i = 1; i <= recordCount(); ++i) s.Bytes(Record(i), kRecordBytes);
}

void CUnbuiltFamily::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    RegisterUnits(*this, in, defined);
}

void CUnbuiltFamily::Attach(const std::vector<TopologyUnit>& topology,
                            const std::int16_t* unitIndex, CReg* regulators, CManu* manuals,
                            CGaug* gauges) {
    // unitIndex[1] names a unit only when the family has one, hence the test.
    if (count > 0)
        ThrowLoadError("设备%s的种类%s尚无模型!", topology[unitIndex[1]].name, keyword());
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

} // namespace kestro
