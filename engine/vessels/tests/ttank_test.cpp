#include "engine/vessels/ttank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// A three-phase tank T1 on a water-ethanol mixture: FEED in, VAP (vapour), UPPER and LOWER
// (liquid) out; with `jacket` also JIN in and JOUT out, the first of phase jacketInV.
struct Tank {
    explicit Tank(bool jacket = false, double jacketOutV = 1) {
        feed = tiny.AddStream({.name = "FEED", .T = 330, .Pfr = 300, .x1 = 0.6});
        vap = tiny.AddStream({.name = "VAP", .T = 330, .Pfr = 150, .x1 = 0.3, .V = 1});
        upper = tiny.AddStream({.name = "UPPER", .T = 330, .Pfr = 150, .x1 = 0.6});
        lower = tiny.AddStream({.name = "LOWER", .T = 330, .Pfr = 150, .x1 = 0.6});
        std::vector<int> list = {feed, -vap, -upper, -lower};
        if (jacket) {
            const int jin = tiny.AddStream({.name = "JIN", .T = 400, .x1 = 1, .V = 1});
            const int jout = tiny.AddStream({.name = "JOUT", .T = 390, .x1 = 1, .V = jacketOutV});
            list.push_back(jin);
            list.push_back(-jout);
        }
        unit = tiny.AddUnit(family, "T1", {});
        TopologyUnit& u = tiny.model.sys.units[tiny.model.sys.unitCount];
        for (int s : list) {
            u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
            if (s < 0)
                tiny.model.streams[-s].from = static_cast<std::int16_t>(tiny.model.sys.unitCount);
        }
        tiny.Attach(family);
    }

    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    // One step; afterwards each outlet draws what its valve would, at most the tank's limit.
    void Step(const std::array<double, 3>& draws = {}) {
        family.StepUnit(unit);
        tiny.SwapSets();
        const int outlets[] = {vap, upper, lower};
        for (int k = 0; k < 3; ++k) {
            StreamRecord& s = tiny.model.streams[outlets[k]];
            s.F = std::min(draws[k], s.Fmax);
        }
    }

    TtankRecord& rec() { return family.records[unit]; }

    TinyModel tiny;
    CTtank family{tiny.model};
    int feed = 0, vap = 0, upper = 0, lower = 0, unit = 0;
};

// "T T1 D H Hmax L jacket jacketFlash Uj f1 f2 r1 r2 positions"
std::string Line(const std::string& ratios, const std::string& positions = "3",
                 const std::string& jacket = "0 0 0") {
    return "T T1 1.5 3 2.5 1.2 " + jacket + " 1 1 " + ratios + " " + positions + "\n";
}

