#include "engine/exchangers/ghexc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/core/tests/support/allocation_counter.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::StreamSpec;
using testing_network::TinyModel;

// Side 1 and side 2 of one exchanger "HX", water on both sides.
struct Sides {
    double T1 = 400, T2 = 300; // inlet temperatures, K
    double F1 = 10, F2 = 20;   // inlet flows, kmol/h
    double V1 = 0;             // side-1 vapour fraction (inlet and outlet)
    double x1 = 1;             // side-1 mole fraction of water, the rest ethanol
    int change1 = 0;           // side-1 phase-change flag
};

// One exchanger "HX" in a tiny model, with three badly built ones for the load checks.
struct Exchanger {
    // faulty: also the units of the load checks, which are never defined.
    void Build(const Sides& s, const std::string& parameters = "100 10 10 20",
               bool faulty = false) {
        in1 = tiny.AddStream({.name = "H1I", .T = s.T1, .F = s.F1, .x1 = s.x1, .V = s.V1});
        out1 = tiny.AddStream({.name = "H1O", .T = s.T1, .F = s.F1, .x1 = s.x1, .V = s.V1});
        in2 = tiny.AddStream({.name = "H2I", .T = s.T2, .F = s.F2});
        out2 = tiny.AddStream({.name = "H2O", .T = s.T2, .F = s.F2});
        const int vap = tiny.AddStream({.name = "VAP", .T = s.T2, .V = 1});
        hx = tiny.AddUnit(family, "HX", {in1, -out1, in2, -out2});
        if (faulty) {
            tiny.AddUnit(family, "MIS", {in1, -out1, in2, -vap});
            tiny.AddUnit(family, "B3", {in1, -out1, in2});
            tiny.AddUnit(family, "BO", {in1, -out1, -in2, out2});
        }
        tiny.Attach(family);
        tiny.model.clock.stepHours = 0.005; // 18 s: the holdups settle within a few hundred steps
        EXPECT_EQ(Read("G HX " + std::to_string(s.change1) + " 0 " + parameters + "\n"),
                  "(no error)");
    }

    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    void Steps(int n) {
        for (int k = 0; k < n; ++k) {
            family.StepUnit(hx);
            tiny.SwapSets();
        }
    }

    const ValueSet& now(int k) { return tiny.model.Current(k); }
    double F(int k) { return tiny.model.streams[k].F; }
    const GhexcRecord& rec() { return family.records[hx]; }

    TinyModel tiny;
    CGhexc family{tiny.model};
    int in1 = 0, out1 = 0, in2 = 0, out2 = 0, hx = 0;
};

class GhexcTest : public ::testing::Test, protected Exchanger {};

