#include "engine/exchangers/pdist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/exchangers/tests/column_model.h"
#include "platform/text.h"

namespace kestro {
namespace {

using testing_columns::Column;
using testing_columns::ColumnSpec;

TEST(Pdist, UnitLineMessages) {
    Column c;
    EXPECT_EQ(c.ReadLines("T1\n"), "PDIST T1 缺少设备参数!");
    // The unopened file has a box of its own.
    testing_support::MemoryFile text("T1 nosuch.dat\n$END\n");
    std::vector<std::uint8_t> defined(kMaxUnit + 1, 0);
    try {
        c.family.ReadParameters(text.reader(), defined.data());
        ADD_FAILURE() << "no error";
    } catch (const LoadError& e) {
        EXPECT_EQ(std::string(e.what()), "\nCan not open nosuch.dat");
        EXPECT_EQ(e.caption(), "Error");
    }
}

TEST(Pdist, ColumnFileMessages) {
    struct Row {
        const char* name;
        void (*change)(ColumnSpec&);
        const char* message;
    };
    const Row rows[] = {
        {"NameMissing", [](ColumnSpec& s) { s.nameLine = "name"; }, "PDIST 名字是T1?"},
        {"TwoTrays", [](ColumnSpec& s) { s.traysLine = "trays 2"; }, "塔C101的塔板数对吗?"},
        {"NoTrayCount", [](ColumnSpec& s) { s.traysLine = "trays"; }, "塔C101的塔板数对吗?"},
        {"LowColumn", [](ColumnSpec& s) { s.heightLine = "height 2.9"; }, "塔C101的高度对吗?"},
        {"SmallTray", [](ColumnSpec& s) { s.areaLine = "area 0.09"; }, "塔C101的塔板面积对吗?"},
        {"NoWeir", [](ColumnSpec& s) { s.weirLine = "weir 0"; }, "塔C101的堰高对吗?"},
        {"ShortWeir", [](ColumnSpec& s) { s.lengthLine = "length 0.05"; }, "塔C101的堰长对吗?"},
        {"SevenSideFeeds",
         [](ColumnSpec& s) {
             for (int j = 2; j <= 8; ++j) s.feeds += "FEED " + std::to_string(j) + "\n";
         },
         "塔C101的进料太多!"},
        {"SideFeedWithoutTray", [](ColumnSpec& s) { s.feeds = "FEED\n"; }, "塔C101的侧线进料对吗?"},
        {"SideFeedOnTray1", [](ColumnSpec& s) { s.feeds = "FEED 1\n"; },
         "塔C101的侧线进料位置对吗?"},
        {"SideFeedOnTrayN", [](ColumnSpec& s) { s.feeds = "FEED 20\n"; },
         "塔C101的侧线进料位置对吗?"},
        {"TwoFeedsOnOneTray", [](ColumnSpec& s) { s.feeds = "FEED 5\nDRAWL 5\n"; },
         "塔C101的侧线进料位置对吗?"},
        {"UnknownSideFeed", [](ColumnSpec& s) { s.feeds = "NOSUCH 5\n"; },
         "塔C101的侧线进料名称错误!"},
        {"DrawWithoutPhase", [](ColumnSpec& s) { s.draws = "DRAWL 5\n"; }, "塔C101的侧线出料对吗?"},
        {"DrawOnTray1", [](ColumnSpec& s) { s.draws = "DRAWL 1 L\n"; },
         "塔C101的侧线出料位置对吗?"},
        {"DrawOnTrayN", [](ColumnSpec& s) { s.draws = "DRAWV 20 V\n"; },
         "塔C101的侧线出料位置对吗?"},
        {"UnknownDraw", [](ColumnSpec& s) { s.draws = "NOSUCH 5 L\n"; },
         "塔C101的侧线出料名称错误!"},
        {"FiveLiquidDraws",
         [](ColumnSpec& s) {
             for (int j = 2; j <= 6; ++j) s.draws += "DRAWL " + std::to_string(j) + " l\n";
         },
         "塔C101的液相侧线出料过多!"},
        {"ThreeVapourDraws", [](ColumnSpec& s) { s.draws = "DRAWV 2 V\nDRAWV 3 G\nDRAWV 4 1\n"; },
         "塔C101的气相侧线出料过多!"},
        {"ShortTrayLine",
         [](ColumnSpec& s) {
             s.N = 3, s.trayLines = "3 80 101 30 30 0.3 0.7\n"
                                    "3 80 101 30 30 0.3\n";
         },
         "塔C101的第2块塔板数据不全!"},
        {"Accepted",
         [](ColumnSpec& s) {
             s.feeds = "FEED 10\n";
             s.draws = "DRAWL 5 L\nDRAWV 5 V\n";
         },
         "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Column c;
        ColumnSpec shape;
        row.change(shape);
        EXPECT_EQ(c.Load(shape), row.message);
    }
}

TEST(Pdist, LoadPutsTheTraysAtTheirBubblePoints) {
    Column c;
    ColumnSpec shape;
    shape.feeds = "FEED 10\n";
    shape.draws = "DRAWL 5 0\nDRAWV 6 V\n";
    c.stream(c.drawL).F = 4;
    ASSERT_EQ(c.Load(shape), "(no error)");
    EXPECT_EQ(c.defined[1], 1);
    const PdistRecord& r = c.rec();
    EXPECT_STREQ(r.name, "C101");
    EXPECT_EQ(r.N, 20);
    EXPECT_EQ(r.feedCount, 3);
    EXPECT_EQ(r.feedTray[2], 10);
    EXPECT_EQ(r.liquidDrawCount, 1);
    EXPECT_EQ(r.vapourDrawCount, 1);
    EXPECT_DOUBLE_EQ(r.Vtop, 8);
    EXPECT_DOUBLE_EQ(r.Ktop, 1.5);
    EXPECT_EQ(c.tray(1).feed, c.reflux);
    EXPECT_EQ(c.tray(10).feed, c.feed);
    EXPECT_EQ(c.tray(20).feed, c.reboil);
    EXPECT_EQ(c.tray(5).Ld, 4);
    for (int j = 1; j <= 20; ++j) {
        const PdistTray& t = c.tray(j);
        double sumKx = 0;
        for (int k = 0; k < 2; ++k) sumKx += c.basic().K(k, t.P, t.T) * t.x[k];
        EXPECT_NEAR(sumKx, 1, 1e-4) << j;
        EXPECT_NEAR(t.y[0] + t.y[1], 1, 1e-15) << j;
        EXPECT_DOUBLE_EQ(t.EL, c.basic().H(t.T, t.x, 0));
        EXPECT_DOUBLE_EQ(t.EV, c.basic().H(t.T, t.y, 1));
    }
    EXPECT_DOUBLE_EQ(r.nTop, 8 * 101.325 / (8.314 * r.Ttop)); // the top space at its own T
    EXPECT_DOUBLE_EQ(r.v1, 0.9 * 0.0407 + 0.1 * 0.018);
}

// A column standing cold and empty shows the temperatures of its file until liquid reaches a
// tray, which then goes to its bubble point.
TEST(Pdist, AnEmptyTrayKeepsItsTemperatureUntilLiquidArrives) {
    Column c;
    ColumnSpec shape;
    shape.M = 0;
    shape.T = 25;
    shape.L = shape.V = 0;
    c.stream(c.reflux).F = 0;
    c.stream(c.bottom).F = 0;
    c.stream(c.reboil).F = 0;
    c.stream(c.overhead).F = 0;
    ASSERT_EQ(c.Load(shape), "(no error)");
    for (int j = 1; j <= 20; ++j) {
        EXPECT_DOUBLE_EQ(c.tray(j).T, 298.15) << j;
        EXPECT_DOUBLE_EQ(c.tray(j).EL, c.basic().H(298.15, c.tray(j).x, 0)) << j;
    }
    c.Step();
    EXPECT_DOUBLE_EQ(c.tray(5).T, 298.15);
    c.stream(c.reflux).F = 30; // liquid onto the top tray
    c.Step();
    c.Step();
    EXPECT_GT(c.tray(1).M, 0);
    EXPECT_GT(c.tray(1).T, 320); // at the reflux's bubble point, far above its line's 25 C
    EXPECT_DOUBLE_EQ(c.tray(5).T, 298.15);
}

TEST(Pdist, NoOverflowBelowTheWeir) {
    // Clear liquid height M vL / A against the weir: 0.052 m, plus 0.1 m on a tray with a feed.
    struct Row {
        const char* name;
        int tray;
        double height; // m of clear liquid
        bool flows;
    };
    const Row rows[] = {{"BelowWeir", 5, 0.05, false},
                        {"AboveWeir", 5, 0.06, true},
                        {"FeedTrayBelowRaisedWeir", 10, 0.12, false},
                        {"FeedTrayAboveIt", 10, 0.16, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Column c;
        ColumnSpec shape;
        shape.feeds = "FEED 10\n";
        ASSERT_EQ(c.Load(shape), "(no error)");
        PdistTray& t = c.tray(row.tray);
        t.M = row.height * 0.8 / c.basic().vL(t.x);
        c.tray(row.tray - 1).L = 0; // nothing arrives from above
        t.V = c.tray(row.tray + 1).V;
        c.Step();
        if (row.flows)
            EXPECT_GT(t.L, 0);
        else
            EXPECT_EQ(t.L, 0);
    }
}

TEST(Pdist, TopPressureMovesAtMostOnePercent) {
    struct Row {
        const char* name;
        double V1, F4; // kmol/h
        double factor; // P1 after / before
    };
    const Row rows[] = {{"Filling", 5000, 0, 1.01}, {"Emptying", 0, 5000, 0.99}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Column c;
        ASSERT_EQ(c.Load(ColumnSpec{}), "(no error)");
        c.tray(1).V = row.V1;
        c.stream(c.overhead).F = row.F4;
        const double P1 = c.tray(1).P;
        c.Step();
        EXPECT_DOUBLE_EQ(c.tray(1).P, P1 * row.factor);
        EXPECT_DOUBLE_EQ(c.now(c.overhead).P, c.tray(1).P);
        EXPECT_DOUBLE_EQ(c.stream(c.overhead).Pfr, c.tray(1).P);
    }
}

// The top pressure is that of the top space's gas at its own temperature: tray 1 heating up
// (the first liquid reaching it) leaves it, the gas heating up raises it (by the 1 % a step).
TEST(Pdist, TheTopPressureFollowsTheTemperatureOfTheTopSpace) {
    struct Row {
        const char* name;
        double trayWarmer, gasWarmer; // K
        double factor;                // P1 after / before
    };
    const Row rows[] = {{"TrayOneHeats", 30, 0, 1}, {"TopGasHeats", 0, 30, 1.01}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Column c;
        ASSERT_EQ(c.Load(ColumnSpec{}), "(no error)");
        c.tray(1).V = 0;
        c.stream(c.overhead).F = 0;
        c.tray(1).T += row.trayWarmer;
        c.now(c.overhead).T += row.gasWarmer;
        const double P1 = c.tray(1).P;
        c.Step();
        EXPECT_DOUBLE_EQ(c.tray(1).P, P1 * row.factor);
    }
}

TEST(Pdist, TheGasAmountOfTheTopSpaceFollowsItsFlows) {
    Column c(true);
    ASSERT_EQ(c.Load(ColumnSpec{}), "(no error)");
    c.stream(c.gasIn).F = 2;
    c.stream(c.gasOut).F = 1;
    c.stream(c.overhead).F = 20;
    c.tray(1).V = 25;
    const double n = c.rec().nTop;
    c.Step();
    EXPECT_NEAR(c.rec().nTop, n + 6 * c.tiny.model.clock.stepHours, 1e-15);
    EXPECT_DOUBLE_EQ(c.stream(c.gasIn).Pto, c.tray(1).P);
    EXPECT_DOUBLE_EQ(c.stream(c.gasOut).Pfr, c.tray(1).P);
    EXPECT_EQ(c.now(c.gasOut).V, 1);
}

TEST(Pdist, TopSpaceTemperatureMovesAtMostTwoKelvinAndStaysAbove10K) {
    struct Row {
        const char* name;
        double Ttop;  // K, the overhead's temperature before the step
        double V1;    // kmol/h from tray 1
        double gasIn; // kmol/h of gas at 1 K
        double after; // K
    };
    const Row rows[] = {{"HotVapourArrives", 200, 5000, 0, 202},
                        {"ColdGasArrives", 300, 0, 5000, 298},
                        {"NeverBelow10K", 11, 0, 5000, 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Column c(true);
        ASSERT_EQ(c.Load(ColumnSpec{}), "(no error)");
        c.now(c.overhead).T = row.Ttop;
        c.now(c.gasIn).T = 1;
        c.stream(c.gasIn).F = row.gasIn;
        c.stream(c.overhead).F = row.V1 + row.gasIn; // the pressure stays
        c.tray(1).V = row.V1;
        c.Step();
        EXPECT_DOUBLE_EQ(c.now(c.overhead).T, row.after);
        EXPECT_DOUBLE_EQ(c.now(c.gasOut).T, row.after);
    }
}

TEST(Pdist, VeryLightComponentRisesAtMostOneSixteenthAStep) {
    struct Row {
        const char* name;
        double x, y;   // before the step; K = y / x
        double in;     // kmol/h of the component arriving
        double yAfter; // expected vapour fraction
    };
    // Outflows V = 10, L = 10 kmol/h: D = 10 + 10 / K. A holdup of 0.02 kmol at a 1 s step: a
    // step turns the component over 1.5 times, the quasi-steady split holds.
    const Row rows[] = {
        {"FloodOfLightGas", 0.01, 0.1, 1000, 0.1 + 0.0625},  // y* capped at y + 0.125
        {"HalfWayUp", 0.01, 0.1, 11 * 0.2, (0.1 + 0.2) / 2}, // y* = in / D = 0.2
        {"NothingArrives", 0.01, 0.1, 0, 0.05},              // y* = 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double y = row.y;
        const pdist::ComponentFlows flows{row.in, 20};
        const double x = pdist::NextLiquidFraction(row.x, y, flows, 0.02, 10, 0, 10, 0, 1.0 / 3600);
        EXPECT_NEAR(y, row.yAfter, 1e-12);
        EXPECT_NEAR(x, y / 10, 1e-12);
        EXPECT_LE(y - row.y, 0.0625 + 1e-15);
    }
    // An ordinary component moves by its balance.
    double y = 0.5;
    const double x = pdist::NextLiquidFraction(0.3, y, {20 * 0.4, 20}, 2, 10, 0, 10, 0, 0.01);
    EXPECT_DOUBLE_EQ(x, 0.3 + 0.01 * (8 - 20 * 0.3 - (0.5 - 0.3) * 10) / 2);
    EXPECT_EQ(y, 0.5);
}

// A component above K = 6 in a holdup that a step turns over only a little (methanol, dilute in
// the sump of a methanol-water column: K about 7, 14 kmol, 45 kmol/h of vapour) moves by its own
// balance, so the column keeps it through a transient; the quasi-steady split would set it as if
// the tray were already steady.
TEST(Pdist, DiluteComponentAboveKSixKeepsItsBalance) {
    const double x0 = 0.03, y0 = 0.21; // K = 7
    const double M = 14, L = 36, V = 45, dt = 1.0 / 7200;
    const pdist::ComponentFlows flows{50 * 0.05, 50}; // 50 kmol/h at 5 mol% arriving
    double y = y0;
    const double x = pdist::NextLiquidFraction(x0, y, flows, M, L, 0, V, 0, dt);
    EXPECT_EQ(y, y0);
    // What the holdup gains is what arrives less what the liquid and the vapour take.
    const double Mbefore = M - dt * (flows.inTotal - L - V);
    EXPECT_NEAR(M * x - Mbefore * x0, dt * (flows.in - L * x0 - V * y0), 1e-15);
}

TEST(Pdist, NegativeVapourFlowStopsTheTrayAndHalvesItsEquilibriumStep) {
    struct Row {
        const char* name;
        int tray;
        double coldFeed; // kmol/h of cold liquid into the tray
        double drawV;    // kmol/h of a vapour draw on the tray
    };
    // A flood of cold liquid asks for a negative vapour flow; so does a vapour draw larger than
    // what the tray boils, but then the draw takes half of the rest and the tray goes on.
    const Row rows[] = {{"MiddleTray", 10, 400, 0},
                        {"TopTrayKeepsItsV", 1, 400, 0},
                        {"VapourDrawAboveTheBoilUp", 10, 0, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Column c;
        ColumnSpec shape;
        if (row.tray != 1) shape.feeds = "FEED 10\n";
        if (row.drawV > 0) shape.draws = "DRAWV 10 V\n";
        ASSERT_EQ(c.Load(shape), "(no error)");
        const int feed = row.tray == 1 ? c.reflux : c.feed;
        c.stream(feed).F = row.coldFeed;
        c.now(feed).T = 280;
        c.now(feed).E = c.basic().H(280, c.now(feed).x, 0);
        c.stream(c.drawV).F = row.drawV;
        PdistTray& t = c.tray(row.tray);
        const double T0 = t.T, EL0 = t.EL, EV0 = t.EV, V0 = t.V;
        c.Step();
        double y[kMaxComponents];
        const double Tb = c.basic().BubbleDew(t.P, t.x, T0, y, 0);
        c.basic().Normalise(y);
        if (row.drawV > 0) {
            EXPECT_GT(t.V, 0);
            EXPECT_LT(t.V, 0.5 * row.drawV);
            EXPECT_NEAR(t.T, Tb, 1e-9);
            continue;
        }
        EXPECT_EQ(t.V, row.tray == 1 ? V0 : 0);
        EXPECT_NEAR(t.T, (Tb + T0) / 2, 1e-9);
        EXPECT_NEAR(t.EL, (c.basic().H(Tb, t.x, 0) + EL0) / 2, 1e-6);
        EXPECT_NEAR(t.EV, (c.basic().H(Tb, y, 1) + EV0) / 2, 1e-6);
    }
}

TEST(Pdist, OutletsCarryTheTrayStates) {
    Column c;
    ColumnSpec shape;
    shape.feeds = "FEED 10\n";
    shape.draws = "DRAWL 5 L\nDRAWV 6 V\n";
    ASSERT_EQ(c.Load(shape), "(no error)");
    double M[21];
    for (int j = 1; j <= 20; ++j) M[j] = c.tray(j).M;
    c.Step();
    const PdistRecord& r = c.rec();
    // The tray pressures stand on the clear-liquid heads at the start of the step.
    for (int j = 1; j < 20; ++j)
        EXPECT_NEAR(c.tray(j + 1).P - c.tray(j).P, 10 * M[j] * r.v1 / r.A, 1e-12) << j;
    const PdistTray& bottom = c.tray(20);
    const ValueSet& b = c.now(c.bottom);
    EXPECT_DOUBLE_EQ(b.P, bottom.P + c.basic().Mw(bottom.x) * bottom.M * 0.00980665 / r.A);
    EXPECT_DOUBLE_EQ(c.stream(c.bottom).Pfr, b.P);
    EXPECT_DOUBLE_EQ(c.stream(c.bottom).Fmax, 0.125 * bottom.M * 7200);
    EXPECT_EQ(b.T, bottom.T);
    EXPECT_EQ(b.V, 0);
    EXPECT_EQ(b.x[0], bottom.x[0]);
    EXPECT_DOUBLE_EQ(r.level, r.v2 * bottom.M / r.A);
    EXPECT_EQ(c.now(c.drawL).T, c.tray(5).T);
    EXPECT_EQ(c.now(c.drawL).x[0], c.tray(5).x[0]);
    EXPECT_EQ(c.stream(c.drawL).Fmax, 2.5 * c.tray(5).L);
    EXPECT_EQ(c.now(c.drawV).x[0], c.tray(6).y[0]);
    EXPECT_EQ(c.now(c.drawV).E, c.tray(6).EV);
    EXPECT_EQ(c.stream(c.drawV).Fmax, 0.5 * c.tray(6).V);
    EXPECT_EQ(c.stream(c.feed).Pto, c.tray(10).P);
    // The reflux and the reboiler return enter against the pressures of their trays.
    EXPECT_EQ(c.stream(c.reflux).Pto, c.tray(1).P);
    EXPECT_EQ(c.stream(c.reboil).Pto, c.tray(20).P);
    // The wiring's quantities stay where they are while the value sets swap.
    EXPECT_EQ(*c.family.UnitQuantity(c.unit, "TTOP"), c.now(c.overhead).T);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "T7"), &c.tray(7).T);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "LEVEL"), &c.rec().level);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "T21"), nullptr);
    EXPECT_EQ(c.family.UnitQuantity(c.unit, "T"), nullptr);
}

