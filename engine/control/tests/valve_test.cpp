/*
 * Drives CValve from section text to stream flows and through saved state. Load allocates the
 * valves, links them to the model, the regulators and the manual operators, and reads the lines;
 * Step then works out opening, conductance and flow and writes them to valve records and streams.
 * Many expected flows rest on one design point, 100 kmol/h at 200 kPa, from which the flow follows
 * the square root of the pressure difference. Later tests cover series and parallel groups and the
 * save and restore of records through Transfer.
 */
#include "engine/control/valve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/core/load_error.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::StreamSpec;
using testing_network::TinyModel;

// One model with three streams, a regulator and a manual operator, and the valves read from a
// section text.
class ValveTest : public ::testing::Test {
protected:
    // The streams start alike with 300 - 100 = 200 kPa across them, which is the usual design
    // difference, so a fully open valve passes its design flow. The name BOTH exists as a
    // regulator and as a manual operator to show which one a lookup prefers.
    void SetUp() override {
        s1 = tiny.AddStream({.name = "S1", .Pfr = 300, .Pto = 100});
        s2 = tiny.AddStream({.name = "S2", .Pfr = 300, .Pto = 100});
        s3 = tiny.AddStream({.name = "S3", .Pfr = 300, .Pto = 100});
        regulators.Allocate({"FIC1", "BOTH"});
        manuals.Allocate({"HC1", "BOTH"});
        manuals[1].value = 1;
    }

    // Allocates the valves, reads the section (closed here with "$END") and returns the
    // definition counters.
    std::vector<std::uint8_t> Load(const std::vector<std::string>& names,
                                   const std::string& lines) {
        // The order matters: Allocate creates the names and default sources, Link supplies the
        // tables in which names are looked up, and only then can the lines be resolved. Each call
        // starts with fresh valves, but the streams keep what earlier steps left in them.
        valves.Allocate(names);
        valves.Link(&tiny.model, &regulators, &manuals);
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        valves.ReadParameters(text.reader(), defined.data());
        return defined;
    }

    // The text of the load error of a section, UTF-8; "(no error)" when it loads.
    std::string LoadError(const std::vector<std::string>& names, const std::string& lines) {
        return LoadErrorText([&] { Load(names, lines); });
    }

    StreamRecord& stream(int k) { return tiny.model.streams[k]; }
    double Mw() const { return tiny.model.streams[s1].Mw; }

    TinyModel tiny;
    // The initialiser uses tiny.model, so tiny has to stay declared above this member.
    CReg regulators{tiny.model};
    CManu manuals;
    CValve valves;
    int s1 = 0, s2 = 0, s3 = 0;
};

// A control valve on S1 with the design point 100 kmol/h at 200 kPa.
std::string ControlValve(const std::string& name, const std::string& src1 = "-",
                         const std::string& tail = "0 0 0 100 200 0 0 0 0 0 1") {
    // After the type come the phase mark, the inlet, the outlet and four sources. The tail holds
    // characteristic, split, reverse, design flow, design pressure difference, X0, DPADD, PA, PB,
    // TAU and KSCALE, in this order. A dash as outlet makes the inlet stream the outlet too.
    return "V " + name + " 24 0 S1 - " + src1 + " - - - " + tail + "\n";
}

TEST_F(ValveTest, AllocationOpensThreePassagesAndDefaultsTheSources) {
    valves.Allocate({"A", "B"});
    // The loop starts at 0 because the spare record gets the same defaults as the named valves.
    // With these sources a valve without controllers is fully open, and the zero in the fourth
    // adds no extra conductance.
    for (int i = 0; i <= 2; ++i) {
        const ValveRecord& v = valves[i];
        EXPECT_EQ(v.p[0], 1);
        EXPECT_EQ(v.p[1], 1);
        EXPECT_EQ(v.p[2], 1);
        EXPECT_EQ(v.p[3], 0);
        EXPECT_EQ(v.p[4], 0);
        EXPECT_EQ(valves.sources[0][i], &CValve::kOne);
        EXPECT_EQ(valves.sources[2][i], &CValve::kOne);
        EXPECT_EQ(valves.sources[3][i], &CValve::kZero);
    }
    EXPECT_STREQ(valves[2].name, "B");
}

