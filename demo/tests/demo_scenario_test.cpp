// The demo plant (and below, the fired heater exercise) under a trainee's actions: started up
// from cold by its reference script (plant/user/startup.ctl), then, from the steady state, each
// row of a table of actions (set-point jumps, valves slammed open, a pump trip, loss of cooling
// and heating, vessels drained, every fault of faults.dat) runs a simulated hour while every
// step is checked: no value that is not
// finite, no negative holdup or pressure, temperatures within the plant's coldest and hottest
// sources, the component balance of the whole plant closed (what the overflows removed
// counted), and no stream whose flow or temperature flickers from step to step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ctl/play.h"
#include "demo/tests/exercise_test.h"
#include "engine/control/node.h"
#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/exchangers/ghexc.h"
#include "engine/exchangers/pdist.h"
#include "engine/exchangers/shexc.h"
#include "engine/exchangers/theat.h"
#include "engine/vessels/atank.h"
#include "engine/vessels/btank.h"
#include "engine/vessels/cdtank.h"
#include "engine/vessels/dtank.h"
#include "engine/vessels/vessel_common.h"
#include "platform/text.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path kModel = fs::path(KESTRO_SOURCE_DIR) / "demo/plant/user";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Simulated minutes each row runs (half of it in the sanitizer build, which steps the plant
// several times slower).
constexpr double kRowMinutes = kSanitized ? 30 : 60;
// Steps in a row a stream's flow (above 0.05 kmol/h + 0.1 %: a trickle below what any read-out
// shows, such as a vent just cracked open or the reflux of a drum run dry, may tick between two
// values) or temperature (above 0.02 K) may change direction every step before it counts as a
// flicker: half a simulated minute (a
// valve's conductance tripled rings for a dozen seconds and dies away; the faults this harness
// was built to find flickered for minutes and hours).
constexpr int kFlickerSteps = 60;

const fs::path kFurnace = fs::path(KESTRO_SOURCE_DIR) / "demo/furnace/user";

// The hottest a fired heater's gas can be, K: above the adiabatic flame of methane in air (about
// 2230 K), which the firebox never reaches (its gas gives heat to the tubes and walls).
constexpr double kHottestFlame = 2300;

// What the plant holds and what crossed its boundary, per component, kmol.
struct Inventory {
    std::vector<double> held, in, out, overflowed;
};

// Watches a run step by step and keeps the first fault it finds.
class Watch {
public:
    explicit Watch(CKestroDoc& doc) : doc_(doc), model_(doc.model) {
        const int NC = model_.basic.NC;
        inv_.held.assign(NC, 0.0);
        inv_.in.assign(NC, 0.0);
        inv_.out.assign(NC, 0.0);
        inv_.overflowed.assign(NC, 0.0);
        FindTemperatureBounds();
        start_ = Held();
        const int n = model_.streams.count + 1;
        lastF_.assign(n, 0.0);
        lastT_.assign(n, 0.0);
        dF_.assign(n, 0.0);
        dT_.assign(n, 0.0);
        runF_.assign(n, 0);
        runT_.assign(n, 0);
        for (int k = 1; k < n; ++k) {
            lastF_[k] = model_.streams[k].F;
            lastT_[k] = model_.Current(k).T;
        }
        BeforeStep();
    }

    // Before a step: what the environment streams carry in it and what the overflows without a
    // stream will remove (the tanks' liquid as it stands before the step).
    void BeforeStep() {
        const int NC = model_.basic.NC;
        const double dt = model_.clock.stepHours;
        pendingIn_.assign(NC, 0.0);
        pendingOut_.assign(NC, 0.0);
        for (int k = 1; k <= model_.streams.count; ++k) {
            // The set the units read in the coming step.
            const StreamRecord& s = model_.streams[k];
            const ValueSet& v = s.set[model_.clock.next];
            if (s.from == 0)
                for (int c = 0; c < NC; ++c) pendingIn_[c] += dt * s.F * v.x[c];
            if (s.to == 0)
                for (int c = 0; c < NC; ++c) pendingOut_[c] += dt * s.F * v.x[c];
        }
        atankBefore_.clear();
        for (const AtankRecord& r : Atanks())
            atankBefore_.push_back({r.overflowed, std::vector<double>(r.x, r.x + NC)});
        btankBefore_.clear();
        for (const BtankRecord& r : Btanks())
            btankBefore_.push_back({r.overflowed, std::vector<double>(r.x, r.x + NC)});
    }

    void AfterStep() {
        ++steps_;
        const int NC = model_.basic.NC;
        for (int c = 0; c < NC; ++c) {
            inv_.in[c] += pendingIn_[c];
            inv_.out[c] += pendingOut_[c];
        }
        auto count = [&](double before, double after, const double* x) {
            for (int c = 0; c < NC; ++c) inv_.overflowed[c] += (after - before) * x[c];
        };
        // ATANK removes its excess before the step's balance, with the composition it had.
        auto a = Atanks();
        for (std::size_t i = 0; i < a.size() && i < atankBefore_.size(); ++i)
            count(atankBefore_[i].amount, a[i].overflowed, atankBefore_[i].x.data());
        auto b = Btanks();
        for (std::size_t i = 0; i < b.size() && i < btankBefore_.size(); ++i)
            count(btankBefore_[i].amount, b[i].overflowed, btankBefore_[i].x.data());
        CheckStreams();
        CheckUnits();
        BeforeStep();
    }

    // The plant's component balance: the largest error of a component's change against what
    // came in, went out and overflowed, relative to the plant's largest holdup or throughput
    // (a trace component is measured against the plant, not against itself).
    double BalanceError() const {
        const std::vector<double> now = Held();
        double scale = 1e-9, worst = 0;
        for (std::size_t c = 0; c < now.size(); ++c) {
            scale = std::max({scale, start_[c], now[c], inv_.in[c], inv_.out[c]});
            const double change = now[c] - start_[c];
            worst = std::max(worst,
                             std::fabs(change - (inv_.in[c] - inv_.out[c] - inv_.overflowed[c])));
        }
        return worst / scale;
    }

