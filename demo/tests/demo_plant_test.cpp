// The demo plant as a trainee runs it: loaded cold, started up by operations, settled at its set
// values; checked against the balances it must satisfy, the state image and a stored reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/tests/exercise_test.h"
#include "demo/tests/stored_reference.h"
#include "engine/control/node.h"
#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/core/tests/support/allocation_counter.h"
#include "engine/vessels/atank.h"
#include "engine/vessels/cdtank.h"
#include "engine/vessels/dtank.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KESTRO_SOURCE_DIR) / "demo";
constexpr int kStepsPerHour = 7200; // 0.5 s steps

// The controllers that hold their set values in normal running.
const char* const kControllers[] = {"LIC100", "FIC101", "TIC106", "PIC102", "LIC103",
                                    "FIC104", "TIC105", "PIC108", "LIC109"};

class DemoPlant : public demo_testing::ExerciseTest {
protected:
    fs::path ModelSource() const override { return kSource / "plant/user"; }

    void Automatic(const char* name) { Reg(name).auto_ = 1; }

    DtankRecord& Drum() { return dynamic_cast<CDtank&>(doc().families[CDtank::kType]).records[1]; }
    PnodeRecord& Header() {
        return dynamic_cast<CPnode&>(doc().families[CPnode::kType]).records[1];
    }
    AtankRecord& FeedTank() {
        return dynamic_cast<CAtank&>(doc().families[CAtank::kType]).records[1];
    }
    CondensRecord& Receiver() {
        return dynamic_cast<CCondens&>(doc().families[CCondens::kType]).records[1];
    }

    void RunHours(double hours) { Ticks(static_cast<int>(hours * kStepsPerHour)); }

    // Every operation of the start-up in the first tick.
    void StartUpAtOnce() {
        Switch("XS101", 1);
        Manual("HC101", 1);
        Switch("XS105", 1);
        Manual("HC107", 1);
        Manual("HC108", 1);
        Manual("HC109", 1);
        for (const char* tag : kControllers) Automatic(tag);
        Reg("FIC104").cascade = 1;
    }

    // The controlled values, each within 1 % of its range of its set value.
    void ExpectAtSetValues() {
        for (const char* tag : kControllers) {
            const RegRecord& r = Reg(tag);
            EXPECT_NEAR(r.PV, r.SV, 0.01 * (r.hi - r.lo)) << tag;
            EXPECT_GT(r.MV, 0.0f) << tag << " saturated closed";
            EXPECT_LT(r.MV, 1.0f) << tag << " saturated open";
        }
        // The condenser drum's pressure held by its cooling water: the vent (the upper half of
        // the split range) shut.
        EXPECT_LT(Reg("PIC108").MV, 0.5f);
    }

    // The quantities the reference holds, by name.
    std::map<std::string, double> Observed() {
        std::map<std::string, double> values;
        for (const char* s : {"FEED0", "FEED", "F101", "V101", "L101", "STM", "CW", "R101L", "CWC"})
            values[std::string("F.") + s] = F(s);
        for (const char* tag : kControllers) values[std::string("PV.") + tag] = Reg(tag).PV;
        for (const char* tag :
             {"PI101", "FQ101", "FI102", "LI103", "AI102", "AI104", "TI105", "QI105", "LI100",
              "QI106", "QI107", "TI107", "TI108", "QI108", "FI109", "TI109", "FI110", "TI110"})
            values[std::string("PV.") + tag] = GaugePV(tag);
        return values;
    }
};

TEST_F(DemoPlant, StaysColdAndAtRestUntilTheTraineeActs) {
    RunHours(0.1);
    for (int k = 1; k <= doc().model.streams.count; ++k)
        EXPECT_EQ(doc().model.streams[k].F, 0) << doc().model.streams[k].name;
    EXPECT_NEAR(Drum().L, 0, 1e-9);              // m
    EXPECT_NEAR(Drum().vapour.T, 298.15, 1e-9);  // K
    EXPECT_NEAR(Drum().vapour.P, 101.325, 1e-6); // kPa: the nitrogen blanket
    // The tanks keep what they held at load: the feed tank its heel of 0.4 m, the condenser drum
    // 0.2 m (the first step's density settles the levels by a few per cent).
    const double heel = FeedTank().M, condensate = Receiver().liquid.M; // kmol
    RunHours(0.1);
    EXPECT_EQ(FeedTank().M, heel);
    EXPECT_EQ(Receiver().liquid.M, condensate);
    EXPECT_NEAR(FeedTank().L, 0.4, 0.02); // m
    EXPECT_NEAR(GaugePV("LI100"), FeedTank().L / 2.8, 1e-6);
    EXPECT_LT(GaugePV("LI100"), 0.2f) << "too low to start the pump on";
    EXPECT_NEAR(Receiver().L, 0.2, 0.01); // m
    // Empty units show what they last held, not equal fractions of every component: the empty
    // drum's liquid analyser the feed's 30 % methanol, the empty header its cold feed.
    EXPECT_NEAR(GaugePV("AI104"), 30, 1e-3);
    const ValueSet& header = doc().model.Current(Stream("F101"));
    EXPECT_EQ(header.x[2], 0) << "nitrogen in the feed header";
    EXPECT_NEAR(header.T, 313.15, 1e-6); // K
}