TEST_F(ValveTest, DesignPointGivesTheConductanceFactors) {
    // Cleared so that the check below proves that loading the valve fills in the stream's molar
    // mass.
    stream(s1).Mw = 0;
    Load({"V1"}, ControlValve("V1", "FIC1", "1 2 1 100 200 0.25 5 0.5 7 3 2"));
    const ValveRecord& v = valves[1];
    const double Mw = tiny.model.basic.Mw(tiny.model.Current(s1).x);
    EXPECT_DOUBLE_EQ(stream(s1).Mw, Mw);
    const double rho0 = Mw / tiny.model.basic.vL(tiny.model.Current(s1).x);
    // k is the square root of density times pressure difference, divided by the design mass flow
    // 100 * Mw. The 1e-8 vanishes beside 200 at float precision.
    const double k = std::sqrt(rho0 * (200 + 1e-8)) / (100 * Mw);
    // X0 = 0.25 divides k between the two factors: a takes sqrt(0.25) = 0.5 and b takes sqrt(1 -
    // 0.25), so a * a + b * b equals k * k.
    EXPECT_FLOAT_EQ(v.a, static_cast<float>(0.5 * k));
    EXPECT_FLOAT_EQ(v.b, static_cast<float>(std::sqrt(0.75) * k));
    EXPECT_EQ(v.type, 24);
    EXPECT_EQ(v.inlet, s1);
    EXPECT_EQ(v.outlet, s1);
    EXPECT_EQ(v.characteristic, 1);
    EXPECT_EQ(v.split, 2);
    EXPECT_EQ(v.reverse, 1);
    EXPECT_FLOAT_EQ(v.DPADD, 5);
    EXPECT_FLOAT_EQ(v.PA, 0.5f);
    EXPECT_FLOAT_EQ(v.PB, 7);
    EXPECT_FLOAT_EQ(v.TAU, 3);
    EXPECT_FLOAT_EQ(v.KSCALE, 2);
    // DP is not a field of the line. It starts at 1 kPa, which matters to valves that act on the
    // difference of the last step.
    EXPECT_FLOAT_EQ(v.DP, 1);
    EXPECT_EQ(valves.sources[0][1], &regulators[1].MV);
}

TEST_F(ValveTest, SourcesAreRegulatorsFirstThenManualOperators) {
    // BOTH resolves to the regulator's output although a manual operator has the same name. HC1 is
    // no regulator and so falls through to the manual operators.
    Load({"V1"}, "V V1 24 0 S1 S2 BOTH HC1 - FIC1 0 0 0 100 200 0 0 0 0 0 1\n");
    EXPECT_EQ(valves[1].outlet, s2);
    EXPECT_EQ(valves.sources[0][1], &regulators[2].MV);
    EXPECT_EQ(valves.sources[1][1], &manuals[1].value);
    EXPECT_EQ(valves.sources[2][1], &CValve::kOne);
    EXPECT_EQ(valves.sources[3][1], &regulators[1].MV);
}

TEST_F(ValveTest, LineNamingNoValveIsAbsorbedBySpareRecord) {
    valves.Allocate({"V1", "V2"});
    // Load allocates the same names again, so this copy stands for an untouched V2. Comparing all
    // its bytes afterwards shows that the unknown name did not spill into the last record.
    const ValveRecord before = valves[2];
    const std::vector<std::uint8_t> defined =
        Load({"V1", "V2"}, ControlValve("NOSUCH", "FIC1") + ControlValve("V1"));
    EXPECT_EQ(defined[0], 1);
    EXPECT_EQ(defined[1], 1);
    EXPECT_EQ(defined[2], 0);
    EXPECT_EQ(std::memcmp(&valves[2], &before, sizeof before), 0);
    EXPECT_EQ(valves.sources[0][2], &CValve::kOne);
    EXPECT_EQ(valves.sources[0][0], &regulators[1].MV);
}

