/*
 * Tests the regulator table: reading its parameter lines, the control step and the saved state. A
 * step scales the deviation PV - SV by the range, forms an increment of the output from the change
 * of the error, its integral share and its derivative share, and adds that to MV within 0..1. The
 * two previous errors live beside the records in e1 and e2, so reading, stepping and restoring
 * must keep records and history consistent. Index 0 is a spare entry throughout.
 */
#include "engine/control/reg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/control/tests/data/elements/element_fixture.h"
#include "engine/core/state_stream.h"

namespace kestro {
namespace {

using testing_elements::LoadErrorText;
using testing_elements::MemorySection;

// Two regulators on a 0..100 range, automatic, Kp 1, Ti 10 s, no derivative, MV 0.5.
class RegTest : public ::testing::Test {
protected:
    void SetUp() override {
        reg.Allocate({"FIC1", "PIC2"});
        for (int i = 1; i <= 2; ++i) {
            RegRecord& r = reg[i];
            r.auto_ = 1;
            r.lo = 0;
            r.hi = 100;
            r.SV = 50;
            // PV equals SV, so a test that changes nothing starts with zero error and an idle
            // output.
            r.PV = 50;
            r.MV = 0.5f;
            r.Kp = 1;
            r.Ti = 10;
        }
    }

    // Reads a "REGULATOR" section (closed here) and returns the definition counters.
    std::vector<std::uint8_t> Read(const std::string& lines) {
        MemorySection section(lines + "$END\n");
        // One counter more than there are regulators, because index 0 collects lines with unknown
        // names.
        std::vector<std::uint8_t> defined(reg.count + 1, 0);
        reg.ReadParameters(section.reader(), defined.data());
        return defined;
    }