    double OverflowedTotal() const {
        double sum = 0;
        for (double v : inv_.overflowed) sum += v;
        return sum;
    }

    const std::string& fault() const { return fault_; }
    // The longest run of steps in which a stream's flow or temperature changed sign of change
    // every step by more than the threshold, and the stream.
    int longestFlicker() const { return longestFlicker_; }
    const std::string& flickerText() const { return flickerText_; }

    double Tlo = 0, Thi = 0; // K

private:
    struct Before {
        double amount;
        std::vector<double> x;
    };

    std::vector<AtankRecord>& AtankRecords() const {
        return dynamic_cast<CAtank&>(doc_.families[CAtank::kType]).records;
    }
    std::vector<AtankRecord> Atanks() const {
        auto& r = AtankRecords();
        return std::vector<AtankRecord>(r.begin() + 1, r.end());
    }
    std::vector<BtankRecord> Btanks() const {
        auto& r = dynamic_cast<CBtank&>(doc_.families[CBtank::kType]).records;
        return std::vector<BtankRecord>(r.begin() + 1, r.end());
    }

    std::vector<TheatRecord> Heaters() const {
        auto& r = dynamic_cast<CTheat&>(doc_.families[CTheat::kType]).records;
        return std::vector<TheatRecord>(r.begin() + 1, r.end());
    }

    std::vector<CondensRecord> Condensers() const {
        auto& r = dynamic_cast<CCondens&>(doc_.families[CCondens::kType]).records;
        return std::vector<CondensRecord>(r.begin() + 1, r.end());
    }

    const CPlatdist& Columns() const {
        return dynamic_cast<CPlatdist&>(doc_.families[CPlatdist::kType]);
    }

    std::vector<double> Held() const {
        const int NC = model_.basic.NC;
        std::vector<double> h(NC, 0.0);
        for (const AtankRecord& r : Atanks())
            for (int c = 0; c < NC; ++c) h[c] += r.M * r.x[c];
        for (const BtankRecord& r : Btanks())
            for (int c = 0; c < NC; ++c) h[c] += r.M * r.z[c];
        const auto& drums = dynamic_cast<CDtank&>(doc_.families[CDtank::kType]).records;
        for (std::size_t i = 1; i < drums.size(); ++i)
            for (int c = 0; c < NC; ++c)
                h[c] += drums[i].vapour.M * drums[i].vapour.x[c] +
                        drums[i].liquid.M * drums[i].liquid.x[c];
        for (const CondensRecord& r : Condensers())
            for (int c = 0; c < NC; ++c)
                h[c] += r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
        const auto& nodes = dynamic_cast<CPnode&>(doc_.families[CPnode::kType]).records;
        for (std::size_t i = 1; i < nodes.size(); ++i)
            for (int c = 0; c < NC; ++c) h[c] += nodes[i].contents.M * nodes[i].contents.x[c];
        const CPlatdist& columns = Columns();
        for (int i = 1; i <= columns.count; ++i)
            for (int c = 0; c < NC; ++c) h[c] += columns.ComponentHeld(i, c);
        return h;
    }

    // The coldest and the hottest the plant can reach: the supplies, the heaters' sources and
    // the surroundings, K.
    void FindTemperatureBounds() {
        Tlo = Thi = model_.sys.referenceT;
        for (int k = 1; k <= model_.streams.count; ++k)
            if (model_.streams[k].from == 0) {
                Tlo = std::min(Tlo, model_.Current(k).T);
                Thi = std::max(Thi, model_.Current(k).T);
            }
        const auto& heaters = dynamic_cast<CShexc&>(doc_.families[CShexc::kType]).records;
        for (std::size_t i = 1; i < heaters.size(); ++i) {
            Tlo = std::min(Tlo, heaters[i].Ts);
            Thi = std::max(Thi, heaters[i].Ts);
        }
        for (const BtankRecord& r : Btanks()) {
            if (r.UA1 > 0) Tlo = std::min(Tlo, r.T1), Thi = std::max(Thi, r.T1);
            if (r.UA2 > 0) Tlo = std::min(Tlo, r.T2), Thi = std::max(Thi, r.T2);
        }
        for (const AtankRecord& r : Atanks()) {
            if (r.UA1 > 0) Tlo = std::min(Tlo, r.T1), Thi = std::max(Thi, r.T1);
            if (r.UA2 > 0) Tlo = std::min(Tlo, r.T2), Thi = std::max(Thi, r.T2);
        }
        // The drum never falls below its floor of 25 C.
        Thi = std::max(Thi, CDtank::kLeastTemperature);
        // A flame is hotter than any supply.
        if (!Heaters().empty()) Thi = std::max(Thi, kHottestFlame);
    }

    void Fail(const std::string& text) {
        if (fault_.empty())
            fault_ = "step " + std::to_string(steps_) + " (" +
                     std::to_string(model_.clock.simHours) + " h): " + text;
    }

    void CheckTemperature(const std::string& what, double T) {
        if (!std::isfinite(T)) return Fail(what + " T is not finite");
        if (T < Tlo - 0.5 || T > Thi + 0.5)
            Fail(what + " T " + std::to_string(T) + " K outside " + std::to_string(Tlo) + ".." +
                 std::to_string(Thi));
    }

    void CheckStreams() {
        const int NC = model_.basic.NC;
        for (int k = 1; k <= model_.streams.count; ++k) {
            const StreamRecord& s = model_.streams[k];
            const ValueSet& v = model_.Current(k);
            const std::string name = s.name;
            for (double x : {s.F, s.Pfr, s.Pto, v.T, v.P, v.V, v.E})
                if (!std::isfinite(x)) return Fail(name + " has a value that is not finite");
            for (int c = 0; c < NC; ++c)
                if (!std::isfinite(v.x[c])) return Fail(name + " composition not finite");
            if (s.Pfr < 0 || s.Pto < 0 || v.P < 0) Fail(name + " negative pressure");
            CheckTemperature(name, v.T);
            Flicker(k, s.F, 5e-2 + 1e-3 * std::fabs(s.F), lastF_, dF_, runF_, name + " F");
            Flicker(k, v.T, 0.02, lastT_, dT_, runT_, name + " T");
        }
    }

