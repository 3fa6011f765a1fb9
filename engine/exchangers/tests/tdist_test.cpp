#include "engine/exchangers/tdist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/exchangers/tests/column_model.h"

namespace kestro {
namespace {

using testing_columns::StageColumn;
using testing_columns::StageSpec;

// Gaussian elimination with partial pivoting of the full matrix, for comparison.
std::vector<double> DirectSolve(std::vector<std::vector<double>> A, std::vector<double> d) {
    const std::size_t n = d.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t r = k + 1; r < n; ++r)
            if (std::fabs(A[r][k]) > std::fabs(A[p][k])) p = r;
        std::swap(A[k], A[p]);
        std::swap(d[k], d[p]);
        for (std::size_t r = k + 1; r < n; ++r) {
            const double f = A[r][k] / A[k][k];
            for (std::size_t c = k; c < n; ++c) A[r][c] -= f * A[k][c];
            d[r] -= f * d[k];
        }
    }
    std::vector<double> x(n);
    for (std::size_t k = n; k-- > 0;) {
        double s = d[k];
        for (std::size_t c = k + 1; c < n; ++c) s -= A[k][c] * x[c];
        x[k] = s / A[k][k];
    }
    return x;
}

TEST(TridiagonalSolver, SingleStageIsAQuotient) {
    TridiagonalSolver solver;
    solver.Reserve(1);
    const double a[2] = {0, 0}, b[2] = {0, 4}, c[2] = {0, 0};
    double d[2] = {0, 3};
    ASSERT_TRUE(solver.Solve(1, a, b, c, d));
    EXPECT_EQ(d[1], 0.75);
}

TEST(TridiagonalSolver, MatchesADirectSolveOfRandomDominantSystems) {
    std::mt19937 random(18);
    std::uniform_real_distribution<double> value(-1, 1);
    TridiagonalSolver solver;
    solver.Reserve(40);
    for (const int n : {2, 3, 7, 40}) {
        SCOPED_TRACE(n);
        std::vector<double> a(n + 1, 0), b(n + 1, 0), c(n + 1, 0), d(n + 1, 0);
        std::vector<std::vector<double>> A(n, std::vector<double>(n, 0));
        std::vector<double> rhs(n);
        for (int i = 1; i <= n; ++i) {
            if (i > 1) a[i] = value(random);
            if (i < n) c[i] = value(random);
            b[i] = (std::fabs(a[i]) + std::fabs(c[i]) + 0.5) * (value(random) < 0 ? -1 : 1);
            d[i] = 10 * value(random);
            A[i - 1][i - 1] = b[i];
            if (i > 1) A[i - 1][i - 2] = a[i];
            if (i < n) A[i - 1][i] = c[i];
            rhs[i - 1] = d[i];
        }
        ASSERT_TRUE(solver.Solve(n, a.data(), b.data(), c.data(), d.data()));
        const std::vector<double> x = DirectSolve(A, rhs);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(d[i], x[i - 1], 1e-12) << i;
    }
    // A system beyond the reserved room is refused and left as it is.
    std::vector<double> big(42, 1.0);
    EXPECT_FALSE(solver.Solve(41, big.data(), big.data(), big.data(), big.data()));
    EXPECT_EQ(big[1], 1.0);
}