// The plant's equilibrium (demo.bas with the Wilson coefficients of activity.dat) against the
// published methanol-water data at 101.325 kPa that activity.dat names: bubble temperatures
// within 1.5 K, vapour compositions within 0.03 mole fraction over the drum's range and beyond;
// the drum's own ratios (f = 1) are the same.
TEST_F(DemoPlant, EquilibriumMatchesPublishedMethanolWaterData) {
    struct Point {
        double x, y, T; // mole fraction methanol in the liquid and the vapour, bubble point C
    };
    const Point points[] = {{0.02, 0.134, 96.4}, {0.04, 0.230, 93.5}, {0.06, 0.304, 91.2},
                            {0.08, 0.365, 89.3}, {0.10, 0.418, 87.7}, {0.15, 0.517, 84.4},
                            {0.20, 0.579, 81.7}, {0.30, 0.665, 78.0}, {0.40, 0.729, 75.3},
                            {0.50, 0.779, 73.1}, {0.60, 0.825, 71.2}, {0.70, 0.870, 69.3},
                            {0.80, 0.915, 67.6}, {0.90, 0.958, 66.0}, {0.95, 0.979, 65.0}};
    const CBasic& basic = doc().model.basic;
    ASSERT_TRUE(basic.hasActivity());
    for (const Point& p : points) {
        SCOPED_TRACE(p.x);
        double x[kMaxComponents] = {p.x, 1 - p.x, 0};
        double y[kMaxComponents] = {};
        const double T = basic.BubbleDew(101.325, x, 350, y, 0);
        EXPECT_NEAR(T - 273.15, p.T, 1.5);
        EXPECT_NEAR(y[0] / (y[0] + y[1]), p.y, 0.03);
        // The isothermal flash at the bubble point splits nothing off and agrees.
        double xl[kMaxComponents], yv[kMaxComponents];
        const double V = basic.Flash(101.325, T + 0.01, x, 0.5, xl, yv);
        EXPECT_LT(V, 0.05);
    }
}

// Start-ups that must end at the set values: every operation at once, and the trainee's order.
class DemoStartUp;
struct Operation {
    double atHours;
    std::function<void(DemoStartUp&)> act;
};
struct StartUpCase {
    const char* name;
    std::vector<Operation> operations;
};

class DemoStartUp : public DemoPlant, public testing::WithParamInterface<StartUpCase> {
public:
    using DemoPlant::Automatic;
    using DemoPlant::Manual;
    using DemoPlant::Reg;
    using DemoPlant::StartUpAtOnce;
    using DemoPlant::Switch;
};

const StartUpCase kStartUps[] = {
    {"AllAtOnce", {{0, [](DemoStartUp& p) { p.StartUpAtOnce(); }}}},
    {"StepByStep",
     {
         {0, [](DemoStartUp& p) { p.Automatic("LIC100"); }}, // fill the feed tank first
         {0.25,
          [](DemoStartUp& p) {
              p.Switch("XS101", 1);
              p.Manual("HC101", 1);
              p.Automatic("FIC101");
          }},
         {0.35,
          [](DemoStartUp& p) {
              p.Automatic("PIC102");
              p.Manual("HC108", 1);
              p.Manual("HC109", 1);
              p.Automatic("PIC108");
              p.Automatic("LIC109");
          }},
         {0.45,
          [](DemoStartUp& p) {
              p.Switch("XS105", 1);
              p.Automatic("TIC105");
              p.Automatic("TIC106");
          }},
         {0.75,
          [](DemoStartUp& p) {
              p.Reg("FIC104").cascade = 1;
              p.Automatic("FIC104");
              p.Automatic("LIC103");
              p.Manual("HC107", 1);
          }},
     }},
};