    // A change of sign of the step-to-step change, both changes above the threshold.
    void Flicker(int k, double value, double threshold, std::vector<double>& last,
                 std::vector<double>& d, std::vector<int>& run, const std::string& what) {
        const double change = value - last[k];
        const bool flick =
            std::fabs(change) > threshold && std::fabs(d[k]) > threshold && change * d[k] < 0;
        run[k] = flick ? run[k] + 1 : 0;
        if (run[k] > longestFlicker_) {
            longestFlicker_ = run[k];
            char text[160];
            std::snprintf(text, sizeof text, "%s at %.4f h: %g -> %g", what.c_str(),
                          model_.clock.simHours, last[k], value);
            flickerText_ = text;
        }
        d[k] = change;
        last[k] = value;
    }

    // The units' own values watched for flicker: the drum's duty, level, pressure and
    // temperature, the exchangers' duties, the tanks' levels and pressures.
    void UnitFlicker() {
        std::vector<std::pair<std::string, double>> v;
        const auto& drums = dynamic_cast<CDtank&>(doc_.families[CDtank::kType]).records;
        for (std::size_t i = 1; i < drums.size(); ++i) {
            const std::string name(drums[i].name, strnlen(drums[i].name, sizeof drums[i].name));
            v.push_back({name + " Q", drums[i].Q / 3600}); // kW
            v.push_back({name + " L", 1000 * drums[i].L}); // mm
            v.push_back({name + " P", drums[i].vapour.P});
        }
        for (const CondensRecord& r : Condensers()) {
            const std::string name(r.name, strnlen(r.name, sizeof r.name));
            v.push_back({name + " Q", r.Q / 3600}); // kW
            v.push_back({name + " L", 1000 * r.L}); // mm
            v.push_back({name + " P", r.vapour.P});
        }
        for (const TheatRecord& r : Heaters()) {
            const std::string name(r.name, strnlen(r.name, sizeof r.name));
            v.push_back({name + " T1", r.zone[0].T});
            v.push_back({name + " T2", r.zone[1].T});
            v.push_back({name + " P", r.P});
            v.push_back({name + " released", r.released / 3600}); // kW
        }
        for (const AtankRecord& r : Atanks())
            v.push_back({std::string(r.name, strnlen(r.name, 12)) + " L", 1000 * r.L});
        for (const BtankRecord& r : Btanks()) {
            v.push_back({std::string(r.name, strnlen(r.name, 12)) + " L", 1000 * r.L});
            v.push_back({std::string(r.name, strnlen(r.name, 12)) + " P", r.P});
        }
        const CPlatdist& columns = Columns();
        for (int i = 1; i <= columns.count; ++i) {
            const PdistRecord& r = columns.records[i];
            const std::string name(r.name, strnlen(r.name, sizeof r.name));
            v.push_back({name + " LEVEL", 1000 * r.level}); // mm
            for (int j = 1; j <= r.N; ++j) {
                const PdistTray& t = columns.tray(i, j);
                const std::string tray = name + " tray " + std::to_string(j);
                v.push_back({tray + " T", t.T});
                v.push_back({tray + " P", t.P});
                v.push_back({tray + " V", t.V}); // kmol/h
            }
        }
        const auto& heaters = dynamic_cast<CShexc&>(doc_.families[CShexc::kType]).records;
        for (std::size_t i = 1; i < heaters.size(); ++i)
            v.push_back({std::string(heaters[i].name, strnlen(heaters[i].name, 12)) + " DUTY",
                         heaters[i].Q / (3600 * model_.clock.stepHours)}); // kW
        if (unitLast_.size() != v.size()) {
            unitLast_.assign(v.size(), 0.0);
            unitD_.assign(v.size(), 0.0);
            unitRun_.assign(v.size(), 0);
            for (std::size_t k = 0; k < v.size(); ++k) unitLast_[k] = v[k].second;
            return;
        }
        for (std::size_t k = 0; k < v.size(); ++k)
            Flicker(static_cast<int>(k), v[k].second, 1e-3 * (1 + std::fabs(v[k].second)),
                    unitLast_, unitD_, unitRun_, v[k].first);
    }

    void CheckUnits() {
        UnitFlicker();
        for (const AtankRecord& r : Atanks()) {
            if (!(r.M >= 0) || !(r.P >= 0)) Fail(std::string(r.name, 12) + " holdup or P");
            CheckTemperature(std::string(r.name, strnlen(r.name, 12)), r.T);
        }
        for (const BtankRecord& r : Btanks()) {
            if (!(r.M >= 0) || !(r.P >= 0) || !(r.ML >= 0) || !(r.MV >= 0))
                Fail(std::string(r.name, strnlen(r.name, 12)) + " holdup or P");
            CheckTemperature(std::string(r.name, strnlen(r.name, 12)), r.T);
        }
        for (const TheatRecord& r : Heaters()) {
            const std::string name(r.name, strnlen(r.name, sizeof r.name));
            for (int z = 0; z < 2; ++z) {
                if (!(r.zone[z].M >= 0)) Fail(name + " zone holdup");
                CheckTemperature(name + " zone", r.zone[z].T);
                CheckTemperature(name + " tube metal", r.Tm[z]);
            }
            if (!(r.P >= 0) || !std::isfinite(r.released)) Fail(name + " P or heat released");
        }
        for (const CondensRecord& r : Condensers()) {
            const std::string name(r.name, strnlen(r.name, sizeof r.name));
            if (!(r.vapour.M >= 0) || !(r.liquid.M >= 0) || !(r.vapour.P >= 0) ||
                !(r.condensation.M >= 0))
                Fail(name + " holdup, P or condensation");
            if (!std::isfinite(r.Q)) Fail(name + " Q not finite");
            CheckTemperature(name, r.vapour.T);
            CheckTemperature(name + " condensate", r.liquid.T);
        }
        const CPlatdist& columns = Columns();
        for (int i = 1; i <= columns.count; ++i) {
            const PdistRecord& r = columns.records[i];
            const std::string name(r.name, strnlen(r.name, sizeof r.name));
            if (!(r.nTop >= 0)) Fail(name + " top gas amount");
            for (int j = 1; j <= r.N; ++j) {
                const PdistTray& t = columns.tray(i, j);
                const std::string tray = name + " tray " + std::to_string(j);
                if (!(t.M >= 0) || !(t.P >= 0) || !(t.L >= 0) || !(t.V >= 0))
                    Fail(tray + " holdup, P or flow");
                CheckTemperature(tray, t.T);
            }
        }
        const auto& drums = dynamic_cast<CDtank&>(doc_.families[CDtank::kType]).records;
        for (std::size_t i = 1; i < drums.size(); ++i) {
            const DtankRecord& r = drums[i];
            const std::string name(r.name, strnlen(r.name, sizeof r.name));
            if (!(r.vapour.M >= 0) || !(r.liquid.M >= 0) || !(r.vapour.P >= 0))
                Fail(name + " holdup or P");
            if (!std::isfinite(r.Q) || !std::isfinite(r.E)) Fail(name + " Q or E not finite");
            CheckTemperature(name, r.vapour.T);
        }
    }

