#include "engine/exchangers/treac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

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

constexpr int kGases = 5; // A, B, C, D, E

// Five light gases (vapour at any temperature of the tests) with cp 30 kJ/(kmol K).
void SetGases(CBasic& basic) {
    basic.NC = kGases;
    basic.components.assign(kGases, Component{});
    const char* names[kGases] = {"A", "B", "C", "D", "E"};
    for (int c = 0; c < kGases; ++c) {
        Component& g = basic.components[c];
        std::strcpy(g.name, names[c]);
        g.Mw = 20 + c;
        g.v = 0.03;
        g.Tc = 100;
        g.Pc = 4000;
        g.a = 5;
        g.CpL = g.bL = 40;
        g.aL = -5000;
        g.CpV = g.bV = 30;
        g.aV = 0;
    }
}

// Reactor "R1" between a feed and a product stream; the reactor file is written into a model
// folder of its own.
struct Reactor {
    explicit Reactor(std::initializer_list<double> feed, double F = 10, double T = 400) {
        SetGases(tiny.model.basic);
        tiny.model.sys.modelDir = folder.path();
        in = tiny.AddStream({.name = "FEED", .T = T, .F = F, .V = 1});
        out = tiny.AddStream({.name = "PROD", .T = T, .F = F, .V = 1});
        unit = tiny.AddUnit(family, "R1", {in, -out});
        tiny.AddUnit(family, "BAD", {-out, in});
        tiny.Attach(family);
        for (int set = 0; set < 2; ++set) {
            for (int k : {in, out}) {
                ValueSet& v = tiny.model.streams[k].set[set];
                std::fill_n(v.x, kGases, 0.0);
                int c = 0;
                for (double x : feed) v.x[c++] = x;
                v.E = tiny.model.basic.H(v.T, v.x, 1);
            }
        }
    }