// The layout of a column comes from its files: an image that moves one of its streams does not
// fit the model.
TEST(Pdist, AnImageThatMovesAStreamDoesNotFit) {
    Column c;
    ASSERT_EQ(c.Load(ColumnSpec{}), "(no error)");
    c.Step(10);
    c.rec().stream[1] = 99;
    StateStream moved = StateStream::Saving();
    c.family.Transfer(moved);
    c.rec().stream[1] = static_cast<std::int16_t>(c.bottom);
    StateStream back = StateStream::Restoring(moved.TakeImage());
    c.family.Transfer(back);
    EXPECT_FALSE(back.ok());
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// Hostile numbers on the tray lines never make a value of the column or its outlets infinite or
// not a number.
TEST(Pdist, HostileTrayNumbersLeaveEveryValueFinite) {
    struct Row {
        const char* name;
        void (*change)(ColumnSpec&);
    };
    const Row rows[] = {
        {"NoHoldup", [](ColumnSpec& s) { s.M = 0; }},
        {"HugeHoldup", [](ColumnSpec& s) { s.M = 1e9; }},
        {"NegativeHoldup", [](ColumnSpec& s) { s.M = -5; }},
        {"NoPressure", [](ColumnSpec& s) { s.Ptop = 0, s.dP = 0; }},
        {"NegativePressure", [](ColumnSpec& s) { s.Ptop = -100; }},
        {"HugePressure", [](ColumnSpec& s) { s.Ptop = 1e9; }},
        {"BelowAbsoluteZero", [](ColumnSpec& s) { s.T = -1000; }},
        {"HugeFlows", [](ColumnSpec& s) { s.L = s.V = 1e9; }},
        {"NegativeFlows", [](ColumnSpec& s) { s.L = s.V = -50; }},
        {"NoComposition", [](ColumnSpec& s) { s.xMethanol = 0, s.xExtra = 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Column c;
        ColumnSpec shape;
        row.change(shape);
        if (c.Load(shape) != "(no error)") continue; // refused with its message: fine
        for (int k = 0; k < 300; ++k) {
            c.Step();
            bool finite = std::isfinite(c.rec().nTop) && std::isfinite(c.now(c.overhead).T) &&
                          std::isfinite(c.now(c.bottom).P) && std::isfinite(c.now(c.bottom).E);
            for (int j = 1; j <= 20; ++j) {
                const PdistTray& t = c.tray(j);
                finite = finite && std::isfinite(t.M) && std::isfinite(t.T) && std::isfinite(t.P) &&
                         std::isfinite(t.L) && std::isfinite(t.V) && std::isfinite(t.EL) &&
                         std::isfinite(t.x[0]) && std::isfinite(t.y[0]);
            }
            ASSERT_TRUE(finite) << "step " << k;
        }
    }
}

} // namespace
} // namespace kestro