    CKestroDoc& doc_;
    Model& model_;
    Inventory inv_;
    std::vector<double> start_;
    std::vector<Before> atankBefore_, btankBefore_;
    std::vector<double> pendingIn_, pendingOut_; // kmol the coming step brings and takes
    std::vector<double> lastF_, lastT_, dF_, dT_;
    std::vector<int> runF_, runT_;
    std::vector<double> unitLast_, unitD_;
    std::vector<int> unitRun_;
    int longestFlicker_ = 0;
    std::string flickerText_;
    std::string fault_;
    long steps_ = 0;
};

struct Row {
    const char* name;
    const char* actions; // script lines, as startup.ctl holds them
};

const Row kRows[] = {
    {"SteadyState", ""},
    {"FeedSetPointUp", "set FIC101.SV 60"},
    {"FeedSetPointDown", "set FIC101.SV 30"},
    {"DrumTemperatureUp", "set TIC105.SV 105"},
    {"DrumTemperatureDown", "set TIC105.SV 90"},
    {"DrumPressureUp", "set PIC102.SV 180"},
    {"DrumLevelUp", "set LIC103.SV 70"},
    {"VapourValveSlammedOpen", "mode PIC102 man\nset PIC102.MV 1"},
    {"FeedValveSlammedOpen", "mode FIC101 man\nset FIC101.MV 1"},
    {"HeaderDrainSlammedOpen", "set HC103 1"},
    {"SteamValveSlammedOpen", "mode TIC105 man\nset TIC105.MV 1"},
    {"PumpTrip", "off XS101"},
    {"LossOfCondenserCooling", "set HC108 0"},
    {"CondenserPurgeShut", "set HC109 0"},
    {"LossOfProductCooling", "set HC107 0"},
    {"LossOfHeating", "off XS105"},
    // The classic mistake: the drum drained with its steam on.
    {"DrumDrainedWithSteamOn", "mode LIC103 man\nmode FIC104 man\nset FIC104.MV 1"},
    // The bottoms shut: the drum fills up to its full-drum rule.
    {"DrumOverfilled", "mode LIC103 man\nmode FIC104 man\nset FIC104.MV 0"},
    {"CondenserDrumDrained", "mode LIC109 man\nset LIC109.MV 1"},
    // The condensate pump stopped: the drum fills, its tubes flood and the vent opens.
    {"CondenserDrumFlooded", "mode LIC109 man\nset LIC109.MV 0"},
    {"FeedTankDrained", "mode LIC100 man\nset LIC100.MV 0"},
    {"Fault2PumpTrip", "cmd 5 2"},
    {"Fault3BottomsValveStuck", "cmd 5 3"},
    {"Fault4LossOfHeating", "cmd 5 4"},
    {"Fault5PressureControllerFrozen", "cmd 5 5"},
    {"Fault6VapourLineLeak", "cmd 5 6"},
    {"Fault7LossOfCooling", "cmd 5 7"},
    {"Fault8FeedValveStuck", "cmd 5 8"},
    {"Fault9PumpWear", "cmd 5 9"},
};

class DemoScenario : public testing_support::LoadedDocTest {
protected:
    fs::path ModelSource() const override { return kModel; }

    void PlayText(const std::string& text, play::DocExecutor& executor) {
        demo_testing::ExpectPlayed(play::ParseText(platform::Utf8ToGbk(text), "row"), executor);
    }

    std::string Image() {
        StateStream s = StateStream::Saving();
        doc().TransferItems(s);
        return s.image();
    }

    void Restore(const std::string& image) {
        StateStream restore = StateStream::Restoring(image);
        doc().TransferItems(restore);
        ASSERT_TRUE(restore.ok());
    }

    // A row's actions, then `minutes` simulated minutes.
    void PlayRow(const Row& row, double minutes, play::DocExecutor& executor) {
        PlayText(std::string(row.actions) + "\nwait " + std::to_string(minutes), executor);
    }
};

