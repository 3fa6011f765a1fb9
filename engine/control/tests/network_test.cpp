// A small flow network run in the engine's step order: a feed from the environment through the
// control valve FV1 into the pressure node PN1, and out through the hand valve HV2 to the
// environment.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/control/manu.h"
#include "engine/control/node.h"
#include "engine/control/reg.h"
#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/control/valve.h"
#include "engine/core/tests/support/allocation_counter.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::TinyModel;

constexpr double kFeedP = 500;   // kPa, upstream of FV1
constexpr double kOutletP = 100; // kPa, downstream of HV2

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        feed = tiny.AddStream({.name = "FEED", .T = 320, .Pfr = kFeedP, .Pto = 300, .x1 = 0.9});
        out = tiny.AddStream({.name = "OUT", .T = 320, .Pfr = 300, .Pto = kOutletP, .x1 = 0.9});
        tiny.AddUnit(pnodes, "PN1", {feed, -out});
        tiny.Attach(pnodes, &regulators, &manuals);

        regulators.Allocate({"FIC1"});
        RegRecord& fic = regulators[1];
        fic.auto_ = 0; // manual: the output stays where the operator left it
        fic.MV = 0.8f;
        fic.lo = 0;
        fic.hi = 200;
        fic.Ti = 20;
        manuals.Allocate({"HC2"});
        manuals[1].value = 0.6f;
        valves.Allocate({"FV1", "HV2"});
        valves.Link(&tiny.model, &regulators, &manuals);
    }

    // Reads the unit parameter file of the fixture, then settles the valves as the load does.
    void Load(const char* fixture) {
        const std::string path =
            std::string(KESTRO_SOURCE_DIR) + "/engine/control/tests/data/network/" + fixture;
        std::unique_ptr<std::FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "r"),
                                                             &std::fclose);
        ASSERT_TRUE(f) << path;
        TokenReader in(f.get(), fixture);
        std::vector<std::uint8_t> valveDefined = Counters();
        std::vector<std::uint8_t> unitDefined = Counters();
        while (in.Next()) {
            if (in.word(1) == "$VALVE") valves.ReadParameters(in, valveDefined.data());
            if (in.word(1) == "$PNODE") pnodes.ReadParameters(in, unitDefined.data());
        }
        ASSERT_EQ(valveDefined[1], 1);
        ASSERT_EQ(valveDefined[2], 1);
        ASSERT_EQ(unitDefined[pnodes.topologyNumber(1)], 1);
        valves.Step();
        valves.Step();
        for (int k = 1; k <= tiny.model.streams.count; ++k) tiny.model.streams[k].F = 0;
    }

    // One model step in the engine's order (the families here: the pressure node).
    void Step() {
        tiny.SwapSets();
        pnodes.StepAll();
        regulators.StepAll();
        tiny.model.streams.EndOfStep(tiny.model);
        valves.Step();
        tiny.model.clock.simHours += tiny.model.clock.stepHours;
    }

    StreamRecord& stream(int k) { return tiny.model.streams[k]; }

    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CValve valves;
    CPnode pnodes{tiny.model};
    int feed = 0, out = 0;
};

TEST_F(NetworkTest, ReachesTheSteadyFlowOfTwoConductancesInSeries) {
    Load("feed_header.unt");
    for (int step = 0; step < 20000; ++step) Step();

    // Conductances from the design points, (kg/h)^2/kPa: at full opening a valve passes F0
    // kmol/h through DP0 kPa; the opening scales the flow (linear characteristic).
    const double Mw = tiny.model.basic.Mw(tiny.model.Current(feed).x);
    const double G1 = std::pow(0.8 * 100 * Mw, 2) / 200;
    const double G2 = std::pow(0.6 * 80 * Mw, 2) / 150;
    const double W = std::sqrt((kFeedP - kOutletP) / (1 / G1 + 1 / G2)); // kg/h
    EXPECT_NEAR(stream(feed).F * stream(feed).Mw, W, 1e-4 * W);
    EXPECT_NEAR(stream(out).F * stream(out).Mw, W, 1e-4 * W);

    // The node sits where the first valve drops W^2 / G1.
    const PnodeRecord& node = pnodes.records[1];
    EXPECT_NEAR(node.Pn, kFeedP - W * W / G1, 1e-2);
    EXPECT_EQ(stream(feed).Pto, node.Pn);
    EXPECT_EQ(stream(out).Pfr, node.Pn);
    EXPECT_NEAR(node.contents.M, node.Mref, 1e-2);
}

TEST_F(NetworkTest, NodeLimitsWhatTheOutletValveDraws) {
    Load("feed_header.unt");
    // A nearly empty node held at 400 kPa, with the outlet valve wide open.
    PnodeRecord& node = pnodes.records[1];
    node.contents.M = 0.001;
    node.Mref = 0.001;
    node.K = 0;
    node.Pn = 400;
    regulators[1].MV = 0; // no inflow
    manuals[1].value = 1;
    const double dt = tiny.model.clock.stepHours;
    Step();
    // Three quarters of the holdup per step, no inflow to share.
    const double limit = 0.75 * 0.001 / dt;
    EXPECT_DOUBLE_EQ(stream(out).Fmax, limit);
    EXPECT_NEAR(stream(out).F, limit, 1e-9 * limit);
    Step();
    // The holdup falls to a quarter, never below.
    EXPECT_NEAR(node.contents.M, 0.25 * 0.001, 1e-15);
    EXPECT_NEAR(stream(out).F, 0.75 * node.contents.M / dt, 1e-9 * limit);
}

TEST_F(NetworkTest, StepAllocatesNothing) {
    Load("feed_header.unt");
    Step();
    {
        testing_support::AllocationCounter counter;
        for (int step = 0; step < 100; ++step) Step();
        EXPECT_EQ(counter.count(), 0);
    }
}

} // namespace
} // namespace kestro