TEST_F(ValveTest, GroupLineReadsMembersAndTau) {
    struct Row {
        const char* name;
        const char* line;
        std::vector<int> members;
        float tau;
    };
    // A dash ends the member list and the field after it is TAU. A missing or non-numeric TAU
    // counts as 0, and without a dash the list runs to the end of the line. The same valve may be
    // listed twice.
    const Row rows[] = {
        {"TauAfterDash", "V G1 28 0 S1 - V1 V2 - 3.5\n", {1, 2}, 3.5f},
        {"TauMissing", "V G1 28 0 S1 - V1 V2 -\n", {1, 2}, 0},
        {"ListRunsToTheEnd", "V G1 28 0 S1 - V1 V2 V1\n", {1, 2, 1}, 0},
        {"TauNotANumber", "V G1 29 0 S1 S2 V2 V1 - x\n", {2, 1}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load({"V1", "V2", "G1"}, row.line);
        const ValveRecord& g = valves[3];
        for (std::size_t k = 0; k < row.members.size(); ++k)
            EXPECT_EQ(g.members[k], row.members[k]);
        // Member numbers start at 1, so a 0 marks the end of the list.
        EXPECT_EQ(g.members[row.members.size()], 0);
        EXPECT_FLOAT_EQ(g.TAU, row.tau);
    }
}

TEST_F(ValveTest, LoadErrors) {
    // Repeating V1 is allowed, so the length of 32 members is the only fault in this line.
    std::string tooMany = "V G1 28 0 S1 -";
    for (int k = 0; k < 32; ++k) tooMany += " V1";
    struct Row {
        const char* name;
        std::string lines;
        const char* message;
    };
    // Groups need at least two members here: "V1 -" is refused like an empty list. Two groups that
    // contain each other are reported at G2, because the first line alone forms no loop and the
    // second one closes it.
    const Row rows[] = {
        {"InletUnknown", "V V1 24 0 NOPE - - - - - 0 0 0 100 200 0 0 0 0 0 1\n",
         "阀V1的入口物流NOPE错误!"},
        {"OutletUnknown", "V V1 24 0 S1 NOPE - - - - 0 0 0 100 200 0 0 0 0 0 1\n",
         "阀V1的出口物流NOPE错误!"},
        {"FourteenFields", "V V1 24 0 S1 - - - - - 0 0 0 100 200 0 0 0 0 0\n", "阀V1缺少数据!"},
        {"FieldNotANumber", ControlValve("V1", "-", "0 0 0 100 200 0 0 0 zero 0 1"),
         "阀V1缺少数据!"},
        {"TypeNotANumber", "V V1 gas 0 S1 -\n", "阀V1缺少数据!"},
        {"SourceUnknown", ControlValve("V1", "XIC9"), "阀V1的控制器是XIC9?"},
        {"GasValveOnLiquid", "V V1 24 1 S1 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n",
         "物流S1相态错误或阀V1相态错误!"},
        {"GroupEightFields", "V G1 28 0 S1 - V1 -\n", "文件test.unt中阀G1缺少子阀!"},
        {"GroupWithoutMembers", "V G1 28 0 S1 - - 2 x\n", "文件test.unt中阀G1缺少子阀!"},
        {"GroupTooManyMembers", tooMany + "\n", "文件test.unt中阀G1的子阀过多!"},
        {"MemberUnknown", "V G1 28 0 S1 - V1 V9 - 0\n", "文件test.unt中阀G1的子阀错误!"},
        {"GroupContainsItself", "V G1 28 0 S1 - V1 G1 - 0\n", "文件test.unt中阀G1的子阀错误!"},
        {"GroupsContainEachOther", "V G1 28 0 S1 - V1 G2 - 0\nV G2 4 0 S1 - G1 V1 - 0\n",
         "文件test.unt中阀G2的子阀错误!"},
        {"NameTooLong", ControlValve("ABCDEFGHIJKL"),
         "文件test.unt(第1行)中的名字ABCDEFGHIJKL太长(最多11个字符)!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LoadError({"V1", "G1", "G2"}, row.lines), row.message);
    }
}

TEST_F(ValveTest, NestedGroupsWithoutCycleLoad) {
    // G1 reaches V1 twice, directly and through G2. That is no loop, so the check for cycles must
    // not refuse it.
    EXPECT_EQ(
        LoadError({"V1", "V2", "G1", "G2"}, "V G2 4 0 S1 - V1 V2 - 0\nV G1 29 0 S1 - G2 V1 - 0\n"),
        "(no error)");
}

// ---------------------------------------------------------------------------------------------
// Opening and flow of a single control valve (design: 100 kmol/h at 200 kPa, X0 = 0): at a
// difference of 200 kPa the flow is 100 kmol/h times the effective opening.

TEST_F(ValveTest, OpeningFromSourcesSplitRangeReverseAndCharacteristic) {
    struct Row {
        const char* name;
        const char* source;
        float value;
        // Split 1 doubles the signal up to 1 (0.25 gives 0.5, 0.75 gives 1), split 3 gives 2 *
        // 0.75 - 1 = 0.5 and 0 in the lower half, and split 4 falls from 1 as 2 - 2 * 0.75 = 0.5.
        // Reverse comes after the split: 0.1 becomes 0.2 and then 0.8.
        int characteristic, split, reverse;
        double opening;
    };
    // At a signal s of 0.5 the characteristics give 1: (1 + 99 * s) / 100 = 0.505; 2: 100 to the
    // power s - 1 = 0.1; 3: ((1 + 9 * s) / 10) squared = 0.3025; 4: sqrt(1 + 9999 * s) / 100. Near
    // closed, 0.005 lies halfway to the 1 % point and so takes half of the curve's value there,
    // 1.99 / 100.
    const Row rows[] = {
        {"AllSourcesDashIsFullyOpen", "-", 0, 0, 0, 0, 1},
        {"Linear", "HC1", 0.5f, 0, 0, 0, 0.5},
        {"SourceAboveOneIsClamped", "HC1", 1.7f, 0, 0, 0, 1},
        {"SourceBelowZeroIsClamped", "HC1", -0.3f, 0, 0, 0, 0},
        {"Characteristic1", "HC1", 0.5f, 1, 0, 0, 0.505},
        {"Characteristic2AtHalf", "HC1", 0.5f, 2, 0, 0, 0.1},
        {"Characteristic2AtOne", "HC1", 1, 2, 0, 0, 1},
        {"Characteristic2AtZeroStaysClosed", "HC1", 0, 2, 0, 0, 0},
        // Below 1 % a straight line joins the curves to the closed valve.
        {"Characteristic1NearClosedIsContinuous", "HC1", 0.005f, 1, 0, 0, 0.5 * 1.99 / 100},
        {"Characteristic2NearClosedIsContinuous", "HC1", 0.001f, 2, 0, 0,
         0.1 * std::pow(100.0, -0.99)},
        {"Characteristic3", "HC1", 0.5f, 3, 0, 0, 0.3025},
        {"Characteristic4AtOne", "HC1", 1, 4, 0, 0, 1},
        {"Characteristic4AtHalf", "HC1", 0.5f, 4, 0, 0, std::sqrt(5000.5) / 100},
        {"Split1", "HC1", 0.25f, 0, 1, 0, 0.5},
        {"Split1Upper", "HC1", 0.75f, 0, 1, 0, 1},
        {"Split2", "HC1", 0.25f, 0, 2, 0, 0.5},
        {"Split3Lower", "HC1", 0.3f, 0, 3, 0, 0},
        {"Split3ZeroStaysZeroThroughCharacteristic", "HC1", 0.3f, 2, 3, 0, 0},
        {"Split3Upper", "HC1", 0.75f, 0, 3, 0, 0.5},
        {"Split4", "HC1", 0.75f, 0, 4, 0, 0.5},
        {"Split4Lower", "HC1", 0.25f, 0, 4, 0, 1},
        {"Reverse", "HC1", 0.2f, 0, 0, 1, 0.8},
        {"SplitThenReverse", "HC1", 0.1f, 0, 1, 1, 0.8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tail = std::to_string(row.characteristic) + " " +
                                 std::to_string(row.split) + " " + std::to_string(row.reverse) +
                                 " 100 200 0 0 0 0 0 1";
        Load({"V1"}, ControlValve("V1", row.source, tail));
        // Set after loading, because the valve holds the address of this value and reads it during
        // Step. Rows without a source ignore it.
        manuals[1].value = row.value;
        // The stream outlives Load, so the flow of the previous row is cleared to keep it from
        // passing for a result of this one.
        stream(s1).F = 0;
        valves.Step();
        EXPECT_NEAR(valves[1].s, row.opening, 1e-6);
        EXPECT_NEAR(stream(s1).F, 100 * row.opening, 1e-3);
    }
}

TEST_F(ValveTest, ClosedPassageFlagsPassNoFlow) {
    struct Row {
        const char* name;
        std::uint8_t p[5];
        bool flows;
    };
    // Flow needs p1 and p2 set, and at least one of p3, p4 and p5. The row names count from 1,
    // while PassageFlag takes offsets from 0.
    const Row rows[] = {
        {"Initial", {1, 1, 1, 0, 0}, true},
        {"P1Closed", {0, 1, 1, 0, 0}, false},
        {"P2Closed", {1, 0, 1, 0, 0}, false},
        {"P3P4P5Closed", {1, 1, 0, 0, 0}, false},
        {"P4OpensWhenP3Closed", {1, 1, 0, 1, 0}, true},
        {"P5OpensWhenP3Closed", {1, 1, 0, 0, 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load({"V1"}, ControlValve("V1"));
        for (int k = 0; k < 5; ++k) *valves.PassageFlag(1, k) = row.p[k];
        valves.Step();
        if (row.flows) {
            EXPECT_NEAR(stream(s1).F, 100, 1e-3);
        } else {
            EXPECT_EQ(stream(s1).F, 0);
            // A closed valve keeps a tiny conductance instead of zero, so its resistance R, near
            // 1e32, stays a finite float.
            EXPECT_EQ(valves[1].G, 1e-32f);
            EXPECT_EQ(valves[1].R, 9.999999e31f);
        }
    }
}

TEST_F(ValveTest, PressureActuatedValveHasHysteresis) {
    // Opens above 50 kPa, closes below 20 kPa, from the difference of the last step.
    Load({"V1"}, "V V1 25 0 S1 - - - - - 0 0 0 100 200 0 0 50 20 0 1\n");
    struct Stage {
        double Pfr;     // kPa, Pto is 100
        double opening; // after the step
    };
    // Each step decides on the difference left by the one before. The first stays closed since DP
    // is still 1 from loading; the second sees 100 and opens. At 30 kPa, between the thresholds,
    // the valve keeps its state: open in the fourth stage, closed in the eighth. A difference of
    // 10 closes it in the sixth, and 60 opens it in the tenth.
    const Stage stages[] = {{200, 0}, {200, 1}, {130, 1}, {130, 1}, {110, 1},
                            {110, 0}, {130, 0}, {130, 0}, {160, 0}, {160, 1}};
    int n = 0;
    for (const Stage& stage : stages) {
        SCOPED_TRACE(++n);
        stream(s1).Pfr = stage.Pfr;
        valves.Step();
        EXPECT_EQ(valves[1].s, stage.opening);
        if (stage.opening == 0) {
            EXPECT_EQ(stream(s1).F, 0);
        }
    }
}

TEST_F(ValveTest, FlowIsBoundByTheInletFlowLimit) {
    Load({"V1"}, ControlValve("V1"));
    stream(s1).from = 5; // flows out of a unit, which sets the limit
    stream(s1).Fmax = 30;
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 30, 1e-9);
    // A limit set by a unit must survive the step, unlike that of a stream from the environment,
    // which goes back to 1e16 and no longer binds.
    EXPECT_EQ(stream(s1).Fmax, 30);

    stream(s1).from = 0; // from the environment: the limit holds this step, then is lifted
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 30, 1e-9);
    EXPECT_EQ(stream(s1).Fmax, 1e16);
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 100, 1e-3);
}

TEST_F(ValveTest, WithoutTauTheFlowFollowsInTheSameStep) {
    Load({"V1"}, ControlValve("V1"));
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 100, 1e-3);
    // The difference falls from 200 to 50 kPa, a quarter, so the flow halves.
    stream(s1).Pfr = 150;
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 50, 1e-3);
    EXPECT_FLOAT_EQ(valves[1].DP, 50);
}

