#include "engine/vessels/ctank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/control/tests/data/network/tiny_model.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// A settling tank C1 of a lower section 2 m wide and 2 m high under an upper one 1.5 m wide and
// 1 m high, on a water-ethanol mixture: FEED in, VAP (vapour) out at the top, and the liquid
// outlets TOP, MID and BOT at heights the test gives.
struct Tank {
    Tank() {
        regulators.Allocate({"TIC1"});
        manuals.Allocate({"HC1"});
        feed = tiny.AddStream({.name = "FEED", .T = 323.15, .x1 = 0.6});
        vap = tiny.AddStream({.name = "VAP", .T = 323.15, .x1 = 0.4, .V = 1});
        top = tiny.AddStream({.name = "TOP", .T = 323.15, .x1 = 0.6});
        mid = tiny.AddStream({.name = "MID", .T = 323.15, .x1 = 0.6});
        bot = tiny.AddStream({.name = "BOT", .T = 323.15, .x1 = 0.6});
        unit = tiny.AddUnit(family, "C1", {feed, -vap, -top, -mid, -bot});
        tiny.Attach(family, &regulators, &manuals);
    }

    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    // One step; afterwards each outlet draws what its valve would, at most the tank's limit.
    void Step(const std::array<double, 4>& draws = {}) {
        family.StepUnit(unit);
        tiny.SwapSets();
        const int outlets[] = {vap, top, mid, bot};
        for (int k = 0; k < 4; ++k) {
            StreamRecord& s = tiny.model.streams[outlets[k]];
            s.F = std::min(draws[k], s.Fmax);
        }
    }

    SteppedTankRecord& tank() { return family.records[unit]; }

    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CCtank family{tiny.model};
    int feed = 0, vap = 0, top = 0, mid = 0, bot = 0, unit = 0;
};

// "C C1 D1 D2 H1 H2 Lov amin L T P LIQ VAP", the heaters and kP, Hx of the five streams, then
// f and s of water and ethanol.
std::string Line(const std::string& level, const std::string& heights,
                 const std::string& shares = "0 1",
                 const std::string& heaters = "0 - 0 100 0 - 0 100 0 0.5") {
    return "C C1 2 1.5 2 1 2.8 0.1 " + level + " 50 101.325 TOP VAP " + heaters + " " + heights +
           " 1 1 " + shares + "\n";
}

const char* kHeights = "0 -1 2.5 1.2 0";

TEST(Ctank, LoadErrors) {
    struct Row {
        const char* name;
        std::string line;
        const char* message;
    };
    const Row rows[] = {
        {"UnknownUnit", "C C9 2 1.5 2 1 2.8 0.1 1.5 50 101.325 TOP VAP",
         "CTANK C9 未在pmpm中定义!"},
        {"NoShares", Line("1.5", kHeights, "0"), "CTANK(C1) 缺少设备参数!"},
        {"LiquidStream",
         "C C1 2 1.5 2 1 2.8 0.1 1.5 50 101.325 NOPE VAP 0 - 0 100 0 - 0 100 0 "
         "0.5 0 -1 2.5 1.2 0 1 1 0 1",
         "CTANK(C1)的初始物流名称(NOPE)错误!"},
        {"Source", Line("1.5", kHeights, "0 1", "0 HC1 0 100 0 XX 0 100 0 0.5"),
         "CTANK(C1)上的控制器XX错误!"},
        {"InflowHeight", Line("1.5", "0.5 -1 2.5 1.2 0"), "CTANK(C1)的Hx(物流:FEED)错误!"},
        {"LiquidAsVapour", Line("1.5", "0 -1 -2.5 1.2 0"),
         "不同文件中CTANK(C1)的物流TOP的相态不同!"},
        {"VapourAsLiquid", Line("1.5", "0 1 2.5 1.2 0"), "不同文件中CTANK(C1)的物流VAP的相态不同!"},
        {"Good", Line("1.5", kHeights, "0 1", "0 TIC1 0 100 0 HC1 0 100 0 0.5"), "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tank t;
        EXPECT_EQ(t.Read(row.line), row.message);
    }
}

TEST(Ctank, MoreThanSixteenStreamsAreRefused) {
    // Hx and the shares would overlap in the record.
    TinyModel tiny;
    CCtank family{tiny.model};
    std::vector<int> streams;
    std::string heights;
    for (int k = 0; k < 17; ++k) {
        const std::string name = "S" + std::to_string(k);
        streams.push_back(-tiny.AddStream({.name = name.c_str(), .V = k == 0 ? 1.0 : 0.0}));
        heights += k == 0 ? " -1" : " 0";
    }
    const int unit = tiny.AddUnit(family, "C1", {});
    (void)unit;
    TopologyUnit& u = tiny.model.sys.units[tiny.model.sys.unitCount];
    for (int s : streams) u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
    tiny.Attach(family);
    SectionText text("C C1 2 1.5 2 1 2.8 0.1 1.5 50 101.325 S1 S0 0 - 0 100 0 - 0 100 0 0.5" +
                     heights + " 1 1 0 1\n$END\n");
    std::vector<std::uint8_t> defined = Counters();
    EXPECT_EQ(LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); }),
              "CTANK(C1)的物流数目大于16!");
}

