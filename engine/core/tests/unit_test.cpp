/*
 * Exercises the common base of the unit families, and the two families that stand in for types
 * without a model, on topologies filled in by hand instead of read from a file. AddUnits writes
 * the unit and type tables, AttachTo gives a family its share of them, and the tests then step it,
 * read its parameter section or save and restore it. Family units are numbered from 1 within the
 * family, while the defined counters go by topology number.
 */
#include "engine/core/unit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/placeholder_family.h"
#include "engine/core/tests/temp_model.h"

namespace kestro {
namespace {

using testing_support::LoadErrorText;

// A family that counts its steps.
class CountingFamily : public CUnit {
public:
    CountingFamily(Model& model, int type) : CUnit(model, type) {}
    // Appends the unit number, so the string shows both which units were stepped and in what
    // order.
    int StepUnit(int i) override {
        stepped += std::to_string(i);
        return 0;
    }
    void ReadParameters(TokenReader&, std::uint8_t*) override {}
    using CUnit::units;
    std::string stepped;
};

// Opens a parameter section over an in-memory text.
struct Section {
    explicit Section(const std::string& text) : file(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    ~Section() { std::fclose(file); }
    // Must stay ahead of `in`: members are initialized in declaration order, and the reader is
    // built from this file.
    std::FILE* file;
    TokenReader in{file, "unit.dat"};
};

class UnitFrameworkTest : public testing::Test {
protected:
    // Topology units 1..n named as given, of `type`, each with the stream list {k, -(k + 1)}.
    void AddUnits(int type, std::initializer_list<const char*> names) {
        CSys& sys = m->sys;
        for (const char* name : names) {
            // Incremented first, so units start at 1 and slot 0 stays unused. Numbers go on across
            // calls, whatever the type.
            const int u = ++sys.unitCount;
            TopologyUnit& unit = sys.units[u];
            std::strcpy(unit.name, name);
            unit.type = static_cast<std::int16_t>(type);
            unit.streamCount = 2;
            unit.streams[0] = static_cast<std::int16_t>(u);
            unit.streams[1] = static_cast<std::int16_t>(-(u + 1));
            // Enters the unit as the next one of its type, also from 1: after N1 of type 1, the
            // first unit of type 7 gives typeIndex[7][1] = 2.
            sys.typeIndex[type][++sys.typeCounters[type]] = static_cast<std::int16_t>(u);
        }
    }
    void AttachTo(CUnit& family) {
        // Attach is not passed the number of units, so the count has to be set before it.
        family.count = m->sys.typeCounters[family.type()];
        family.Attach(m->sys.units, m->sys.typeIndex[family.type()].data(), nullptr, nullptr,
                      nullptr);
    }