TEST_F(ValveTest, TauLagsTheFlow) {
    Load({"V1"}, ControlValve("V1", "-", "0 0 0 100 200 0 0 0 0 2 1"));
    // x = 0.25 gives a share of 0.5625 / 2.5625, about 0.22, which equals 1 - 1 / (1 + x + x * x /
    // 2). Each step covers that share of the remaining gap, so the flow is about 21.95 and then
    // 39.08 kmol/h.
    const double x = 0.5 / 2; // step seconds / TAU
    const double share = x * (x + 2) / (x * (x + 2) + 2);
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 100 * share, 1e-3);
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 100 * (share + (1 - share) * share), 1e-3);
}

TEST_F(ValveTest, OutletRatioAddsToTheDifference) {
    // PA = 1.5: DPADD = Pup (of the last step) * 0.5.
    Load({"V1"}, ControlValve("V1", "-", "0 0 0 100 200 0 0 1.5 0 0 1"));
    // The first step has no upstream pressure from an earlier one and adds nothing. The second
    // adds 300 * 0.5 = 150 kPa, so 350 kPa drive the flow.
    valves.Step();
    EXPECT_NEAR(stream(s1).F, 100, 1e-3);
    valves.Step();
    EXPECT_FLOAT_EQ(valves[1].DPADD, 150);
    EXPECT_NEAR(stream(s1).F, 100 * std::sqrt(350.0 / 200), 1e-3);
}

