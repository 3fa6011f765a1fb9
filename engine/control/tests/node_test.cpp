/*
 * Tests the two node families on a small in-memory flow model. A unit reads the current value sets
 * of its streams and writes the next sets of its outflows; in a unit's stream list a positive
 * number is an inflow and a negative one an outflow. NODE units copy or mix their inflows without
 * holdup, whereas PNODE units keep contents and a pressure from step to step and hand pressures
 * and flow limits back to their streams. Parameters go through the section reader after Attach,
 * then single units are stepped and compared with hand-derived balances.
 */
#include "engine/control/node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/core/load_error.h"
#include "platform/text.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// Compares bits rather than values: 0.0 and -0.0 count as different, so equality here means a true
// copy of the set.
bool SameSet(const ValueSet& a, const ValueSet& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A state no unit would write, to see what a step leaves untouched.
ValueSet Marker() {
    ValueSet s;
    s.M = -1;
    s.T = -2;
    s.P = -3;
    s.V = -4;
    s.E = -5;
    s.x[0] = -6;
    return s;
}

// Closes the section itself and returns the load error's text, or "(no error)" when reading
// succeeds, so one string comparison covers both outcomes.
template <class Family> std::string ReadError(Family& family, const std::string& lines) {
    SectionText text(lines + "$END\n");
    std::vector<std::uint8_t> defined = Counters();
    return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
}

// ---------------------------------------------------------------------------------------------
// NODE: A and C flow in, B and D flow out.

class NodeTest : public ::testing::Test {
protected:
    // A brings 10 kmol/h of pure first component and C 30 of pure second, so a mix has fractions
    // 0.25 and 0.75. Both units write to B, which is why each test steps just one of them.
    void SetUp() override {
        a = tiny.AddStream({.name = "A", .T = 300, .Pfr = 300, .F = 10, .x1 = 1});
        b = tiny.AddStream({.name = "B", .T = 310, .Pfr = 300, .x1 = 0.5, .V = 0});
        c = tiny.AddStream({.name = "C", .T = 350, .Pfr = 300, .F = 30, .x1 = 0});
        d = tiny.AddStream({.name = "D", .T = 310, .Pfr = 300});
        splitter = tiny.AddUnit(nodes, "SPLIT", {a, -b, -d});
        mixer = tiny.AddUnit(nodes, "MIX", {a, -b, c});
        tiny.Attach(nodes);
    }

    // Sets the mode through the parameter reader. A failed ASSERT leaves only this helper, not the
    // calling test.
    void SetMode(const char* unit, int mode) {
        ASSERT_EQ(ReadError(nodes, std::string("N ") + unit + " " + std::to_string(mode) + "\n"),
                  "(no error)");
    }

    const ValueSet& current(int k) { return tiny.model.Current(k); }
    ValueSet& next(int k) { return tiny.model.Next(k); }

    TinyModel tiny;
    CNode nodes{tiny.model};
    int a = 0, b = 0, c = 0, d = 0;
    int splitter = 0, mixer = 0;
};

TEST_F(NodeTest, ReadsModeAndCountsTheDefinition) {
    SectionText text("/ comment\nN MIX 2\n\n$END\nN SPLIT 1\n");
    std::vector<std::uint8_t> defined = Counters();
    nodes.ReadParameters(text.reader(), defined.data());
    EXPECT_STREQ(nodes.records[mixer].name, "MIX");
    EXPECT_EQ(nodes.records[mixer].mode, 2);
    // The counters are indexed by topology number, not by the index within the family.
    EXPECT_EQ(defined[nodes.topologyNumber(mixer)], 1);
    EXPECT_EQ(defined[nodes.topologyNumber(splitter)], 0); // after the section's end
    EXPECT_EQ(nodes.ParameterRecord(mixer).size(), sizeof(NodeRecord));
    // The span has to point at the live record and not at a copy, so writing through it changes
    // the unit.
    EXPECT_EQ(nodes.ParameterRecord(mixer).data(),
              reinterpret_cast<std::uint8_t*>(&nodes.records[mixer]));
}

TEST_F(NodeTest, UnknownNamesAreLoadErrors) {
    EXPECT_EQ(ReadError(nodes, "N NX 1\n"), "NODE NX 未在pmpm中定义!");
    EXPECT_EQ(ReadError(nodes, "N mix 1\n"), "NODE mix 未在pmpm中定义!"); // exact case
}

TEST_F(NodeTest, SplitterCopiesTheInflowIntoEveryOutflow) {
    SetMode("SPLIT", 1); // the layout decides, not the mode
    // Both outflows start from the marker, so a splitter that served only the first one would be
    // caught.
    next(b) = next(d) = Marker();
    nodes.StepUnit(splitter);
    EXPECT_TRUE(SameSet(next(b), current(a)));
    EXPECT_TRUE(SameSet(next(d), current(a)));
}

TEST_F(NodeTest, ModeZeroPassesTheInflowThrough) {
    SetMode("MIX", 0);
    next(b) = Marker();
    nodes.StepUnit(mixer);
    // C flows three times as fast as A, yet has no effect: mode 0 takes the first inflow alone.
    EXPECT_TRUE(SameSet(next(b), current(a)));
}

TEST_F(NodeTest, MixingGivesCompositionAndTemperatureFromEnthalpy) {
    // Enthalpies are linear in T with zero offset for the liquid: T = Hmix / sum(bL x).
    const Component& w = tiny.model.basic.components[0];
    const Component& e = tiny.model.basic.components[1];
    struct Row {
        const char* name;
        int mode;
        double V;
    };
    // Mode 3 uses the liquid coefficients and reports V = 0, just like mode 1; only mode 2 uses
    // the vapour ones.
    const Row rows[] = {{"Liquid", 1, 0}, {"Vapour", 2, 1}, {"TwoPhaseStaysLiquid", 3, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetMode("MIX", row.mode);
        next(b) = Marker();
        // Half vapour matches none of the expected results, so the V checked below must have been
        // set by the mixing and not carried over from the outflow.
        tiny.model.Current(b).V = 0.5;
        nodes.StepUnit(mixer);
        EXPECT_DOUBLE_EQ(next(b).x[0], 0.25);
        EXPECT_DOUBLE_EQ(next(b).x[1], 0.75);
        const bool vapour = row.mode == 2;
        const double hA = vapour ? w.aV + w.bV * 300 : w.bL * 300;
        const double hC = vapour ? e.aV + e.bV * 350 : e.bL * 350;
        // Flow-weighted mean of the inflow enthalpies, with A at 300 K and C at 350 K.
        const double Hmix = (10 * hA + 30 * hC) / 40;
        EXPECT_NEAR(next(b).E, Hmix, 1e-9 * std::fabs(Hmix));
        const double slope = vapour ? 0.25 * w.bV + 0.75 * e.bV : 0.25 * w.bL + 0.75 * e.bL;
        const double offset = vapour ? 0.25 * w.aV + 0.75 * e.aV : 0;
        // Inverts H = offset + slope * T for the mixed composition. The offset is zero for the
        // liquid rows.
        EXPECT_NEAR(next(b).T, (Hmix - offset) / slope, 1e-6);
        EXPECT_EQ(next(b).V, row.V);
        // What mixing does not compute stays as the outflow had it.
        EXPECT_EQ(next(b).P, current(b).P);
        EXPECT_EQ(next(b).M, current(b).M);
    }
}

// With a total flow of zero there is nothing to divide by, so the current set of B is carried into
// the next one, replacing the marker.
TEST_F(NodeTest, MixingWithoutFlowKeepsTheOutflowsLastState) {
    SetMode("MIX", 1);
    tiny.model.streams[a].F = 0;
    tiny.model.streams[c].F = 0;
    next(b) = Marker();
    nodes.StepUnit(mixer);
    EXPECT_TRUE(SameSet(next(b), current(b)));
}

TEST_F(NodeTest, NegativeComponentSumDoesNotMakeANegativeFraction) {
    SetMode("MIX", 1);
    tiny.model.streams[c].F = 0;
    tiny.model.Current(a).x[0] = 1.2;
    // The component flows are 10 * 1.2 = 12 and 10 * -0.2 = -2, with a sum of 10. The negative one
    // is clamped only after the sum is taken, so the fractions need not add up to 1.
    tiny.model.Current(a).x[1] = -0.2;
    nodes.StepUnit(mixer);
    EXPECT_EQ(next(b).x[1], 0);
    EXPECT_DOUBLE_EQ(next(b).x[0], 1.2); // 12 kmol/h over the unclamped sum of 10
}

TEST_F(NodeTest, StateRoundTrips) {
    SetMode("MIX", 3);
    StateStream save = StateStream::Saving();
    nodes.Transfer(save);
    // Disturbs the mode, so the 3 found afterwards can come only from the image. AtEnd shows that
    // restoring consumed exactly what was saved.
    nodes.records[mixer].mode = 0;
    StateStream restore = StateStream::Restoring(save.image());
    nodes.Transfer(restore);
    EXPECT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(nodes.records[mixer].mode, 3);
}

// ---------------------------------------------------------------------------------------------
// PNODE: FEED flows in, OUT and OUT2 flow out.

class PnodeTest : public ::testing::Test {
protected:
    // PN1 is the ordinary case, PN2 has no outflow, and PN3 lists an outflow first and is
    // therefore left out of the parameters. Attach comes before reading because the contents are
    // initialised from the feed stream.
    void SetUp() override {
        feed = tiny.AddStream({.name = "FEED", .T = 330, .Pfr = 500, .Pto = 300, .F = 10});
        out = tiny.AddStream({.name = "OUT", .T = 320, .Pfr = 300, .Pto = 100, .F = 10});
        out2 = tiny.AddStream({.name = "OUT2", .T = 320, .Pfr = 300, .Pto = 150});
        lone = tiny.AddStream({.name = "LONE", .T = 320, .Pfr = 400, .Pto = 300, .F = 5});
        backwards = tiny.AddStream({.name = "BACK", .Pfr = 300});
        node = tiny.AddUnit(pnodes, "PN1", {feed, -out, -out2});
        deadEnd = tiny.AddUnit(pnodes, "PN2", {lone});
        wrongOrder = tiny.AddUnit(pnodes, "PN3", {-backwards});
        tiny.Attach(pnodes);
        ASSERT_EQ(ReadError(pnodes, "P PN1 0 300 5 0.05\nP PN2 0 300 5 0.05\n"), "(no error)");
    }

    PnodeRecord& rec(int i) { return pnodes.records[i]; }
    StreamRecord& stream(int k) { return tiny.model.streams[k]; }
    double dt() const { return tiny.model.clock.stepHours; }

    TinyModel tiny;
    CPnode pnodes{tiny.model};
    int feed = 0, out = 0, out2 = 0, lone = 0, backwards = 0;
    int node = 0, deadEnd = 0, wrongOrder = 0;
};

TEST_F(PnodeTest, LoadStartsFromTheFeedWithoutHoldup) {
    const PnodeRecord& r = rec(node);
    EXPECT_STREQ(r.name, "PN1");
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.Pn, 300);
    EXPECT_EQ(r.Mref, 5);
    EXPECT_EQ(r.K, 0.05);
    // Everything except M comes from the feed, so tests that need a holdup must set M themselves.
    ValueSet expected = tiny.model.Current(feed);
    expected.M = 0;
    EXPECT_TRUE(SameSet(r.contents, expected));
}

TEST_F(PnodeTest, ParameterFieldsStopAtTheFirstThatDoesNotConvert) {
    // The fields are mode, Pn, Mref and K. A short line is accepted as long as the mode converts,
    // and fields it does not reach keep their earlier values.
    ASSERT_EQ(ReadError(pnodes, "P PN1 2\nP PN2 1 250 x 7\n"), "(no error)");
    EXPECT_EQ(rec(node).mode, 2);
    EXPECT_EQ(rec(node).Pn, 300); // kept
    EXPECT_EQ(rec(deadEnd).mode, 1);
    EXPECT_EQ(rec(deadEnd).Pn, 250);
    EXPECT_EQ(rec(deadEnd).K, 0.05); // not read after the failing field
}

TEST_F(PnodeTest, LoadErrors) {
    struct Row {
        const char* name;
        const char* lines;
        const char* message;
    };
    // The first two messages carry the line's leading word, PX, while the others carry the unit
    // name. Names match in exact case only.
    const Row rows[] = {
        {"TwoFields", "PX PN1\n", "PNODE(PX)缺少设备参数!"},
        {"ModeNotANumber", "PX PN1 liquid 300 5 1\n", "PNODE(PX)缺少设备参数!"},
        {"UnknownName", "P PN9 0 300 5 1\n", "PNODE PN9 未在pmpm中定义!"},
        {"NameInOtherCase", "P pn1 0 300 5 1\n", "PNODE pn1 未在pmpm中定义!"},
        {"FirstStreamIsAnOutflow", "P PN3 0 300 5 1\n", "PNODE PN3的物流顺序错误!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadError(pnodes, row.lines), row.message);
    }
}

TEST_F(PnodeTest, BalancedNodeAtItsReferenceHoldupKeepsItsPressure) {
    // Inflow and outflow are both 10 kmol/h and M equals Mref, so neither an imbalance nor a
    // holdup error moves the pressure.
    rec(node).contents.M = 5;
    pnodes.StepUnit(node);
    const PnodeRecord& r = rec(node);
    EXPECT_EQ(r.Pn, 300);
    EXPECT_EQ(r.contents.M, 5);
    EXPECT_EQ(stream(feed).Pto, 300);
    EXPECT_EQ(stream(out).Pfr, 300);
    EXPECT_EQ(stream(out2).Pfr, 300);
    // Only OUT flows: it may draw three quarters of the holdup per step plus a quarter of the
    // inflow.
    EXPECT_DOUBLE_EQ(stream(out).Fmax, 0.75 * 5 / dt() + 0.25 * 10);
    // OUT2 has no flow but still receives the contents, so its state is current once it starts to
    // flow.
    EXPECT_TRUE(SameSet(tiny.model.Next(out), r.contents));
    EXPECT_TRUE(SameSet(tiny.model.Next(out2), r.contents));
    EXPECT_EQ(r.contents.P, 500); // the lowest inflow pressure
}

TEST_F(PnodeTest, FlowLimitIsSharedAmongFlowingOutflows) {
    rec(node).contents.M = 5;
    stream(out2).F = 4;
    stream(out).F = 6;
    pnodes.StepUnit(node);
    // The limit is split evenly between the two flowing outlets, not in proportion to their flows
    // of 6 and 4.
    EXPECT_DOUBLE_EQ(stream(out).Fmax, (0.75 * 5 / dt() + 0.25 * 10) / 2);
    EXPECT_EQ(stream(out2).Fmax, stream(out).Fmax);
}

TEST_F(PnodeTest, PressureIsConfinedBetweenUpstreamAndDownstream) {
    rec(node).contents.M = 5;
    stream(out).F = 0; // net inflow of 10 kmol/h pushes the pressure up
    // A huge gain makes any imbalance overshoot, so the result is set by the bounds alone: 500
    // from FEED's Pfr, then 100 as the lower of 100 and 150.
    rec(node).K = 1e6;
    pnodes.StepUnit(node);
    EXPECT_EQ(rec(node).Pn, 500);
    stream(out).F = 20;
    stream(feed).F = 0;
    pnodes.StepUnit(node);
    EXPECT_EQ(rec(node).Pn, 100); // the lowest Pto of the outflows
}

TEST_F(PnodeTest, NodeWithoutOutflowGetsTheOpenLowerBound) {
    pnodes.StepUnit(deadEnd);
    // With no outflow to supply a Pto, the lower bound keeps its start value, and it prevails over
    // LONE's upstream pressure of 400.
    EXPECT_EQ(rec(deadEnd).Pn, 1e256);
    EXPECT_EQ(stream(lone).Pto, 1e256);
}

TEST_F(PnodeTest, ComponentLosesAtMostHalfItsHoldupPerStep) {
    PnodeRecord& r = rec(node);
    r.contents.M = 10;
    r.contents.x[0] = 0.5;
    r.contents.x[1] = 0.5;
    stream(feed).F = 0;
    stream(out).F = 1e6;
    tiny.model.Current(out).x[0] = 1;
    tiny.model.Current(out).x[1] = 0;
    pnodes.StepUnit(node);
    // Component 1: 5 kmol -> 2.5 kmol; component 2 stays at 5 kmol.
    EXPECT_NEAR(r.contents.x[0], 1.0 / 3, 1e-12);
    EXPECT_NEAR(r.contents.x[1], 2.0 / 3, 1e-12);
    // The holdup cannot fall below a quarter of its last value.
    EXPECT_EQ(r.contents.M, 2.5);
}

TEST_F(PnodeTest, EnthalpyMovesTowardsTheFeed) {
    PnodeRecord& r = rec(node);
    r.contents.M = 5;
    const double E0 = tiny.model.basic.components[0].bL * 300; // the holdup is cooler
    // Only E is changed; T still holds the feed's 330 K from the load. The temperature checked
    // below must therefore be recomputed from the enthalpy.
    r.contents.E = E0;
    const double Efeed = tiny.model.Current(feed).E;
    pnodes.StepUnit(node);
    // Evaluated left to right in double, so 10 / 5 is not an integer division. The 10 is the feed
    // flow and the 5 the holdup.
    const double E1 = E0 + dt() * (Efeed - E0) * 10 / 5;
    EXPECT_NEAR(r.contents.E, E1, 1e-9 * std::fabs(E1));
    EXPECT_NEAR(r.contents.T, E1 / tiny.model.basic.components[0].bL, 1e-9);
    EXPECT_EQ(r.contents.V, 0);
}

TEST_F(PnodeTest, MissingReferenceHoldupLeavesThePressureFinite) {
    ASSERT_EQ(ReadError(pnodes, "P PN1 0 300\n"), "(no error)");
    rec(node).Mref = 0;
    rec(node).K = 0.05;
    // Several steps, because a NaN in the pressure or contents would carry over from one step to
    // the next. It would fail the two bound checks as well.
    for (int step = 0; step < 3; ++step) pnodes.StepUnit(node);
    EXPECT_TRUE(std::isfinite(rec(node).Pn));
    EXPECT_GE(rec(node).Pn, 100);
    EXPECT_LE(rec(node).Pn, 500);
}

TEST_F(PnodeTest, QuantitiesForTheMeasurement) {
    EXPECT_EQ(pnodes.UnitQuantity(node, "HOLDUP"), &rec(node).contents.M);
    // Addresses are compared, so the caller gets the live field. "P" means the node pressure Pn,
    // not contents.P, which can differ from it.
    EXPECT_EQ(pnodes.UnitQuantity(node, "P"), &rec(node).Pn);
    EXPECT_EQ(pnodes.UnitQuantity(node, "LEVEL"), nullptr);
    EXPECT_EQ(pnodes.UnitQuantity(99, "P"), nullptr);
}

TEST_F(PnodeTest, StateRoundTrips) {
    rec(node).contents.M = 5;
    // Steps once so that the saved record differs from the one the load produced.
    pnodes.StepUnit(node);
    const PnodeRecord saved = rec(node);
    StateStream save = StateStream::Saving();
    pnodes.Transfer(save);
    rec(node).Pn = 1;
    rec(node).contents.T = 1;
    StateStream restore = StateStream::Restoring(save.image());
    pnodes.Transfer(restore);
    EXPECT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(std::memcmp(&rec(node), &saved, sizeof saved), 0);
}

} // namespace
} // namespace kestro
