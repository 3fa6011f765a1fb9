// The tank and exchanger families in a whole engine: the fixture plant feeds a pressurised tank
// (ATANK), heats the feed (SHEXC), flashes it (BTANK) and cools the flash liquid against cooling
// water (GHEXC), with the valves setting every flow.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/tests/doc_test_support.h"
#include "engine/exchangers/ghexc.h"
#include "engine/exchangers/shexc.h"
#include "engine/vessels/atank.h"
#include "engine/vessels/btank.h"

namespace kestro {
namespace {

using testing_support::PlantDocTest;
namespace fs = std::filesystem;

class TankPlantTest : public PlantDocTest {
protected:
    const char* PlantFolder() const override { return "engine/vessels/tests/data/tanks/user"; }
};

TEST_F(TankPlantTest, LoadsEveryFamilyAndItsSwitches) {
    const AtankRecord& tank = family<CAtank>().records[1];
    EXPECT_EQ(tank.heater1On, 1);
    EXPECT_EQ(tank.heater2On, 0); // XS2
    EXPECT_EQ(family<CShexc>().records[1].on, 1);
    EXPECT_EQ(family<CShexc>().records[1].driver, 1); // HC1
    EXPECT_EQ(family<CBtank>().records[1].nV, 1);
    EXPECT_GT(family<CGhexc>().records[1].M1, 0);
}

TEST_F(TankPlantTest, LongRunConservesMassAndStaysBounded) {
    const CAtank& tanks = family<CAtank>();
    const CBtank& flashes = family<CBtank>();
    const double dt = doc().model.clock.stepHours;
    const double M0 = tanks.records[1].M + flashes.records[1].M;
    double net = 0; // kmol into the plant
    for (int k = 0; k < 4000; ++k) {
        // The units of this tick use the flows the valves set in the last one.
        net += dt * (F("FEED") - F("VAP") - F("LIQ"));
        Ticks(1);
        const BtankRecord& fl = flashes.records[1];
        ASSERT_GE(fl.psi, 0);
        ASSERT_LE(fl.psi, 1);
        ASSERT_TRUE(std::isfinite(fl.T) && std::isfinite(tanks.records[1].T));
    }
    const double M = tanks.records[1].M + flashes.records[1].M;
    EXPECT_NEAR(M - M0, net, 1e-9 * M0);
    EXPECT_GT(F("FEED"), 0);
    EXPECT_GT(F("LIQ"), 0);
    // The flash liquid is hotter than the cooling water: side 1 gives.
    EXPECT_GT(family<CGhexc>().records[1].Q, 0);
    EXPECT_GT(family<CShexc>().records[1].Q, 0);

    // The wiring shows the units' quantities.
    const ControlElements& e = doc().elements;
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("LI1")].PV, static_cast<float>(tanks.records[1].L));
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("QI1")].PV,
                    static_cast<float>(family<CGhexc>().records[1].Q));
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("PI2")].PV, static_cast<float>(flashes.records[1].P));
}

TEST_F(TankPlantTest, StateImageRestoresTheUnits) {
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
