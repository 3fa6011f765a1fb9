// The faceplates' arithmetic: steps, limits, typed values, modes, pump buttons and the scale.

#include <gtest/gtest.h>

#include "screen_test_support.h"
#include "torq/faceplates/faceplate_math.h"

namespace kestro::torq {
namespace {

using testing::Reg;

// The step is a fraction. In automatic it is multiplied by the span, so 0.05 * 200 = 10 takes SV
// from 100 to 110; in manual it is added to MV directly, so 0.3 becomes 0.35. Both results are
// held at their limits.
TEST(FaceplateMath, RegulatorStepButtons) {
    struct Row {
        const char* name;
        int automatic;
        float sv, mv, step;
        link::MsgCode code;
        float want; // new SV (automatic) or MV (manual)
    };
    // Range 0..200.
    const Row rows[] = {
        {"+5 % of the span", 1, 100.0f, 0.3f, kLargeStep, link::MSG_REG_SV, 110.0f},
        {"+5 % at 195 stops at 200", 1, 195.0f, 0.3f, kLargeStep, link::MSG_REG_SV, 200.0f},
        {"-0.5 % of the span", 1, 100.0f, 0.3f, -kSmallStep, link::MSG_REG_SV, 99.0f},
        {"-5 % near lo stops at lo", 1, 4.0f, 0.3f, -kLargeStep, link::MSG_REG_SV, 0.0f},
        {"manual moves the output", 0, 100.0f, 0.3f, kLargeStep, link::MSG_REG_MV, 0.35f},
        {"+0.5 % just below 1 gives 1", 0, 100.0f, 0.998f, kSmallStep, link::MSG_REG_MV, 1.0f},
        {"-5 % near 0 gives 0", 0, 100.0f, 0.02f, -kLargeStep, link::MSG_REG_MV, 0.0f},
    };
    for (const Row& row : rows) {
        RegRecord r = Reg("PIC102", "kPa", 0, row.sv, row.mv, row.automatic, 0, 0, 200);
        // RegStep changes the record in place and returns the message to send, so the two must
        // agree on the limited value, not on the raw sum.
        const Operation op = RegStep(r, row.step);
        EXPECT_EQ(op.code, row.code) << row.name;
        EXPECT_FLOAT_EQ(op.value, row.want) << row.name;
        EXPECT_FLOAT_EQ(row.automatic ? r.SV : r.MV, row.want) << row.name << " (record)";
        // The mode decides which value moves, and the other must keep what the row put in.
        EXPECT_FLOAT_EQ(row.automatic ? r.MV : r.SV, row.automatic ? row.mv : row.sv)
            << row.name << " the other value stays";
    }
}

TEST(FaceplateMath, ModeSelector) {
    struct Row {
        link::RegMode mode;
        link::MsgCode code;
        int automatic, cascade;
        const char* text;
    };
    const Row rows[] = {
        {link::RegMode::Manual, link::MSG_REG_MAN, 0, 0, "MAN"},
        {link::RegMode::Automatic, link::MSG_REG_AUT, 1, 0, "AUT"},
        {link::RegMode::Cascade, link::MSG_REG_CAS, 1, 1, "CAS"},
    };
    for (const Row& row : rows) {
        // Starting with both flags set makes Manual clear both and Automatic clear cascade alone.
        // The Cascade row starts in the mode it asks for and still yields a message, unlike a pump
        // button that changes nothing.
        RegRecord r = Reg("FIC101", "t/h", 0, 0, 0, 1, 1);
        EXPECT_EQ(RegSetMode(r, row.mode).code, row.code) << row.text;
        EXPECT_EQ(r.auto_, row.automatic) << row.text;
        EXPECT_EQ(r.cascade, row.cascade) << row.text;
        EXPECT_STREQ(RegModeText(r), row.text);
    }
}

TEST(FaceplateMath, PanelInputBox) {
    struct Row {
        const char* name;
        PanelTarget target;
        bool typed; // a typed number, else a button step
        // A typed input is in percent or engineering units, while a button step is a fraction, as
        // in RegStep.
        double input;
        link::MsgCode code;
        float want;
    };
    const Row rows[] = {
        {"typed 120 % is a full output", PanelTarget::RegOutput, true, 120, link::MSG_REG_MV, 1.0f},
        {"typed -5 % is a closed output", PanelTarget::RegOutput, true, -5, link::MSG_REG_MV, 0.0f},
        {"typed 37.5 %", PanelTarget::RegOutput, true, 37.5, link::MSG_REG_MV, 0.375f},
        {"typed manual 120 %", PanelTarget::ManualValue, true, 120, link::MSG_MAN_VALUE, 1.0f},
        {"typed manual -5 %", PanelTarget::ManualValue, true, -5, link::MSG_MAN_VALUE, 0.0f},
        {"typed set value", PanelTarget::RegSetValue, true, 150, link::MSG_REG_SV, 150.0f},
        {"typed set value above hi", PanelTarget::RegSetValue, true, 250, link::MSG_REG_SV, 200.0f},
        {"typed set value below lo", PanelTarget::RegSetValue, true, -3, link::MSG_REG_SV, 0.0f},
        {"+1 % of the span", PanelTarget::RegSetValue, false, kPanelStep, link::MSG_REG_SV, 102.0f},
        {"-1 % of the output", PanelTarget::RegOutput, false, -kPanelStep, link::MSG_REG_MV, 0.49f},
        {"+1 % at a full output", PanelTarget::ManualValue, false, kPanelStep, link::MSG_MAN_VALUE,
         1.0f},
    };
    for (const Row& row : rows) {
        // The regulator is in automatic, yet the output rows still take effect: this arithmetic
        // does not look at the mode, and the faceplate has to keep the MV box shut itself.
        RegRecord r = Reg("PIC102", "kPa", 0, 100.0f, 0.5f, 1, 0, 0, 200);
        // The manual value starts at full output, so the +1 % row computes 1.01, is held at 1.0
        // and still returns a message though nothing moved.
        ManuRecord m = testing::Manual("HC103", 1.0f);
        const Operation op = row.typed
                                 ? PanelTyped(row.target, &r, &m, row.input)
                                 : PanelStep(row.target, &r, &m, static_cast<float>(row.input));
        EXPECT_EQ(op.code, row.code) << row.name;
        EXPECT_FLOAT_EQ(op.value, row.want) << row.name;
        // The target selects the record field that must have received the value, which has to
        // equal the one in the message.
        const float stored = row.target == PanelTarget::RegSetValue ? r.SV
                             : row.target == PanelTarget::RegOutput ? r.MV
                                                                    : m.value;
        EXPECT_FLOAT_EQ(stored, row.want) << row.name << " (record)";
    }
}

TEST(FaceplateMath, PanelFieldShowsEngineeringUnitsOrPercent) {
    RegRecord r = Reg("PIC102", "kPa", 0, 120.0f, 0.25f);
    ManuRecord m = testing::Manual("HC103", 0.4f);
    // The record that the target does not concern may be null: a regulator target needs no manual
    // record, and the reverse.
    EXPECT_DOUBLE_EQ(PanelFieldValue(PanelTarget::RegSetValue, &r, nullptr), 120.0);
    EXPECT_DOUBLE_EQ(PanelFieldValue(PanelTarget::RegOutput, &r, nullptr), 25.0);
    // 0.4 has no exact float form, so a tolerance is used; 120 and 0.25 are exact and can be
    // compared strictly.
    EXPECT_NEAR(PanelFieldValue(PanelTarget::ManualValue, nullptr, &m), 40.0, 1e-5);
}

TEST(FaceplateMath, ManualStepsStayWithinTheOutput) {
    struct Row {
        float value, step, want;
    };
    // Limiting works at both ends: 0.998 + 0.005 = 1.003 gives 1, and 0.003 - 0.005 = -0.002 gives
    // 0.
    const Row rows[] = {{0.5f, kLargeStep, 0.55f},
                        {0.998f, kSmallStep, 1.0f},
                        {0.003f, -kSmallStep, 0.0f},
                        {0.5f, -kSmallStep, 0.495f}};
    for (const Row& row : rows) {
        ManuRecord m = testing::Manual("HC103", row.value);
        const Operation op = ManualStep(m, row.step);
        EXPECT_EQ(op.code, link::MSG_MAN_VALUE);
        EXPECT_FLOAT_EQ(m.value, row.want) << row.value << " + " << row.step;
    }
}

TEST(FaceplateMath, PumpButtonsSendOnlyAChange) {
    link::LinkSwitchRecord running = testing::Switch("P101", 1);
    // An empty optional means there is nothing to send, and the record stays as it was. Otherwise
    // the state has already been changed when the operation is returned.
    EXPECT_FALSE(PumpOpen(running).has_value()) << "OPEN on a running pump sends nothing";
    EXPECT_EQ(running.state, 1);
    const std::optional<Operation> close = PumpClose(running);
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->code, link::MSG_TSW_OFF);
    EXPECT_EQ(running.state, 0);
    EXPECT_FALSE(PumpClose(running).has_value()) << "CLOSE on a stopped pump sends nothing";
    // OPEN yields a message now because PumpClose set the state to 0 above.
    const std::optional<Operation> open = PumpOpen(running);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->code, link::MSG_TSW_ON);
    EXPECT_EQ(running.state, 1);
}