TEST_F(DemoScenario, StartUpReachesTheSteadyStateAndEveryRowStaysSound) {
    play::DocExecutor executor(doc());
    {
        // The start-up itself, from cold, checked like every row.
        Watch watch(doc());
        executor.afterTick = [&] { watch.AfterStep(); };
        demo_testing::PlayStartUp(kModel / "startup.ctl", executor);
        EXPECT_EQ(watch.fault(), "");
        EXPECT_LT(watch.BalanceError(), 1e-6);
        EXPECT_EQ(watch.OverflowedTotal(), 0);
        EXPECT_LT(watch.longestFlicker(), kFlickerSteps) << watch.flickerText();
        std::printf("start-up: %.2f h, longest flicker %d steps (%s)\n", doc().model.clock.simHours,
                    watch.longestFlicker(), watch.flickerText().c_str());
    }
    const std::string steady = Image();

    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Restore(steady));
        Watch watch(doc());
        executor.afterTick = [&] { watch.AfterStep(); };
        PlayRow(row, kRowMinutes, executor);
        EXPECT_EQ(watch.fault(), "");
        // A unit without holdup (an exchanger) hands its inlet's composition on a step later
        // while the valve gives both streams the flow of the step: as flow and composition
        // change together, a few millionths of the plant's throughput go astray in an hour.
        EXPECT_LT(watch.BalanceError(), std::string(row.actions).empty() ? 1e-6 : 1e-5);
        EXPECT_LT(watch.longestFlicker(), kFlickerSteps) << watch.flickerText();
        std::printf("%-32s balance %.2e overflow %.3f kmol, flicker %d (%s)\n", row.name,
                    watch.BalanceError(), watch.OverflowedTotal(), watch.longestFlicker(),
                    watch.flickerText().c_str());
    }
}

// FIC101 has no cascade master: "mode FIC101 cas" is refused, and FIC104 (under LIC103) takes
// it.
TEST_F(DemoScenario, CascadeOnlyWhereThereIsAMaster) {
    play::DocExecutor executor(doc());
    play::PlayResult r = play::Play(play::ParseText("mode FIC101 cas\n", "t.ctl"), executor);
    EXPECT_NE(r.error.find("FIC101 has no cascade master: cas refused"), std::string::npos)
        << r.error;
    r = play::Play(play::ParseText("mode FIC104 cas\n", "t.ctl"), executor);
    EXPECT_EQ(r.error, "");
}