TEST_F(ValveTest, ExtraSourcesWidenTheConductance) {
    // src4 = 0.5: the opening is clamped to 1 and G grows by 1 + 0.5 * 0.5.
    Load({"V1"}, "V V1 24 0 S1 - - - - HC1 0 0 0 100 200 0 0 0 0 0 1\n");
    manuals[1].value = 0.5f;
    valves.Step();
    // The flow follows the square root of G, so a conductance 1.25 times as large gives about
    // 111.8 kmol/h.
    EXPECT_NEAR(stream(s1).F, 100 * std::sqrt(1.25), 1e-3);
}

TEST_F(ValveTest, ValveBetweenTwoStreamsWritesBothEnds) {
    stream(s2).Mw = 1; // replaced by the molar mass at load
    Load({"V1"}, "V V1 24 0 S1 S2 - - - - 0 0 0 100 200 0 0 0 0 0 1\n");
    stream(s1).Pfr = 300;
    stream(s2).Pto = 100;
    valves.Step();
    // The valve passes each stream's outer pressure on to its inner end. S1 stays at 300 and S2 at
    // 100 kPa throughout, and the whole drop lies across the valve.
    EXPECT_EQ(stream(s1).Pto, 300);
    EXPECT_EQ(stream(s2).Pfr, 100);
    EXPECT_NEAR(stream(s1).F, 100, 1e-3);
    EXPECT_NEAR(stream(s2).F, 100, 1e-3);
}

