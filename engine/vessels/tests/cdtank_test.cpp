#include "engine/vessels/cdtank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// A condenser drum CD1 on a water-ethanol vapour: FEED in, COND (condensate) out, cooling water
// CW in and CWR out, VENT out.
struct Condenser {
    Condenser() {
        feed = tiny.AddStream(
            {.name = "FEED", .T = 370, .Pfr = 150, .Pto = 120, .F = 20, .x1 = 0.5, .V = 1});
        cond = tiny.AddStream({.name = "COND", .T = 340, .Pfr = 120, .x1 = 0.5});
        cw = tiny.AddStream({.name = "CW", .T = 300, .Pfr = 300, .F = 200, .x1 = 1});
        cwr = tiny.AddStream({.name = "CWR", .T = 310, .Pfr = 200, .x1 = 1});
        vent = tiny.AddStream({.name = "VENT", .T = 345, .Pfr = 110, .x1 = 0.5, .V = 1});
        unit = tiny.AddUnit(family, "CD1", {feed, -cond, cw, -cwr, -vent});
        tiny.Attach(family);
    }

    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    // One step; afterwards the vent and the condensate draw as valves would: the vent with the
    // pressure above 100 kPa, the condensate with the holdup, each at most the drum's limit.
    void Step() {
        family.StepUnit(unit);
        tiny.SwapSets();
        const CondensRecord& r = rec();
        StreamRecord& v = tiny.model.streams[vent];
        v.F = std::clamp(ventGain * (r.vapour.P - 100), 0.0, v.Fmax);
        StreamRecord& l = tiny.model.streams[cond];
        l.F = std::clamp(20 * r.liquid.M, 0.0, l.Fmax);
    }

    CondensRecord& rec() { return family.records[unit]; }
    StreamRecord& stream(int k) { return tiny.model.streams[k]; }

    TinyModel tiny;
    CCondens family{tiny.model};
    int feed = 0, cond = 0, cw = 0, cwr = 0, vent = 0, unit = 0;
    double ventGain = 0.5; // kmol/h per kPa
};

// "unit name coolantFlash U A D H F1ref F2ref L kc"
const char* kLine = "CD1 E101 0 2000 8 1.2 2 20 200 0.5 0\n";

TEST(Cdtank, LoadErrors) {
    struct Row {
        const char* name;
        const char* line;
        const char* message;
    };
    const Row rows[] = {
        // The first field is the unit: a line in the other readers' order names no unit.
        {"NameSecond", "C CD1 0 2000 8 1.2 2 20 200 0.5 0", "CONDENS C 未在pmpm中定义!"},
        {"TooFew", "CD1 E101 0 2000 8 1.2 2 20 200 0.5", "CDTANKCD1缺少设备参数!"},
        {"NotANumber", "CD1 E101 0 2000 x 1.2 2 20 200 0.5 0", "CDTANKCD1缺少设备参数!"},
        {"Good", kLine, "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Condenser c;
        EXPECT_EQ(c.Read(std::string(row.line) + "\n"), row.message);
    }
    Condenser c;
    ASSERT_EQ(c.Read(kLine), "(no error)");
    const CondensRecord& r = c.rec();
    EXPECT_STREQ(r.name, "E101");
    EXPECT_EQ(r.condensation.M, 0);
    EXPECT_GT(r.vapour.M, 0);
    EXPECT_GT(r.liquid.M, 0);
}

TEST(Cdtank, StreamListOutOfOrderIsRefused) {
    TinyModel tiny;
    CCondens family{tiny.model};
    const int a = tiny.AddStream({.name = "A", .V = 1});
    const int b = tiny.AddStream({.name = "B"});
    const int c = tiny.AddStream({.name = "C"});
    const int d = tiny.AddStream({.name = "D"});
    const int e = tiny.AddStream({.name = "E", .V = 1});
    tiny.AddUnit(family, "CD1", {a, -b, -d, c, -e}); // coolant outlet before its inlet
    tiny.Attach(family);
    SectionText text(std::string(kLine) + "$END\n");
    std::vector<std::uint8_t> defined = Counters();
    EXPECT_EQ(LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); }),
              "CDTANK CD1 的物流数目或顺序错误!");
}