// After the reference start-up the plant holds its steady state for a day: every stream's
// flow, temperature and pressure the same at the end as half a day before, the component
// balance closed, nothing lost at an overflow.
TEST_F(DemoScenario, HoldsItsSteadyStateForADay) {
    play::DocExecutor executor(doc());
    demo_testing::PlayStartUp(kModel / "startup.ctl", executor);
    Watch watch(doc());
    executor.afterTick = [&] { watch.AfterStep(); };
    const double hours = 24;
    const Model& model = doc().model;
    struct Values {
        double F, T, P;
    };
    auto values = [&] {
        std::vector<Values> v;
        for (int k = 1; k <= model.streams.count; ++k)
            v.push_back({model.streams[k].F, model.Current(k).T, model.Current(k).P});
        return v;
    };
    executor.Advance(hours / 2 * 60);
    const std::vector<Values> half = values();
    executor.Advance(hours / 2 * 60);
    const std::vector<Values> end = values();
    EXPECT_EQ(watch.fault(), "");
    EXPECT_LT(watch.BalanceError(), 1e-6);
    EXPECT_EQ(watch.OverflowedTotal(), 0);
    EXPECT_LT(watch.longestFlicker(), kFlickerSteps) << watch.flickerText();
    for (int k = 1; k <= model.streams.count; ++k) {
        const Values& a = half[k - 1];
        const Values& b = end[k - 1];
        SCOPED_TRACE(model.streams[k].name);
        EXPECT_NEAR(b.F, a.F, 1e-3 * (1 + std::fabs(a.F))); // kmol/h
        EXPECT_NEAR(b.T, a.T, 0.05);                        // K
        EXPECT_NEAR(b.P, a.P, 1e-3 * a.P);                  // kPa
    }
    // Energy at the steady state, kJ/h: what each exchanger and the jacket give is what the
    // other side takes, through the steam's condensation too, and the drum's enthalpy flows
    // balance its jacket duty.
    auto stream = [&](const char* name) { return model.streams.FindStream(name); };
    auto flowE = [&](const char* name) { // kJ/h carried, at the set the units read next
        const StreamRecord& st = model.streams[stream(name)];
        return st.F * st.set[model.clock.next].E;
    };
    const GhexcRecord& cooler = dynamic_cast<CGhexc&>(doc().families[CGhexc::kType]).records[1];
    const ShexcRecord& heater = dynamic_cast<CShexc&>(doc().families[CShexc::kType]).records[1];
    const DtankRecord& drum = dynamic_cast<CDtank&>(doc().families[CDtank::kType]).records[1];
    const double coolerGives = flowE("L101") - flowE("L102");
    EXPECT_NEAR(coolerGives, cooler.Q, 1e-6 * cooler.Q);
    EXPECT_NEAR(flowE("CWR") - flowE("CW"), cooler.Q, 1e-6 * cooler.Q);
    const double heaterDuty = heater.Q / model.clock.stepHours; // kJ/h
    EXPECT_NEAR(flowE("F102") - flowE("F101"), heaterDuty, 1e-6 * heaterDuty);
    const double jacketGives = flowE("STM") - flowE("COND"); // the steam's condensation
    EXPECT_NEAR(jacketGives, -drum.Q, 1e-6 * jacketGives);
    const double drumTakes = flowE("V101") + flowE("L101") - flowE("F102");
    EXPECT_NEAR(drumTakes, -drum.Q, 1e-6 * jacketGives);
    // The condenser drum: what the vapour gives up as it condenses (and the purge carries off)
    // is what its cooling water takes (no heat lost to the air).
    const CondensRecord& condenser =
        dynamic_cast<CCondens&>(doc().families[CCondens::kType]).records[1];
    const double condenserGives = flowE("V101") - flowE("R101L") - flowE("R101V");
    EXPECT_NEAR(condenserGives, condenser.Q, 1e-6 * condenser.Q);
    EXPECT_NEAR(flowE("CWCR") - flowE("CWC"), condenser.Q, 1e-6 * condenser.Q);
    // The whole plant, kJ/h: what every stream across its boundary brings (the supply, steam
    // and cooling water) less what leaves (the products, the purge, condensate and cooling water
    // returns), plus the preheater's heating medium and what the feed tank's wall takes from
    // the surroundings, is nothing at the steady state: no heat made or lost between the units.
    double boundary = 0;
    for (int k = 1; k <= model.streams.count; ++k) {
        const StreamRecord& st = model.streams[k];
        const double carried = st.F * st.set[model.clock.next].E;
        if (st.from == 0) boundary += carried;
        if (st.to == 0) boundary -= carried;
    }
    const AtankRecord& tank = dynamic_cast<CAtank&>(doc().families[CAtank::kType]).records[1];
    const double ambient =
        3600 * AmbientHeat(model.sys.referenceT, tank.T, tank.kloss, tank.surface); // kJ/h
    EXPECT_LT(ambient, 0) << "the warm feed tank loses heat to the air";
    const double scale = std::fabs(drum.Q) + condenser.Q + cooler.Q + heaterDuty; // kJ/h
    EXPECT_NEAR(boundary + heaterDuty + ambient, 0, 1e-6 * scale);
    if (std::getenv("KESTRO_PRINT_STEADY")) {
        std::printf("balance %.3g; energy: cooler %.3g, heater %.3g, jacket %.3g, drum %.3g\n",
                    watch.BalanceError(), (coolerGives - cooler.Q) / cooler.Q,
                    (flowE("F102") - flowE("F101") - heaterDuty) / heaterDuty,
                    (jacketGives + drum.Q) / jacketGives, (drumTakes + drum.Q) / jacketGives);
        std::printf("whole plant %.3g (feed tank to the air %.1f kW)\n",
                    (boundary + heaterDuty + ambient) / scale, ambient / 3600);
        std::printf("condenser %.3g, its cooling water %.3g\n",
                    (condenserGives - condenser.Q) / condenser.Q,
                    (flowE("CWCR") - flowE("CWC") - condenser.Q) / condenser.Q);
        for (int k = 1; k <= model.streams.count; ++k)
            std::printf("%-6s F %8.3f kmol/h T %7.2f C P %8.2f kPa V %.3f x %.4f %.4f %.4f\n",
                        model.streams[k].name, model.streams[k].F, model.Current(k).T - 273.15,
                        model.Current(k).P, model.Current(k).V, model.Current(k).x[0],
                        model.Current(k).x[1], model.Current(k).x[2]);
        const ControlElements& e = doc().elements;
        for (int i = 1; i <= e.regulators.table.count; ++i)
            std::printf("%-7s PV %8.3f SV %8.3f MV %.4f\n", e.regulators[i].name,
                        e.regulators[i].PV, e.regulators[i].SV, e.regulators[i].MV);
        for (int i = 1; i <= e.gauges.count; ++i)
            std::printf("%-7s PV %10.3f\n", e.gauges[i].name, e.gauges[i].PV);
    }
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// The fired heater exercise under the same watch: started up by its reference script
// (furnace/user/startup.ctl), then each row from the steady state for a simulated hour. Its
// components react (the fuel burns, the toluene hydrodealkylates), so instead of the component
// balance the firebox's carbon, hydrogen, oxygen and nitrogen close: what the fuel, the air and
// a leak bring, less what the flue gas takes, is what the firebox's zones come to hold.
class FurnaceScenario : public DemoScenario {
protected:
    fs::path ModelSource() const override { return kFurnace; }
};

// Atoms per molecule of CH4 O2 N2 CO2 H2O H2 C7H8 C6H6: carbon, hydrogen, oxygen, nitrogen.
constexpr int kFurnaceComponents = 8;
constexpr double kFurnaceAtoms[4][kFurnaceComponents] = {{1, 0, 0, 1, 0, 0, 7, 6},
                                                         {4, 0, 0, 0, 2, 2, 8, 6},
                                                         {0, 2, 0, 2, 1, 0, 0, 0},
                                                         {0, 0, 2, 0, 0, 0, 0, 0}};

// The firebox's atom balance, step by step.
class FireboxBalance {
public:
    explicit FireboxBalance(CKestroDoc& doc)
        : model_(doc.model),
          heater_(dynamic_cast<CTheat&>(doc.families[CTheat::kType]).records[1]) {
        for (const char* name : {"FG", "AIR", "LEAK"})
            feeds_.push_back(model_.streams.FindStream(name));
        flue_ = model_.streams.FindStream("FLUE");
        for (int e = 0; e < 4; ++e) start_[e] = Held(e);
        BeforeStep();
    }

    void AfterStep() {
        for (int e = 0; e < 4; ++e) net_[e] += pending_[e];
        BeforeStep();
    }

    // The largest error of an element's change, relative to what came in or is held.
    double Error() const {
        double worst = 0;
        for (int e = 0; e < 4; ++e) {
            const double scale = std::max({1e-9, start_[e], Held(e), in_[e]});
            worst = std::max(worst, std::fabs(Held(e) - start_[e] - net_[e]) / scale);
        }
        return worst;
    }

private:
    static double Atoms(const double* x, int e) {
        double n = 0;
        for (int c = 0; c < kFurnaceComponents; ++c) n += kFurnaceAtoms[e][c] * x[c];
        return n;
    }
    double Held(int e) const {
        return heater_.zone[0].M * Atoms(heater_.zone[0].x, e) +
               heater_.zone[1].M * Atoms(heater_.zone[1].x, e);
    }
    // What the coming step moves: the flows the valves set, the sets the units read.
    void BeforeStep() {
        const double dt = model_.clock.stepHours;
        const int set = model_.clock.next;
        for (int e = 0; e < 4; ++e) {
            double in = 0;
            for (int k : feeds_) in += model_.streams[k].F * Atoms(model_.streams[k].set[set].x, e);
            const double out = model_.streams[flue_].F * Atoms(model_.streams[flue_].set[set].x, e);
            pending_[e] = dt * (in - out);
            in_[e] += dt * in;
        }
    }

    const Model& model_;
    const TheatRecord& heater_;
    std::vector<int> feeds_;
    int flue_ = 0;
    double start_[4] = {}, net_[4] = {}, pending_[4] = {}, in_[4] = {};
};

// Simulated minutes each fired heater row runs (a quarter of it in the sanitizer build: the
// heater's zones, coils and reactor step slower than the demo plant).
constexpr double kFurnaceRowMinutes = kSanitized ? 15 : 60;

const Row kFurnaceRows[] = {
    {"SteadyState", ""},
    {"OutletSetPointUp", "set TIC201.SV 650"},
    {"OutletSetPointDown", "set TIC201.SV 550"},
    {"FeedSetPointUp", "set FIC205.SV 700"},
    {"FeedSetPointDown", "set FIC205.SV 450"},
    {"FuelValveSlammedOpen", "mode TIC201 man\nset TIC201.MV 1"},
    // Firing on with the process flow gone: the coils heat up towards the firebox.
    {"FeedValveSlammedShut", "mode FIC205 man\nset FIC205.MV 0"},
    {"AirRegisterThrottled", "set HC202 0.2"},
    {"StackDamperShut", "set HC204 0"},
    {"LossOfCoolingWater", "set HC208 0"},
    {"Fault2FlameOut", "cmd 5 2"},
    {"Fault3FuelTrip", "cmd 5 3"},
    {"Fault4LossOfAir", "cmd 5 4"},
    {"Fault5TubeLeak", "cmd 5 5"},
    {"Fault6FeedValveStuck", "cmd 5 6"},
    {"Fault7LossOfCooling", "cmd 5 7"},
};

TEST_F(FurnaceScenario, StartUpReachesTheSteadyStateAndEveryRowStaysSound) {
    play::DocExecutor executor(doc());
    {
        Watch watch(doc());
        FireboxBalance firebox(doc());
        executor.afterTick = [&] {
            watch.AfterStep();
            firebox.AfterStep();
        };
        demo_testing::PlayStartUp(kFurnace / "startup.ctl", executor);
        EXPECT_EQ(watch.fault(), "");
        EXPECT_LT(firebox.Error(), 1e-6);
        EXPECT_LT(watch.longestFlicker(), kFlickerSteps) << watch.flickerText();
        std::printf("start-up: %.2f h, firebox balance %.2e, longest flicker %d steps (%s)\n",
                    doc().model.clock.simHours, firebox.Error(), watch.longestFlicker(),
                    watch.flickerText().c_str());
    }
    const std::string steady = Image();
    for (const Row& row : kFurnaceRows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Restore(steady));
        Watch watch(doc());
        FireboxBalance firebox(doc());
        executor.afterTick = [&] {
            watch.AfterStep();
            firebox.AfterStep();
        };
        PlayRow(row, kFurnaceRowMinutes, executor);
        EXPECT_EQ(watch.fault(), "");
        EXPECT_LT(firebox.Error(), 1e-6);
        EXPECT_LT(watch.longestFlicker(), kFlickerSteps) << watch.flickerText();
        std::printf("%-24s firebox balance %.2e, flicker %d (%s)\n", row.name, firebox.Error(),
                    watch.longestFlicker(), watch.flickerText().c_str());
    }
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// The methanol-water column exercise under the same watch: its reference start-up
// (column/user/startup.ctl) from cold, then each row from the steady state. The component
// balance counts the trays and the column's top space and the condenser drum; the reboiler holds
// energy, not material (its outlet carries its inlet's composition).
const fs::path kColumn = fs::path(KESTRO_SOURCE_DIR) / "demo/column/user";

class ColumnScenario : public DemoScenario {
protected:
    fs::path ModelSource() const override { return kColumn; }
};

// Simulated minutes each column row runs (a quarter of it in the sanitizer build: twenty trays
// at half-second steps).
constexpr double kColumnRowMinutes = kSanitized ? 15 : 60;
// Steps of flicker allowed in a column row: a simulated minute. When the boil-up dies (the
// heating lost) the vapour line between the column's top and the condenser passes its last
// trickle on alternate steps for about half a minute: a valve stops at once when its pressure
// difference turns, and its lag acts only as it opens again.
constexpr int kColumnFlickerSteps = 120;

const Row kColumnRows[] = {
    {"SteadyState", ""},
    {"FeedSetPointUp", "set FIC101.SV 60"},
    {"FeedSetPointDown", "set FIC101.SV 35"},
    // The feed preheated to its bubble point and beyond: part of it enters as vapour.
    {"PreheatSetPointUp", "set TIC101.SV 85"},
    {"TopPressureUp", "set PIC102.SV 110"},
    // More distillate than the feed brings methanol: water climbs the column.
    {"DistillateSetPointUp", "set FIC105.SV 18"},
    {"SteamSetPointUp", "set FIC109.SV 55"},
    {"SteamSetPointDown", "set FIC109.SV 30"},
    {"BottomLevelUp", "set LIC108.SV 75"},
    {"DrumLevelUp", "set LIC105.SV 60"},
    {"SteamValveSlammedOpen", "mode FIC109 man\nset FIC109.MV 1"},
    {"FeedValveSlammedOpen", "mode FIC101 man\nset FIC101.MV 1"},
    // The reflux wide open: the condenser drum drains and the reflux pump runs dry.
    {"RefluxValveSlammedOpen", "mode FIC104 man\nset FIC104.MV 1"},
    // The distillate wide open: the drum drains to the product tank.
    {"DistillateValveSlammedOpen", "mode FIC105 man\nset FIC105.MV 1"},
    // The bottoms wide open: the column's bottom drains and the reboiler runs dry with its
    // steam on.
    {"BottomDrainedWithSteamOn", "mode LIC108 man\nset LIC108.MV 1"},
    // The bottoms shut: the column's bottom fills up into the trays.
    {"BottomsShut", "mode LIC108 man\nset LIC108.MV 0"},
    {"LossOfCoolingWater", "set HC111 0"},
    {"LossOfHeating", "off XS109"},
    {"Fault2LossOfReflux", "cmd 5 2"},
    {"Fault3SteamFailure", "cmd 5 3"},
    {"Fault4Flooding", "cmd 5 4"},
    {"Fault5FeedComposition", "cmd 5 5"},
    {"Fault6LossOfCooling", "cmd 5 6"},
};

TEST_F(ColumnScenario, StartUpReachesTheSteadyStateAndEveryRowStaysSound) {
    play::DocExecutor executor(doc());
    {
        Watch watch(doc());
        executor.afterTick = [&] { watch.AfterStep(); };
        demo_testing::PlayStartUp(kColumn / "startup.ctl", executor);
        EXPECT_EQ(watch.fault(), "");
        EXPECT_LT(watch.BalanceError(), 1e-5); // the same lags while the bottom fills and heats
        EXPECT_EQ(watch.OverflowedTotal(), 0);
        EXPECT_LT(watch.longestFlicker(), kFlickerSteps) << watch.flickerText();
        std::printf("start-up: %.2f h, balance %.2e, longest flicker %d steps (%s)\n",
                    doc().model.clock.simHours, watch.BalanceError(), watch.longestFlicker(),
                    watch.flickerText().c_str());
    }
    const std::string steady = Image();
    for (const Row& row : kColumnRows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(Restore(steady));
        Watch watch(doc());
        executor.afterTick = [&] { watch.AfterStep(); };
        PlayRow(row, kColumnRowMinutes, executor);
        EXPECT_EQ(watch.fault(), "");
        // The reboiler's circulation (about 220 kmol/h) passes its node and its exchanger, each
        // handing its inlet's composition on a step late: when the bottom's composition moves
        // by 0.27 (the heating lost), 2 x 220/7200 x 0.27 = 0.017 kmol go astray, about 5e-4 of
        // what the plant holds; they do not grow with time. (The row without an action too:
        // the start-up ends before the bottom's composition has settled.)
        EXPECT_LT(watch.BalanceError(), 1e-3);
        EXPECT_LT(watch.longestFlicker(), kColumnFlickerSteps) << watch.flickerText();
        std::printf("%-28s balance %.2e, flicker %d (%s)\n", row.name, watch.BalanceError(),
                    watch.longestFlicker(), watch.flickerText().c_str());
    }
}

} // namespace
} // namespace kestro

