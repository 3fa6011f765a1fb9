// The drum variants, the jacketed tank and the compressor in a whole engine: the fixture plant
// flashes a hot feed (TYPE15), lifts a warm liquid through a compressor (TYPE19) into a drum
// with a bottoms pump (TYPE16) and heats a tank with hot water in its jacket (TYPE17); the
// valves set every flow and regulators hold every pressure and level.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/tests/doc_test_support.h"
#include "engine/vessels/type15.h"
#include "engine/vessels/type17.h"
#include "engine/vessels/type19.h"

namespace kestro {
namespace {

using testing_support::PlantDocTest;
namespace fs = std::filesystem;

class DrumPlantTest : public PlantDocTest {
protected:
    const char* PlantFolder() const override { return "engine/vessels/tests/data/drums/user"; }
    const Type15Record& d15() { return family<CType15>().record(1); }
    const Type15Record& d16() { return family<CType16>().record(1); }
    const Type17Record& j17() { return family<CType17>().record(1); }
};

TEST_F(DrumPlantTest, LoadsEveryFamilyAndItsSwitch) {
    EXPECT_STREQ(d15().name, "D15");
    EXPECT_EQ(d16().dPL, 30);
    EXPECT_EQ(family<CType19>().record(1).dT, 50);
    EXPECT_EQ(j17().jacket, 1);
    EXPECT_EQ(j17().tank.heater1On, 1);
    EXPECT_EQ(j17().tank.heater2On, 0); // XS17
    EXPECT_GT(j17().Mj, 0);
}

// Twelve hours from the stream file's state: every holdup follows its streams, the regulators
// bring the pressures and levels to their set values, and the plant comes to rest.
TEST_F(DrumPlantTest, LongRunBalancesEveryUnitAndSettles) {
    struct Unit {
        const double* M; // holdup, kmol
        std::vector<const char*> in, out;
        double M0 = 0, net = 0; // kmol
    };
    Unit units[] = {
        {&d15().M, {"F15"}, {"V15", "L15"}},
        {&d16().M, {"G2"}, {"V16", "L16"}},
        {&j17().tank.M, {"F17"}, {"V17", "L17"}},
    };
    for (Unit& u : units) u.M0 = *u.M;
    const double dt = doc().model.clock.stepHours;
    const auto run = [&](int ticks) {
        for (int k = 0; k < ticks; ++k) {
            // The units of this tick use the flows the valves set in the last one.
            for (Unit& u : units) {
                for (const char* s : u.in) u.net += dt * F(s);
                for (const char* s : u.out) u.net -= dt * F(s);
            }
            Ticks(1);
            ASSERT_TRUE(std::isfinite(d15().vapour.T) && std::isfinite(d16().vapour.P) &&
                        std::isfinite(j17().tank.T) && std::isfinite(j17().Q));
        }
    };
    run(11 * 7200);
    const double T15 = d15().vapour.T, T16 = d16().vapour.T, T17 = j17().tank.T;
    const double L17 = j17().tank.L;
    run(7200);
    for (const Unit& u : units) EXPECT_NEAR(*u.M - u.M0, u.net, 1e-9 * u.M0);

    // At rest: the last hour moved the temperatures by hundredths of a kelvin.
    EXPECT_NEAR(d15().vapour.T, T15, 0.01);
    EXPECT_NEAR(d16().vapour.T, T16, 0.01);
    EXPECT_NEAR(j17().tank.T, T17, 0.05);
    EXPECT_NEAR(j17().tank.L, L17, 0.02);
    for (const Type15Record* d : {&d15(), &d16()}) {
        EXPECT_NEAR(d->vapour.P, 150, 0.5);
        EXPECT_NEAR(d->L, 1, 0.01);
    }
    EXPECT_NEAR(j17().tank.P, 150, 1);
    EXPECT_NEAR(j17().tank.L, 1, 0.02);
    EXPECT_GT(F("V15"), 0);
    EXPECT_GT(F("V17"), 0);

    // The compressor passes its inlet 50 K warmer; the second drum's bottoms leave 30 kPa above
    // its bottom pressure; the hot water heats the tank and leaves between the two.
    const Model& model = doc().model;
    EXPECT_NEAR(model.Current(Stream("G2")).T, model.Current(Stream("G1")).T + 50, 1e-9);
    EXPECT_DOUBLE_EQ(model.streams[Stream("L16")].Pfr, d16().liquid.P + 30);
    EXPECT_LT(j17().Q, 0);
    const double Tjo = model.Current(Stream("JOUT")).T;
    EXPECT_LT(Tjo, model.Current(Stream("JIN")).T);
    EXPECT_GT(Tjo, j17().tank.T);

    // The wiring shows the units' quantities.
    const ControlElements& e = doc().elements;
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("LI15")].PV, static_cast<float>(d15().L));
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("PI16")].PV, static_cast<float>(d16().liquid.P));
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("DT19")].PV, 50);
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("QI17")].PV, static_cast<float>(j17().Q));
}

TEST_F(DrumPlantTest, StateImageRestoresTheUnits) {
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