// Positions are pixel rows counted downwards, so a higher value gives a smaller number. The SV and
// MV markers travel 257 pixels, from 522 up to 265, and the PV bar 258, from 533 up to 275.
// Halfway, a marker comes to 393.5 and is placed at 393.
TEST(FaceplateMath, ScalePositions) {
    struct Row {
        const char* name;
        float pv, sv, mv, lo, hi;
        int svTop, mvTop, pvTop;
    };
    const Row rows[] = {
        {"bottom of the scale", 0, 0, 0, 0, 200, 522, 522, 533},
        {"top of the scale", 200, 200, 1, 0, 200, 265, 265, 275},
        {"middle", 100, 100, 0.5f, 0, 200, 393, 393, 404},
        {"outside the range is held at the ends", 300, -50, 2, 0, 200, 522, 265, 275},
        {"empty span", 5, 5, 0, 5, 5, 522, 522, 533},
    };
    for (const Row& row : rows) {
        // With lo equal to hi there is no span to divide by, and the SV marker and PV bar rest at
        // the bottom.
        const RegRecord r = Reg("PIC102", "kPa", row.pv, row.sv, row.mv, 1, 0, row.lo, row.hi);
        EXPECT_EQ(SvMarkerTop(r), row.svTop) << row.name;
        EXPECT_EQ(MvMarkerTop(r), row.mvTop) << row.name;
        EXPECT_EQ(PvBarTop(r), row.pvTop) << row.name;
    }
    // The manual scale has the same travel of 257 pixels but sits 5 pixels higher than the
    // regulator's markers.
    EXPECT_EQ(ManualMarkerTop(testing::Manual("HC103", 0.0f)), 517);
    EXPECT_EQ(ManualMarkerTop(testing::Manual("HC103", 1.0f)), 260);
}

TEST(FaceplateMath, ValueTexts) {
    // The numbers are right-aligned in eight characters with the unit directly behind. PV is
    // rounded to two decimals (101.326 to 101.33) and SV to one (100.04 to 100.0). The fraction
    // 0.456 is multiplied by 100 before it is printed.
    const RegRecord r = Reg("PIC102", "kPa", 101.326f, 100.04f, 0.456f);
    EXPECT_EQ(FormatPV(r), "  101.33kPa");
    EXPECT_EQ(FormatSV(r), "   100.0kPa");
    EXPECT_EQ(FormatPercent(r.MV), "    45.6%");
}

} // namespace
} // namespace kestro::torq