TEST_F(ValveTest, UnknownKindIsReportedEachStep) {
    // Position 5 holds the two digits of the type in "V V1 24". The assertion below catches a
    // change of the line's layout that would make this replace the wrong characters.
    Load({"V1"}, ControlValve("V1").replace(5, 2, "26"));
    ASSERT_EQ(valves[1].type, 26);
    // Must exist before the steps, so that their message boxes are collected here.
    platform::MessageCapture capture;
    valves.Step();
    valves.Step();
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_EQ(capture.messages()[0].text, "不可知的管网特性值!");
    EXPECT_EQ(capture.messages()[0].caption, "错误");
    EXPECT_EQ(stream(s1).F, 0);
}

TEST_F(ValveTest, OnlyValvesWithBothPressureBitsAreStepped) {
    // The type is a kind (0 control, 1 pressure actuated, 4 series, 5 parallel) plus the pressure
    // bits 8 for upstream and 16 for downstream. Type 8 lacks the downstream bit, so Step leaves
    // the stream's marker flow of 7 alone; such a valve gets its turn as a member of a group.
    Load({"V1"}, "V V1 8 0 S1 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n");
    stream(s1).F = 7;
    valves.Step();
    EXPECT_EQ(stream(s1).F, 7);
}

// ---------------------------------------------------------------------------------------------
// Groups

