// The fired heater exercise as a trainee runs it: loaded cold, purged with air, lit, heated to
// its outlet temperature and held there by its reference start-up (startup.ctl); checked
// against its balances, the scoring of its procedure and a stored reference start-up.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ctl/play.h"
#include "demo/tests/exercise_test.h"
#include "demo/tests/stored_reference.h"
#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/exchangers/theat.h"
#include "engine/exchangers/treac.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KESTRO_SOURCE_DIR) / "demo/furnace";
constexpr int kStepsPerMinute = 120; // 0.5 s steps
enum { kCH4, kO2, kN2, kCO2, kH2O, kH2, kTOL, kBENZ, kComponents };

class FurnaceExercise : public demo_testing::ExerciseTest {
protected:
    fs::path ModelSource() const override { return kSource / "user"; }

    TheatRecord& Heater() {
        return dynamic_cast<CTheat&>(doc().families[CTheat::kType]).records[1];
    }
    static constexpr const char* kPlainRules[] = {"AIRFIRST", "PURGE", "COMBUST", "NOFLOW",
                                                  "FASTHEAT"};

    // The quantities the reference holds, by name.
    std::map<std::string, double> Observed() {
        std::map<std::string, double> values;
        for (const char* s : {"FG", "AIR", "FLUE", "FEED", "PROD", "CW"})
            values[std::string("F.") + s] = F(s);
        for (const char* s : {"CONV", "HOT", "RX", "PROD", "CWR", "FLUE"})
            values[std::string("T.") + s] = Last(s).T;
        for (const char* tag : {"TIC201", "FIC205"}) {
            values[std::string("PV.") + tag] = Reg(tag).PV;
            values[std::string("MV.") + tag] = Reg(tag).MV;
        }
        for (const char* tag :
             {"TI202", "TI203", "PI204", "AI205", "AI206", "AI208", "QI210", "TI211"})
            values[std::string("PV.") + tag] = GaugePV(tag);
        return values;
    }

    // Atoms of one element in a composition, per kmol.
    static double Atoms(const double* x, const double (&perComponent)[kComponents]) {
        double n = 0;
        for (int c = 0; c < kComponents; ++c) n += perComponent[c] * x[c];
        return n;
    }
};

// Carbon, hydrogen, oxygen and nitrogen atoms per molecule: CH4 O2 N2 CO2 H2O H2 C7H8 C6H6.
constexpr double kCarbon[kComponents] = {1, 0, 0, 1, 0, 0, 7, 6};
constexpr double kHydrogen[kComponents] = {4, 0, 0, 0, 2, 2, 8, 6};
constexpr double kOxygen[kComponents] = {0, 2, 0, 2, 1, 0, 0, 0};
constexpr double kNitrogen[kComponents] = {0, 0, 2, 0, 0, 0, 0, 0};

TEST_F(FurnaceExercise, StaysColdAndAtRestUntilTheTraineeActs) {
    Minutes(10);
    for (int k = 1; k <= doc().model.streams.count; ++k)
        EXPECT_EQ(doc().model.streams[k].F, 0) << doc().model.streams[k].name;
    EXPECT_EQ(Heater().lit, 0);
    EXPECT_NEAR(Heater().zone[0].T, 298.15, 1e-6);
    EXPECT_NEAR(GaugePV("AI205"), 21, 1e-4); // the firebox holds air
}

