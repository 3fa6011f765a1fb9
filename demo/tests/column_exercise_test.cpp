// The methanol-water column exercise as a trainee runs it: loaded cold and empty under nitrogen,
// filled, heated, brought to total reflux and then to feed and product draws by its reference
// start-up (startup.ctl); checked against its component balance, the scoring of its procedure,
// its faults and a stored reference start-up.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/exchangers/pdist.h"
#include "engine/vessels/cdtank.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KESTRO_SOURCE_DIR) / "demo/column";
constexpr int kStepsPerMinute = 120; // 0.5 s steps
enum { kMethanol, kWater, kNitrogen, kComponents };

class ColumnExercise : public demo_testing::ExerciseTest {
protected:
    fs::path ModelSource() const override { return kSource / "user"; }
    void SetUp() override {
        ExerciseTest::SetUp();
        for (int c = 0; c < kComponents; ++c) initial_[c] = Held(c);
    }
    // Component c held by the column and its condenser drum, kmol (the reboiler holds energy,
    // not material: its outlet carries its inlet's composition).
    double Held(int c) {
        return Column().ComponentHeld(1, c) + Condenser().vapour.M * Condenser().vapour.x[c] +
               Condenser().liquid.M * Condenser().liquid.x[c];
    }
    double initial_[kComponents] = {};

    CPlatdist& Column() { return dynamic_cast<CPlatdist&>(doc().families[CPlatdist::kType]); }
    CondensRecord& Condenser() {
        return dynamic_cast<CCondens&>(doc().families[CCondens::kType]).records[1];
    }
    static constexpr const char* kPlainRules[] = {"DRYREB", "NOCOOL", "LOWDRUM", "FASTHEAT"};
    static constexpr const char* kSteps[] = {"NOFILL", "NOSTEAM", "NOREFLUX", "NOTOP",
                                             "NOFEED", "NODIST",  "NOSTEADY"};

    // The quantities the reference holds, by name.
    std::map<std::string, double> Observed() {
        std::map<std::string, double> values;
        for (const char* s : {"FEED", "REFLUX", "DIST", "BOT", "STM", "CW", "OVHD", "RB1"})
            values[std::string("F.") + s] = F(s);
        for (const char* s : {"F102", "RB2", "CWR", "SCND"})
            values[std::string("T.") + s] = Last(s).T;
        for (const char* tag :
             {"FIC101", "TIC101", "PIC102", "FIC104", "LIC105", "FIC105", "LIC108", "FIC109"}) {
            values[std::string("PV.") + tag] = Reg(tag).PV;
            values[std::string("MV.") + tag] = Reg(tag).MV;
        }
        for (const char* tag : {"TI201", "TI205", "TI210", "TI215", "TI220", "TI102", "PI103",
                                "AI105", "AI108", "QI110", "TI111", "TI114", "FI113"})
            values[std::string("PV.") + tag] = GaugePV(tag);
        return values;
    }
};

// Each component held by the column, its condenser drum and its reboiler, kmol.
TEST_F(ColumnExercise, StaysColdAndAtRestUntilTheTraineeActs) {
    Minutes(10);
    for (int k = 1; k <= doc().model.streams.count; ++k)
        EXPECT_EQ(doc().model.streams[k].F, 0) << doc().model.streams[k].name;
    for (int j = 1; j <= 20; ++j) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "TI2%02d", j);
        EXPECT_NEAR(GaugePV(tag), 25, 1e-4) << tag; // the empty trays stand cold
    }
    EXPECT_NEAR(Condenser().vapour.x[kNitrogen], 1, 1e-9); // nitrogen fills the drum
    EXPECT_NEAR(Reg("PIC102").PV, 101.325, 0.01);
}

// Doing nothing scores low: every step of the start-up is still to be reached.
TEST_F(ColumnExercise, DoingNothingScoresLow) {
    Wait(10);
    for (const char* rule : kSteps) EXPECT_TRUE(Violated(rule)) << rule;
    for (const char* rule : kPlainRules) EXPECT_FALSE(Violated(rule)) << rule;
    EXPECT_LE(doc().mark.Score(), 10);
}

