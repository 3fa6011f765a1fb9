// The settling, multi-mode, condenser and three-phase tanks in a whole engine: the fixture plant
// feeds a settling tank (CTANK) and a multi-mode tank (WTANK, flash with two liquid layers), and
// condenses a vapour (CDTANK) against cooling water into a three-phase tank (TTANK), with the
// valves setting every flow.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/tests/doc_test_support.h"
#include "engine/vessels/cdtank.h"
#include "engine/vessels/ctank.h"
#include "engine/vessels/ttank.h"
#include "engine/vessels/wtank.h"

namespace kestro {
namespace {

using testing_support::PlantDocTest;
namespace fs = std::filesystem;

class SeparatorPlantTest : public PlantDocTest {
protected:
    const char* PlantFolder() const override { return "engine/vessels/tests/data/separators/user"; }
    float Gauge(const char* name) {
        const ControlElements& e = doc().elements;
        return e.gauges[e.gauges.Find(name)].PV;
    }
};

TEST_F(SeparatorPlantTest, LoadsEveryFamilyAndItsSwitches) {
    const SteppedTankRecord& ct = family<CCtank>().records[1];
    EXPECT_EQ(ct.heater1On, 1);
    EXPECT_EQ(ct.heater2On, 1);
    EXPECT_EQ(ct.nV, 1);
    EXPECT_EQ(ct.nL, 2);
    const SteppedTankRecord& wt = family<CWtank>().records[1];
    EXPECT_EQ(wt.mode, 5);
    EXPECT_EQ(wt.heater2On, 0); // XS2
    EXPECT_STREQ(family<CCondens>().records[1].name, "E101");
    EXPECT_EQ(family<CTtank>().records[1].drum.phase[2], 1); // TU4 draws the upper liquid
}

// Each tank's holdup changes by what its streams bring and take (and, for the stepped tanks,
// what their overflow removes); nothing turns into NaN; the gauges show the units' quantities.
TEST_F(SeparatorPlantTest, LongRunBalancesEveryUnit) {
    const SteppedTankRecord& ct = family<CCtank>().records[1];
    const SteppedTankRecord& wt = family<CWtank>().records[1];
    const CondensRecord& cd = family<CCondens>().records[1];
    const DtankRecord& tt = family<CTtank>().records[1].drum;
    const double dt = doc().model.clock.stepHours;
    const double start[4] = {ct.M + ct.overflow, wt.M + wt.overflow, cd.vapour.M + cd.liquid.M,
                             tt.M};
    double net[4] = {}; // kmol into each unit
    for (int k = 0; k < 20000; ++k) {
        // The units of this tick use the flows the valves set in the last one.
        net[0] += dt * (F("F1") - F("CV1") - F("CL1") - F("CH1"));
        net[1] += dt * (F("F2") - F("WV2") - F("WU2") - F("WB2"));
        net[2] += dt * (F("F3") - F("CON") - F("VNT"));
        net[3] += dt * (F("CON") - F("TV4") - F("TU4") - F("TL4"));
        Ticks(1);
        ASSERT_TRUE(std::isfinite(ct.T) && std::isfinite(wt.T) && std::isfinite(cd.vapour.T) &&
                    std::isfinite(tt.vapour.T))
            << "tick " << k;
    }
    const double now[4] = {ct.M + ct.overflow, wt.M + wt.overflow, cd.vapour.M + cd.liquid.M, tt.M};
    for (int u = 0; u < 4; ++u)
        EXPECT_NEAR(now[u] - start[u], net[u], 1e-6 * now[u]) << "unit " << u;
    EXPECT_GT(F("F1"), 0);
    EXPECT_GT(F("CON"), 0);
    EXPECT_GT(cd.condensation.M, 0);
    EXPECT_GT(ct.overflow, 0); // both stepped tanks run at their overflow height
    EXPECT_GT(wt.overflow, 0);

    EXPECT_FLOAT_EQ(Gauge("LI1"), static_cast<float>(ct.Li));
    EXPECT_FLOAT_EQ(Gauge("OV2"), static_cast<float>(wt.overflow));
    EXPECT_FLOAT_EQ(Gauge("NC3"), static_cast<float>(cd.condensation.M));
    EXPECT_FLOAT_EQ(Gauge("QI3"), static_cast<float>(cd.Q));
    EXPECT_FLOAT_EQ(Gauge("LI4"), static_cast<float>(family<CTtank>().records[1].Li));
}

TEST_F(SeparatorPlantTest, StateImageRestoresTheUnits) {
    Ticks(20);
    const std::string image = Image();
    Ticks(20);
    ASSERT_NE(Image(), image);
    StateStream restore = StateStream::Restoring(image);
    doc().TransferItems(restore);
    ASSERT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(Image(), image);
}

} // namespace
} // namespace kestro
