// A methanol-water column at total reflux: the overhead vapour comes back as reflux at its
// bubble point, the bottom liquid comes back boiled at its dew point. The streams are the only
// holdup-free links, so the column and its top space keep every component they hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/exchangers/pdist.h"
#include "engine/exchangers/tests/column_model.h"

namespace kestro {
namespace {

using testing_columns::Column;
using testing_columns::ColumnSpec;

constexpr int kTrays = 20;
constexpr double kBoilUp = 30; // kmol/h
constexpr int kStepsPerHour = 7200;

class TotalReflux {
public:
    TotalReflux() {
        ColumnSpec shape;
        shape.N = kTrays;
        shape.L = shape.V = kBoilUp;
        EXPECT_EQ(c.Load(shape), "(no error)");
        c.stream(c.bottom).F = kBoilUp;
    }

    // Methanol and water held by the trays and the top space, kmol.
    void Inventory(double out[2]) {
        out[0] = out[1] = 0;
        for (int j = 1; j <= kTrays; ++j)
            for (int k = 0; k < 2; ++k) out[k] += c.tray(j).M * c.tray(j).x[k];
        for (int k = 0; k < 2; ++k) out[k] += c.rec().nTop * c.now(c.overhead).x[k];
    }

    // One step with the condenser and the reboiler closing the loop; adds the net inflow of
    // each component in the step to `net`, kmol.
    void Step(double net[2]) {
        const CBasic& basic = c.basic();
        const double P1 = c.tray(1).P;
        ValueSet& reflux = c.now(c.reflux);
        const ValueSet& overhead = c.now(c.overhead);
        double y[kMaxComponents];
        c.stream(c.reflux).F = c.stream(c.overhead).F;
        std::copy_n(overhead.x, 2, reflux.x);
        reflux.T = basic.BubbleDew(P1, reflux.x, reflux.T, y, 0);
        reflux.E = basic.H(reflux.T, reflux.x, 0);
        ValueSet& reboil = c.now(c.reboil);
        c.stream(c.reboil).F = c.stream(c.bottom).F;
        std::copy_n(c.now(c.bottom).x, 2, reboil.x);
        reboil.T = basic.BubbleDew(c.tray(kTrays).P, reboil.x, reboil.T, y, 1);
        reboil.E = basic.H(reboil.T, reboil.x, 1);
        // The condenser takes the vapour that tray 1 sends: the top pressure holds.
        c.stream(c.overhead).F = std::max(c.tray(1).V, 0.0);

        const double dt = c.tiny.model.clock.stepHours;
        const PdistTray& bottom = c.tray(kTrays);
        for (int k = 0; k < 2; ++k)
            net[k] +=
                dt * (c.stream(c.reflux).F * reflux.x[k] + c.stream(c.reboil).F * reboil.x[k] -
                      bottom.L * bottom.x[k] - c.stream(c.overhead).F * overhead.x[k]);
        c.Step();
    }

    Column c;
};

TEST(PdistTotalReflux, ReachesASteadyProfileAndKeepsItsComponents) {
    TotalReflux column;
    Column& c = column.c;
    double start[2], now[2], net[2] = {0, 0};
    column.Inventory(start);
    for (int k = 0; k < kStepsPerHour; ++k) column.Step(net);
    column.Inventory(now);
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(now[k] - start[k], net[k], 1e-6) << "component " << k + 1;

    // Ten more hours, then the profile holds still.
    for (int k = 0; k < 10 * kStepsPerHour; ++k) column.Step(net);
    double T[kTrays + 1], x[kTrays + 1];
    for (int j = 1; j <= kTrays; ++j) T[j] = c.tray(j).T, x[j] = c.tray(j).x[0];
    for (int k = 0; k < kStepsPerHour / 4; ++k) column.Step(net);
    for (int j = 1; j <= kTrays; ++j) {
        const PdistTray& t = c.tray(j);
        ASSERT_TRUE(std::isfinite(t.T) && std::isfinite(t.M) && std::isfinite(t.V)) << j;
        EXPECT_NEAR(t.T, T[j], 0.01) << j;
        EXPECT_NEAR(t.x[0], x[j], 1e-4) << j;
        EXPECT_GT(t.M, 0) << j;
    }
    for (int j = 1; j < kTrays; ++j) EXPECT_LT(c.tray(j).T, c.tray(j + 1).T) << j;
    EXPECT_GT(c.tray(1).x[0], c.tray(kTrays).x[0] + 0.5);
    // The top space keeps its gas: its pressure follows the temperature of tray 1.
    EXPECT_NEAR(c.tray(1).P, c.rec().nTop * 8.314 * c.tray(1).T / c.rec().Vtop, 1e-9);
    column.Inventory(now);
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(now[k] - start[k], net[k], 1e-6) << "component " << k + 1;
}

} // namespace
} // namespace kestro