TEST_P(DemoStartUp, SettlesAtTheSetValues) {
    double now = 0;
    for (const Operation& op : GetParam().operations) {
        RunHours(op.atHours - now);
        now = op.atHours;
        op.act(*this);
    }
    RunHours(4 - now);
    ExpectAtSetValues();

    // Steady: another quarter of an hour changes nothing that matters.
    const double L = Drum().L, P = Drum().vapour.P, T = Drum().vapour.T;
    const double held = Receiver().vapour.M + Receiver().liquid.M; // kmol
    RunHours(0.25);
    const double filling = (Receiver().vapour.M + Receiver().liquid.M - held) / 0.25; // kmol/h
    EXPECT_NEAR(Drum().L, L, 1e-3 * 1.6);                                             // m
    EXPECT_NEAR(Drum().vapour.P, P, 0.3);                                             // kPa
    EXPECT_NEAR(Drum().vapour.T, T, 0.15);                                            // K
    // What comes in goes out.
    EXPECT_NEAR(F("F101"), F("V101") + F("L101"), 0.01 * F("F101"));
    EXPECT_NEAR(F("FEED0"), F("FEED"), 0.01 * F("FEED"));
    // The condenser drum: what comes in leaves as condensate or through the purge, or fills the
    // drum (its level under a slow controller still rises).
    EXPECT_NEAR(F("V101"), F("R101L") + F("R101V") + filling, 0.01 * F("V101"));
    EXPECT_GT(F("V101"), 5.0); // kmol/h: the drum really flashes
    // The product cooler: what the bottoms give the cooling water takes, kJ/h.
    const Model& model = doc().model;
    auto enthalpy = [&](const char* s) {
        return model.streams[Stream(s)].set[model.clock.next].E; // kJ/kmol
    };
    const double given = F("L102") * (enthalpy("L101") - enthalpy("L102"));
    const double taken = F("CWR") * (enthalpy("CWR") - enthalpy("CW"));
    EXPECT_GT(given, 0);
    EXPECT_NEAR(given, taken, 0.01 * given);
    EXPECT_NEAR(GaugePV("QI107"), given / 3600, 0.01 * given / 3600); // kW
    EXPECT_LT(GaugePV("TI107"), 50); // C: the product leaves cooled
    // The preheater: what the feed takes up is its duty, kW.
    const double preheat = F("F102") * (enthalpy("F102") - enthalpy("F101")) / 3600;
    EXPECT_GT(preheat, 0);
    EXPECT_NEAR(GaugePV("QI106"), preheat, 0.01 * preheat);
}

INSTANTIATE_TEST_SUITE_P(Plant, DemoStartUp, testing::ValuesIn(kStartUps),
                         [](const auto& info) { return std::string(info.param.name); });

// Per component, over the first hour of a start-up: what the feed tank, the header, the drum and
// the receiver hold changes by what the supply brings minus what the products take (the
// jacket's steam and the cooling water are other fluids; the exchangers hold nothing).
TEST_F(DemoPlant, ConservesEveryComponentDuringAStartUp) {
    const Model& model = doc().model;
    const int NC = model.basic.NC;
    const int supplies[] = {Stream("FEED0")};
    const int products[] = {Stream("F1D"), Stream("L102"), Stream("R101L"), Stream("R101V")};
    auto holdup = [&](int c) {
        return FeedTank().M * FeedTank().x[c] + Header().contents.M * Header().contents.x[c] +
               Drum().vapour.M * Drum().vapour.x[c] + Drum().liquid.M * Drum().liquid.x[c] +
               Receiver().vapour.M * Receiver().vapour.x[c] +
               Receiver().liquid.M * Receiver().liquid.x[c];
    };
    std::vector<double> start(NC), in(NC, 0.0), out(NC, 0.0);
    for (int c = 0; c < NC; ++c) start[c] = holdup(c);

    StartUpAtOnce();
    for (int step = 0; step < kStepsPerHour; ++step) {
        // The flows and compositions the units read in the coming step (its current set).
        const double dt = model.clock.stepHours;
        const int set = model.clock.next;
        for (int c = 0; c < NC; ++c) {
            for (int k : supplies)
                in[c] += dt * model.streams[k].F * model.streams[k].set[set].x[c];
            for (int k : products)
                out[c] += dt * model.streams[k].F * model.streams[k].set[set].x[c];
        }
        doc().OnTick();
    }
    for (int c = 0; c < NC; ++c) {
        const double change = holdup(c) - start[c];
        const double scale = std::max({in[c], out[c], start[c], holdup(c)});
        EXPECT_NEAR(change, in[c] - out[c], 1e-6 * scale) << model.basic.components[c].name;
    }
    EXPECT_GT(in[0], 10.0); // kmol of methanol: the hour really ran
    for (int k = 0; k <= model.streams.count; ++k) {
        const StreamRecord& r = model.streams[k];
        for (double v : {r.Mw, r.rho, r.Pfr, r.Pto, r.F, r.Fmax})
            EXPECT_TRUE(std::isfinite(v)) << r.name;
        for (const ValueSet& s : r.set)
            for (double v : {s.M, s.T, s.P, s.V, s.E}) EXPECT_TRUE(std::isfinite(v)) << r.name;
        for (const ValueSet& s : r.set)
            for (int c = 0; c < NC; ++c) EXPECT_TRUE(std::isfinite(s.x[c])) << r.name;
    }
}

