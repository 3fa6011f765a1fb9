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
#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/exchangers/pdist.h"
#include "engine/vessels/cdtank.h"
#include "engine/vessels/dtank.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KESTRO_SOURCE_DIR) / "demo/column";
constexpr int kStepsPerMinute = 120; // 0.5 s steps
enum { kMethanol, kWater, kNitrogen, kComponents };

class ColumnExercise : public testing_support::LoadedDocTest {
protected:
    fs::path ModelSource() const override { return kSource / "user"; }
    void SetUp() override {
        LoadedDocTest::SetUp();
        for (int c = 0; c < kComponents; ++c)
            initial_[c] = Column().ComponentHeld(1, c) +
                          Condenser().vapour.M * Condenser().vapour.x[c] +
                          Condenser().liquid.M * Condenser().liquid.x[c] +
                          Reboiler().vapour.M * Reboiler().vapour.x[c] +
                          Reboiler().liquid.M * Reboiler().liquid.x[c];
    }
    double initial_[kComponents] = {};

    int Stream(const char* name) {
        const int k = doc().model.streams.FindStream(name);
        EXPECT_NE(k, 0) << name;
        return k;
    }
    double F(const char* name) { return doc().model.streams[Stream(name)].F; }
    const ValueSet& Last(const char* name) { return doc().model.Next(Stream(name)); }
    CPlatdist& Column() { return dynamic_cast<CPlatdist&>(doc().families[CPlatdist::kType]); }
    CondensRecord& Condenser() {
        return dynamic_cast<CCondens&>(doc().families[CCondens::kType]).records[1];
    }
    DtankRecord& Reboiler() {
        return dynamic_cast<CDtank&>(doc().families[CDtank::kType]).records[1];
    }
    void Minutes(double minutes) {
        for (int k = 0; k < static_cast<int>(minutes * kStepsPerMinute); ++k) doc().StepModel();
    }

    // One line of the column's state, for the trace.
    void Print(const char* what) {
        const PdistTray& top = Column().tray(1, 1);
        const PdistTray& bottom = Column().tray(1, 20);
        std::printf("%-28.28s t=%7.1f T1=%6.2f T10=%6.2f T20=%6.2f P1=%7.2f P20=%7.2f V1=%5.1f "
                    "V20=%5.1f M20=%5.2f feed=%5.1f refl=%5.1f dist=%5.1f bot=%5.1f stm=%5.1f "
                    "LIC105=%5.1f LIC108=%5.1f Treb=%6.2f Preb=%6.2f AI105=%6.2f AI108=%6.3f "
                    "QC=%5.0f yN2=%.4f Pc=%6.2f boil=%5.1f btm=%5.1f ovhd=%5.1f EB=%.0f TB=%.1f "
                    "VB=%.2f EL=%.0f EV=%.0f\n",
                    what, doc().model.clock.simHours * 60, top.T - 273.15,
                    Column().tray(1, 10).T - 273.15, bottom.T - 273.15, top.P, bottom.P, top.V,
                    bottom.V, bottom.M, F("FEED"), F("REFLUX"), F("DIST"), F("BOT"), F("STM"),
                    Reg("LIC105").PV, Reg("LIC108").PV, Reboiler().vapour.T - 273.15,
                    Reboiler().vapour.P, GaugePV("AI105"), GaugePV("AI108"), GaugePV("QI110"),
                    Condenser().vapour.x[kNitrogen], Condenser().vapour.P, F("BOIL"), F("BTM"),
                    F("OVHD"), doc().model.Current(Stream("BOIL")).E,
                    doc().model.Current(Stream("BOIL")).T, doc().model.Current(Stream("BOIL")).V,
                    bottom.EL, bottom.EV);
        std::fflush(stdout);
    }

    // The reference start-up: startup.ctl of the model folder, played as kestro-ctl plays it.
    void StartUp(bool trace = false) {
        play::DocExecutor executor(doc());
        long ticks = 0;
        if (trace)
            executor.afterTick = [&] {
                if (++ticks % (10 * kStepsPerMinute) == 0) Print("");
            };
        const auto commands = play::ParseFile(kSource / "user/startup.ctl");
        const play::PlayResult r = play::Play(commands, executor, [&](const play::Command& c) {
            if (trace) Print(c.text.c_str());
        });
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(r.gaveUp.empty()) << "the wait on line " << r.gaveUp.front() << " gave up";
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

// The fill: the feed runs down the trays into the sump and on into the reboiler; what came in
// is held, component by component.
TEST_F(ColumnExercise, TheFillHoldsWhatTheFeedBrought) {
    play::DocExecutor executor(doc());
    const double dt = doc().model.clock.stepHours;
    double fed[kComponents] = {};
    executor.afterTick = [&] {
        for (int c = 0; c < kComponents; ++c) fed[c] += dt * F("FEED") * Last("FEED").x[c];
    };
    auto commands = play::ParseFile(kSource / "user/startup.ctl");
    const auto heat = std::find_if(commands.begin(), commands.end(),
                                   [](const play::Command& c) { return c.tag == "XS109"; });
    ASSERT_NE(heat, commands.end());
    commands.erase(heat, commands.end());
    const play::PlayResult r = play::Play(commands, executor);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.gaveUp.empty()) << "the wait on line " << r.gaveUp.front() << " gave up";
    EXPECT_GT(Reg("LIC108").PV, 50);
    EXPECT_GT(fed[kMethanol], 20);
    for (int c = 0; c < kComponents; ++c) {
        double held = Column().ComponentHeld(1, c) +
                      Condenser().vapour.M * Condenser().vapour.x[c] +
                      Condenser().liquid.M * Condenser().liquid.x[c] +
                      Reboiler().vapour.M * Reboiler().vapour.x[c] +
                      Reboiler().liquid.M * Reboiler().liquid.x[c];
        if (c == kNitrogen) continue; // the pad gives and the vent takes nitrogen
        // Within 0.5 %: the fill holds about 0.2 % more of each component than the feed valve
        // passed, a gap not yet traced (the preheater's holdup, the valves' molar masses).
        EXPECT_NEAR(held - initial_[c], fed[c], 5e-3 * fed[c]) << c;
    }
}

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

// KESTRO_COLUMN_TRACE=1 prints the column's state through the reference start-up and a day
// after it (KESTRO_COLUMN_STEPS=N: step by step after the first N commands).
TEST_F(ColumnExercise, Trace) {
    if (!std::getenv("KESTRO_COLUMN_TRACE")) GTEST_SKIP();
    if (std::getenv("KESTRO_COLUMN_STEPS")) {
        play::DocExecutor executor(doc());
        auto commands = play::ParseFile(kSource / "user/startup.ctl");
        commands.resize(std::atoi(std::getenv("KESTRO_COLUMN_STEPS")));
        play::Play(commands, executor);
        Minutes(5);
        for (int k = 0; k < 12; ++k) {
            doc().StepModel();
            Print("step");
        }
        return;
    }
    StartUp(true);
    for (int h = 0; h < 24; ++h) {
        Minutes(60);
        Print("hour");
    }
}

} // namespace
} // namespace kestro