    // Writes the reactor file "r1.rx" and reads the section line naming it.
    std::string Load(const std::string& file, const std::string& line = "R R1 r1.rx\n") {
        WriteFile(folder.path() / "r1.rx", file);
        SectionText text(line + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    // One step as the run loop makes it: the upstream unit has written the inlet's next set.
    void Step() {
        tiny.SwapSets();
        ValueSet& next = tiny.model.Next(in);
        next = tiny.model.Current(in);
        family.StepUnit(unit);
    }

    ValueSet& Out() { return tiny.model.Next(out); }
    ValueSet& In() { return tiny.model.Next(in); }
    double Flow(int c) { return Out().x[c] * tiny.model.streams[out].F; } // kmol/h
    TreacRecord& rec() { return family.records[unit]; }

    TempFolder folder;
    TinyModel tiny;
    CTreac family{tiny.model};
    int in = 0, out = 0, unit = 0;
};

TEST(Treac, LoadErrors) {
    struct Row {
        const char* name;
        const char* file;
        const char* line;
        const char* message;
    };
    const std::string ok = "R1 0 0 0\n";
    const std::string reaction = "-1 -1 1 0 0 0 0.5 1000\n";
    std::string nine = ok;
    for (int k = 0; k < 9; ++k) nine += reaction;
    std::string eight = ok;
    for (int k = 0; k < 8; ++k) eight += reaction;
    const Row rows[] = {
        {"NoFile", "", "R R1\n", "TREAC R1 缺少设备参数!"},
        {"StreamOrder", "", "R BAD r1.rx\n", "TREAC BAD 的物流顺序错误!"},
        {"Missing", "", "R R1 none.rx\n", "无法打开文件none.rx!"},
        {"OtherName", "R2 0 0 0\n", nullptr, "读反应器文件时名称不匹配: R2 <=> R1!"},
        {"NoConstants", "R1 0 0\n", nullptr, "文件r1.rx(第1行)中缺少数据!"},
        {"NotFinite", "R1 0 nan 0\n", nullptr, "文件r1.rx(第1行)中的数据nan错误!"},
        {"NinthReaction", nine.c_str(), nullptr, "文件r1.rx中反应器数目大于8!"},
        {"KeyNotInReaction", "/ c\nR1 0 0 0\n-1 -1 1 0 0 3 0.5 1000\n", nullptr,
         "文件r1.rx中组分名称无效!"},
        {"KeyAProduct", "R1 0 0 0\n-1 -1 1 0 0 2 0.5 1000\n", nullptr, "文件r1.rx中组分名称无效!"},
        {"KeyOutside", "R1 0 0 0\n-1 -1 1 0 0 5 0.5 1000\n", nullptr, "文件r1.rx中组分名称无效!"},
        {"ShortLine", "R1 0 0 0\n-1 -1 1 0 0 0 0.5\n", nullptr, "文件r1.rx(第2行)中缺少数据!"},
        {"Conversion", "R1 0 0 0\n-1 -1 1 0 0 0 1.5 1000\n", nullptr,
         "文件r1.rx(第2行)中的数据1.5错误!"},
        {"NonInteger", "R1 0 0 0\n-1 -0.5 1 0 0 0 0.5 1000\n", nullptr,
         "文件r1.rx(第2行)中的数据-0.5错误!"},
        {"EightReactions", eight.c_str(), nullptr, "(no error)"},
        {"NoReactions", "/ comment\n\nr1 1 2 3\n", nullptr, "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reactor r({1});
        EXPECT_EQ(row.line ? r.Load(row.file, row.line) : r.Load(row.file), row.message);
    }
}

TEST(Treac, ReadsTheReactorFile) {
    Reactor r({0.5, 0.5});
    ASSERT_EQ(r.Load("/ A + B -> C\nR1 2 3 40\n-1 -1 1 0 0 1 0.75 -1200\n"), "(no error)");
    const TreacRecord& rec = r.rec();
    EXPECT_STREQ(rec.reactorFile, "r1.rx");
    EXPECT_EQ(rec.reactionCount, 1);
    EXPECT_EQ(rec.key[0], 1);
    EXPECT_EQ(rec.nu[0][0], -1);
    EXPECT_EQ(rec.nu[0][2], 1);
    EXPECT_EQ(rec.conversion[0], 0.75);
    EXPECT_EQ(rec.heat[0], -1200);
    EXPECT_EQ(rec.K1 * rec.K2, 6);
    EXPECT_EQ(rec.K3, 40);
    EXPECT_EQ(rec.T, 400); // the inlet's temperature until the first step
}

// Extents of the step in kmol/h of key converted, from the outlet's component flows.
TEST(Treac, ExtentsAndShortages) {
    struct Row {
        const char* name;
        std::initializer_list<double> feed; // mole fractions A..E
        const char* reactions;
        double A, B, C, D, E; // expected outlet kmol/h (feed 10 kmol/h)
    };
    const Row rows[] = {
        // A + B -> C keyed on A, but no B in the feed: nothing reacts.
        {"MissingReactant", {1, 0}, "-1 -1 1 0 0 0 0.9 0\n", 10, 0, 0, 0, 0},
        // Conversion 1 leaves 0.002 % of the key.
        {"FullConversion", {0.5, 0.5}, "-1 -1 1 0 0 0 1 0\n", 1e-4, 1e-4, 5 - 1e-4, 0, 0},
        // A + B -> C and A + D -> E each convert all of their key (B, D), demanding twice the A
        // there is: both are halved.
        {"Competing",
         {1.0 / 3, 1.0 / 3, 0, 1.0 / 3},
         "-1 -1 1 0 0 1 1 0\n-1 0 0 -1 1 3 1 0\n",
         10.0 / 3 * (1 - 0.99998),
         10.0 / 3 * (1 - 0.99998 / 2),
         10.0 / 3 * 0.99998 / 2,
         10.0 / 3 * (1 - 0.99998 / 2),
         10.0 / 3 * 0.99998 / 2},
        // 2 A -> C keyed on A at 0.5: a coefficient of 2 halves the product.
        {"Stoichiometry", {1}, "-2 0 1 0 0 0 0.5 0\n", 5, 0, 2.5, 0, 0},
        // Plenty of everything: the conversions stand.
        {"NoShortage", {0.4, 0.6}, "-1 -1 1 0 0 0 0.5 0\n", 2, 4, 2, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reactor r(row.feed);
        ASSERT_EQ(r.Load(std::string("R1 0 0 0\n") + row.reactions), "(no error)");
        // The outlet flow carries the reactor's total, as the valve across it would.
        double total = row.A + row.B + row.C + row.D + row.E;
        r.tiny.model.streams[r.out].F = total;
        r.Step();
        const double expected[kGases] = {row.A, row.B, row.C, row.D, row.E};
        for (int c = 0; c < kGases; ++c) EXPECT_NEAR(r.Flow(c), expected[c], 1e-9) << c;
        for (int c = 0; c < kGases; ++c) EXPECT_GE(r.Out().x[c], 0) << c;
    }
}

TEST(Treac, AdiabaticCarriesTheHeatOfReaction) {
    // A -> C, half of 10 kmol/h converted, 20000 kJ per kmol released; no loss, no metal.
    Reactor r({1});
    ASSERT_EQ(r.Load("R1 0 7 0\n-1 0 1 0 0 0 0.5 20000\n"), "(no error)");
    r.Step();
    EXPECT_DOUBLE_EQ(r.rec().Qr, 5 * 20000);
    EXPECT_DOUBLE_EQ(r.Out().E, r.In().E + 5 * 20000 / 10.0);
    EXPECT_NEAR(r.Out().T, 400 + 10000 / 30.0, 1e-6); // vapour, cp 30
    EXPECT_EQ(r.Out().V, 1);
    EXPECT_EQ(r.Out().P, r.In().P);
    EXPECT_EQ(r.rec().T, r.Out().T);
}

TEST(Treac, LossAndMetalTakeTheirShare) {
    // The loss (T_reactor - 298.15) K1 K2 comes off the heat; the metal K3 * 0.46024 adds to
    // the flow in the denominator.
    Reactor r({1});
    ASSERT_EQ(r.Load("R1 10 5 100\n-1 0 1 0 0 0 0.5 20000\n"), "(no error)");
    r.Step();
    const double loss = (400 - 298.15) * 50;
    EXPECT_NEAR(r.Out().E, r.In().E + (1e5 - loss) / (100 * 0.46024 + 10), 1e-9);
}

TEST(Treac, ZeroFlowFreezesTheOutlet) {
    Reactor r({1}, 0);
    ASSERT_EQ(r.Load("R1 1 1 0\n-1 0 1 0 0 0 0.5 20000\n"), "(no error)");
    ValueSet& out = r.tiny.model.streams[r.out].set[r.tiny.model.clock.current];
    out.T = 555;
    r.tiny.model.streams[r.out].set[r.tiny.model.clock.next].T = 555;
    const TreacRecord before = r.rec();
    for (int k = 0; k < 3; ++k) r.Step();
    EXPECT_EQ(r.Out().T, 555);
    EXPECT_EQ(r.Out().x[0], 1);
    EXPECT_EQ(std::memcmp(&r.rec(), &before, sizeof before), 0);
}

TEST(Treac, SteadyOverALongRun) {
    // The feed heats by its reaction towards a steady loss: no drift, no NaN.
    Reactor r({0.5, 0.5});
    ASSERT_EQ(r.Load("R1 20 10 500\n-1 -1 1 0 0 0 0.8 30000\n"), "(no error)");
    r.tiny.model.streams[r.out].F = 10 - 4;
    double last = 0;
    for (int k = 0; k < 20000; ++k) {
        r.Step();
        ASSERT_TRUE(std::isfinite(r.Out().T));
        last = r.Out().T;
    }
    r.Step();
    EXPECT_NEAR(r.Out().T, last, 1e-9);
    // Steady: heat of reaction = loss + the flow's enthalpy rise (over the metal-diluted flow).
    const double Qr = 4 * 30000;
    const double loss = (last - 298.15) * 200;
    EXPECT_NEAR(r.Out().E - r.In().E, (Qr - loss) / (500 * 0.46024 + 6), 1e-6);
}

TEST(Treac, QuantitiesAndARefusedImage) {
    Reactor r({0.5, 0.5});
    ASSERT_EQ(r.Load("R1 0 0 0\n-1 -1 1 0 0 0 0.5 100\n"), "(no error)");
    r.Step();
    EXPECT_EQ(r.family.UnitQuantity(r.unit, "T"), &r.rec().T);
    EXPECT_EQ(r.family.UnitQuantity(r.unit, "QR"), &r.rec().Qr);
    EXPECT_EQ(r.family.UnitQuantity(r.unit, "LEVEL"), nullptr);
    // An image whose reaction addresses a component the model lacks is refused.
    r.rec().key[0] = 7; // outside the five components
    StateStream broken = StateStream::Saving();
    r.family.Transfer(broken);
    StateStream refused = StateStream::Restoring(broken.image());
    r.family.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

} // namespace
} // namespace kestro