namespace kestro {
namespace {

// A trainee who does anything at all: every five simulated minutes one action drawn at random
// (a set value anywhere in its controller's range, a controller to manual with any output or
// back to automatic, a hand operator anywhere, a switch either way, a fault or the faults
// cleared) for hours on end, from the cold plant, every step watched. Whatever the trainee
// does, no value stops being finite, no holdup or pressure goes negative, no temperature leaves
// the plant's sources, and the plant's component balance holds.
struct RandomRun {
    const char* name;
    const char* model; // under demo/
    int faults;        // fault entries of faults.dat
    bool reacts;       // its components react: no component balance
};

class RandomTrainee : public testing_support::LoadedDocTest,
                      public testing::WithParamInterface<RandomRun> {
protected:
    fs::path ModelSource() const override {
        return fs::path(KESTRO_SOURCE_DIR) / "demo" / GetParam().model;
    }
};

TEST_P(RandomTrainee, NothingBreaksWhateverTheTraineeDoes) {
    play::DocExecutor executor(doc());
    Watch watch(doc());
    executor.afterTick = [&] { watch.AfterStep(); };
    const ControlElements& e = doc().elements;
    std::uint32_t seed = 20261231;
    auto next = [&] { // a small linear congruential generator: the same run everywhere
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto uniform = [&] { return (next() & 0xffff) / 65535.0; };
    const double hours = kSanitized ? 3 : 12;
    std::string script;
    for (int k = 0; k < static_cast<int>(hours * 12); ++k) {
        char line[96] = "";
        switch (next() % 6) {
        case 0: {
            const RegRecord& r = e.regulators[1 + next() % e.regulators.table.count];
            std::snprintf(line, sizeof line, "mode %s auto\nset %s.SV %g", r.name, r.name,
                          r.lo + uniform() * (r.hi - r.lo));
            break;
        }
        case 1: {
            const RegRecord& r = e.regulators[1 + next() % e.regulators.table.count];
            std::snprintf(line, sizeof line, "mode %s man\nset %s.MV %.3f", r.name, r.name,
                          uniform());
            break;
        }
        case 2:
            if (e.manuals.count > 0)
                std::snprintf(line, sizeof line, "set %s %.3f",
                              e.manuals[1 + next() % e.manuals.count].name, uniform());
            break;
        case 3:
            if (e.switches.count > 0)
                std::snprintf(line, sizeof line, "%s %s", next() % 2 ? "on" : "off",
                              e.switches[1 + next() % e.switches.count].name);
            break;
        case 4:
            std::snprintf(line, sizeof line, "cmd 5 %u", 2 + next() % GetParam().faults);
            break;
        case 5:
            std::snprintf(line, sizeof line, "cmd 5 1");
            break;
        }
        script += std::string(line) + "\nwait 5\n";
    }
    const auto commands = play::ParseText(platform::Utf8ToGbk(script), "random.ctl");
    const play::PlayResult r = play::Play(commands, executor);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(watch.fault(), "");
    // What overflowed is counted; the one-step composition lags of the units without holdup
    // stay within a part in a thousand.
    if (!GetParam().reacts) {
        EXPECT_LT(watch.BalanceError(), 1e-3);
    }
    std::printf("%s: %.1f h, balance %.2e, overflow %.3f kmol, longest flicker %d (%s)\n",
                GetParam().name, doc().model.clock.simHours, watch.BalanceError(),
                watch.OverflowedTotal(), watch.longestFlicker(), watch.flickerText().c_str());
}

INSTANTIATE_TEST_SUITE_P(Exercises, RandomTrainee,
                         testing::Values(RandomRun{"Plant", "plant/user", 8, false},
                                         RandomRun{"FiredHeater", "furnace/user", 6, true},
                                         RandomRun{"Column", "column/user", 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
