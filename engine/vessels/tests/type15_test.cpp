#include "engine/vessels/type15.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::SectionText;
using testing_network::TinyModel;

// Runs `body` in a death test's child with only its standard output reaching the test's
// capture, so that the matcher sees exactly what the console got.
template <class Body> void OnlyStandardOutput(Body&& body) {
    const int capture = dup(STDERR_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    dup2(capture, STDOUT_FILENO);
    body();
}

// A drum D1 of family F (TYPE15 or TYPE16) on a water-ethanol mixture.
template <class F> struct Drum {
    // Streams FEED (liquid), VAP and LIQ; `extra` more outflows of each phase.
    explicit Drum(int extraVapour = 0, int extraLiquid = 0) {
        feed = tiny.AddStream({.name = "FEED", .T = 350, .Pfr = 300, .Pto = 200, .x1 = 0.6});
        vap = tiny.AddStream({.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
        liq = tiny.AddStream({.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7});
        std::vector<int> list = {feed, -vap, -liq};
        for (int k = 0; k < extraVapour; ++k) {
            const std::string n = "V" + std::to_string(k);
            list.push_back(
                -tiny.AddStream({.name = n.c_str(), .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1}));
        }
        for (int k = 0; k < extraLiquid; ++k) {
            const std::string n = "L" + std::to_string(k);
            list.push_back(-tiny.AddStream({.name = n.c_str(), .T = 370, .Pfr = 200, .x1 = 0.7}));
        }
        AddUnit(list);
    }
    // Streams and unit left to the test (AddStream, then AddUnit).
    struct Empty {};
    explicit Drum(Empty) {}
    int AddStream(const testing_network::StreamSpec& def) { return tiny.AddStream(def); }

    void AddUnit(const std::vector<int>& list) {
        const int n = ++tiny.model.sys.unitCount;
        TopologyUnit& u = tiny.model.sys.units[n];
        std::strcpy(u.name, "D1");
        u.type = static_cast<std::int16_t>(family.type());
        u.position = ++tiny.model.sys.typeCounters[family.type()];
        for (int k : list) u.streams[u.streamCount++] = static_cast<std::int16_t>(k);
        tiny.model.sys.typeIndex[family.type()][u.position] = static_cast<std::int16_t>(n);
        tiny.Attach(family);
    }

    void Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        defined = Counters();
        family.ReadParameters(text.reader(), defined.data());
    }
    // The feed as a liquid at 150 K.
    void ColdFeed() {
        for (ValueSet& v : stream(feed).set) {
            v.T = 150;
            v.E = basic().H(150, v.x, 0);
        }
    }
    void Step() {
        tiny.SwapSets();
        family.StepUnit(1);
    }

    Type15Record& rec() { return family.record(1); }
    StreamRecord& stream(int k) { return tiny.model.streams[k]; }
    const CBasic& basic() { return tiny.model.basic; }
    double dt() const { return tiny.model.clock.stepHours; }

    TinyModel tiny;
    F family{tiny.model};
    std::vector<std::uint8_t> defined;
    int feed = 0, vap = 0, liq = 0;
};

// ---------------------------------------------------------------------------------------------
// Loading

TEST(Type15, TheFirstWordNamesTheUnitAndTheSecondIsKept) {
    Drum<CType15> d;
    d.Read("/ unit name D H L jacket flash Uj f1 f2\nD1 SEPARATOR-ONE 1.2 2 0.6 0 0 0 1.1 0.9\n");
    const Type15Record& r = d.rec();
    EXPECT_EQ(d.defined[1], 1);
    EXPECT_STREQ(r.name, "SEPARATOR-ONE");
    EXPECT_EQ(r.f[0], 1.1);
    EXPECT_EQ(r.f[1], 0.9);
    EXPECT_EQ(r.phase[1], 1);
    EXPECT_EQ(r.phase[2], 0);
    const double area = std::numbers::pi / 4 * 1.2 * 1.2;
    EXPECT_DOUBLE_EQ(r.vapour.M, area * (2 - 0.6) * 200 / (8.314 * 370));
    EXPECT_DOUBLE_EQ(r.liquid.M, area * 0.6 / d.basic().vL(r.liquid.x));
    // One height: the wall covers the whole vessel.
    EXPECT_DOUBLE_EQ(r.wallMass, std::numbers::pi * 1.2 * 2 * 0.003 * 7800);
    EXPECT_DOUBLE_EQ(r.wallArea, std::numbers::pi * 1.2 * 2);
    // The record is the start of the common 512524 bytes; switch byte 12 lies in the name.
    const auto bytes = d.family.ParameterRecord(1);
    ASSERT_EQ(bytes.size(), 512524U);
    EXPECT_EQ(bytes.data(), reinterpret_cast<std::uint8_t*>(&d.family.record(1)));
    EXPECT_EQ(d.family.UnitQuantity(1, "LEVEL"), &r.L);
    EXPECT_EQ(d.family.UnitQuantity(1, "HOLDUP_L"), &r.liquid.M);
    EXPECT_EQ(d.family.UnitQuantity(1, "PSI"), nullptr);
}

TEST(Type15, BoundsItsGeometryOnTheOneHeight) {
    Drum<CType15> d;
    d.Read("D1 S 0.01 0.01 5 0 0 0 1 1\n");
    EXPECT_EQ(d.rec().D, 0.1);
    EXPECT_EQ(d.rec().H, 0.1);
    EXPECT_DOUBLE_EQ(d.rec().L, 0.099);
}

// Each diagnostic goes to standard output, exactly, and the engine ends with a failure status.
struct DiagnosticCase {
    const char* name;
    std::vector<int> streams; // of the table's 1 feed, 2 vapour, 3 liquid, 4, 5 service
    const char* line;
    bool step; // the diagnostic comes at the first step
    const char* text;
};

class Type15Diagnostics : public testing::TestWithParam<DiagnosticCase> {};

TEST_P(Type15Diagnostics, GoToTheConsoleAndEndTheEngine) {
    const DiagnosticCase& c = GetParam();
    Drum<CType15> d{Drum<CType15>::Empty{}};
    const int s[] = {0,
                     d.AddStream({.name = "F", .x1 = 0.5}),
                     d.AddStream({.name = "V", .T = 400, .x1 = 0.5, .V = 1}),
                     d.AddStream({.name = "L", .x1 = 0.5}),
                     d.AddStream({.name = "STEAM", .T = 450, .x1 = 1, .V = 1}),
                     d.AddStream({.name = "WATER", .T = 400, .x1 = 1})};
    std::vector<int> list;
    for (int k : c.streams) list.push_back(k > 0 ? s[k] : -s[-k]);
    d.AddUnit(list);
    EXPECT_EXIT(OnlyStandardOutput([&] {
                    d.Read(c.line);
                    if (c.step) d.family.StepUnit(1);
                    std::exit(0);
                }),
                testing::ExitedWithCode(1), testing::Eq(c.text));
}

const DiagnosticCase kDiagnostics[] = {
    {"UnknownUnit",
     {1, -2, -3},
     "D2 D1 1 2 0.5 0 0 0 1 1\n",
     false,
     "\nError type12-name D2 in file test.unt !\n"},
    {"NamesAreExact",
     {1, -2, -3},
     "d1 D1 1 2 0.5 0 0 0 1 1\n",
     false,
     "\nError type12-name d1 in file test.unt !\n"},
    {"MissingFactor",
     {1, -2, -3},
     "D1 D1 1 2 0.5 0 0 0 1\n",
     false,
     "\nLack parameters on D1 in file test.unt !\n"},
    {"NoLiquidOutlet",
     {1, -2, 3},
     "D1 D1 1 2 0.5 0 0 0 1 1\n",
     false,
     "\nNo output of liquid on D1 !\n"},
    // The jacket outlet is no process outlet.
    {"JacketOutletIsNoLiquidOutlet",
     {1, -2, 4, -5},
     "D1 D1 1 2 0.5 1 0 100 1 1\n",
     false,
     "\nNo output of liquid on D1 !\n"},
    {"NoVapourOutlet",
     {1, -3, -1},
     "D1 D1 1 2 0.5 0 0 0 1 1\n",
     false,
     "\nNo output of vapor on D1 !\n"},
    {"JacketStreamsReversed",
     {1, -2, -3, -5, 4},
     "D1 D1 1 2 0.5 1 1 100 1 1\n",
     true,
     "\nError stream-sequence of DTANK: D1 !\n"},
};

INSTANTIATE_TEST_SUITE_P(Drum, Type15Diagnostics, testing::ValuesIn(kDiagnostics),
                         [](const auto& info) { return std::string(info.param.name); });

// A loaded drum has its two outlets; a list that a jacket flag set later (a switch byte, a
// restored state) leaves too short ends the engine at the step.
TEST(Type15, AShortListEndsTheEngineAtItsStep) {
    EXPECT_EXIT(OnlyStandardOutput([] {
                    Drum<CType15> d;
                    d.Read("D1 S 1 2 0.5 0 0 0 1 1\n");
                    d.rec().jacket = 1; // the last two streams become the jacket's
                    d.family.StepUnit(1);
                    std::exit(0);
                }),
                testing::ExitedWithCode(1), testing::Eq("\nError streams-number of DTANK: D1 !\n"));
}

// ---------------------------------------------------------------------------------------------
// Step

TEST(Type15, NeverReportsATemperatureBelow203K) {
    Drum<CType15> d;
    d.ColdFeed();
    d.Read("D1 S 1 2 0.2 0 0 0 1 1\n");
    d.stream(d.feed).F = 2000; // kmol/h of a liquid at 150 K
    for (int k = 0; k < 200; ++k) {
        d.Step();
        ASSERT_GE(d.rec().vapour.T, 203) << k;
        ASSERT_GE(d.rec().liquid.T, 203) << k;
    }
    const Type15Record& r = d.rec();
    EXPECT_EQ(r.vapour.T, 203);
    EXPECT_EQ(r.liquid.T, 203);
    // The floor leaves the mean enthalpy below what 203 K would hold; the phase enthalpies
    // follow the temperature after the level.
    const double E203 = (r.vapour.M * d.basic().H(203, r.vapour.x, 1) +
                         r.liquid.M * d.basic().H(203, r.liquid.x, 0)) /
                        r.M;
    EXPECT_LT(r.E, E203);
    EXPECT_DOUBLE_EQ(r.liquid.E, d.basic().H(203, r.liquid.x, 0));
    EXPECT_DOUBLE_EQ(r.vapour.E, d.basic().H(203, r.vapour.x, 1));
}

struct OutletCase {
    const char* name;
    int extraVapour, extraLiquid;
};

class Type15Outlets : public testing::TestWithParam<OutletCase> {};

TEST_P(Type15Outlets, EachDrawsAtMostATenthOfItsPhase) {
    Drum<CType15> d(GetParam().extraVapour, GetParam().extraLiquid);
    d.Read("D1 S 1 2 1 0 0 0 1 1\n");
    d.Step();
    const Type15Record& r = d.rec();
    const TopologyUnit& u = d.tiny.model.sys.units[1];
    for (int k = 1; k < u.streamCount; ++k) {
        const StreamRecord& out = d.stream(-u.streams[k]);
        const double phase = r.phase[k] == 1 ? r.vapour.M : r.liquid.M;
        EXPECT_DOUBLE_EQ(out.Fmax * d.dt(), 0.1 * phase) << out.name;
        const ValueSet& next = d.tiny.model.Next(-u.streams[k]);
        EXPECT_EQ(next.E, r.phase[k] == 1 ? r.vapour.E : r.liquid.E) << out.name;
    }
}

const OutletCase kOutlets[] = {
    {"OneOfEach", 0, 0},
    {"ThreeVapourOutlets", 2, 0},
    {"ThreeLiquidOutlets", 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Drum, Type15Outlets, testing::ValuesIn(kOutlets),
                         [](const auto& info) { return std::string(info.param.name); });

struct FullCase {
    const char* name;
    double L; // m at load, H 1.5
    bool full;
};

class Type15Full : public testing::TestWithParam<FullCase> {};

TEST_P(Type15Full, RaisesItsStreamPressuresBy4000kPaOnTheOneHeight) {
    Drum<CType15> d;
    d.Read("D1 S 1 1.5 " + std::to_string(GetParam().L) + " 0 0 0 1 1\n");
    d.stream(d.feed).F = GetParam().full ? 1e5 : 0; // kmol/h: fills the drum in a step
    d.Step();
    const Type15Record& r = d.rec();
    EXPECT_LE(r.L, 1.5 - 0.01);
    const double Ptop = r.vapour.P + (GetParam().full ? 4000 : 0);
    const double head = d.basic().Mw(r.liquid.x) * r.liquid.M * 0.00980665 / r.area;
    EXPECT_DOUBLE_EQ(d.stream(d.feed).Pto, Ptop);
    EXPECT_DOUBLE_EQ(d.stream(d.vap).Pfr, Ptop);
    EXPECT_DOUBLE_EQ(d.stream(d.liq).Pfr, Ptop + head);
}

const FullCase kFull[] = {
    {"HalfFull", 0.75, false},
    {"FilledToTheTop", 1.48, true},
};

INSTANTIATE_TEST_SUITE_P(Drum, Type15Full, testing::ValuesIn(kFull),
                         [](const auto& info) { return std::string(info.param.name); });

// A jacket whose two streams start at one temperature: the log-mean difference is that
// difference, not the 0/0 of its formula.
TEST(Type15, JacketAtOneTemperatureGivesAFiniteDuty) {
    Drum<CType15> d{Drum<CType15>::Empty{}};
    const int feed = d.AddStream({.name = "FEED", .x1 = 0.5});
    const int vap = d.AddStream({.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
    const int liq = d.AddStream({.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7});
    const int jin = d.AddStream({.name = "JIN", .T = 420, .Pfr = 300, .x1 = 1});
    const int jout = d.AddStream({.name = "JOUT", .T = 420, .Pfr = 300, .x1 = 1});
    d.AddUnit({feed, -vap, -liq, jin, -jout});
    d.Read("D1 S 1 2 0.75 1 0 1 1 1\n"); // Uj 1 kJ/(h m2 K): no limit bites
    d.Step();
    const double Q = std::sqrt(0.2) * 1 * d.rec().wallArea * (370 - 420.0); // kJ/h
    EXPECT_NEAR(d.rec().Q, Q, 1e-9 * std::fabs(Q));
}

// ---------------------------------------------------------------------------------------------
// TYPE16

TEST(Type16, NeedsItsTwoOutletPressuresAndAddsThem) {
    EXPECT_EXIT(OnlyStandardOutput([] {
                    Drum<CType16> d;
                    d.Read("D1 S 1 2 0.5 0 0 0 1 1 50\n");
                    std::exit(0);
                }),
                testing::ExitedWithCode(1),
                testing::Eq("\nLack parameters on D1 in file test.unt !\n"));

    Drum<CType16> d;
    d.Read("D1 S 1 2 0.5 0 0 0 1 1 -30 250\n");
    EXPECT_EQ(d.rec().dPV, -30);
    EXPECT_EQ(d.rec().dPL, 250);
    d.Step();
    const Type15Record& r = d.rec();
    const double head = d.basic().Mw(r.liquid.x) * r.liquid.M * 0.00980665 / r.area;
    EXPECT_DOUBLE_EQ(d.stream(d.feed).Pto, r.vapour.P); // the feeds see the drum's own top
    EXPECT_DOUBLE_EQ(d.stream(d.vap).Pfr, r.vapour.P - 30);
    EXPECT_DOUBLE_EQ(d.stream(d.liq).Pfr, r.vapour.P + head + 250);
    EXPECT_DOUBLE_EQ(d.stream(d.liq).Fmax * d.dt(), 0.1 * r.liquid.M);

    d.rec().dPV = -1e6; // kPa: a vent below vacuum delivers at 0
    d.Step();
    EXPECT_EQ(d.stream(d.vap).Pfr, 0);
}

TEST(Type16, NeverReportsATemperatureBelow273K) {
    Drum<CType16> d;
    d.ColdFeed();
    d.Read("D1 S 1 2 0.2 0 0 0 1 1 0 0\n");
    d.stream(d.feed).F = 2000;
    for (int k = 0; k < 200; ++k) {
        d.Step();
        ASSERT_GE(d.rec().vapour.T, 273) << k;
    }
    EXPECT_EQ(d.rec().liquid.T, 273);
}

} // namespace
} // namespace kestro