// The automatic state covers the whole plant, the drum included: restoring an image and
// stepping again repeats the same run bit for bit.
TEST_F(DemoPlant, RestoredStateRunsOnBitForBit) {
    StartUpAtOnce();
    RunHours(0.5);
    const std::string image = Image();
    Ticks(600);
    const std::string streams = StreamBytes();
    const DtankRecord drum = Drum();
    const std::string after = Image();

    StateStream restore = StateStream::Restoring(image);
    doc().TransferItems(restore);
    ASSERT_TRUE(restore.ok());
    ASSERT_TRUE(restore.AtEnd());
    Ticks(600);
    EXPECT_EQ(StreamBytes(), streams);
    EXPECT_EQ(std::memcmp(&Drum(), &drum, sizeof drum), 0);
    EXPECT_EQ(Image(), after);
}

// A tick of the running plant (the drum with its jacket flash, measurement, service step,
// regulators, valves) allocates nothing; only the automatic state save, every 30 simulated
// minutes, builds its image.
TEST_F(DemoPlant, TicksAllocateNothing) {
    StartUpAtOnce();
    Ticks(1200);
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i) doc().OnTick();
    EXPECT_EQ(counter.count(), 0);
}

// The stored reference (demo/tests/reference.txt, "name value" lines) after one hour of the
// all-at-once start-up is compared within a relative tolerance; KESTRO_UPDATE_REFERENCE=1 writes
// it anew from this run.
TEST_F(DemoPlant, MatchesTheStoredReferenceRun) {
    StartUpAtOnce();
    RunHours(1);
    const std::map<std::string, double> observed = Observed();
    const fs::path referenceFile = kSource / "tests/reference.txt";

    demo_testing::ExpectMatchesStoredReference(
        observed, referenceFile,
        "Demo plant one simulated hour (7200 steps of 0.5 s) into the start-up with every "
        "operation at once",
        1e-6);
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// What a trainee's station shows of each exercise beside its screens: a description of every
// hand operator and switch of the model (their records carry none; the faceplates show the
// station's "MAP\ElementText.def") and the manual in both languages.
struct ExerciseFolders {
    const char* name;
    const char* model;   // under demo/
    const char* station; // under demo/
};

class ExerciseStation : public testing_support::LoadedDocTest,
                        public testing::WithParamInterface<ExerciseFolders> {
protected:
    fs::path ModelSource() const override { return kSource / GetParam().model; }
};

TEST_P(ExerciseStation, DescribesEveryHandOperatorAndSwitchAndShipsBothManuals) {
    const fs::path map = kSource / GetParam().station / "MAP";
    std::ifstream in(map / "ElementText.def");
    ASSERT_TRUE(in) << map / "ElementText.def";
    std::map<std::string, std::string> described;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name, text;
        if (!(words >> name) || name[0] == '/') continue;
        std::getline(words >> std::ws, text);
        described[name] = text;
    }
    std::vector<std::string> names;
    const ControlElements& e = doc().elements;
    for (int i = 1; i <= e.manuals.count; ++i) names.emplace_back(e.manuals[i].name);
    for (int i = 1; i <= e.switches.count; ++i) names.emplace_back(e.switches[i].name);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const auto found = described.find(name);
        EXPECT_TRUE(found != described.end() && !found->second.empty()) << name;
    }
    for (const char* manual : {"软件使用说明.html", "软件使用说明.en.html"})
        EXPECT_TRUE(fs::is_regular_file(map / fs::u8path(manual))) << manual;
}

INSTANTIATE_TEST_SUITE_P(
    Exercises, ExerciseStation,
    testing::Values(ExerciseFolders{"Plant", "plant/user", "station"},
                    ExerciseFolders{"FiredHeater", "furnace/user", "furnace/station"},
                    ExerciseFolders{"Column", "column/user", "column/station"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