TEST(Ctank, SectionsGiveVolumeAndHeight) {
    Tank t;
    ASSERT_EQ(t.Read(Line("2.5", kHeights)), "(no error)");
    const SteppedTankRecord& k = t.tank();
    const double a1 = 0.785398163397425 * 4, a2 = 0.785398163397425 * 2.25;
    EXPECT_DOUBLE_EQ(k.V1, 2 * a1);
    EXPECT_DOUBLE_EQ(k.volume, 2 * a1 + a2);
    EXPECT_DOUBLE_EQ(k.VL, 2 * a1 + 0.5 * a2); // L = 2.5 reaches into the upper section
    for (double h : {0.0, 0.7, 2.0, 2.4, 3.0})
        EXPECT_NEAR(SteppedHeight(k, SteppedVolume(k, h)), h, 1e-12);
    EXPECT_EQ(k.nV, 1);
    EXPECT_EQ(k.nL, 3);
}

// Water goes to the heavy layer, ethanol to the light one: the layers are the pure components.
TEST(Ctank, EachOutletDrawsTheLayerItSitsIn) {
    Tank probe;
    ASSERT_EQ(probe.Read(Line("1.5", kHeights)), "(no error)");
    const double Li = probe.tank().Li;
    ASSERT_GT(Li, 0.1);
    ASSERT_LT(Li, 1.4);

    struct Row {
        const char* name;
        double hx;    // MID's height, m
        double water; // mole fraction MID draws
        bool draws;   // MID's limit is positive
    };
    const Row rows[] = {
        {"AboveTheLevel", 1.6, -1, false},
        {"LightLayer", (Li + 1.5) / 2, 0, true},
        {"JustBelowTheInterface", Li - 0.02, -2, true}, // within 1 % of the 3 m height: mixed
        {"HeavyLayer", Li - 0.05, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tank t;
        ASSERT_EQ(t.Read(Line("1.5", "0 -1 2.5 " + std::to_string(row.hx) + " 0")), "(no error)");
        const SteppedTankRecord& k = t.tank();
        t.Step();
        const StreamRecord& s = t.tiny.model.streams[t.mid];
        const ValueSet& v = t.tiny.model.Current(t.mid);
        EXPECT_EQ(s.Fmax > 0, row.draws);
        EXPECT_EQ(t.tiny.model.streams[t.top].Fmax, 0); // TOP at 2.5 m is above the level
        if (row.water == -2) {
            EXPECT_NEAR(v.x[0], k.x[0], 1e-12);
        } else if (row.water >= 0) {
            EXPECT_NEAR(v.x[0], row.water, 1e-12);
        } else {
            EXPECT_DOUBLE_EQ(v.x[0], 0.6); // unchanged
        }
        EXPECT_EQ(v.V, 0);
        // BOT at the bottom is in the heavy layer.
        EXPECT_NEAR(t.tiny.model.Current(t.bot).x[0], 1, 1e-12);
        EXPECT_GT(s.Pfr, k.P - 1e-9);
    }
}

TEST(Ctank, AllSharesZeroPutTheWholeLiquidInTheHeavyLayer) {
    Tank t;
    ASSERT_EQ(t.Read(Line("1.5", kHeights, "0 0")), "(no error)");
    t.Step();
    const SteppedTankRecord& k = t.tank();
    EXPECT_EQ(k.Mlight, 0);
    EXPECT_NEAR(k.Mheavy, k.ML, 1e-12 * k.ML);
    EXPECT_NEAR(k.Li, k.L, 1e-9);
    EXPECT_NEAR(t.tiny.model.Current(t.bot).x[0], k.x[0], 1e-12);
}

TEST(Ctank, OverflowIsRemovedAtOnceAndCounted) {
    Tank t;
    ASSERT_EQ(t.Read(Line("2.95", kHeights)), "(no error)");
    SteppedTankRecord& k = t.tank();
    const double M0 = k.M;
    t.Step();
    EXPECT_GT(k.overflow, 0);
    EXPECT_NEAR(k.M + k.overflow, M0, 1e-9 * M0);
    EXPECT_LE(k.L, k.Lov + 1e-3);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "OVERFLOW"), &k.overflow);
}