TEST(Ttank, LoadErrors) {
    struct Row {
        const char* name;
        bool jacket;
        double jacketOutV;
        std::string line;
        const char* message;
    };
    const Row rows[] = {
        {"UnknownUnit", false, 1, "T T9 1.5 3 2.5 1.2 0 0 0 1 1 20 0.5", "TANK T9 未在pmpm中定义!"},
        {"TooFew", false, 1, "T T1 1.5 3 2.5 1.2 0 0 0 1 1 20", "TTANK T1 设备参数不足!"},
        {"JacketOrder", false, 1, Line("20 0.5", "3", "1 0 100"),
         "TTANK T1 有夹套存在,物流顺序错误!"},
        {"JacketPhase", true, 0, Line("20 0.5", "3", "1 0 100"),
         "物流JIN, 物流JOUT 和 TTANK T1 相态不匹配!"},
        {"ListedInflow", false, 1, Line("20 0.5", "3 1"), "TTANK T1 的参数1错误!"},
        {"ListedBeyondTheStreams", false, 1, Line("20 0.5", "9"), "TTANK T1 的参数9错误!"},
        {"ListedJacket", true, 1, Line("20 0.5", "6", "1 0 100"), "TTANK T1 的参数6错误!"},
        {"ListedVapour", false, 1, Line("20 0.5", "2"), "物流VAP不是液相!"},
        {"Good", false, 1, Line("20 0.5", "3"), "(no error)"},
        {"GoodWithJacket", true, 1, Line("20 0.5", "3", "1 0 100"), "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tank t(row.jacket, row.jacketOutV);
        EXPECT_EQ(t.Read(row.line), row.message);
    }
}

TEST(Ttank, OutletChecksNameTheFamily) {
    struct Row {
        const char* name;
        double vapV, upperV, lowerV; // vapour fractions of the three outflows
        const char* message;
    };
    const Row rows[] = {
        {"NoLiquidOutlet", 1, 1, 1, "TTANK T1 没有液相出料!"},
        {"NoVapourOutlet", 0, 0, 0, "TTANK T1 没有气相出料!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tank t;
        t.tiny.model.Current(t.vap).V = row.vapV;
        t.tiny.model.Current(t.upper).V = row.upperV;
        t.tiny.model.Current(t.lower).V = row.lowerV;
        EXPECT_EQ(t.Read(Line("20 0.5", "")), row.message);
    }
}

TEST(Ttank, RatiosPlaceEachComponentAtLoad) {
    struct Row {
        const char* ratios;
        double waterInA, ethanolInA; // shares of each component's liquid in the upper layer
    };
    const Row rows[] = {
        {"20 0.5", 1, 0},   // r > 10: all in A; r < 1: all in B
        {"3 1", 0.75, 0.5}, // otherwise B takes 1/(r + 1)
        {"10 0.99", 10.0 / 11, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ratios);
        Tank t;
        ASSERT_EQ(t.Read(Line(row.ratios)), "(no error)");
        const TtankRecord& r = t.rec();
        const double ML = r.drum.liquid.M;
        EXPECT_NEAR(r.liquidA.M * r.liquidA.x[0], row.waterInA * 0.6 * ML, 1e-12 * ML);
        EXPECT_NEAR(r.liquidA.M * r.liquidA.x[1], row.ethanolInA * 0.4 * ML, 1e-12 * ML);
        EXPECT_NEAR(r.liquidA.M + r.liquidB.M, ML, 1e-12 * ML);
        EXPECT_LE(r.Li, r.drum.L);
        EXPECT_EQ(r.drum.phase[1], 0);
        EXPECT_EQ(r.drum.phase[2], 1);
        EXPECT_EQ(r.drum.phase[3], 2);
    }
}

TEST(Ttank, AnOutletDrawsNothingFromALayerThinnerThanThreeCentimetres) {
    struct Row {
        const char* ratios;
        bool upperDraws, lowerDraws;
    };
    const Row rows[] = {
        {"20 20", true, false},   // everything light: no lower layer
        {"0.5 0.5", false, true}, // everything heavy: no upper layer
        {"20 0.5", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ratios);
        Tank t;
        ASSERT_EQ(t.Read(Line(row.ratios)), "(no error)");
        t.Step();
        EXPECT_EQ(t.tiny.model.streams[t.upper].Fmax > 0, row.upperDraws);
        EXPECT_EQ(t.tiny.model.streams[t.lower].Fmax > 0, row.lowerDraws);
        const TtankRecord& r = t.rec();
        EXPECT_GT(t.tiny.model.streams[t.vap].Fmax, 0);
        if (row.upperDraws && row.lowerDraws) {
            // Each outlet draws its own layer.
            EXPECT_NEAR(t.tiny.model.Current(t.upper).x[0], r.liquidA.x[0], 1e-15);
            EXPECT_NEAR(t.tiny.model.Current(t.lower).x[0], r.liquidB.x[0], 1e-15);
        }
    }
}

// Feed and draws for a long run: the holdup of each component changes by what the streams take,
// the layers add up to the liquid with the interface below the level, and a tank whose layers
// are held by level controllers settles and stays.
TEST(Ttank, LongRunBalancesAndSettles) {
    Tank t;
    ASSERT_EQ(t.Read(Line("4 0.3")), "(no error)");
    TtankRecord& r = t.rec();
    const double dt = t.tiny.model.clock.stepHours;
    const int streams[] = {t.feed, -t.vap, -t.upper, -t.lower};
    auto holdup = [&](int c) {
        return r.drum.vapour.M * r.drum.vapour.x[c] + r.drum.liquid.M * r.drum.liquid.x[c];
    };
    const double start[2] = {holdup(0), holdup(1)};
    double net[2] = {0, 0};
    double L1 = 0, Li1 = 0, T1 = 0, P1 = 0;
    for (int step = 0; step < 300000; ++step) {
        t.tiny.model.streams[t.feed].F = step < 20000 ? 150 : 100; // kmol/h
        for (int s : streams) {
            const double F = (s > 0 ? 1 : -1) * t.tiny.model.streams[std::abs(s)].F;
            for (int c = 0; c < 2; ++c) net[c] += dt * F * t.tiny.model.Current(std::abs(s)).x[c];
        }
        // Level controllers hold each layer about 0.6 m thick.
        t.Step(
            {0, std::max(0.0, 200 * (r.drum.L - r.Li - 0.6)), std::max(0.0, 200 * (r.Li - 0.6))});
        ASSERT_LE(r.Li, r.drum.L);
        ASSERT_TRUE(std::isfinite(r.drum.vapour.T) && std::isfinite(r.drum.vapour.P));
        if (step == 200000) L1 = r.drum.L, Li1 = r.Li, T1 = r.drum.vapour.T, P1 = r.drum.vapour.P;
    }
    const double M = r.drum.M;
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(holdup(c) - start[c], net[c], 1e-6 * M) << "component " << c;
        EXPECT_NEAR(r.liquidA.M * r.liquidA.x[c] + r.liquidB.M * r.liquidB.x[c],
                    r.drum.liquid.M * r.drum.liquid.x[c], 1e-6 * M);
    }
    // Both layers held (above the controllers' 0.6 m by their offset), the drum not full.
    EXPECT_GT(r.Li, 0.6);
    EXPECT_GT(r.drum.L - r.Li, 0.6);
    EXPECT_LT(r.drum.L, 2.5);
    EXPECT_NEAR(r.drum.L, L1, 1e-6);
    EXPECT_NEAR(r.Li, Li1, 1e-6);
    EXPECT_NEAR(r.drum.vapour.T, T1, 1e-6);
    EXPECT_NEAR(r.drum.vapour.P, P1, 1e-6 * P1);
}

TEST(Ttank, WiringQuantities) {
    Tank t;
    ASSERT_EQ(t.Read(Line("20 0.5")), "(no error)");
    TtankRecord& r = t.rec();
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "INTERFACE"), &r.Li);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "HOLDUP_A"), &r.liquidA.M);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "LEVEL"), &r.drum.L);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "NOPE"), nullptr);
}

} // namespace
} // namespace kestro
