// The element records travel byte for byte: a saved and restored table equals the original,
// padding included, and the fixed text fields keep their terminating NUL.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/control/gaug.h"
#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/control/tests/data/elements/element_fixture.h"
#include "engine/core/state_stream.h"

namespace kestro {
namespace {

using testing_elements::MemorySection;

// Every byte of every record, padding included, gets its own value.
template <class Record> void FillBytes(std::vector<Record>& records) {
    // The factor 7 is odd, so the pattern 3, 10, 17, ... runs through all 256 byte values before
    // it repeats. Bytes that are shifted, swapped or skipped therefore show up in the comparison.
    auto* bytes = reinterpret_cast<unsigned char*>(records.data());
    for (std::size_t b = 0; b < records.size() * sizeof(Record); ++b)
        bytes[b] = static_cast<unsigned char>(b * 7 + 3);
}

// Each table kind with a way to make it and to reach its records.
struct GaugeTable {
    using Record = GaugRecord;
    Model model;
    CGaug table;
    std::vector<Record>& records() { return table.rec; }
    void MakeUsable() {}
};
struct ManualTable {
    using Record = ManuRecord;
    Model model;
    CManu table;
    std::vector<Record>& records() { return table.rec; }
    void MakeUsable() {}
};
struct RegulatorTable {
    using Record = RegRecord;
    Model model;
    // The regulator table is built from the model, so the model must be declared above it: members
    // are initialised in declaration order.
    CReg table{model};
    // CReg wraps an inner table, so its records lie one level deeper than those of the other
    // kinds.
    std::vector<Record>& records() { return table.table.rec; }
    // A restore refuses master numbers outside the table.
    void MakeUsable() {
        // The byte pattern also fills master with arbitrary numbers. Setting 1 in every record,
        // the spare one included, stays within the three regulators.
        for (Record& r : records()) r.master = 1;
    }
};

template <class T> class RecordRoundTrip : public ::testing::Test {};
using TableKinds = ::testing::Types<GaugeTable, ManualTable, RegulatorTable>;
// Each test below is instantiated once per table kind; a new kind needs only Record, table,
// records() and MakeUsable().
TYPED_TEST_SUITE(RecordRoundTrip, TableKinds);

TYPED_TEST(RecordRoundTrip, RestoredRecordsEqualByteForByte) {
    using Record = typename TypeParam::Record;
    TypeParam original;
    original.table.Allocate({"A1", "B2", "C3"});
    // Must come after Allocate, which creates the records, and before MakeUsable, whose master
    // numbers it would overwrite.
    FillBytes(original.records());
    original.MakeUsable();
    StateStream save = StateStream::Saving();
    original.table.Transfer(save);

    TypeParam copy;
    // The names matter only for their count here: the fill has overwritten the originals, and the
    // restore brings those bytes back.
    copy.table.Allocate({"A1", "B2", "C3"});
    StateStream restore = StateStream::Restoring(save.image());
    copy.table.Transfer(restore);
    ASSERT_TRUE(restore.ok());
    EXPECT_TRUE(restore.AtEnd());
    // Four records for three names, because index 0 is a spare record that travels with the rest.
    EXPECT_EQ(std::memcmp(copy.records().data(), original.records().data(), 4 * sizeof(Record)), 0);
}

TYPED_TEST(RecordRoundTrip, AnotherCountIsRefused) {
    TypeParam original;
    original.table.Allocate({"A1", "B2"});
    StateStream save = StateStream::Saving();
    original.table.Transfer(save);

    TypeParam copy;
    // One name more than was saved; the restore must report failure instead of filling part of the
    // table.
    copy.table.Allocate({"A1", "B2", "C3"});
    StateStream restore = StateStream::Restoring(save.image());
    copy.table.Transfer(restore);
    EXPECT_FALSE(restore.ok());
}

struct UnitTextRow {
    const char* name;
    const char* word;
    const char* kept; // the field's text, at most 5 characters
};

class UnitTextTest : public ::testing::TestWithParam<UnitTextRow> {};

// Regulator unit at bytes 68..73, gauge unit at bytes 40..45: the last byte is always NUL.
TEST_P(UnitTextTest, UnitFieldKeepsFiveCharactersAndItsNul) {
    const UnitTextRow& row = GetParam();
    Model model;
    CReg reg{model};
    reg.Allocate({"FIC1"});
    CGaug gauges;
    gauges.Allocate({"TI1"});
    // Slot 0 counts unknown names and slot 1 the single element in each table.
    std::uint8_t defined[2] = {};
    {
        // The range 0..100 and integral time 10 must stay valid, or the regulator reader would
        // refuse the line before the unit text could be checked.
        MemorySection section(std::string("R FIC1 1 0 0 - 0 0 0 0 100 0 0 0 0 1 10 0 ") + row.word +
                              " TEXT 0 0\n$\n");
        reg.ReadParameters(section.reader(), defined);
    }
    {
        MemorySection section(std::string("G TI1 0 0 100 0 0 0 0 ") + row.word + " TEXT\n$\n");
        gauges.ReadParameters(section.reader(), defined);
    }
    // Raw offsets are used instead of the member names, so a change of the record layout fails
    // here too.
    const auto* regBytes = reinterpret_cast<const unsigned char*>(&reg[1]);
    const auto* gaugeBytes = reinterpret_cast<const unsigned char*>(&gauges[1]);
    const std::size_t n = std::strlen(row.kept);
    EXPECT_EQ(std::memcmp(regBytes + 68, row.kept, n), 0);
    EXPECT_EQ(std::memcmp(gaugeBytes + 40, row.kept, n), 0);
    // Checks the rest of the six-byte field. "%" leaves five zero bytes to verify, a
    // five-character text only the final NUL.
    for (std::size_t b = n; b < 6; ++b) {
        EXPECT_EQ(regBytes[68 + b], 0) << "regulator byte " << 68 + b;
        EXPECT_EQ(gaugeBytes[40 + b], 0) << "gauge byte " << 40 + b;
    }
}

// "kmol/h" has six characters, so its last one gives way to the NUL.
INSTANTIATE_TEST_SUITE_P(Units, UnitTextTest,
                         ::testing::Values(UnitTextRow{"Short", "%", "%"},
                                           UnitTextRow{"FiveCharacters", "kg/h3", "kg/h3"},
                                           UnitTextRow{"Longer", "kmol/h", "kmol/"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