TEST_F(ValveTest, SeriesGroupSplitsThePressureDropByResistance) {
    // V1 (100 kmol/h at 100 kPa) and V2 (100 kmol/h at 300 kPa): R2 = 3 R1. The first member
    // takes its upstream pressure from its inlet, the last its downstream pressure from its
    // outlet; the group takes both from them. A member's DPADD adds to the group's difference.
    for (const int dpAdd : {0, 20}) {
        SCOPED_TRACE(dpAdd);
        stream(s1).Pfr = 400;
        const std::string v1 =
            "V V1 8 0 S1 - - - - - 0 0 0 100 100 0 " + std::to_string(dpAdd) + " 0 0 0 1\n";
        Load({"V1", "V2", "GS"}, v1 + "V V2 16 0 S1 - - - - - 0 0 0 100 300 0 0 0 0 0 1\n"
                                      "V GS 28 0 S1 - V1 V2 - 0\n");
        valves.Step();
        // Without DPADD the 300 kPa split into 75 and 225, so the pressure between the members is
        // 325. With 20 more, 320 split into 80 and 240, and it is 400 + 20 - 80 = 340. Both ways
        // V2 ends at 100.
        const double dP = 300 + dpAdd; // kPa across the group
        const ValveRecord& m1 = valves[1];
        const ValveRecord& m2 = valves[2];
        EXPECT_NEAR(m2.R / m1.R, 3, 1e-5);
        EXPECT_FLOAT_EQ(valves[3].DPADD, dpAdd);
        EXPECT_FLOAT_EQ(m1.Pup, 400);
        EXPECT_NEAR(m1.Pdown, 400 + dpAdd - dP / 4, 1e-3);
        EXPECT_FLOAT_EQ(m2.Pup, m1.Pdown);
        EXPECT_FLOAT_EQ(m2.Pdown, 100);
        EXPECT_NEAR(m1.DP, dP / 4, 1e-3);
        EXPECT_NEAR(m2.DP, 3 * dP / 4, 1e-3);
        // One flow through both: sqrt(dP / (R1 + R2)).
        EXPECT_NEAR(stream(s1).F, 100 * std::sqrt(dP / 400), 1e-3);
    }
}

TEST_F(ValveTest, ParallelGroupFlowIsTheSumOfItsMembers) {
    Load({"V1", "V2", "GP"}, "V V1 0 0 S2 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n"
                             "V V2 0 0 S3 - - - - - 0 0 0 50 200 0 0 0 0 0 1\n"
                             "V GP 29 0 S1 - V1 V2 - 0\n");
    // A value that none of the valves would produce, so the check for 300 proves that the group's
    // pressure was written to the members' streams.
    stream(s2).Pfr = stream(s3).Pfr = 999;
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        valves.Step();
        // F counts moles; times the molar mass it is the mass flow, which must add up over the
        // members.
        const double W1 = stream(s2).F * stream(s2).Mw;
        const double W2 = stream(s3).F * stream(s3).Mw;
        EXPECT_NEAR(stream(s1).F * Mw(), W1 + W2, 1e-6 * (W1 + W2));
        EXPECT_NEAR(stream(s2).F, 100, 1e-3);
        EXPECT_NEAR(stream(s3).F, 50, 1e-3);
        // Members without pressure bits take the group's pressures, and so do their streams.
        EXPECT_EQ(stream(s2).Pfr, 300);
        EXPECT_EQ(stream(s3).Pto, 100);
    }
}

// The members leave a node that hands its inlet's composition on a step late, so their molar
// masses may differ from the group inlet's: the inlet carries the moles they carry (the node
// between them neither makes nor loses any), also when the inlet's limit cuts them all.
TEST_F(ValveTest, ParallelGroupInletCarriesItsMembersMoles) {
    for (const double limit : {1e16, 60.0}) { // kmol/h the inlet may give
        SCOPED_TRACE(limit);
        Load({"V1", "V2", "GP"}, "V V1 0 0 S2 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n"
                                 "V V2 0 0 S3 - - - - - 0 0 0 50 200 0 0 0 0 0 1\n"
                                 "V GP 29 0 S1 - V1 V2 - 0\n");
        stream(s2).Pfr = stream(s3).Pfr = 999;
        // This step runs with equal molar masses. Only afterwards is the inlet's changed, so the
        // next step has to tell a balance of moles from one of mass.
        valves.Step();
        stream(s1).Mw = 1.2 * stream(s2).Mw; // the inlet's composition has moved on
        stream(s1).Fmax = limit;
        stream(s1).from = 1; // leaves a unit, which sets its limit
        valves.Step();
        EXPECT_NEAR(stream(s1).F, stream(s2).F + stream(s3).F, 1e-9 * stream(s1).F);
        // The members' design flows add up to 150 kmol/h. A limit of 60 must cut both in
        // proportion, to at most 40 and 20, which keeps their ratio at 2.
        EXPECT_LE(stream(s1).F, std::min(limit, 150.0) * (1 + 1e-5));
        EXPECT_NEAR(stream(s2).F / stream(s3).F, 2, 1e-6);
    }
}