// Feed and draws for a long run: the holdup of each component changes by what the streams and
// the overflow take.
TEST(Ctank, LongRunBalances) {
    Tank t;
    ASSERT_EQ(t.Read(Line("2.7", kHeights, "0.3 0.8")), "(no error)");
    SteppedTankRecord& k = t.tank();
    const double dt = t.tiny.model.clock.stepHours;
    const int streams[] = {t.feed, -t.vap, -t.top, -t.mid, -t.bot};
    double net[2] = {0, 0}; // kmol of each component through the streams
    const double start[2] = {k.M * k.z[0], k.M * k.z[1]};
    double overflow = 0; // kmol, as the gauge shows it
    for (int step = 0; step < 40000; ++step) {
        t.tiny.model.streams[t.feed].F = step < 20000 ? 30 : 5;
        for (int s : streams) {
            const double F = (s > 0 ? 1 : -1) * t.tiny.model.streams[std::abs(s)].F;
            for (int c = 0; c < 2; ++c) net[c] += dt * F * t.tiny.model.Current(std::abs(s)).x[c];
        }
        const double before = k.overflow;
        const double x0[2] = {k.x[0], k.x[1]};
        t.Step({0.2, 0, 10, 10});
        for (int c = 0; c < 2; ++c) net[c] -= (k.overflow - before) * x0[c];
        overflow = *t.family.UnitQuantity(t.unit, "OVERFLOW");
        ASSERT_TRUE(std::isfinite(k.T) && std::isfinite(k.P) && std::isfinite(k.L));
    }
    EXPECT_GT(overflow, 0); // the high feed filled the tank over its overflow height
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(k.M * k.z[c] - start[c], net[c], 1e-6 * k.M) << "component " << c;
}

TEST(Ctank, QuantitiesSwitchBytesAndARestoreThatDoesNotFit) {
    Tank t;
    ASSERT_EQ(t.Read(Line("1.5", kHeights, "0 1", "0 HC1 0 100 0 - 0 100 0 0.5")), "(no error)");
    SteppedTankRecord& r = t.family.records[t.unit];
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "LEVEL"), &r.L);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "INTERFACE"), &r.Li);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "HOLDUP_V"), &r.MV);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "NOPE"), nullptr);
    std::span<std::uint8_t> bytes = t.family.ParameterRecord(t.unit);
    bytes[13] = 0;
    EXPECT_EQ(r.heater1On, 1);
    EXPECT_EQ(r.heater2On, 0);

    for (int k = 0; k < 5; ++k) t.Step();
    r.src2 = 10009; // no such regulator
    StateStream broken = StateStream::Saving();
    t.family.Transfer(broken);
    StateStream refused = StateStream::Restoring(broken.image());
    t.family.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

} // namespace
} // namespace kestro
