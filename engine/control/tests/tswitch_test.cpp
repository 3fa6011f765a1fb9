/*
 * Checks how switch lines (name, attachment, offset, value) are read into CTswitch and how later
 * writes reach the byte they address. SetUp builds a small plant and names the valves and
 * switches; Read then parses section text, which binds a switch to one byte and sets that byte at
 * once. The tests look at the byte itself, in a valve's passage flags, a unit's record or the
 * switch's own storage, and a table covers refused attachments and offsets.
 */
#include "engine/control/tswitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/control/tests/data/elements/element_fixture.h"

namespace kestro {
namespace {

using testing_elements::ElementModel;
using testing_elements::kRecordType;
using testing_elements::LoadErrorText;
using testing_elements::MemorySection;

constexpr int kEmptyType = 21; // "TYPE21": a family without parameter records

// Valves V1 and V2 on stream S1 (300 kPa upstream, 100 kPa downstream), unit D1 with a 32-byte
// parameter record and unit E1 without one, and the switches SW1 and SW2.
class SwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int s1 = plant.AddStream("S1");
        plant.model.streams[s1].Pfr = 300; // kPa
        plant.model.streams[s1].Pto = 100;
        plant.AddUnit(kRecordType, "D1");
        plant.AddUnit(kEmptyType, "E1");
        plant.Attach();
        valves().Allocate({"V1", "V2"});
        switches().Allocate({"SW1", "SW2"});
    }

    // Closes the section with "$" and returns the definition counters. They are one longer than
    // the switch count because numbering starts at 1 and entry 0 counts lines that name no known
    // switch.
    std::vector<std::uint8_t> Read(const std::string& lines) {
        MemorySection section(lines + "$\n");
        std::vector<std::uint8_t> defined(switches().count + 1, 0);
        switches().ReadParameters(section.reader(), defined.data());
        return defined;
    }

    CValve& valves() { return plant.elements.valves; }
    CTswitch& switches() { return plant.elements.switches; }
    std::uint8_t& unitByte(int b) { return plant.recordFamily().records[1][b]; }

    ElementModel plant;
};

TEST_F(SwitchTest, SwitchOnTheFirstPassageFlagClosesTheValve) {
    MemorySection valve("V V1 24 0 S1 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n$\n");
    std::vector<std::uint8_t> valveDefined(3, 0);
    valves().ReadParameters(valve.reader(), valveDefined.data());
    valves().Step();
    EXPECT_GT(plant.model.streams[1].F, 0);

    // Reading alone writes the line's value, so p[0] falls from 1 to 0 and the flow stops before
    // any call to Write.
    Read("S SW1 V1 0 0\n");
    EXPECT_EQ(valves()[1].p[0], 0);
    valves().Step();
    EXPECT_EQ(plant.model.streams[1].F, 0);

    switches().Write(1, 1);
    valves().Step();
    EXPECT_GT(plant.model.streams[1].F, 0);
}

TEST_F(SwitchTest, OffsetSelectsThePassageFlag) {
    // A valve has five passage flags, offsets 0 to 4. SW1 is bound anew in each round, and the 7
    // is stored as it is, not reduced to 0 or 1.
    for (int offset = 0; offset < 5; ++offset) {
        SCOPED_TRACE(offset);
        Read("S SW1 V2 " + std::to_string(offset) + " 7\n");
        EXPECT_EQ(valves()[2].p[offset], 7);
        EXPECT_EQ(switches().rec[1].target, valves().PassageFlag(2, offset));
    }
}

TEST_F(SwitchTest, TwoSwitchesShareOneByte) {
    Read("S SW1 V1 3 0\n"
         "S SW2 v1 3 257\n"); // the later line sets the byte, with the low byte of its value
    EXPECT_EQ(valves()[1].p[3], 1);
    EXPECT_EQ(switches().Read(1), 1);
    // Both targets point at V1's p[3], so a write through SW1 shows up when SW2 is read.
    switches().Write(1, 0);
    EXPECT_EQ(switches().Read(2), 0);
}

TEST_F(SwitchTest, DashNamesTheSwitchesOwnByte) {
    // A name that merely starts with a dash, such as -LOCAL, also means the own byte. The offset 4
    // is not applied: SW2 still points exactly at ownBytes[2].
    const auto defined = Read("S SW1 - 0 1\n"
                              "S SW2 -LOCAL 4 0\n");
    EXPECT_EQ(defined, (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_EQ(switches().ownBytes[1], 1);
    EXPECT_EQ(switches().rec[1].target, &switches().ownBytes[1]);
    EXPECT_EQ(switches().rec[2].target, &switches().ownBytes[2]);
    EXPECT_EQ(switches().Read(1), 1);
}

TEST_F(SwitchTest, UnitAttachmentAddressesByteTwelvePlusOffset) {
    // 12 + 3 = 15 and 12 + 19 = 31 are the bytes expected below; the lower-case d1 finds the same
    // unit.
    Read("S SW1 d1 3 5\n"
         "S SW2 D1 19 9\n"); // the record's last byte
    EXPECT_EQ(unitByte(15), 5);
    EXPECT_EQ(unitByte(31), 9);
    switches().Write(1, 0);
    EXPECT_EQ(unitByte(15), 0);
}

TEST_F(SwitchTest, UnknownSwitchStillResolvesAndSetsItsTarget) {
    const auto defined = Read("S OTHER V1 1 0\n");
    EXPECT_EQ(defined[0], 1);
    EXPECT_EQ(valves()[1].p[1], 0);
    EXPECT_EQ(switches().rec[0].target, valves().PassageFlag(1, 1));
}

struct ErrorRow {
    const char* name;
    const char* line;
    const char* message;
};

class SwitchErrorTest : public SwitchTest, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(SwitchErrorTest, LineIsRefused) {
    EXPECT_EQ(LoadErrorText([&] { Read(GetParam().line); }), GetParam().message);
}

// Valve offsets must lie in 0 to 4. For D1 the limits are -12 and 19: 12 + 20 = 32 is one past the
// record and 12 - 13 = -1 lies before it. E1's family has no records, so even offset 0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, SwitchErrorTest,
    ::testing::Values(ErrorRow{"Nowhere", "S SW1 NOWHERE 0 1\n", "开关SW1的附加物NOWHERE错误!"},
                      ErrorRow{"NoAttachment", "S SW2\n", "开关SW2的附加物错误!"},
                      ErrorRow{"ValveOffsetAbove", "S SW1 V1 5 1\n", "开关SW1的偏移量5错误!"},
                      ErrorRow{"ValveOffsetBelow", "S SW1 V1 -1 1\n", "开关SW1的偏移量-1错误!"},
                      ErrorRow{"UnitOffsetPastTheRecord", "S SW1 D1 20 1\n",
                               "开关SW1的偏移量20错误!"},
                      ErrorRow{"UnitOffsetBelow", "S SW1 D1 -13 1\n", "开关SW1的偏移量-13错误!"},
                      ErrorRow{"UnitWithoutRecords", "S SW2 E1 0 1\n", "开关SW2的偏移量0错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