TEST(Tdist, AirComponentsAreLookedUpNitrogenFirst) {
    struct Row {
        const char* name;
        const char* nitrogen;
        const char* oxygen;
        const char* message;
    };
    const Row rows[] = {{"NeitherGas", "", "", "TDIST组分中没有氮气!"},
                        {"NoOxygen", "N2", "", "TDIST组分中没有氧气!!"},
                        {"NoNitrogen", "", "O2", "TDIST组分中没有氮气!"},
                        {"LongNames", "nitrogen", "OXYGEN", "(no error)"},
                        {"ShortNames", "n2", "o2", "(no error)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StageColumn c(row.nitrogen, row.oxygen);
        EXPECT_EQ(c.Load(StageSpec{}), row.message);
    }
}

TEST(Tdist, StageFileMessages) {
    struct Row {
        const char* name;
        void (*change)(StageSpec&);
        const char* message;
    };
    const Row rows[] = {
        {"ShortStageLine",
         [](StageSpec& s) {
             s.N = 2;
             s.stageLines =
                 "1 1 0.2 25 101.3 - 0 150 0 1 0 0 1\n1 1 0.2 25 101.3 - 0 150 0 2 0 0\n";
             s.lists[1] = "LIQ 2\n";
         },
         "The 2th stage of TDIST D201 lack data!"},
        {"UnknownStream", [](StageSpec& s) { s.lists[2] = "NOSUCH 1\n"; },
         "TDIST D201的物流NOSUCH名称错误!"},
        {"StageOutOfRange", [](StageSpec& s) { s.lists[0] = "FEED 5\n"; },
         "TDIST D201的物流FEED的塔节号错误!"},
        {"NoStages", [](StageSpec& s) { s.N = 0; }, "TDIST D201的塔节数错误!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StageColumn c;
        StageSpec shape;
        row.change(shape);
        EXPECT_EQ(c.Load(shape), row.message);
    }
    // The short stage line has a box of its own.
    StageColumn c;
    StageSpec shape;
    rows[0].change(shape);
    c.folder.Write("d201.dat", testing_columns::StageText(shape, 3));
    testing_support::MemoryFile text("D1 d201.dat\n$END\n");
    std::vector<std::uint8_t> defined(kMaxUnit + 1, 0);
    try {
        c.family.ReadParameters(text.reader(), defined.data());
        ADD_FAILURE() << "no error";
    } catch (const LoadError& e) {
        EXPECT_EQ(e.caption(), "error");
    }
    EXPECT_EQ(testing_support::LoadErrorText([&] {
                  testing_support::MemoryFile missing("D1 nosuch.dat\n$END\n");
                  c.family.ReadParameters(missing.reader(), defined.data());
              }),
              "无法打开文件nosuch.dat!");
}

TEST(Tdist, LoadFillsTheStagesWithAir) {
    StageColumn c;
    StageSpec shape;
    shape.A = 2, shape.h = 1.5, shape.T = 40, shape.P = 120;
    shape.driver = "HC1";
    ASSERT_EQ(c.Load(shape), "(no error)");
    EXPECT_EQ(c.defined[1], 1);
    EXPECT_EQ(c.family.nitrogen, 1);
    EXPECT_EQ(c.family.oxygen, 2);
    const TdistStage& s = c.stage(3);
    EXPECT_DOUBLE_EQ(s.volume, 3);
    EXPECT_DOUBLE_EQ(s.wallArea, 5.67 * std::cbrt(9.0));
    EXPECT_DOUBLE_EQ(s.metalMass, s.wallArea * 0.01 * 7800);
    EXPECT_DOUBLE_EQ(s.T, 313.15);
    EXPECT_DOUBLE_EQ(s.nGas, 3 * 120 / (8.314 * 313.15));
    EXPECT_EQ(s.liquidVolume, 0);
    EXPECT_EQ(s.y[0], 0.8);
    EXPECT_EQ(s.x[1], 0.2);
    EXPECT_EQ(s.x0[2], 1);
    EXPECT_EQ(s.driver, 1);
    EXPECT_DOUBLE_EQ(c.rec().C4, 50000);
    EXPECT_DOUBLE_EQ(c.rec().C5, 33);
    EXPECT_EQ(s.listCount[0], 0);
    EXPECT_EQ(c.stage(1).lists[0][0], c.feed);
    EXPECT_EQ(c.stage(4).lists[1][0], c.liquid);
    EXPECT_EQ(c.stage(1).lists[2][0], c.gas);
}

// Liquid poured on every stage drains down through the stack until each gas cushion carries
// the pool above it; nothing enters or leaves.
TEST(Tdist, StackAtRestFollowsTheLiquidHeads) {
    StageColumn c;
    StageSpec shape;
    shape.lists[0] = shape.lists[1] = shape.lists[2] = "";
    ASSERT_EQ(c.Load(shape), "(no error)");
    for (int j = 1; j <= 4; ++j) c.Pour(j, 8); // 0.144 m of water, below the weirs
    const std::vector<double> start = c.Inventory();
    double last[5] = {};
    for (int k = 0; k < 7200; ++k) {
        c.Step();
        if (k == 7200 - 2)
            for (int j = 1; j <= 4; ++j) last[j] = c.stage(j).P;
    }
    for (int j = 1; j <= 4; ++j) {
        const TdistStage& s = c.stage(j);
        ASSERT_TRUE(std::isfinite(s.P) && std::isfinite(s.T)) << j;
        EXPECT_NEAR(s.P, last[j], 1e-9) << j; // at rest
        EXPECT_GT(s.level, 0.1) << j;
        EXPECT_NEAR(s.T, 298.15, 0.5) << j;
        if (j < 4) {
            EXPECT_NEAR(c.stage(j + 1).P - s.P, s.head, 1e-6) << j;
        }
    }
    EXPECT_GT(c.stage(1).head, 1.0); // about 1.4 kPa of water
    const std::vector<double> end = c.Inventory();
    for (std::size_t k = 0; k < end.size(); ++k) EXPECT_NEAR(end[k], start[k], 1e-9) << k;
}

// Runs a stack with water fed to the top stage, the bottom pool held at 0.3 m by its draw and a
// small gas draw at the top, for `hours`; returns, per component, what the stages gained less
// what came in net over the run (feed, draws, vent), kmol. Checks on every step that each outlet
// carries the stage's state of that step.
std::vector<double> RunFed(StageColumn& c, double hours) {
    const double dt = c.tiny.model.clock.stepHours;
    const int NC = c.tiny.model.basic.NC;
    const std::vector<double> start = c.Inventory();
    std::vector<double> net(start.size(), 0.0);
    const double air[3] = {0.8, 0.2, 0};
    c.stream(c.feed).F = 40; // kmol/h of water
    c.stream(c.gas).F = 0.01;
    const bool failedBefore = ::testing::Test::HasFailure();
    for (int k = 0; k < hours * 7200; ++k) {
        const TdistStage& top = c.stage(1);
        const TdistStage& bottom = c.stage(4);
        c.stream(c.liquid).F =
            std::clamp(40 + 400 * (bottom.level - 0.3), 0.0, c.stream(c.liquid).Fmax);
        for (int comp = 0; comp < NC; ++comp)
            net[comp] +=
                dt * (c.stream(c.feed).F * c.now(c.feed).x[comp] -
                      c.stream(c.liquid).F * bottom.x[comp] - c.stream(c.gas).F * top.y[comp]);
        double y1[kMaxComponents];
        std::copy_n(top.y, NC, y1);
        c.Step();
        const double v = c.rec().vent; // out through the vent, or air in
        for (int comp = 0; comp < NC; ++comp)
            net[comp] -= dt * (v > 0 ? v * y1[comp] : v * air[comp]);
        EXPECT_EQ(c.now(c.liquid).T, c.stage(4).T);
        EXPECT_EQ(c.now(c.liquid).x[2], c.stage(4).x[2]);
        EXPECT_EQ(c.now(c.gas).x[0], c.stage(1).y[0]);
        EXPECT_EQ(c.now(c.gas).P, c.stage(1).P);
        EXPECT_EQ(c.stream(c.feed).Pto, c.stage(1).P);
        if (!failedBefore && ::testing::Test::HasFailure()) break;
    }
    const std::vector<double> end = c.Inventory();
    for (std::size_t k = 0; k < end.size(); ++k) net[k] = end[k] - start[k] - net[k];
    return net;
}

// Cold, the water overflows down the stack and leaves at the bottom; the gas that the rising
// pools push out leaves by the gas draw and the vent.
TEST(Tdist, FillingTheStackKeepsItsComponentsAndDeliversEveryOutlet) {
    StageColumn c;
    StageSpec shape;
    shape.ventK = 0.5;
    ASSERT_EQ(c.Load(shape), "(no error)");
    const std::vector<double> residual = RunFed(c, 4);
    for (std::size_t k = 0; k < residual.size(); ++k)
        EXPECT_NEAR(residual[k], 0, 1e-6) << "component " << k + 1;
    for (int j = 1; j <= 4; ++j) {
        const TdistStage& s = c.stage(j);
        ASSERT_TRUE(std::isfinite(s.P) && std::isfinite(s.n) && std::isfinite(s.T)) << j;
        EXPECT_GT(s.P, 95) << j;
        EXPECT_LT(s.P, 110) << j;
        EXPECT_NEAR(s.T, 298.15, 1) << j;
    }
    EXPECT_GT(c.stage(1).level, 0.1); // the top pool fills first
    EXPECT_NEAR(c.stage(4).level, 0.3, 0.05);
    EXPECT_DOUBLE_EQ(c.stream(c.liquid).Pfr, c.stage(4).P + c.stage(4).head);
    EXPECT_EQ(c.now(c.liquid).V, 0);
    EXPECT_EQ(c.now(c.gas).V, 1);
}

// Heated, every stage boils: the steam rises through the pools over the weirs and leaves by the
// vent, and the stack comes to a steady state, the upper stages' pressure carrying the pools.
TEST(Tdist, HeatedStackBoilsToASteadyState) {
    struct Row {
        const char* name;
        double UA;       // kJ/(h K) of every stage's heater
        bool poolsCarry; // every pool stands on the gas below it
    };
    for (const Row& row : {Row{"Simmering", 2000, true}, Row{"BoilingDry", 20000, false}}) {
        SCOPED_TRACE(row.name);
        StageColumn c;
        StageSpec shape;
        shape.ventK = 0.5;
        shape.driver = "HC1";
        shape.UA = row.UA;
        ASSERT_EQ(c.Load(shape), "(no error)");
        c.manuals[1].value = 1;
        std::vector<double> residual = RunFed(c, 4);
        double T[5], P[5];
        for (int j = 1; j <= 4; ++j) T[j] = c.stage(j).T, P[j] = c.stage(j).P;
        const std::vector<double> more = RunFed(c, 0.25);
        for (std::size_t k = 0; k < residual.size(); ++k)
            EXPECT_NEAR(residual[k] + more[k], 0, 1e-6) << "component " << k + 1;
        for (int j = 1; j <= 4; ++j) {
            const TdistStage& s = c.stage(j);
            EXPECT_NEAR(s.T, T[j], 1e-4) << j;
            EXPECT_NEAR(s.P, P[j], 1e-4) << j;
            EXPECT_GT(s.T, 370) << j;
            EXPECT_LT(s.T, 423.15) << j;
            if (row.poolsCarry && j < 4) {
                EXPECT_GE(c.stage(j + 1).P - s.P, s.head - 0.1) << j;
            }
        }
        EXPECT_GT(c.rec().vent, 1); // steam leaves by the vent
    }
}

TEST(Tdist, HeaterDriveWarmsTheStage) {
    struct Row {
        const char* name;
        float drive;
    };
    const Row rows[] = {{"Off", 0}, {"Half", 0.5f}, {"Full", 1}};
    double warmed[3] = {};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(rows[k].name);
        StageColumn c;
        StageSpec shape;
        shape.N = 1;
        shape.driver = "HC1";
        shape.UA = 2000, shape.Th = 150;
        shape.lists[0] = shape.lists[1] = shape.lists[2] = "";
        ASSERT_EQ(c.Load(shape), "(no error)");
        c.Pour(1, 20);
        c.manuals[1].value = rows[k].drive;
        c.Step(3599);
        const double T = c.stage(1).T; // the duty of a step goes with the temperature before it
        c.Step();
        warmed[k] = c.stage(1).T - 298.15;
        EXPECT_NEAR(c.stage(1).duty, rows[k].drive * 2000 * (423.15 - T), 1e-6);
        EXPECT_LT(c.stage(1).T, 423.15);
    }
    EXPECT_NEAR(warmed[0], 0, 0.5);
    EXPECT_GT(warmed[1], 5);
    EXPECT_GT(warmed[2], warmed[1] + 5);
}

// The layout of a stack comes from its files: an image that moves a stream of a stage's lists
// does not fit the model.
TEST(Tdist, AnImageThatMovesAStreamDoesNotFit) {
    StageColumn c;
    ASSERT_EQ(c.Load(StageSpec{}), "(no error)");
    c.Step(10);
    c.stage(1).lists[0][0] = 99;
    StateStream moved = StateStream::Saving();
    c.family.Transfer(moved);
    c.stage(1).lists[0][0] = static_cast<std::int16_t>(c.feed);
    StateStream back = StateStream::Restoring(moved.TakeImage());
    c.family.Transfer(back);
    EXPECT_FALSE(back.ok());
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// Hostile numbers on the stage lines and among the constants never make a value of the stack
// or its outlets infinite or not a number.
TEST(Tdist, HostileStageNumbersLeaveEveryValueFinite) {
    struct Row {
        const char* name;
        void (*change)(StageSpec&);
    };
    const Row rows[] = {
        {"NoArea", [](StageSpec& s) { s.A = 0; }},
        {"NegativeHeight", [](StageSpec& s) { s.h = -1; }},
        {"NegativeWeir", [](StageSpec& s) { s.hw = -1; }},
        {"NoPressure", [](StageSpec& s) { s.P = 0; }},
        {"NegativePressure", [](StageSpec& s) { s.P = -100; }},
        {"HugePressure", [](StageSpec& s) { s.P = 1e9; }},
        {"BelowAbsoluteZero", [](StageSpec& s) { s.T = -1000; }},
        {"HugeHeater", [](StageSpec& s) { s.driver = "HC1", s.UA = 1e9; }},
        {"NegativeHeater", [](StageSpec& s) { s.driver = "HC1", s.UA = -1e6; }},
        {"HugeLoss", [](StageSpec& s) { s.Uloss = 1e9; }},
        {"HugeVent", [](StageSpec& s) { s.ventK = 1e9; }},
        {"VacuumVent", [](StageSpec& s) { s.ventK = 1, s.vent = 0; }},
        {"NoLawFloor", [](StageSpec& s) { s.dpMin = 0; }},
        {"HugeCoefficients", [](StageSpec& s) { s.weirK = 1e9, s.gasK = 1e9; }},
        {"NegativeCoefficients", [](StageSpec& s) { s.weirK = -1, s.gasK = -1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StageColumn c;
        StageSpec shape;
        row.change(shape);
        if (c.Load(shape) != "(no error)") continue; // refused with its message: fine
        c.manuals[1].value = 1;
        c.stream(c.feed).F = 40;
        c.stream(c.gas).F = 0.01;
        for (int k = 0; k < 300; ++k) {
            c.stream(c.liquid).F = std::min(20.0, c.stream(c.liquid).Fmax);
            c.Step();
            bool finite = std::isfinite(c.rec().vent) && std::isfinite(c.now(c.liquid).P) &&
                          std::isfinite(c.now(c.gas).E) && std::isfinite(c.stream(c.liquid).Fmax);
            for (int j = 1; j <= 4; ++j) {
                const TdistStage& s = c.stage(j);
                finite = finite && std::isfinite(s.n) && std::isfinite(s.T) && std::isfinite(s.P) &&
                         std::isfinite(s.energy) && std::isfinite(s.overflow) &&
                         std::isfinite(s.gasUp) && std::isfinite(s.z[0]) && std::isfinite(s.x[2]) &&
                         std::isfinite(s.y[0]);
            }
            ASSERT_TRUE(finite) << "step " << k;
        }
    }
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// A stage whose pool fills its vessel takes no more liquid from above: the pool above backs up.
TEST(Tdist, AFullStageBacksUpThePoolAbove) {
    StageColumn c;
    StageSpec shape;
    shape.N = 2;
    shape.ventK = 0.5;
    shape.lists[1] = "LIQ 2\n";
    ASSERT_EQ(c.Load(shape), "(no error)");
    c.Pour(2, 0.98 / 0.018); // 0.98 m3 of water in the 1 m3 vessel
    c.stream(c.feed).F = 100;
    for (int k = 0; k < 7200; ++k) {
        c.Step();
        ASSERT_LE(c.stage(2).liquidVolume, 0.99 * c.stage(2).volume + 1e-3) << k;
    }
    EXPECT_GT(c.stage(1).level, 0.5); // about 1.8 m3 fed in the hour, 0.01 m3 of room below
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// Liquid that a full stage cannot hold: fed through a valve (flow from the pressure difference
// to a 400 kPa source), the stack fills to its full mark and the valve closes on the stage's
// push; fed at a fixed flow onto a stage without weir flow, what lies above the mark passes to
// the stage below. Either way no stage holds more than its vessel and the components add up.
TEST(Tdist, AFullStageRefusesItsFeedOrPassesItDown) {
    struct Row {
        const char* name;
        bool throughValve;
        double weirK;
        double pourTop; // m3 of water on stage 1 at the start
    };
    const Row rows[] = {{"ValveCloses", true, 50000, 0}, {"PassesDown", false, 0, 0.95}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StageColumn c;
        StageSpec shape;
        shape.N = 2;
        shape.ventK = 0.5;
        shape.weirK = row.weirK;
        shape.lists[1] = "LIQ 2\n";
        shape.lists[2] = "";
        ASSERT_EQ(c.Load(shape), "(no error)");
        if (row.pourTop > 0) c.Pour(1, row.pourTop / 0.018);
        const double dt = c.tiny.model.clock.stepHours;
        const std::vector<double> start = c.Inventory();
        std::vector<double> fed(start.size(), 0.0); // in net: the feed less the vent, kmol
        const double air[3] = {0.8, 0.2, 0};
        for (int k = 0; k < 2 * 7200; ++k) {
            const double dp = 400 - c.stream(c.feed).Pto;
            c.stream(c.feed).F = row.throughValve ? 6 * std::sqrt(std::max(dp, 0.0)) : 20;
            double y1[kMaxComponents];
            std::copy_n(c.stage(1).y, fed.size(), y1);
            for (std::size_t comp = 0; comp < fed.size(); ++comp)
                fed[comp] += dt * c.stream(c.feed).F * c.now(c.feed).x[comp];
            c.Step();
            const double vent = c.rec().vent; // out through the vent, or air in
            for (std::size_t comp = 0; comp < fed.size(); ++comp)
                fed[comp] -= dt * vent * (vent > 0 ? y1[comp] : air[comp]);
            for (int j = 1; j <= 2; ++j)
                ASSERT_LE(c.stage(j).liquidVolume, 0.99 * c.stage(j).volume + 1e-4)
                    << "stage " << j << " step " << k;
        }
        const std::vector<double> end = c.Inventory();
        for (std::size_t comp = 0; comp < end.size(); ++comp)
            EXPECT_NEAR(end[comp] - start[comp] - fed[comp], 0, 1e-6) << "component " << comp + 1;
        if (row.throughValve) {
            // About 100 kmol/h at first: the 2 m3 were full within the two hours.
            EXPECT_LT(c.stream(c.feed).F, 1);
            EXPECT_GT(c.stream(c.feed).Pto, 400);
            EXPECT_GT(c.stream(c.liquid).Pfr, c.stage(2).P + c.stage(2).head + 3000);
            for (int j = 1; j <= 2; ++j) EXPECT_GT(c.stage(j).liquidVolume, 0.98) << j;
        } else {
            EXPECT_LT(c.stage(2).liquidVolume, 0.99); // the stage below takes what is passed
            EXPECT_NEAR(c.stage(1).liquidVolume + c.stage(2).liquidVolume, 0.95 + 2 * 20 * 0.018,
                        0.01);
        }
    }
}

} // namespace
} // namespace kestro