// The reference start-up, then a simulated day: the outlet at 600 C, the flame steady, every
// balance closed over the last hour, the procedure scored clean.
TEST_F(FurnaceExercise, StartsUpAndHoldsASteadyStateForADay) {
    StartUp();
    Wait(0.1); // a scored step after the steady state's confirmation
    for (const char* rule : kPlainRules) EXPECT_FALSE(Violated(rule)) << rule;
    // No alarm period either: the purge at the firing rate of air keeps the cold firebox under
    // its pressure limit, and the reactor's outlet settles inside its own.
    EXPECT_EQ(doc().mark.Score(), 100) << doc().mark.SheetText();
    EXPECT_NEAR(Reg("TIC201").PV, 600, 0.01 * 800);
    EXPECT_NEAR(Reg("FIC205").PV, 600, 0.01 * 1000);
    Minutes(23 * 60);

    const double dt = doc().model.clock.stepHours;
    const TheatRecord& h = Heater();
    auto held = [&](const double(&atoms)[kComponents]) {
        return h.zone[0].M * Atoms(h.zone[0].x, atoms) + h.zone[1].M * Atoms(h.zone[1].x, atoms);
    };
    const double(*elements[4])[kComponents] = {&kCarbon, &kHydrogen, &kOxygen, &kNitrogen};
    double gasIn[4] = {}, gasOut[4] = {}, gasHeld[4];
    for (int e = 0; e < 4; ++e) gasHeld[e] = held(*elements[e]);
    double ringIn = 0, ringOut = 0, hydrogenIn = 0, hydrogenOut = 0;
    const double energyHeld = h.zone[0].M * h.zone[0].E + h.zone[1].M * h.zone[1].E +
                              CTheat::kMetalHeat * (h.metal1 * h.Tm[0] + h.metal2 * h.Tm[1]);
    double released = 0, energy = 0;
    const std::map<std::string, double> before = Observed();
    for (int k = 0; k < 60 * kStepsPerMinute; ++k) {
        // What the step moves: the flows the valves set, the values the streams show.
        const double feeds[3] = {F("FG"), F("AIR"), F("LEAK")};
        const double flue = F("FLUE"), feed = F("FEED"), product = F("PROD");
        const ValueSet gas[3] = {Last("FG"), Last("AIR"), Last("LEAK")};
        const ValueSet leaving = Last("FLUE");
        const ValueSet out = Last("PROD");
        doc().StepModel();
        ASSERT_TRUE(std::isfinite(h.zone[0].T) && std::isfinite(Last("PROD").T));
        for (int e = 0; e < 4; ++e) {
            for (int f = 0; f < 3; ++f) gasIn[e] += dt * feeds[f] * Atoms(gas[f].x, *elements[e]);
            gasOut[e] += dt * flue * Atoms(leaving.x, *elements[e]);
        }
        const ValueSet& in = Last("FEED");
        ringIn += dt * feed * in.x[kTOL];
        ringOut += dt * product * (out.x[kTOL] + out.x[kBENZ]);
        hydrogenIn += dt * feed * Atoms(in.x, kHydrogen);
        hydrogenOut += dt * product * Atoms(out.x, kHydrogen);
        double fired = 0;
        for (int f = 0; f < 3; ++f) fired += feeds[f] * gas[f].E;
        released += dt * h.released;
        energy += dt * (flue * leaving.E - fired + feed * (Last("HOT").E - in.E));
    }
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE("element " + std::to_string(e));
        EXPECT_NEAR(held(*elements[e]) - gasHeld[e], gasIn[e] - gasOut[e], 1e-6 * gasIn[e]);
    }
    EXPECT_NEAR(ringOut, ringIn, 1e-6 * ringIn);
    EXPECT_NEAR(hydrogenOut, hydrogenIn, 1e-6 * hydrogenIn);
    energy += h.zone[0].M * h.zone[0].E + h.zone[1].M * h.zone[1].E +
              CTheat::kMetalHeat * (h.metal1 * h.Tm[0] + h.metal2 * h.Tm[1]) - energyHeld;
    EXPECT_NEAR(energy, released, 1e-6 * released);

    // Steady through the last hour of the day.
    const std::map<std::string, double> after = Observed();
    for (const auto& [name, value] : after)
        EXPECT_NEAR(value, before.at(name), 1e-4 * std::max(1.0, std::fabs(value))) << name;
    EXPECT_EQ(h.lit, 1);
    EXPECT_GT(GaugePV("AI205"), 2); // excess air
    EXPECT_LT(GaugePV("AI205"), 8);
    EXPECT_LT(GaugePV("PI204"), 0);                     // the firebox under draft
    EXPECT_NEAR(GaugePV("AI208"), 100 * 0.75 / 6, 0.1); // 75 % of the toluene converted
    EXPECT_LT(GaugePV("TI209"), 60);                    // the product cooled
}

// The stored reference (demo/tests/furnace_reference.txt, "name value" lines) at the end of the
// reference start-up is compared within a relative tolerance; KESTRO_UPDATE_REFERENCE=1 writes
// it anew from this run.
TEST_F(FurnaceExercise, MatchesTheStoredReferenceStartUp) {
    StartUp();
    const std::map<std::string, double> observed = Observed();
    const fs::path referenceFile = fs::path(KESTRO_SOURCE_DIR) / "demo/tests/furnace_reference.txt";
    demo_testing::ExpectMatchesStoredReference(
        observed, referenceFile,
        "Fired heater exercise at the end of its reference start-up (startup.ctl)", 1e-6);
}

// Fuel before air and a firebox lit without its purge: the scoring deducts both.
TEST_F(FurnaceExercise, FuelBeforeAirAndNoPurgeAreDeducted) {
    Minutes(1);
    Manual("HC204", 1);
    Manual("HC208", 1);
    Reg("FIC205").MV = 0.3f;
    Switch("XS205", 1); // fuel into the cold firebox
    Reg("TIC201").MV = 0.15f;
    Minutes(15);
    Switch("XS203", 1);
    Manual("HC202", 0.5);
    Minutes(1);
    Switch("BS201", 1);
    Minutes(1);
    EXPECT_TRUE(Violated("AIRFIRST"));
    EXPECT_TRUE(Violated("PURGE"));
    EXPECT_TRUE(Violated("COMBUST"));
    EXPECT_FALSE(Violated("NOFLOW"));
}

// Each fault from the steady state shows its symptom; fault 1 restores and the burner relights.
TEST_F(FurnaceExercise, FaultsShowTheirSymptoms) {
    StartUp();
    const double outlet = Reg("TIC201").PV;
    const double firebox = GaugePV("TI202");
    struct Row {
        int fault;
        const char* name;
        bool flameOut;
    };
    const Row rows[] = {{2, "FlameOut", true},        {3, "FuelTrip", true},
                        {4, "LossOfAir", true},       {5, "TubeLeak", false},
                        {6, "FeedValveStuck", false}, {7, "LossOfCooling", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Command(5, row.fault);
        Minutes(10);
        if (row.flameOut) {
            EXPECT_EQ(Heater().lit, 0);
            EXPECT_EQ(GaugePV("XI201"), 0);
            EXPECT_LT(Reg("TIC201").PV, outlet - 20);
        }
        if (row.fault == 5) {
            EXPECT_GT(GaugePV("TI202"), firebox + 5); // process gas burns
        }
        if (row.fault == 7) {
            EXPECT_GT(GaugePV("TI209"), 100); // the product hot
        }
        Command(5, 1);
        Minutes(60);
        EXPECT_EQ(Heater().lit, 1);
        EXPECT_NEAR(Reg("TIC201").PV, outlet, 5);
    }
}

} // namespace
} // namespace kestro