    Model model;
    CReg reg{model};
};

TEST_F(RegTest, AllocateSetsTheCountAndTheErrorTables) {
    EXPECT_EQ(reg.count, 2);
    EXPECT_EQ(reg.table.count, 2);
    // Three entries for two regulators: the error tables share the record indices, spare 0
    // included.
    EXPECT_EQ(reg.e1.size(), 3u);
    EXPECT_EQ(reg.e2.size(), 3u);
    EXPECT_STREQ(reg[2].name, "PIC2");
    EXPECT_EQ(reg.Find("pic2"), 2);
    // Not found is reported as 0, which is also the index of the spare record.
    EXPECT_EQ(reg.Find("NONE"), 0);
}

struct DirectionRow {
    const char* name;
    float PV;
    std::uint8_t reverse;
    float Kp;
    // With reverse 0, a PV above SV raises the output. Setting reverse or a negative Kp flips
    // that.
    int direction; // +1: MV rises every step, -1: falls
};

class RegDirectionTest : public RegTest, public ::testing::WithParamInterface<DirectionRow> {};

TEST_P(RegDirectionTest, OutputMovesWithTheSignOfTheDeviation) {
    const DirectionRow& row = GetParam();
    reg[1].PV = row.PV;
    reg[1].reverse = row.reverse;
    reg[1].Kp = row.Kp;
    float last = reg[1].MV;
    // The output has to stay clear of its limits for the strict comparison to hold: the first step
    // adds 0.105 and the other 19 add 0.005 each, so MV ends near 0.7, or 0.3 when falling.
    for (int step = 0; step < 20; ++step) {
        reg.StepUnit(1);
        if (row.direction > 0)
            EXPECT_GT(reg[1].MV, last) << "step " << step;
        else
            EXPECT_LT(reg[1].MV, last) << "step " << step;
        last = reg[1].MV;
    }
}

INSTANTIATE_TEST_SUITE_P(Signs, RegDirectionTest,
                         ::testing::Values(DirectionRow{"AboveDirect", 60, 0, 1, +1},
                                           DirectionRow{"BelowDirect", 40, 0, 1, -1},
                                           DirectionRow{"AboveReverse", 60, 1, 1, -1},
                                           DirectionRow{"BelowReverse", 40, 1, 1, +1},
                                           DirectionRow{"AboveNegativeGain", 60, 0, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegTest, FirstStepIsProportionalIntegralAndDerivative) {
    // e = 0.1; MV = 0.5 + Kp (0.1 + 0.1 * 0.5 / 10 + Td * 0.1 / 0.5)
    reg[1].PV = 60;
    reg[1].Kp = 0.5f;
    reg[1].Td = 2;
    reg.StepUnit(1);
    EXPECT_FLOAT_EQ(reg[1].MV, 0.5f + 0.5f * (0.1f + 0.005f + 0.4f));
    // The new error moves into e1 and the old e1 into e2, which is still zero after a single step.
    EXPECT_FLOAT_EQ(reg.e1[1], 0.1f);
    EXPECT_FLOAT_EQ(reg.e2[1], 0.0f);
}

TEST_F(RegTest, SaturatedOutputLeavesTheLimitAtTheFirstOpposingStep) {
    for (const float pv : {100.0f, 0.0f}) {
        SCOPED_TRACE(pv);
        reg[1].PV = pv;
        // Far more steps than saturation needs. An accumulated integral would keep growing here
        // and delay the return; increments added to a clamped MV leave nothing to unwind.
        for (int step = 0; step < 200; ++step) reg.StepUnit(1);
        const float limit = pv > 50 ? 1.0f : 0.0f;
        EXPECT_EQ(reg[1].MV, limit);
        // The deviation changes sign: the increment does too, and MV moves off the limit at once.
        reg[1].PV = pv > 50 ? 45.0f : 55.0f;
        reg.StepUnit(1);
        if (limit == 1.0f)
            EXPECT_LT(reg[1].MV, 1.0f);
        else
            EXPECT_GT(reg[1].MV, 0.0f);
    }
}

TEST_F(RegTest, ManualKeepsTheOutputAndSwitchesToAutomaticWithoutABump) {
    reg[1].auto_ = 0;
    reg[1].MV = 0.3f;
    reg[1].PV = 70;
    for (int step = 0; step < 10; ++step) reg.StepUnit(1);
    EXPECT_EQ(reg[1].MV, 0.3f);
    EXPECT_FLOAT_EQ(reg.e1[1], 0.2f); // the error history runs on in manual

    // The first automatic step adds only the integral part of an unchanged deviation.
    reg[1].auto_ = 1;
    reg.StepUnit(1);
    // Gives 0.31. Had e1 not followed the error in manual, the proportional part would add another
    // 0.2 at the switch.
    EXPECT_FLOAT_EQ(reg[1].MV, 0.3f + 0.2f * 0.5f / 10);
}

TEST_F(RegTest, VeryLongIntegralTimeActsOnChangesOfTheErrorOnly) {
    reg[1].Ti = 1e30f;
    // A step at zero error first, so the later change from 0 to 0.1 is the only one the
    // proportional part sees. The integral share is too small to alter a float MV.
    reg.StepUnit(1);
    reg[1].PV = 60;
    reg.StepUnit(1);
    EXPECT_FLOAT_EQ(reg[1].MV, 0.6f);
    for (int step = 0; step < 10; ++step) reg.StepUnit(1);
    EXPECT_FLOAT_EQ(reg[1].MV, 0.6f);
}

TEST_F(RegTest, CascadeSlaveFollowsItsMasterEvenWhenFrozen) {
    reg[1].MV = 0.25f;
    reg[1].auto_ = 0;
    RegRecord& slave = reg[2];
    slave.cascade = 1;
    slave.master = 1;
    slave.lo = 100;
    slave.hi = 300;
    slave.PV = 0;
    // 127 freezes the slave's own control: MV and the error history stay put, while the set value
    // is still taken from the master.
    slave.control_type = 127;
    slave.MV = 0.7f;
    reg.e1[2] = 0.125f;
    reg.StepAll();
    // The master's output spans the slave's range: 100 + 0.25 * (300 - 100) = 150.
    EXPECT_FLOAT_EQ(slave.SV, 150);
    EXPECT_EQ(slave.MV, 0.7f);
    EXPECT_EQ(reg.e1[2], 0.125f);

    // A cleared cascade flag keeps the set value.
    slave.cascade = 0;
    // Would move the set value to 300 if the slave still followed.
    reg[1].MV = 1;
    reg.StepAll();
    EXPECT_FLOAT_EQ(slave.SV, 150);
}

TEST_F(RegTest, ReadsTheLineIntoTheRecord) {
    // Non-zero history, to show that reading a line clears it.
    reg.e1[1] = reg.e2[1] = 3;
    const auto defined =
        Read("/ comment\n\nR FIC1 1 1 258 pic2 55 50 0.4 0 200 10 80 20 90 1.5 12 3 kmol/h "
             "FEEDFLOWRATE 127 1\n");
    EXPECT_EQ(defined[1], 1);
    const RegRecord& r = reg[1];
    EXPECT_EQ(r.auto_, 1);
    EXPECT_EQ(r.cascade, 1);
    EXPECT_EQ(r.aux_flag, 2); // the low byte of 258
    // The master is given by name and stored as a number; the lookup ignores case.
    EXPECT_EQ(r.master, 2);
    EXPECT_FLOAT_EQ(r.PV, 55);
    EXPECT_FLOAT_EQ(r.SV, 50);
    EXPECT_FLOAT_EQ(r.MV, 0.4f);
    EXPECT_FLOAT_EQ(r.hi, 200);
    EXPECT_FLOAT_EQ(r.HH, 90);
    EXPECT_FLOAT_EQ(r.Kp, 1.5f);
    EXPECT_FLOAT_EQ(r.Ti, 12);
    EXPECT_FLOAT_EQ(r.Td, 3);
    EXPECT_STREQ(r.unit, "kmol/");
    // Cut to nine characters, without an error.
    EXPECT_STREQ(r.text, "FEEDFLOWR");
    EXPECT_EQ(r.control_type, 127);
    EXPECT_EQ(r.reverse, 1);
    EXPECT_EQ(reg.e1[1], 0);
    EXPECT_EQ(reg.e2[1], 0);
    EXPECT_STREQ(r.name, "FIC1"); // the name stays the one of the naming pass
}

TEST_F(RegTest, UnknownNameIsAbsorbedByTheSpareRecord) {
    const auto defined = Read("R XYZ 1 0 0 - 1 2 0.5 0 0 0 0 0 0 1 0 0 % T 0 0\n");
    // An unknown name raises no load error: its values land in record 0 and only counter 0 shows
    // it.
    EXPECT_EQ(defined[0], 1);
    EXPECT_EQ(defined[1], 0);
    EXPECT_FLOAT_EQ(reg[0].SV, 2);
    EXPECT_FLOAT_EQ(reg[1].SV, 50);
}

struct RejectRow {
    const char* name;
    const char* line;
    const char* message;
};

class RegRejectTest : public RegTest, public ::testing::WithParamInterface<RejectRow> {};

TEST_P(RegRejectTest, LineIsRejected) {
    EXPECT_EQ(LoadErrorText([&] { Read(GetParam().line); }), GetParam().message);
}

// Both a range of zero width and an integral time of zero or less would spoil the divisions of the
// step, so they are refused at load. A master name is looked up when the cascade flag is set; the
// other rows pass "-" with the flag at 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegRejectTest,
    ::testing::Values(
        RejectRow{"EmptyRange", "R FIC1 1 0 0 - 50 50 0.5 80 80 0 0 0 0 1 10 0 % T 0 0\n",
                  "调节器FIC1的量程或积分时间错误!"},
        RejectRow{"ZeroIntegralTime", "R FIC1 1 0 0 - 50 50 0.5 0 100 0 0 0 0 1 0 0 % T 0 0\n",
                  "调节器FIC1的量程或积分时间错误!"},
        RejectRow{"NegativeIntegralTime", "R PIC2 1 0 0 - 50 50 0.5 0 100 0 0 0 0 1 -5 0 % T 0 0\n",
                  "调节器PIC2的量程或积分时间错误!"},
        RejectRow{"UnknownMaster", "R FIC1 1 1 0 TIC9 50 50 0.5 0 100 0 0 0 0 1 10 0 % T 0 0\n",
                  "调节器FIC1的串级调节器错误"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegTest, ScanStopsAtTheFirstFieldThatDoesNotConvert) {
    // Neither line is an error. The first stores PV and stops at SV, so the valid 0.9 after it is
    // ignored; the second simply ends after PV.
    Read("R FIC1 1 0 0 - 55 x 0.9 0 100 0 0 0 0 1 10 0 % T 0 0\n" // SV fails: the rest stays
         "R PIC2 1 0 0 - 44\n");
    EXPECT_FLOAT_EQ(reg[1].PV, 55);
    EXPECT_FLOAT_EQ(reg[1].SV, 50);
    EXPECT_FLOAT_EQ(reg[1].MV, 0.5f);
    EXPECT_FLOAT_EQ(reg[1].Ti, 10);
    EXPECT_FLOAT_EQ(reg[2].PV, 44);
}

TEST_F(RegTest, StateKeepsRecordsAndErrorHistory) {
    reg[1].PV = 70;
    reg.StepAll();
    // The second step moves the error 0.2 into e2 as well, so both history tables hold something
    // worth comparing.
    reg.StepAll();
    StateStream save = StateStream::Saving();
    reg.Transfer(save);

    Model other;
    CReg copy{other};
    copy.Allocate({"FIC1", "PIC2"});
    StateStream restore = StateStream::Restoring(save.image());
    copy.Transfer(restore);
    ASSERT_TRUE(restore.ok());
    EXPECT_TRUE(restore.AtEnd());
    EXPECT_EQ(std::memcmp(copy.table.rec.data(), reg.table.rec.data(), 3 * sizeof(RegRecord)), 0);
    EXPECT_EQ(copy.e1, reg.e1);
    EXPECT_EQ(copy.e2, reg.e2);

    // Another regulator count, or a master number outside the table, is refused.
    CReg fewer{other};
    fewer.Allocate({"FIC1"});
    StateStream wrongCount = StateStream::Restoring(save.image());
    fewer.Transfer(wrongCount);
    EXPECT_FALSE(wrongCount.ok());

    // With two regulators, 3 is the first number outside the table. The count still matches that
    // of copy, so the refusal can come only from the master check.
    reg[2].master = 3;
    StateStream badSave = StateStream::Saving();
    reg.Transfer(badSave);
    StateStream badMaster = StateStream::Restoring(badSave.image());
    copy.Transfer(badMaster);
    EXPECT_FALSE(badMaster.ok());
}

} // namespace
} // namespace kestro