TEST_F(GhexcTest, LoadErrors) {
    Build({}, "100 10 10 20", true);
    struct Row {
        const char* name;
        const char* line;
        const char* message;
    };
    const Row rows[] = {
        {"UnknownUnit", "G HX9 0 0 100 10 10 20", "GHEXC HX9 未在pmpm中定义!"},
        {"NamesAreExact", "G hx 0 0 100 10 10 20", "GHEXC hx 未在pmpm中定义!"},
        {"ThreeStreams", "G B3 0 0 100 10 10 20", "换热器B3的物流个数错误(不等于4)!"},
        {"WrongOrder", "G BO 0 0 100 10 10 20", "换热器BO的物流顺序错误!"},
        {"SevenNumbers", "G HX 0 0 100 10 10", "换热器HX缺少设备参数!"},
        {"NotANumber", "G HX 0 x 100 10 10 20", "换热器HX缺少设备参数!"},
        {"PhaseMismatch", "G MIS 0 0 100 10 10 20", "物流H2I和物流VAP同换热器MIS的相态不匹配!"},
        {"PhaseChangeSideMayDiffer", "G MIS 0 1 100 10 10 20", "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Read(std::string(row.line) + "\n"), row.message);
    }
}

TEST_F(GhexcTest, LoadAppliesBoundsAndSizesTheHoldups) {
    Build({}, "0 0 0.5 20");
    EXPECT_EQ(rec().U, 1e-8);
    EXPECT_EQ(rec().A, 0.0001);
    EXPECT_EQ(rec().F1ref, 1);
    EXPECT_EQ(rec().F2ref, 20);
    EXPECT_EQ(rec().Q, 0);
    const double mass = 37.5 * std::sqrt(1 + 0.0001 + 0.002 * 1e-8); // kg
    EXPECT_NEAR(rec().M1, mass / 18.015, 1e-12);
    EXPECT_NEAR(rec().M2, mass / 18.015, 1e-12);
}

TEST(Ghexc, SteadyStateBalancesTheDuty) {
    struct Row {
        const char* name;
        Sides sides;
        int sign; // of the duty
    };
    const Row rows[] = {
        {"HotSideOne", {.T1 = 400, .T2 = 300}, 1},
        {"HotSideTwo", {.T1 = 300, .T2 = 400}, -1},
        {"StrongFlows", {.T1 = 420, .T2 = 290, .F1 = 200, .F2 = 50}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Exchanger x;
        x.Build(row.sides);
        x.Steps(4000);
        const double Q = x.rec().Q;
        const double gives = x.F(x.in1) * (x.now(x.in1).E - x.now(x.out1).E); // kJ/h
        const double takes = x.F(x.in2) * (x.now(x.out2).E - x.now(x.in2).E);
        EXPECT_EQ(Q > 0 ? 1 : -1, row.sign);
        EXPECT_NEAR(gives, Q, 1e-6 * std::fabs(Q));
        EXPECT_NEAR(takes, Q, 1e-6 * std::fabs(Q));
        // Neither outlet crosses the other side's inlet.
        const double lo = std::min(row.sides.T1, row.sides.T2);
        const double hi = std::max(row.sides.T1, row.sides.T2);
        for (int k : {x.out1, x.out2}) {
            EXPECT_GE(x.now(k).T, lo);
            EXPECT_LE(x.now(k).T, hi);
        }
    }
}

TEST(GhexcSwap, SwappingTheHotSideReversesTheDuty) {
    // Same streams, sides exchanged: the duty changes sign only.
    double duty[2] = {};
    for (int swapped = 0; swapped < 2; ++swapped) {
        TinyModel tiny;
        CGhexc family{tiny.model};
        const StreamSpec hot{.name = "HOT", .T = 400, .F = 10};
        const StreamSpec hotOut{.name = "HOTO", .T = 400, .F = 10};
        const StreamSpec cold{.name = "COLD", .T = 300, .F = 20};
        const StreamSpec coldOut{.name = "COLDO", .T = 300, .F = 20};
        const int a = tiny.AddStream(swapped ? cold : hot);
        const int b = tiny.AddStream(swapped ? coldOut : hotOut);
        const int c = tiny.AddStream(swapped ? hot : cold);
        const int d = tiny.AddStream(swapped ? hotOut : coldOut);
        const int hx = tiny.AddUnit(family, "HX", {a, -b, c, -d});
        tiny.Attach(family);
        const std::string refs = swapped ? "20 10" : "10 20";
        SectionText text("G HX 0 0 100 10 " + refs + "\n$END\n");
        std::vector<std::uint8_t> defined = Counters();
        family.ReadParameters(text.reader(), defined.data());
        for (int k = 0; k < 50; ++k) {
            family.StepUnit(hx);
            tiny.SwapSets();
        }
        duty[swapped] = family.records[hx].Q;
    }
    EXPECT_GT(duty[0], 0);
    EXPECT_NEAR(duty[1], -duty[0], 1e-9 * duty[0]);
}

TEST_F(GhexcTest, EqualInletsExchangeNothingAndTheOutletsRelax) {
    Build({.T1 = 350, .T2 = 350});
    tiny.model.Current(out1).T = tiny.model.Next(out1).T = 330;
    tiny.model.Current(out2).T = tiny.model.Next(out2).T = 370;
    Steps(2000);
    EXPECT_EQ(rec().Q, 0);
    EXPECT_NEAR(now(out1).T, 350, 1e-4);
    EXPECT_NEAR(now(out2).T, 350, 1e-4);
}

TEST_F(GhexcTest, CrossedTemperaturesStayFinite) {
    Build({.T1 = 400, .T2 = 300}, "1e6 100 10 20");
    tiny.model.Current(out1).T = 290; // below the cold inlet
    tiny.model.Current(out2).T = 410; // above the hot inlet
    Steps(1);
    EXPECT_TRUE(std::isfinite(rec().Q));
    EXPECT_TRUE(std::isfinite(now(out1).T));
    EXPECT_TRUE(std::isfinite(now(out2).T));
}

TEST_F(GhexcTest, StagnantSideCoolsAtMostHalfWayPerStep) {
    // (With no flow at all the duty is 0: it scales with the square root of the flow.)
    Build({.T1 = 400, .T2 = 300, .F1 = 1e-6, .F2 = 1000}, "1e12 100 10 20");
    Steps(1);
    EXPECT_GT(rec().Q, 0);
    EXPECT_GE(now(out1).T, 350 - 1e-9);
}

TEST_F(GhexcTest, NegativeFlowCountsAsStagnant) {
    Build({.T1 = 400, .T2 = 300, .F1 = -5});
    Steps(3);
    EXPECT_TRUE(std::isfinite(rec().Q));
    EXPECT_TRUE(std::isfinite(now(out1).T));
}

TEST_F(GhexcTest, PhaseChangingSideCondenses) {
    // A water-ethanol vapour at 101 kPa against cold water: the side-1 outlet leaves partly or
    // wholly condensed. (A pure component would have no temperature range to condense over.)
    Build({.T1 = 420, .T2 = 290, .F1 = 2, .F2 = 200, .V1 = 1, .x1 = 0.5, .change1 = 1},
          "300 5 2 200");
    Steps(4000);
    EXPECT_LT(now(out1).V, 1);
    EXPECT_GE(now(out1).V, 0);
    const double gives = F(in1) * (now(in1).E - now(out1).E);
    EXPECT_NEAR(gives, rec().Q, 1e-6 * std::fabs(rec().Q));
}

// A pure component changes phase at one temperature: the side's holdup keeps the latent heat it
// holds, so that what one side gives the other takes, as for a mixture.
TEST(Ghexc, PureComponentPhaseChangeKeepsItsLatentHeat) {
    struct Row {
        const char* name;
        Sides sides;
        double duty; // kJ/h, at least this much exchanged
    };
    const Row rows[] = {
        // Steam at 101 kPa condensing against cooling water.
        {"SteamCondenses", {.T1 = 420, .T2 = 290, .F1 = 2, .F2 = 200, .V1 = 1, .change1 = 1}, 2e4},
        // Water boiling at 101 kPa on side 1 against hot pressurised water on side 2.
        {"WaterBoils", {.T1 = 300, .T2 = 480, .F1 = 2, .F2 = 100, .V1 = 0, .change1 = 1}, 2e4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Exchanger x;
        x.Build(row.sides, "100 5 2 100");
        x.Steps(12000); // 24 time constants of the phase-changing side
        const double Q = x.rec().Q;
        const double gives = x.F(x.in1) * (x.now(x.in1).E - x.now(x.out1).E); // kJ/h
        const double takes = x.F(x.in2) * (x.now(x.out2).E - x.now(x.in2).E);
        EXPECT_GT(std::fabs(Q), row.duty);
        EXPECT_NEAR(gives, Q, 1e-6 * std::fabs(Q));
        EXPECT_NEAR(takes, Q, 1e-6 * std::fabs(Q));
        // The outlet stands in its phase change, at the boiling point.
        EXPECT_GT(x.now(x.out1).V, 0);
        EXPECT_LT(x.now(x.out1).V, 1);
        double y[kMaxComponents];
        const double Tb = x.tiny.model.basic.BubbleDew(101.325, x.now(x.in1).x, 373, y, 0);
        EXPECT_NEAR(x.now(x.out1).T, Tb, 0.01);
    }
}

TEST_F(GhexcTest, SwitchBytesAreThePhaseChangeFlags) {
    Build({});
    std::span<std::uint8_t> bytes = family.ParameterRecord(hx);
    ASSERT_EQ(bytes.size(), sizeof(GhexcRecord));
    bytes[12 + 8] = 1;
    bytes[12 + 10] = 1;
    EXPECT_EQ(rec().phaseChange1, 1);
    EXPECT_EQ(rec().phaseChange2, 1);
    EXPECT_TRUE(family.ParameterRecord(99).empty());
}

TEST_F(GhexcTest, DutyIsAWiredQuantity) {
    Build({});
    EXPECT_EQ(family.UnitQuantity(hx, "DUTY"), &rec().Q);
    EXPECT_EQ(family.UnitQuantity(hx, "LEVEL"), nullptr);
    EXPECT_EQ(family.UnitQuantity(0, "DUTY"), nullptr);
}

TEST_F(GhexcTest, StateImageRoundTripsAndRefusesEmptyHoldups) {
    Build({});
    Steps(10);
    StateStream save = StateStream::Saving();
    family.Transfer(save);
    const GhexcRecord before = rec();
    family.records[hx] = GhexcRecord{};
    StateStream restore = StateStream::Restoring(save.image());
    family.Transfer(restore);
    EXPECT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(std::memcmp(&rec(), &before, sizeof before), 0);

    family.records[hx].M1 = 0;
    StateStream broken = StateStream::Saving();
    family.Transfer(broken);
    StateStream refused = StateStream::Restoring(broken.image());
    family.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

TEST_F(GhexcTest, StepAllocatesNothing) {
    Build({.T1 = 420, .T2 = 290, .V1 = 1, .change1 = 1});
    testing_support::AllocationCounter counter;
    Steps(100);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
} // namespace kestro