// The fill: the feed runs down the trays into the sump and through the reboiler; what came in
// is held, component by component (within the part or two in a million that the one-step
// passage of the circulation through its node and reboiler leaves while the bottom's
// composition moves).
TEST_F(ColumnExercise, TheFillHoldsWhatTheFeedBrought) {
    play::DocExecutor executor(doc());
    const double dt = doc().model.clock.stepHours;
    // A step moves the flow the valves set at the end of the step before, at the composition
    // the supply showed then.
    double fed[kComponents] = {};
    double flow = F("FEED");
    ValueSet supply = Last("FEED");
    executor.afterTick = [&] {
        for (int c = 0; c < kComponents; ++c) fed[c] += dt * flow * supply.x[c];
        flow = F("FEED");
        supply = Last("FEED");
    };
    auto commands = play::ParseFile(kSource / "user/startup.ctl");
    const auto heat = std::find_if(commands.begin(), commands.end(),
                                   [](const play::Command& c) { return c.tag == "XS109"; });
    ASSERT_NE(heat, commands.end());
    commands.erase(heat, commands.end());
    demo_testing::ExpectPlayed(commands, executor);
    EXPECT_GT(Reg("LIC108").PV, 60);
    EXPECT_GT(fed[kMethanol], 5);
    for (int c : {kMethanol, kWater})
        EXPECT_NEAR(Held(c) - initial_[c], fed[c], 3e-6 * fed[c]) << c;
}

// The reference start-up, then a simulated day: the top at about 65 C and 102.5 kPa with
// 99.6 mol% methanol, the bottom near 100 C, the component balance closed over the last hour,
// every value steady through it, the procedure scored clean.
TEST_F(ColumnExercise, StartsUpAndHoldsASteadyStateForADay) {
    StartUp();
    Wait(0.1); // a scored step after the steady state's confirmation
    for (const char* rule : kPlainRules) EXPECT_FALSE(Violated(rule)) << rule;
    for (const char* rule : kSteps) EXPECT_FALSE(Violated(rule)) << rule;
    // No alarm either: the top pressure rises once while the first vapour drives the nitrogen
    // out through the vent, and does not swing.
    EXPECT_EQ(doc().mark.Score(), 100) << doc().mark.SheetText();
    Minutes(23 * 60);

    const double dt = doc().model.clock.stepHours;
    double in[kComponents] = {}, out[kComponents] = {}, held[kComponents];
    for (int c = 0; c < kComponents; ++c) held[c] = Held(c);
    const std::map<std::string, double> before = Observed();
    for (int k = 0; k < 60 * kStepsPerMinute; ++k) {
        // What the step moves: the flows the valves set, the compositions the streams show.
        const double feed = F("FEED"), distillate = F("DIST"), bottoms = F("BOT"), vent = F("VENT");
        const ValueSet supply = Last("FEED"), top = Last("DIST"), bottom = Last("BOT"),
                       gas = Last("VENT");
        doc().StepModel();
        ASSERT_TRUE(std::isfinite(Column().tray(1, 1).T));
        for (int c = 0; c < kComponents; ++c) {
            in[c] += dt * feed * supply.x[c];
            out[c] += dt * (distillate * top.x[c] + bottoms * bottom.x[c] + vent * gas.x[c]);
        }
    }
    for (int c : {kMethanol, kWater})
        EXPECT_NEAR(Held(c) - held[c], in[c] - out[c], 1e-6 * in[c]) << c;

    const std::map<std::string, double> after = Observed();
    for (const auto& [name, value] : after)
        EXPECT_NEAR(value, before.at(name), 1e-4 * std::max(1.0, std::fabs(value))) << name;
    EXPECT_NEAR(GaugePV("TI201"), 65, 1); // methanol boils at the top
    EXPECT_NEAR(Reg("PIC102").PV, 102.5, 0.1);
    EXPECT_GT(GaugePV("AI105"), 99);               // the distillate
    EXPECT_LT(GaugePV("AI108"), 5);                // the bottoms
    EXPECT_NEAR(GaugePV("TI220"), 99, 2);          // water boils at the bottom
    EXPECT_GT(GaugePV("TI114"), GaugePV("TI220")); // the reboiler heats
    for (int j = 1; j < 20; ++j)                   // the profile falls up the column
        EXPECT_LE(Column().tray(1, j).T, Column().tray(1, j + 1).T + 1e-9) << j;
    EXPECT_NEAR(F("FEED"), 50, 0.5);
    EXPECT_NEAR(F("DIST") + F("BOT"), F("FEED"), 0.01); // (all in kmol/h)
    EXPECT_EQ(F("VENT"), 0);                            // the nitrogen long gone
    // The condenser takes about what the steam gives (kW).
    EXPECT_NEAR(GaugePV("QI110"), 500, 50);
}

