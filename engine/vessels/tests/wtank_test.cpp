#include "engine/vessels/wtank.h"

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

// A multi-mode tank W1 (lower section 3 m2 and 2 m high, upper 2 m2 and 1 m high) on a
// water-ethanol mixture: FEED in, VAP out at the top, UP at 2 m and BOT at the bottom.
struct Tank {
    explicit Tank(double feedV = 0) {
        regulators.Allocate({"TIC1"});
        manuals.Allocate({"HC1"});
        feed = tiny.AddStream({.name = "FEED", .T = 323.15, .x1 = 0.6, .V = feedV});
        vap = tiny.AddStream({.name = "VAP", .T = 323.15, .x1 = 0.4, .V = 1});
        up = tiny.AddStream({.name = "UP", .T = 323.15, .x1 = 0.6});
        bot = tiny.AddStream({.name = "BOT", .T = 323.15, .x1 = 0.6});
        unit = tiny.AddUnit(family, "W1", {feed, -vap, -up, -bot});
        tiny.Attach(family, &regulators, &manuals);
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
        const int outlets[] = {vap, up, bot};
        for (int k = 0; k < 3; ++k) {
            StreamRecord& s = tiny.model.streams[outlets[k]];
            s.F = std::min(draws[k], s.Fmax);
        }
    }

    SteppedTankRecord& tank() { return family.records[unit]; }

    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CWtank family{tiny.model};
    int feed = 0, vap = 0, up = 0, bot = 0, unit = 0;
};

// "W W1 mode area1 area2 H1 H2 Lov amin L T P BOT VAP", the heaters and kP, Hx of the four
// streams, f and s of water and ethanol.
std::string Line(int mode, const std::string& factors, const std::string& shares = "0 1",
                 double kP = 0.5, const std::string& sources = "- 0 100 0 - 0 100 0") {
    return "W W1 " + std::to_string(mode) + " 3 2 2 1 2.8 0.1 1.5 50 101.325 BOT VAP 0 " + sources +
           " " + std::to_string(kP) + " 0 -1 2 0 " + factors + " " + shares + "\n";
}