TEST(Cdtank, FloodedDrumStopsTheFeedAndPushesTheCondensate) {
    Condenser c;
    ASSERT_EQ(c.Read(kLine), "(no error)");
    c.rec().L = c.rec().H;
    c.rec().liquid.M = c.rec().area * c.rec().H / c.tiny.model.basic.vL(c.rec().liquid.x);
    c.family.StepUnit(c.unit);
    const CondensRecord& r = c.rec();
    EXPECT_DOUBLE_EQ(c.stream(c.feed).Pto, r.vapour.P + 1000000);
    const double Pb =
        r.vapour.P + c.tiny.model.basic.Mw(r.liquid.x) * r.liquid.M / r.area * 0.00980665;
    EXPECT_DOUBLE_EQ(c.stream(c.cond).Pfr, Pb + c.tiny.model.Current(c.feed).P);
}

// Below the top the feed's back pressure rises over the last kFloodBand towards the feed's own
// pressure (so the feed stops smoothly), the condensate's push with it; at the top the flooded
// rule above takes over.
TEST(Cdtank, FeedBackPressureRisesOverTheBandBelowTheTop) {
    struct Row {
        const char* name;
        double below; // m under the top
        double share; // of the feed's pressure above the drum's added to its Pto
    };
    const Row rows[] = {{"UnderTheBand", 0.2, 0},
                        {"HalfWayUp", 0.5 * CCondens::kFloodBand, 0.5},
                        {"AtTheBandsFoot", CCondens::kFloodBand, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Condenser c;
        ASSERT_EQ(c.Read(kLine), "(no error)");
        c.rec().L = c.rec().H - row.below;
        c.tiny.model.Current(c.feed).P = 1000; // kPa, above the small gas space's pressure
        c.family.StepUnit(c.unit);
        const CondensRecord& r = c.rec();
        const double feedP = c.tiny.model.Current(c.feed).P;
        ASSERT_GT(feedP, r.vapour.P);
        EXPECT_NEAR(c.stream(c.feed).Pto, r.vapour.P + row.share * (feedP - r.vapour.P), 1e-9);
        EXPECT_NEAR(c.stream(c.cond).Pfr - r.liquid.P, row.share * feedP, 1e-9);
    }
}

// A feed that stops for a step while the vent draws on: what condenses yields, so the vapour
// holdup changes by exactly what the streams bring and take (holding it up at seven eighths
// against them would make vapour).
TEST(Cdtank, FeedStoppingUnderAnOpenVentMakesNoVapour) {
    Condenser c;
    ASSERT_EQ(c.Read(kLine), "(no error)");
    for (int k = 0; k < 2000; ++k) c.Step(); // condensing steadily
    const CondensRecord& r = c.rec();
    ASSERT_GT(r.condensation.M, 1);
    const double dt = c.tiny.model.clock.stepHours;
    c.stream(c.feed).F = 0;
    c.stream(c.vent).F = 0.1 * r.vapour.M / dt; // a tenth of the vapour a step
    const double before = r.vapour.M + r.liquid.M;
    const double out = dt * (c.stream(c.vent).F + c.stream(c.cond).F);
    c.family.StepUnit(c.unit);
    EXPECT_NEAR(r.vapour.M + r.liquid.M, before - out, 1e-12 * before);
    EXPECT_GE(r.condensation.M, 0);
}

TEST(Cdtank, NoCoolantFlowGivesTheRootOfAFifthOfTheCoefficient) {
    Condenser withFlow, without;
    ASSERT_EQ(withFlow.Read(kLine), "(no error)");
    ASSERT_EQ(without.Read(kLine), "(no error)");
    without.stream(without.cw).F = 0; // withFlow runs at the reference flow 200 kmol/h
    withFlow.family.StepUnit(withFlow.unit);
    without.family.StepUnit(without.unit);
    ASSERT_GT(withFlow.rec().Q, 0);
    EXPECT_NEAR(without.rec().Q / withFlow.rec().Q, std::sqrt(0.2), 1e-12);
    // Without flow the coolant outlet relaxes with dt/Mc.
    const CondensRecord& r = without.rec();
    const double dt = without.tiny.model.clock.stepHours;
    const ValueSet& out = without.tiny.model.Current(without.cwr);
    EXPECT_NEAR(without.tiny.model.Next(without.cwr).E, out.E + r.Q * dt / r.Mc,
                1e-9 * std::fabs(out.E));
}

// A long run with the feed, the coolant and the vent stepping: the condensation rate and the
// vapour holdup keep their bounds, each component's holdup changes by what the streams bring and
// take, and the settled drum (the vent holding its pressure) stays where it is.
TEST(Cdtank, LongRunKeepsBoundsBalancesAndSettles) {
    Condenser c;
    ASSERT_EQ(c.Read(kLine), "(no error)");
    const CondensRecord& r = c.rec();
    const double dt = c.tiny.model.clock.stepHours;
    const int streams[] = {c.feed, -c.cond, -c.vent};
    double net[2] = {0, 0};
    const double start[2] = {r.vapour.M * r.vapour.x[0] + r.liquid.M * r.liquid.x[0],
                             r.vapour.M * r.vapour.x[1] + r.liquid.M * r.liquid.x[1]};
    double L1 = 0, P1 = 0, T1 = 0, N1 = 0;
    for (int step = 0; step < 300000; ++step) {
        c.stream(c.feed).F = step < 5000 ? 40 : 20;
        c.stream(c.cw).F = step < 10000 ? 50 : 200;
        c.ventGain = step < 3000 ? 50 : 0.5; // a wide-open vent first
        for (int s : streams) {
            const double F = (s > 0 ? 1 : -1) * c.stream(std::abs(s)).F;
            for (int k = 0; k < 2; ++k) net[k] += dt * F * c.tiny.model.Current(std::abs(s)).x[k];
        }
        const double MV = r.vapour.M;
        c.Step();
        ASSERT_GE(r.vapour.M, 0.875 * MV * (1 - 1e-12));
        ASSERT_GE(r.condensation.M, 0);
        ASSERT_LE(r.condensation.M, 0.05 * r.vapour.M / dt + c.stream(c.feed).F);
        ASSERT_TRUE(std::isfinite(r.vapour.T) && std::isfinite(r.vapour.P) &&
                    std::isfinite(r.liquid.T) && std::isfinite(r.Q));
        if (step == 200000) L1 = r.L, P1 = r.vapour.P, T1 = r.liquid.T, N1 = r.condensation.M;
    }
    for (int k = 0; k < 2; ++k) {
        const double holdup = r.vapour.M * r.vapour.x[k] + r.liquid.M * r.liquid.x[k];
        EXPECT_NEAR(holdup - start[k], net[k], 1e-6 * (r.vapour.M + r.liquid.M))
            << "component " << k;
    }
    EXPECT_GT(r.condensation.M, 0);
    EXPECT_NEAR(r.L, L1, 1e-6);
    EXPECT_NEAR(r.vapour.P, P1, 1e-6 * P1);
    EXPECT_NEAR(r.liquid.T, T1, 1e-6);
    EXPECT_NEAR(r.condensation.M, N1, 1e-6 * N1);
}

// With the vent closed all the feed condenses: the pressure rises until the coolant takes the
// latent heat of the whole feed, and stays there (no swing of the condensation rate).
// The vapour settles at its dew point; with the vent shut the whole feed condenses. Also in a
// narrow drum whose vapour the feed replaces within a few steps (what condenses in a step there
// is more than half of what the vapour held before it) with its vent open: the coolant's heat
// then condenses the feed instead of cooling the vapour below its dew point for the vent.
TEST(Cdtank, TheVapourSettlesAtItsDewPoint) {
    struct Row {
        const char* name;
        const char* line;
        double ventGain; // kmol/h per kPa
    };
    const Row rows[] = {{"ClosedVent", kLine, 0},
                        {"NarrowDrumClosedVent", "CD1 E101 0 2000 8 0.15 2 20 200 0.5 0\n", 0},
                        {"NarrowDrumOpenVent", "CD1 E101 0 2000 8 0.15 2 20 200 0.5 0\n", 0.05}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Condenser c;
        ASSERT_EQ(c.Read(row.line), "(no error)");
        c.ventGain = row.ventGain;
        const CondensRecord& r = c.rec();
        double low = 1e300, high = 0; // kmol/h, over the last 10000 steps
        for (int step = 0; step < 60000; ++step) {
            c.Step();
            if (step >= 50000) {
                low = std::min(low, r.condensation.M + c.stream(c.vent).F);
                high = std::max(high, r.condensation.M + c.stream(c.vent).F);
            }
        }
        EXPECT_NEAR(low, 20, 1e-6);
        EXPECT_NEAR(high, 20, 1e-6);
        if (row.ventGain == 0) {
            EXPECT_EQ(c.stream(c.vent).F, 0);
            EXPECT_GT(r.vapour.P, 100); // more than the vented drum needs
        }
        double first[kMaxComponents];
        const double Tdew =
            c.tiny.model.basic.BubbleDew(r.vapour.P, r.vapour.x, r.vapour.T, first, 1);
        EXPECT_NEAR(r.vapour.T, Tdew, 1e-3);
    }
}

// A vapour of mostly inert gas cooled below its dew point: what condenses (at the dew point's
// first liquid, nearly pure water) takes no more water than the vapour holds, and each
// component's holdup changes by what the streams bring and take (no water made, no gas lost).
TEST(Cdtank, InertVapourCondensesNoMoreWaterThanItHolds) {
    Condenser c;
    Component& gas = c.tiny.model.basic.components[1]; // nitrogen in place of the ethanol
    gas.Mw = 28.014;
    gas.v = 0.0348;
    gas.Tc = 126.2;
    gas.Pc = 3394;
    gas.a = 5.56;
    gas.CpL = gas.bL = gas.CpV = gas.bV = 29.1;
    gas.aV = 5570;
    const CBasic& basic = c.tiny.model.basic;
    for (ValueSet& s : c.stream(c.feed).set) s.x[0] = 0.07, s.x[1] = 0.93, s.T = 300;
    for (ValueSet& s : c.stream(c.vent).set) s.x[0] = 0.07, s.x[1] = 0.93, s.T = 300;
    for (int k : {c.cw, c.cwr})
        for (ValueSet& s : c.stream(k).set) s.T = 280, s.E = basic.H(s.T, s.x, 0);
    for (int k : {c.feed, c.vent})
        for (ValueSet& s : c.stream(k).set) s.E = basic.H(s.T, s.x, 1);
    ASSERT_EQ(c.Read(kLine), "(no error)");
    c.stream(c.feed).F = 0;
    c.ventGain = 0;
    const CondensRecord& r = c.rec();
    const double dt = c.tiny.model.clock.stepHours;
    double start[2], net[2] = {0, 0};
    for (int k = 0; k < 2; ++k) start[k] = r.vapour.M * r.vapour.x[k] + r.liquid.M * r.liquid.x[k];
    double condensed = 0; // kmol
    for (int step = 0; step < 200; ++step) {
        for (int k = 0; k < 2; ++k)
            net[k] -= dt * c.stream(c.cond).F * c.tiny.model.Current(c.cond).x[k];
        const double water = r.vapour.M * r.vapour.x[0];
        c.Step();
        condensed += r.condensation.M * dt;
        ASSERT_LE(r.condensation.M * dt * r.condensation.x[0], 0.5 * water * (1 + 1e-12));
    }
    EXPECT_GT(condensed, 0.5 * 0.07 * (r.vapour.M + condensed)); // the fog did condense
    for (int k = 0; k < 2; ++k) {
        const double holdup = r.vapour.M * r.vapour.x[k] + r.liquid.M * r.liquid.x[k];
        EXPECT_NEAR(holdup - start[k], net[k], 1e-9 * (r.vapour.M + r.liquid.M))
            << "component " << k;
    }
}

TEST(Cdtank, WiringQuantities) {
    Condenser c;
    ASSERT_EQ(c.Read(kLine), "(no error)");
    CondensRecord& r = c.rec();
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "CONDENSATION"), &r.condensation.M);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "DUTY"), &r.Q);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "LEVEL"), &r.L);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "HOLDUP_L"), &r.liquid.M);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "NOPE"), nullptr);
}

} // namespace
} // namespace kestro
