#include "engine/exchangers/theat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"
#include "platform/tests/test_support.h"

namespace kestro {
namespace {

using platform::testing_support::TempFolder;
using platform::testing_support::WriteFile;
using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

enum Gas { kCH4, kO2, kN2, kCO2, kH2O, kOil, kGases };

// Six ideal gases with H = cp T (kJ/kmol): the fuel, air, the combustion products and a heavy
// process vapour.
void SetGases(CBasic& basic) {
    basic.NC = kGases;
    basic.components.assign(kGases, Component{});
    const char* names[kGases] = {"CH4", "O2", "N2", "CO2", "H2O", "OIL"};
    const double cp[kGases] = {36, 29.4, 29.1, 37.1, 33.6, 150};
    const double Mw[kGases] = {16.04, 32, 28.01, 44.01, 18.02, 120};
    for (int c = 0; c < kGases; ++c) {
        Component& g = basic.components[c];
        std::strcpy(g.name, names[c]);
        g.Mw = Mw[c];
        g.v = 0.05;
        g.Tc = 100; // vapour at every temperature of the tests
        g.Pc = 4000;
        g.a = 5;
        g.CpL = g.bL = cp[c];
        g.aL = -10000;
        g.CpV = g.bV = cp[c];
        g.aV = 0;
    }
}

// The combustion file of the tests: methane burning in oxygen, 802 MJ per kmol.
const std::string kCombustion = "/ methane\nNAME: H1\nKEY: 1\nBURNERS: 2\n"
                                "R1 802000 -1 -2 0 1 2 0\n";
// A small heater: box 6 m x 10 m, convection 2 m x 5 m (finned 4 times), stack 20 m.
const std::string kGeometry = "6 10 2 5 4 10";
const std::string kFactors = "0.9 0.3 2 10 1000 800 500 500";

struct Furnace {
    // passes: 0, 1 or 2 optional passes (streams 9..12).
    explicit Furnace(int optional = 0, double Tflue = 600, bool others = true) {
        SetGases(tiny.model.basic);
        tiny.model.sys.modelDir = folder.path();
        fuel = Add("FUEL", 300, 50, kCH4);
        air = Add("AIR", 300, 550, -1);
        third = Add("STEAM", 400, 0, kH2O);
        flue = Add("FLUE", Tflue, 600, -1);
        std::vector<int> list = {fuel, air, third, -flue};
        for (int p = 0; p < 2 + optional; ++p) {
            const std::string n = std::to_string(p + 1);
            passIn.push_back(Add(("P" + n + "I").c_str(), 450, 500, kOil));
            passOut.push_back(Add(("P" + n + "O").c_str(), 450, 500, kOil));
            list.push_back(passIn.back());
            list.push_back(-passOut.back());
        }
        unit = AddUnit("H1", list);
        // Units that the load checks refuse.
        if (others) AddUnit("H7", {fuel, air, third, -flue, passIn[0], -passOut[0], passIn[1]});
        if (others)
            AddUnit("HBAD",
                    {fuel, air, -third, -flue, passIn[0], -passOut[0], passIn[1], -passOut[1]});
        tiny.Attach(family);
    }

    // A stream of one component (air: 21 % oxygen in nitrogen), vapour.
    int Add(const char* name, double T, double F, int gas) {
        const int k = tiny.AddStream({.name = name, .T = T, .F = F, .V = 1});
        for (ValueSet& v : tiny.model.streams[k].set) {
            std::fill_n(v.x, kGases, 0.0);
            if (gas < 0) {
                v.x[kO2] = 0.21;
                v.x[kN2] = 0.79;
            } else {
                v.x[gas] = 1;
            }
            v.E = tiny.model.basic.H(v.T, v.x, 1);
        }
        return k;
    }