TEST(Wtank, LoadRefusesOnlyWhatCannotBeBuilt) {
    struct Row {
        const char* name;
        std::string line;
        const char* message;
    };
    const Row rows[] = {
        {"UnknownUnit", "W W9 0 3 2 2 1 2.8 0.1 1.5 50 101.325 BOT VAP",
         "WTANK W9 未在pmpm中定义!"},
        {"Mode", Line(7, "1 1"), "WTANK(W1)的模式7错误!"},
        {"MissingFieldsStayZero", "W W1 2 3 2 2 1 2.8 0.1 1.5 50 101.325 BOT VAP", "(no error)"},
        {"UnknownStreamsAndSources",
         "W W1 2 3 2 2 1 2.8 0.1 1.5 50 101.325 NOPE NADA 0 XX 0 100 0 YY 0 100 0 0.5",
         "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tank t;
        EXPECT_EQ(t.Read(row.line), row.message);
    }
    Tank t;
    ASSERT_EQ(t.Read(rows[3].line), "(no error)");
    EXPECT_EQ(t.tank().x[0], 1); // pure first component
    EXPECT_EQ(t.tank().y[0], 1);
    EXPECT_EQ(t.tank().src1, 0);
    EXPECT_EQ(t.tank().src2, 0);
}

// Every mode over a long run: the holdup of each component changes by what the streams and
// the overflow take, and the tank settles and stays settled.
TEST(Wtank, EveryModeBalancesAndSettles) {
    struct Row {
        int mode;
        const char* factors;
        double feedV;   // the feed's vapour fraction
        double vapDraw; // kmol/h wanted from VAP
        double upDraw;  // from UP
        double botDraw; // from BOT
        bool vapour;    // the tank holds vapour
        bool liquid;    // the tank holds liquid
        bool layers;    // the interface is above the bottom
        bool keepsP;    // the pressure stays at its loaded value
    };
    const Row rows[] = {
        // With layers, UP draws the light ethanol and BOT the heavy water as the feed brings
        // them.
        {0, "1 1", 0, 0, 100, 100, false, true, false, true},
        {1, "1 1", 1, 200, 100, 100, true, false, false, false},
        {2, "1 1", 0, 0, 100, 100, true, true, false, false},
        {3, "0 0", 0, 0, 100, 100, false, true, false, true}, // kP 0 below: the pressure stays
        {4, "1 1", 0, 0, 80, 120, false, true, true, true},
        {5, "1 1", 0, 0, 80, 120, true, true, true, false},
        {6, "0.02 0.05", 0, 0, 80, 120, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode));
        Tank t(row.feedV);
        ASSERT_EQ(t.Read(Line(row.mode, row.factors, "0 1", row.mode == 3 ? 0 : 0.5)),
                  "(no error)");
        SteppedTankRecord& k = t.tank();
        const double P0 = k.P;
        const double MV0 = k.MV;
        const double dt = t.tiny.model.clock.stepHours;
        const int streams[] = {t.feed, -t.vap, -t.up, -t.bot};
        double net[2] = {0, 0}; // kmol of each component through the streams and the overflow
        const double start[2] = {k.M * k.z[0], k.M * k.z[1]};
        double L1 = 0, T1 = 0, P1 = 0, M1 = 0;
        for (int step = 0; step < 300000; ++step) {
            t.tiny.model.streams[t.feed].F = step < 20000 ? 300 : 200; // kmol/h
            for (int s : streams) {
                const double F = (s > 0 ? 1 : -1) * t.tiny.model.streams[std::abs(s)].F;
                for (int c = 0; c < 2; ++c)
                    net[c] += dt * F * t.tiny.model.Current(std::abs(s)).x[c];
            }
            const double before = k.overflow;
            const double z0[2] = {k.z[0], k.z[1]};
            t.Step({row.vapDraw, row.upDraw, row.botDraw});
            for (int c = 0; c < 2; ++c) net[c] -= (k.overflow - before) * z0[c];
            ASSERT_TRUE(std::isfinite(k.T) && std::isfinite(k.P) && std::isfinite(k.M));
            if (step == 200000) L1 = k.L, T1 = k.T, P1 = k.P, M1 = k.M; // after about 28 h
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(k.M * k.z[c] - start[c], net[c], 1e-6 * k.M) << "component " << c;
        EXPECT_NEAR(k.L, L1, 1e-6);
        EXPECT_NEAR(k.T, T1, 1e-6);
        EXPECT_NEAR(k.P, P1, 1e-6 * std::max(P1, 1.0));
        EXPECT_NEAR(k.M, M1, 1e-9 * M1);

        EXPECT_EQ(k.MV > 0 && k.psi > 0, row.vapour);
        EXPECT_EQ(k.ML > 0, row.liquid);
        EXPECT_EQ(k.Li > 0, row.layers);
        if (row.keepsP) {
            EXPECT_EQ(k.P, P0);
        }
        if (row.mode == 0 || row.mode == 4) {
            EXPECT_EQ(k.MV, MV0); // the blanket is untouched
        }
        if (!row.liquid) {
            EXPECT_EQ(k.L, 0);
            EXPECT_EQ(t.tiny.model.streams[t.up].Fmax, 0);
            EXPECT_EQ(t.tiny.model.streams[t.bot].Fmax, 0);
            EXPECT_DOUBLE_EQ(t.tiny.model.streams[t.vap].Fmax, k.MV / dt);
        }
        if (!row.layers && row.liquid) {
            // No layers: each liquid outlet draws in proportion to the liquid above it.
            EXPECT_NEAR(t.tiny.model.streams[t.up].Fmax, (k.L - 2) * k.ML / (dt * k.L * 2),
                        1e-9 * k.ML / dt);
            EXPECT_DOUBLE_EQ(t.tiny.model.Current(t.up).x[0], k.x[0]);
        }
        // Modes 0 and 3 feed below the liquid.
        const double head =
            (row.mode == 0 || row.mode == 3)
                ? t.tiny.model.basic.Mw(k.x) / t.tiny.model.basic.vL(k.x) * 0.00980665 * k.L
                : 0.0;
        EXPECT_NEAR(t.tiny.model.streams[t.feed].Pto, k.P + head, 1e-9 * k.P);
    }
}

TEST(Wtank, FixedSplitWithoutVapourLetsThePressureRelax) {
    Tank t;
    ASSERT_EQ(t.Read(Line(3, "0 0", "0 1", 0.5)), "(no error)");
    SteppedTankRecord& k = t.tank();
    double last = k.P;
    for (int step = 0; step < 200; ++step) {
        t.Step();
        EXPECT_EQ(k.MV, 0);
        EXPECT_LE(k.P, last);
        EXPECT_GE(k.P, 0);
        last = k.P;
    }
    EXPECT_LT(k.P, 1e-6);
}

TEST(Wtank, FixedSplitSharesEachComponent) {
    Tank t;
    ASSERT_EQ(t.Read(Line(3, "0.5 0")), "(no error)");
    t.Step();
    const SteppedTankRecord& k = t.tank();
    EXPECT_NEAR(k.MV, 0.5 * k.z[0] * k.M, 1e-9 * k.M);
    EXPECT_DOUBLE_EQ(k.y[0], 1); // only water goes to the vapour
}

TEST(Wtank, QuantitiesSwitchBytesAndARestoreThatDoesNotFit) {
    Tank t;
    ASSERT_EQ(t.Read(Line(5, "1 1", "0 1", 0.5, "HC1 0 100 0 TIC1 0 100 0")), "(no error)");
    SteppedTankRecord& r = t.family.records[t.unit];
    EXPECT_EQ(r.mode, 5);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "INTERFACE"), &r.Li);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "OVERFLOW"), &r.overflow);
    std::span<std::uint8_t> bytes = t.family.ParameterRecord(t.unit);
    bytes[12] = 0;
    EXPECT_EQ(r.heater1On, 0);
    EXPECT_EQ(r.heater2On, 1);

    for (int k = 0; k < 5; ++k) t.Step();
    r.mode = 9;
    StateStream broken = StateStream::Saving();
    t.family.Transfer(broken);
    StateStream refused = StateStream::Restoring(broken.image());
    t.family.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

} // namespace
} // namespace kestro