    std::unique_ptr<Model> m = std::make_unique<Model>();
};

TEST_F(UnitFrameworkTest, EmptyFamilyKeepsOneRecordAndStepsNothing) {
    CountingFamily family(*m, 7);
    AttachTo(family);
    // One record for index 0 exists even without units; a family of n units has n + 1.
    EXPECT_EQ(family.units.size(), 1u);
    family.StepAll();
    EXPECT_EQ(family.stepped, "");
    EXPECT_EQ(family.FindUnit(""), 0);
}

TEST_F(UnitFrameworkTest, AttachCopiesNamesAndStreamListsInFamilyOrder) {
    // The NODE takes topology number 1, so family numbers 1 and 2 stand for topology numbers 2 and
    // 3 and a mix-up of the two would show.
    AddUnits(1, {"N1"});
    AddUnits(7, {"Drum1", "Drum2"});
    CountingFamily family(*m, 7);
    AttachTo(family);
    ASSERT_EQ(family.units.size(), 3u);
    EXPECT_EQ(family.unitName(1), "Drum1");
    EXPECT_EQ(family.unitName(2), "Drum2");
    EXPECT_EQ(family.unitName(3), "");
    EXPECT_EQ(family.units[2].streamCount, 2);
    // Unit u has the streams u and -(u + 1), which gives 3 and -4 for Drum2.
    EXPECT_EQ(family.units[2].streams[0], 3);
    EXPECT_EQ(family.units[2].streams[1], -4);
    EXPECT_EQ(family.topologyNumber(1), 2);
    EXPECT_EQ(family.topologyNumber(2), 3);
    EXPECT_STREQ(family.keyword(), "DTANK");

    EXPECT_EQ(family.FindUnit("Drum2"), 2);
    EXPECT_EQ(family.FindUnit("DRUM2"), 0); // exact inside a family
    EXPECT_EQ(family.FindUnit("N1"), 0);

    family.StepAll();
    EXPECT_EQ(family.stepped, "12");
}

TEST_F(UnitFrameworkTest, PlaceholderRegistersNamedUnits) {
    AddUnits(7, {"D1"});
    AddUnits(20, {"P1", "P2"});
    CPlaceholderFamily family(*m, 20);
    AttachTo(family);
    // Topology numbers are D1 = 1, P1 = 2 and P2 = 3. Each line whose first word is a unit of the
    // family raises that unit's counter, so P1, named twice, ends at 2. Comment and empty lines
    // count nowhere.
    std::uint8_t defined[kMaxUnit + 1] = {};
    Section section("/ placeholder units\nP1 1.0 2.0\np1\nD1\n\nP2\nP1\n$END\nP2\n");
    family.ReadParameters(section.in, defined);
    EXPECT_EQ(defined[2], 2);       // P1
    EXPECT_EQ(defined[3], 1);       // P2
    EXPECT_EQ(defined[1], 0);       // D1 is no unit of this family
    EXPECT_EQ(defined[0], 2);       // p1 and D1 count against the environment
    ASSERT_TRUE(section.in.Next()); // the "$" line was consumed; the next section follows
    EXPECT_EQ(section.in.word(1), "P2");
}

TEST_F(UnitFrameworkTest, PlaceholderRecordsAreZeroedAlignedBytesOfTheirOwn) {
    AddUnits(25, {"P1", "P2", "P3"});
    CPlaceholderFamily family(*m, 25);
    AttachTo(family);
    // The records are views, not copies: writes through r1 and r3 change the family's own bytes,
    // and a restore shows up in them.
    const auto r1 = family.ParameterRecord(1);
    const auto r3 = family.ParameterRecord(3);
    ASSERT_EQ(r1.size(), CPlaceholderFamily::kRecordBytes);
    // Each record is allocated alone: a typed record at its start is aligned for its doubles.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r3.data()) % alignof(std::max_align_t), 0U);
    EXPECT_NE(r3.data(), r1.data());
    // Valid numbers are 1 to 3; others give an empty view.
    EXPECT_TRUE(family.ParameterRecord(0).empty());
    EXPECT_TRUE(family.ParameterRecord(4).empty());
    EXPECT_EQ(r3[CPlaceholderFamily::kRecordBytes - 1], 0);
    EXPECT_EQ(family.StepUnit(1), 0);

    r1[12] = 1;
    r3[CPlaceholderFamily::kRecordBytes - 1] = 7;
    StateStream save = StateStream::Saving();
    family.Transfer(save);
    // The image has four bytes in addition to the three records.
    EXPECT_EQ(save.size(), 4 + 3 * CPlaceholderFamily::kRecordBytes);
    // Cleared so that the values found after the restore can only come from the image.
    r1[12] = 0;
    r3[CPlaceholderFamily::kRecordBytes - 1] = 0;
    StateStream restore = StateStream::Restoring(save.image());
    family.Transfer(restore);
    EXPECT_TRUE(restore.ok());
    EXPECT_TRUE(restore.AtEnd());
    EXPECT_EQ(r1[12], 1);
    EXPECT_EQ(r3[CPlaceholderFamily::kRecordBytes - 1], 7);

    CPlaceholderFamily empty(*m, 26);
    AttachTo(empty);
    StateStream other = StateStream::Restoring(save.image());
    empty.Transfer(other); // an image of another model: the count differs
    EXPECT_FALSE(other.ok());
}

TEST_F(UnitFrameworkTest, UnbuiltFamilyStopsTheLoadOnlyWhenUsed) {
    AddUnits(13, {"C1", "C2"});
    CUnbuiltFamily used(*m, 13);
    // Attaching a family that has units fails, and the message names its first unit, not the
    // second.
    EXPECT_EQ(LoadErrorText([&] { AttachTo(used); }), "设备C1的种类CTANK尚无模型!");

    CUnbuiltFamily unused(*m, 4);
    EXPECT_EQ(LoadErrorText([&] { AttachTo(unused); }), "(no error)");
    std::uint8_t defined[kMaxUnit + 1] = {};
    // C1 is a unit of the topology but of type 13, so for this family it is as unknown as W1: both
    // count in slot 0, and defined[1] stays 0.
    Section section("C1 1 2 3\n/ x\nW1\n$\n");
    unused.ReadParameters(section.in, defined);
    EXPECT_EQ(defined[0], 2);
    EXPECT_EQ(defined[1], 0);
    // Without units there is nothing to step, so the call simply has to return.
    unused.StepAll();
}

} // namespace
} // namespace kestro