    int AddUnit(const char* name, std::initializer_list<int> streams) {
        return tiny.AddUnit(family, name, streams);
    }
    int AddUnit(const char* name, const std::vector<int>& streams) {
        const int n = ++tiny.model.sys.unitCount;
        TopologyUnit& u = tiny.model.sys.units[n];
        std::strcpy(u.name, name);
        u.type = CTheat::kType;
        u.position = static_cast<std::int16_t>(++tiny.model.sys.typeCounters[CTheat::kType]);
        for (int s : streams) u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
        tiny.model.sys.typeIndex[CTheat::kType][u.position] = static_cast<std::int16_t>(n);
        return u.position;
    }

    std::string Load(const std::string& line, const std::string& file = kCombustion) {
        WriteFile(folder.path() / "h1.cmb", file);
        SectionText text(line + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }
    std::string Load() { return Load("H H1 " + kGeometry + " 0 0 " + kFactors + " h1.cmb\n"); }

    // One step; the stack valve passes what enters (the combustion keeps the moles).
    void Step() {
        tiny.SwapSets();
        tiny.model.streams[flue].F = Feeds();
        family.StepUnit(unit);
    }
    double Feeds() const {
        const auto& s = tiny.model.streams;
        return s[fuel].F + s[air].F + s[third].F;
    }

    // Enthalpy held by the zones and the metal, kJ.
    double Held() {
        const TheatRecord& r = rec();
        return r.zone[0].M * r.zone[0].E + r.zone[1].M * r.zone[1].E +
               CTheat::kMetalHeat * (r.metal1 * r.Tm[0] + r.metal2 * r.Tm[1]);
    }
    // Enthalpy flows into the furnace's gas side, kJ/h.
    double FeedEnthalpy() {
        double H = 0;
        for (int k : {fuel, air, third}) H += tiny.model.streams[k].F * tiny.model.Current(k).E;
        return H;
    }

    TheatRecord& rec() { return family.records[unit]; }
    ValueSet& FlueNext() { return tiny.model.Next(flue); }

    TempFolder folder;
    TinyModel tiny;
    CTheat family{tiny.model};
    int fuel = 0, air = 0, third = 0, flue = 0, unit = 0;
    std::vector<int> passIn, passOut;
};

TEST(Theat, LoadErrors) {
    struct Row {
        const char* name;
        const char* line;
        const char* file;
        const char* message;
    };
    const std::string line = "H H1 " + kGeometry + " 0 0 " + kFactors + " h1.cmb\n";
    std::string nine = "NAME: H1\nKEY: 1\nBURNERS: 2\n";
    for (int k = 0; k < 9; ++k) nine += "R 802000 -1 -2 0 1 2 0\n";
    const Row rows[] = {
        {"SevenStreams", "H H7 1 1 1 1 1 1 0 0 1 1 1 1 1 1 1 1 h1.cmb\n", nullptr,
         "THEAT H7 必须至少有8条物流!"},
        {"StreamOrder", "H HBAD 1 1 1 1 1 1 0 0 1 1 1 1 1 1 1 1 h1.cmb\n", nullptr,
         "THEAT HBAD 物流顺序错误!"},
        {"EighteenFields", "H H1 1 1 1 1 1 1 0 0 1 1 1 1 1 1 1 1\n", nullptr,
         "THEAT H1 缺少设备参数!"},
        {"NotANumber", "H H1 1 1 x 1 1 1 0 0 1 1 1 1 1 1 1 1 h1.cmb\n", nullptr,
         "THEAT H1 缺少设备参数!"},
        {"PassFlagsOn8", "H H1 1 1 1 1 1 1 1 0 1 1 1 1 1 1 1 1 h1.cmb\n", nullptr,
         "THEAT H1 在不同文件中物流数目不匹配!"},
        {"NoFile", "H H1 1 1 1 1 1 1 0 0 1 1 1 1 1 1 1 1 none.cmb\n", nullptr,
         "无法打开文件none.cmb!"},
        {"OtherFurnace", nullptr, "NAME: H2\nKEY: 1\nBURNERS: 2\n",
         "THEAT 在不同文件中名称不相同 H2 <=> H1!"},
        {"NoColon", nullptr, "NAME H1\n", "文件h1.cmb中THEATH1缺少参数!"},
        {"NoKey", nullptr, "NAME: H1\nKEY:\n", "文件h1.cmb中THEATH1缺少参数!"},
        {"KeyOutside", nullptr, "NAME: H1\nKEY: 6\nBURNERS: 2\n", "文件h1.cmb中组分名称无效!"},
        {"Burners", nullptr, "NAME: H1\nKEY: 1\nBURNERS: 17\n",
         "文件h1.cmb中THEATH1的燃烧器数目大于16!"},
        {"ShortRow", nullptr, "NAME: H1\nKEY: 1\nBURNERS: 2\nR 802000 -1 -2 0 1 2\n",
         "文件h1.cmb中THEATH1缺少参数!"},
        {"NotFinite", nullptr, "NAME: H1\nKEY: 1\nBURNERS: 2\nR 1e309 -1 -2 0 1 2 0\n",
         "文件h1.cmb(第4行)中的数据1e309错误!"},
        {"NoFuel", nullptr, "NAME: H1\nKEY: 1\nBURNERS: 2\nR 1000 0 -1 0 1 0 0\n",
         "文件h1.cmb中组分名称无效!"},
        {"OxidantNotBurnt", nullptr, "NAME: H1\nKEY: 1\nBURNERS: 2\nR 1000 -1 0 0 1 0 0\n",
         "文件h1.cmb中组分名称无效!"},
        {"NinthRow", nullptr, nine.c_str(), "文件h1.cmb中反应器数目大于8!"},
        {"Good", nullptr, nullptr, "(no error)"},
        {"NoRows", nullptr, "NAME: h1\nKEY: 1\nBURNERS: 0\n", "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Furnace f;
        EXPECT_EQ(f.Load(row.line ? row.line : line, row.file ? row.file : kCombustion),
                  row.message);
    }
}

TEST(Theat, PassFlagsFixTheStreamCount) {
    struct Row {
        int optional; // streams 8 + 2 * optional
        const char* flags;
        const char* message;
    };
    const Row rows[] = {
        {1, "1 0", "(no error)"},
        {1, "0 1", "(no error)"},
        {2, "1 0", "THEAT H1 在不同文件中物流数目不匹配!"},
        {1, "0 0", "THEAT H1 在不同文件中物流数目不匹配!"},
        {2, "1 1", "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.optional) + " " + row.flags);
        Furnace f(row.optional);
        EXPECT_EQ(f.Load("H H1 " + kGeometry + " " + row.flags + " " + kFactors + " h1.cmb\n"),
                  row.message);
    }
}

TEST(Theat, ReadsTheLineAndTheCombustionFile) {
    Furnace f;
    ASSERT_EQ(f.Load("H H1 6 10 2 5 0.01 10 0 0 0.9 -1 2 10 1000 800 500 500 h1.cmb\n"),
              "(no error)");
    const TheatRecord& r = f.rec();
    EXPECT_STREQ(r.combustionFile, "h1.cmb");
    EXPECT_EQ(r.G[4], 0.1); // raised to the least size
    EXPECT_EQ(r.G[5], 20);  // stored doubled
    EXPECT_EQ(r.C[1], 0);   // a negative factor counts as none
    EXPECT_DOUBLE_EQ(r.area1, CTheat::kPi * 60);
    EXPECT_DOUBLE_EQ(r.volume1, 50 * CTheat::kPi / 4 * 36 * 10);
    EXPECT_DOUBLE_EQ(r.volume2, 50 * CTheat::kPi / 4 * 4 * 5);
    EXPECT_DOUBLE_EQ(r.metal1, r.area1 * 0.003 * 7800);
    EXPECT_DOUBLE_EQ(r.metal2, CTheat::kPi * 10 * 0.003 * 7800);
    EXPECT_EQ(r.key, kO2);
    EXPECT_EQ(r.burnerCount, 2);
    EXPECT_EQ(r.reactionCount, 1);
    EXPECT_EQ(r.fuel[0], kCH4);
    EXPECT_EQ(r.heat[0], 802000);
    EXPECT_EQ(r.nu[0][kH2O], 2);
    // The zones start from the flue gas: n = V P / (8.314 T).
    EXPECT_EQ(r.zone[0].T, 600);
    EXPECT_DOUBLE_EQ(r.zone[0].M, r.volume1 * 101.325 / (8.314 * 600));
    EXPECT_EQ(r.Tm[1], 600);
    EXPECT_EQ(r.lit, 0);
}

TEST(Theat, NeverLitWithoutABurnerAndCoolsTowardsItsFeeds) {
    Furnace f(0, 900);
    ASSERT_EQ(f.Load(), "(no error)");
    for (int k = 0; k < 14400; ++k) f.Step(); // 2 h
    const TheatRecord& r = f.rec();
    EXPECT_EQ(r.lit, 0);
    EXPECT_EQ(r.released, 0);
    // Gas feeds at 300 K (fuel, air) flow through; the passes at 450 K hold the metal warm.
    EXPECT_LT(r.zone[0].T, 460);
    EXPECT_GT(r.zone[0].T, 299);
    EXPECT_LT(f.FlueNext().T, 460);
    // The fuel passes unburnt.
    EXPECT_NEAR(f.FlueNext().x[kCH4], 50 / 600.0, 1e-3);
}

TEST(Theat, OnceLitBurnsWhateverTheFlagsUntilTheFuelEnds) {
    Furnace f;
    ASSERT_EQ(f.Load(), "(no error)");
    for (int k = 0; k < 20; ++k) f.Step(); // fuel gathers in the box
    f.rec().burner[1] = 1;                 // the second burner
    f.Step();
    EXPECT_EQ(f.rec().lit, 1);
    f.rec().burner[1] = 0;
    for (int k = 0; k < 600; ++k) f.Step();
    EXPECT_EQ(f.rec().lit, 1);
    EXPECT_GT(f.rec().released, 0.9 * 50 * 802000); // nearly all the fuel burns
    EXPECT_GT(f.rec().zone[0].T, 700);

    // The fuel valve shuts: the flame goes out once the box holds no fuel, and stays out.
    f.tiny.model.streams[f.fuel].F = 0;
    for (int k = 0; k < 600; ++k) f.Step();
    EXPECT_EQ(f.rec().lit, 0);
    EXPECT_EQ(f.rec().released, 0);
    f.tiny.model.streams[f.fuel].F = 50;
    for (int k = 0; k < 100; ++k) f.Step();
    EXPECT_EQ(f.rec().lit, 0);
    // A burner flag of 2 lights nothing; 1 does.
    f.rec().burner[0] = 2;
    f.Step();
    EXPECT_EQ(f.rec().lit, 0);
    f.rec().burner[0] = 1;
    f.Step();
    EXPECT_EQ(f.rec().lit, 1);
}

TEST(Theat, FlameOutBelowATenThousandthOfOxidant) {
    Furnace f;
    ASSERT_EQ(f.Load(), "(no error)");
    f.rec().burner[0] = 1;
    for (int k = 0; k < 200; ++k) f.Step();
    ASSERT_EQ(f.rec().lit, 1);
    f.rec().burner[0] = 0;
    // Loss of air: the oxygen in the box burns away and the flame dies.
    f.tiny.model.streams[f.air].F = 0;
    int steps = 0;
    while (f.rec().lit && steps < 20000) {
        f.Step();
        ++steps;
    }
    EXPECT_EQ(f.rec().lit, 0);
    EXPECT_LT(f.rec().zone[0].x[kO2], 0.0001);
    EXPECT_GT(steps, 10);
    // Burning never takes more than there is.
    for (int c = 0; c < kGases; ++c) EXPECT_GE(f.rec().zone[0].x[c], 0) << c;
}

TEST(Theat, DraftFollowsTheStackTemperature) {
    struct Row {
        const char* name;
        double Tflue; // K, the zones and the stack at load
        double Tair;  // K
        int sign;
    };
    const Row rows[] = {
        {"HotStackDraws", 700, 300, 1},
        {"ColdStackPushes", 250, 300, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Furnace f(0, row.Tflue);
        for (ValueSet& v : f.tiny.model.streams[f.air].set) {
            v.T = row.Tair;
            v.E = f.tiny.model.basic.H(v.T, v.x, 1);
        }
        ASSERT_EQ(f.Load(), "(no error)");
        for (auto k : {f.fuel, f.air, f.third}) f.tiny.model.streams[k].F = 0;
        f.Step();
        const TheatRecord& r = f.rec();
        EXPECT_EQ(r.draft > 0 ? 1 : -1, row.sign);
        // dp = (2 G6 + G4) g (rho_air - rho_flue) / 1000 with the zone and stack temperatures.
        const double rhoAir = 101.325 * 28.84 / (8.314 * row.Tair);
        const double rhoFlue =
            r.P * f.tiny.model.basic.Mw(r.zone[1].x) / ((r.zone[1].T + r.Tstack) * 4.157);
        EXPECT_NEAR(r.draft, 25 * 9.80665 * (rhoAir - rhoFlue) * 0.001, 1e-9);
        EXPECT_DOUBLE_EQ(f.tiny.model.streams[f.air].Pto, r.P - r.draft);
        EXPECT_DOUBLE_EQ(f.tiny.model.streams[f.flue].Pfr, r.P);
        EXPECT_DOUBLE_EQ(f.FlueNext().P, r.P - r.draft);
    }
}

TEST(Theat, EnergyClosesAndTheHeaterSettles) {
    Furnace f(1, 600);
    ASSERT_EQ(f.Load("H H1 " + kGeometry + " 1 0 " + kFactors + " h1.cmb\n"), "(no error)");
    f.rec().burner[0] = 1;
    double released = 0, residual = 0, worst = 0;
    double lastOut = 0;
    for (int k = 0; k < 7200 * 6; ++k) { // 6 h
        const double dt = f.tiny.model.clock.stepHours;
        const double before = f.Held();
        f.tiny.SwapSets();
        const double feeds = f.FeedEnthalpy();
        f.tiny.model.streams[f.flue].F = f.Feeds();
        // The flue gas leaves as its stream shows it at the start of the step.
        const double flue = f.tiny.model.streams[f.flue].F * f.tiny.model.Current(f.flue).E;
        f.family.StepUnit(f.unit);
        const TheatRecord& r = f.rec();
        const double duty = r.duty[0] + r.duty[1];
        const double step =
            r.released * dt - ((flue - feeds) * dt + (f.Held() - before) + duty * dt);
        released += r.released * dt;
        residual += step;
        if (r.released > 0) worst = std::max(worst, std::fabs(step) / (r.released * dt));
        ASSERT_TRUE(std::isfinite(r.zone[0].T) && std::isfinite(r.Tm[0]));
        lastOut = f.tiny.model.Next(f.passOut[0]).T;
        // The passes carry the duty: E_out = E_in + Q / F.
        if (k == 100) {
            double carried = 0;
            for (std::size_t p = 0; p < f.passOut.size(); ++p)
                carried +=
                    f.tiny.model.streams[f.passIn[p]].F *
                    (f.tiny.model.Next(f.passOut[p]).E - f.tiny.model.Current(f.passIn[p]).E);
            EXPECT_NEAR(carried, duty, 1e-6 * std::fabs(duty));
        }
    }
    EXPECT_LT(std::fabs(residual), 1e-6 * released);
    EXPECT_LT(worst, 1e-6);

    // Settled: nothing moves, the process leaves hotter with its own composition.
    const TheatRecord& r = f.rec();
    const double Tbox = r.zone[0].T;
    for (int k = 0; k < 20; ++k) f.Step();
    EXPECT_NEAR(r.zone[0].T, Tbox, 1e-3);
    EXPECT_NEAR(f.tiny.model.Next(f.passOut[0]).T, lastOut, 1e-3);
    EXPECT_GT(lastOut, 460);
    EXPECT_EQ(f.tiny.model.Next(f.passOut[0]).x[kOil], 1);
    EXPECT_GT(r.duty[0], r.duty[1]); // the radiant coil takes the larger share
    EXPECT_GT(r.Tm[0], 450);
    EXPECT_LT(r.Tm[0], Tbox);
    EXPECT_GT(r.zone[0].T, r.zone[1].T);
    EXPECT_GE(r.Tstack, r.zone[1].T);
    EXPECT_GT(r.draft, 0);
    EXPECT_NEAR(f.FlueNext().x[kCO2], 50 / 600.0, 1e-3);
}

// An optional pass joins the section its flag names: with the same feed it leaves as that
// section's first pass does.
TEST(Theat, OptionalPassesJoinTheirSections) {
    struct Row {
        const char* flags;
        int twin; // the pass (0-based) whose outlet the optional pass matches
    };
    for (const Row& row : {Row{"1 0", 0}, Row{"0 1", 1}}) {
        SCOPED_TRACE(row.flags);
        Furnace f(1);
        ASSERT_EQ(f.Load("H H1 " + kGeometry + " " + row.flags + " " + kFactors + " h1.cmb\n"),
                  "(no error)");
        f.rec().burner[0] = 1;
        for (int k = 0; k < 2000; ++k) f.Step();
        const double Ttwin = f.tiny.model.Next(f.passOut[row.twin]).T;
        EXPECT_GT(Ttwin, 460);
        EXPECT_NEAR(f.tiny.model.Next(f.passOut[2]).T, Ttwin, 1e-9);
        EXPECT_GT(std::fabs(Ttwin - f.tiny.model.Next(f.passOut[1 - row.twin]).T), 1);
    }
}

TEST(Theat, StepRefusesAChangedPassFlag) {
    Furnace f;
    ASSERT_EQ(f.Load(), "(no error)");
    f.rec().passFlag2 = 1; // a switch or a restore writing over the flag
    EXPECT_EXIT(f.Step(), testing::ExitedWithCode(1), "");
}

TEST(Theat, QuantitiesSwitchBytesAndARefusedImage) {
    Furnace f(0, 600, false);
    ASSERT_EQ(f.Load(), "(no error)");
    f.rec().burner[0] = 1;
    for (int k = 0; k < 20; ++k) f.Step();
    const char* names[] = {"T1",    "T2", "TM1",   "TM2",   "TSTACK", "P",
                           "DRAFT", "QC", "DUTY1", "DUTY2", "FLAME"};
    for (const char* name : names) EXPECT_NE(f.family.UnitQuantity(f.unit, name), nullptr) << name;
    EXPECT_EQ(*f.family.UnitQuantity(f.unit, "FLAME"), 1);
    EXPECT_EQ(f.family.UnitQuantity(f.unit, "LEVEL"), nullptr);
    // The switch bytes: offset 0 the flame, 1.. the burners.
    std::span<std::uint8_t> bytes = f.family.ParameterRecord(f.unit);
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(bytes[13], 1);

    // An image whose row burns a component the model lacks is refused.
    f.rec().fuel[0] = 9;
    StateStream broken = StateStream::Saving();
    f.family.Transfer(broken);
    StateStream refused = StateStream::Restoring(broken.image());
    f.family.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

} // namespace
} // namespace kestro