TEST_F(ValveTest, SeriesGroupInsideParallelGroup) {
    // GP = V1 parallel to (V2 series V3); V2 and V3 alike, so the series branch carries
    // sqrt(1/2) of V2's design flow.
    Load({"V1", "V2", "V3", "GS", "GP"}, "V V1 0 0 S2 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n"
                                         "V V2 0 0 S3 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n"
                                         "V V3 0 0 S3 - - - - - 0 0 0 100 200 0 0 0 0 0 1\n"
                                         "V GS 4 0 S3 - V2 V3 - 0\n"
                                         "V GP 29 0 S1 - V1 GS - 0\n");
    valves.Step();
    valves.Step();
    EXPECT_NEAR(stream(s2).F, 100, 1e-3);
    // V2 and V3 each take 100 of the 200 kPa, so their branch carries about 70.7 kmol/h and the
    // group's inlet about 170.7.
    EXPECT_NEAR(stream(s3).F, 100 * std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(stream(s1).F, 100 + 100 * std::sqrt(0.5), 1e-3);
}

TEST_F(ValveTest, TransferRoundTripsTheRecords) {
    Load({"V1", "V2"}, ControlValve("V1") + ControlValve("V2"));
    valves.Step();
    StateStream save = StateStream::Saving();
    valves.Transfer(save);
    const std::vector<ValveRecord> saved = valves.rec;
    // Changed after saving, so that the comparison below can only succeed if the restore really
    // writes the records back.
    valves[1].G = 5;
    valves[2].s = 0.25f;

    StateStream restore = StateStream::Restoring(save.image());
    valves.Transfer(restore);
    EXPECT_TRUE(restore.ok());
    // The restore must use up the whole image; bytes left over would mean that saving and
    // restoring disagree about the layout.
    EXPECT_TRUE(restore.AtEnd());
    EXPECT_EQ(std::memcmp(valves.rec.data(), saved.data(), saved.size() * sizeof saved[0]), 0);

    // One valve cannot take an image saved from two, so the stream has to report failure.
    CValve other;
    other.Allocate({"V1"});
    StateStream mismatch = StateStream::Restoring(save.image());
    other.Transfer(mismatch);
    EXPECT_FALSE(mismatch.ok());
}

TEST_F(ValveTest, RestoreRefusesNumbersOutsideTheModel) {
    Load({"V1", "V2", "G1"},
         ControlValve("V1") + ControlValve("V2") + "V G1 28 0 S1 - V1 V2 - 0\n");
    StateStream save = StateStream::Saving();
    valves.Transfer(save);
    // The image starts with a 32-bit number followed by the spare record 0, so record 1 begins
    // after both. The offsets below depend on this layout and on the 16-bit fields of ValveRecord.
    const std::size_t record1 = sizeof(std::int32_t) + sizeof(ValveRecord);
    const std::size_t record3 = record1 + 2 * sizeof(ValveRecord);
    struct Row {
        const char* name;
        std::size_t offset;
        std::int16_t value;
    };
    // The model has three streams and three valves, numbered from 1, so stream 99, stream 0 and
    // member 4 are out of range. The last row writes 3 into the second member of G1, which is
    // valve 3 itself.
    const Row rows[] = {
        {"InletBeyondTheStreams", record1 + offsetof(ValveRecord, inlet), 99},
        {"OutletZero", record1 + offsetof(ValveRecord, outlet), 0},
        {"MemberBeyondTheValves", record3 + offsetof(ValveRecord, members), 4},
        {"GroupContainsItself", record3 + offsetof(ValveRecord, members) + 2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that a single altered number is the only reason for the
        // refusal.
        std::string image = save.image();
        std::memcpy(image.data() + row.offset, &row.value, sizeof row.value);
        StateStream restore = StateStream::Restoring(image);
        valves.Transfer(restore);
        EXPECT_FALSE(restore.ok());
    }
    // The unaltered image still loads into the same valves after the refused ones, which ties the
    // refusals to the altered numbers.
    StateStream intact = StateStream::Restoring(save.image());
    valves.Transfer(intact);
    EXPECT_TRUE(intact.ok());
}

} // namespace
} // namespace kestro
