// A fired heater, a reactor and a product cooler loaded by the engine from their model files and
// run for a simulated day: the burner switch lights the furnace, the heater settles, its energy
// closes and the reactor keeps the aromatic ring and the hydrogen balance.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/exchangers/theat.h"
#include "engine/exchangers/treac.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

constexpr int kStepsPerHour = 7200;
enum { kCH4, kO2, kN2, kCO2, kH2O, kH2, kTOL, kBENZ };

class FiredHeater : public testing_support::LoadedDocTest {
protected:
    fs::path ModelSource() const override {
        return fs::path(KESTRO_SOURCE_DIR) / "engine/exchangers/tests/data/furnace/user";
    }
    TheatRecord& Heater() {
        return dynamic_cast<CTheat&>(doc().families[CTheat::kType]).records[1];
    }
    TreacRecord& Reactor() {
        return dynamic_cast<CTreac&>(doc().families[CTreac::kType]).records[1];
    }
    int Stream(const char* name) {
        const int k = doc().model.streams.FindStream(name);
        EXPECT_NE(k, 0) << name;
        return k;
    }
    // The values of the last step.
    const ValueSet& Last(const char* name) { return doc().model.Next(Stream(name)); }
    double F(const char* name) { return doc().model.streams[Stream(name)].F; }
    void Switch(const char* name, int on) {
        const int i = doc().elements.switches.Find(name);
        ASSERT_NE(i, 0) << name;
        doc().elements.switches.Write(i, static_cast<std::uint8_t>(on));
    }
    void Steps(int n) {
        for (int k = 0; k < n; ++k) doc().StepModel();
    }
    // Enthalpy held by the heater's gas zones and tube metal, kJ.
    double Held() {
        const TheatRecord& r = Heater();
        return r.zone[0].M * r.zone[0].E + r.zone[1].M * r.zone[1].E +
               CTheat::kMetalHeat * (r.metal1 * r.Tm[0] + r.metal2 * r.Tm[1]);
    }
};

TEST_F(FiredHeater, StaysColdUntilABurnerIsLit) {
    Steps(6 * kStepsPerHour);
    EXPECT_EQ(Heater().lit, 0);
    EXPECT_EQ(Heater().released, 0);
    // The cold air through the box cools the feed below its 200 C.
    EXPECT_LT(Last("HOT").T, 473.15);
    EXPECT_GT(Heater().zone[0].T, 298.15);
    EXPECT_LT(Heater().zone[0].T, Last("HOT").T);
    EXPECT_GT(F("FG"), 5);
    EXPECT_NEAR(Last("FLUE").x[kCH4], F("FG") / F("FLUE"), 2e-3); // the fuel passes unburnt
}

TEST_F(FiredHeater, LitRunsADaySteadyAndBalanced) {
    Switch("XS201", 1);
    Steps(kStepsPerHour / 10);
    ASSERT_EQ(Heater().lit, 1);
    Switch("XS201", 0); // the flame holds without the burner switch
    Steps(24 * kStepsPerHour - kStepsPerHour);

    // The last hour: heat released = flue-gas enthalpy rise + process duty + accumulation.
    const double dt = doc().model.clock.stepHours;
    const double held = Held();
    double released = 0, balance = 0;
    for (int k = 0; k < kStepsPerHour; ++k) {
        // The flows of the step: the valves set them again after the units.
        const double fuel = F("FG"), air = F("AIR"), feed = F("FEED");
        const double flue = F("FLUE") * Last("FLUE").E; // leaves as the stream shows it
        doc().StepModel();
        const TheatRecord& r = Heater();
        ASSERT_TRUE(std::isfinite(r.zone[0].T) && std::isfinite(Last("PROD").T));
        const double feeds = fuel * Last("FG").E + air * Last("AIR").E;
        const double duty = feed * (Last("HOT").E - Last("FEED").E);
        released += r.released * dt;
        balance += (flue - feeds + duty) * dt;
    }
    balance += Held() - held;
    EXPECT_EQ(Heater().lit, 1);
    EXPECT_NEAR(balance, released, 1e-6 * released);

    // Steady: the outlets stand still.
    const double hot = Last("HOT").T, prod = Last("PROD").T, stack = Last("FLUE").T;
    Steps(100);
    EXPECT_NEAR(Last("HOT").T, hot, 1e-6);
    EXPECT_NEAR(Last("PROD").T, prod, 1e-6);
    EXPECT_NEAR(Last("FLUE").T, stack, 1e-4);

    // A fired heater of about 3.7 MW: the feed leaves near 600 C, the stack above the feed.
    const TheatRecord& r = Heater();
    EXPECT_NEAR(r.released, F("FG") * 912532, 0.01 * F("FG") * 912532);
    EXPECT_GT(Last("HOT").T, 773.15);
    EXPECT_GT(Last("HOT").T, Last("CONV").T);
    EXPECT_GT(r.Tm[0], Last("HOT").T);
    EXPECT_GT(r.draft, 0);
    EXPECT_NEAR(Last("FLUE").x[kO2], (0.21 * F("AIR") - 2 * F("FG")) / F("FLUE"), 1e-3);
    EXPECT_LT(Last("FLUE").x[kCH4], 1e-3); // nearly all the fuel burns

    // The reactor: 75 % of the toluene becomes benzene, one methane and one hydrogen less each.
    const ValueSet& in = Last("HOT");
    const ValueSet& out = Last("RX");
    EXPECT_NEAR(out.x[kBENZ], 0.75 * in.x[kTOL], 1e-6);
    EXPECT_NEAR(out.x[kTOL] + out.x[kBENZ], in.x[kTOL], 1e-9);
    EXPECT_NEAR(out.x[kH2] + out.x[kCH4], in.x[kH2], 1e-9);
    EXPECT_NEAR(out.E - in.E, Reactor().Qr / F("RX"), 1e-6 * std::fabs(out.E));
    EXPECT_GT(out.T, in.T); // exothermic
    EXPECT_EQ(out.x[kBENZ], Last("PROD").x[kBENZ]);
    EXPECT_LT(Last("PROD").T, out.T);
}

} // namespace
} // namespace kestro