// The stored reference (demo/tests/column_reference.txt, "name value" lines) at the end of the
// reference start-up is compared within a relative tolerance; KESTRO_UPDATE_REFERENCE=1 writes
// it anew from this run.
TEST_F(ColumnExercise, MatchesTheStoredReferenceStartUp) {
    StartUp();
    const std::map<std::string, double> observed = Observed();
    const fs::path referenceFile = fs::path(KESTRO_SOURCE_DIR) / "demo/tests/column_reference.txt";
    demo_testing::ExpectMatchesStoredReference(
        observed, referenceFile,
        "Column exercise at the end of its reference start-up (startup.ctl)", 1e-4);
}

// Each fault from the steady state shows its symptom; fault 1 restores and the column
// returns to its product.
struct FaultRow {
    int fault;
    const char* name;
};

class ColumnFault : public ColumnExercise, public testing::WithParamInterface<FaultRow> {};

TEST_P(ColumnFault, ShowsItsSymptomAndTheColumnRecovers) {
    const FaultRow& row = GetParam();
    StartUp();
    Minutes(30);
    const double top = GaugePV("TI201"), vapour = GaugePV("FI113");
    Command(5, row.fault);
    Minutes(20);
    switch (row.fault) {
    case 2:
        EXPECT_EQ(F("REFLUX"), 0);
        EXPECT_GT(GaugePV("TI201"), top + 5); // the top runs hot and dry
        break;
    case 3:
        EXPECT_LT(F("STM"), 1);
        EXPECT_LT(GaugePV("FI113"), 10); // no boil-up
        break;
    case 4:
        EXPECT_GT(GaugePV("FI113"), 1.2 * vapour); // the vapour load far above design
        EXPECT_LT(Reg("LIC105").PV, 35);           // the reflux empties the drum
        break;
    case 5:
        EXPECT_NEAR(Last("FEED").x[kMethanol], 0.45, 1e-12);
        EXPECT_GT(GaugePV("AI108"), 8); // methanol into the bottoms
        break;
    case 6:
        EXPECT_GT(Reg("PIC102").PV, 105); // the top pressure rises, the vent blows
        EXPECT_GT(F("VENT"), 1);
        break;
    }
    Command(5, 1);
    Minutes(180);
    EXPECT_NEAR(Reg("PIC102").PV, 102.5, 0.5);
    EXPECT_GT(GaugePV("AI105"), 99);
    EXPECT_NEAR(GaugePV("TI201"), top, 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, ColumnFault,
                         testing::Values(FaultRow{2, "LossOfReflux"}, FaultRow{3, "SteamFailure"},
                                         FaultRow{4, "Flooding"}, FaultRow{5, "FeedComposition"},
                                         FaultRow{6, "LossOfCooling"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fault 5 makes the feed richer; fault 1 gives the old feed back.
TEST_F(ColumnExercise, TheFeedCompositionFaultChangesTheSupply) {
    Command(5, 5);
    Minutes(0.1);
    EXPECT_NEAR(Last("FEED").x[kMethanol], 0.45, 1e-12);
    EXPECT_NEAR(Last("FEED").x[kWater], 0.55, 1e-12);
    Command(5, 1);
    Minutes(0.1);
    EXPECT_NEAR(Last("FEED").x[kMethanol], 0.3, 1e-12);
}

} // namespace
} // namespace kestro
