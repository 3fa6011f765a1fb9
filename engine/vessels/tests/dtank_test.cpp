#include "engine/vessels/dtank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// The stream definition that TinyModel::AddStream takes.
template <class T> struct FirstArgument;
template <class R, class C, class A> struct FirstArgument<R (C::*)(A)> {
    using type = std::remove_cvref_t<A>;
};
using StreamDefinition = FirstArgument<decltype(&TinyModel::AddStream)>::type;

constexpr double kGas = 8.314; // kJ/(kmol K)

// A drum model of its own per test: streams by name, one or more drums, a "DTANK" section.
class DrumTest : public ::testing::Test {
protected:
    int Add(const StreamDefinition& def) { return tiny.AddStream(def); }

    // The usual drum: liquid feed FEED, vapour outlet VAP, liquid outlet LIQ.
    void Standard() {
        feed = Add({.name = "FEED", .T = 350, .Pfr = 300, .Pto = 200, .x1 = 0.6});
        vap = Add({.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
        liq = Add({.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7, .V = 0});
        drum = tiny.AddUnit(drums, "D1", {feed, -vap, -liq});
        tiny.Attach(drums);
    }

    std::string Load(const std::string& lines) {
        SectionText text(lines + "$END\n");
        defined = Counters();
        return LoadErrorText([&] { drums.ReadParameters(text.reader(), defined.data()); });
    }
    void LoadOk(const std::string& lines) { ASSERT_EQ(Load(lines), "(no error)"); }

    // One model step of drum i.
    void Step(int i = 1) {
        tiny.SwapSets();
        drums.StepUnit(i);
    }

    DtankRecord& rec(int i = 1) { return drums.records[i]; }
    StreamRecord& stream(int k) { return tiny.model.streams[k]; }
    const CBasic& basic() { return tiny.model.basic; }
    double dt() const { return tiny.model.clock.stepHours; }

    TinyModel tiny;
    CDtank drums{tiny.model};
    std::vector<std::uint8_t> defined;
    int feed = 0, vap = 0, liq = 0, drum = 0;
};

// ---------------------------------------------------------------------------------------------
// Loading

struct LoadErrorCase {
    const char* name;
    // Streams of the unit line: +i inflow, -i outflow of the table's streams 1..4 (1 liquid feed,
    // 2 vapour, 3 liquid, 4 vapour service stream, 5 liquid service stream).
    std::vector<int> streams;
    const char* line;
    const char* message;
};

class DrumLoadErrors : public DrumTest, public testing::WithParamInterface<LoadErrorCase> {};

TEST_P(DrumLoadErrors, NameTheUnitOrTheStreams) {
    const LoadErrorCase& c = GetParam();
    const int s[] = {0,
                     Add({.name = "F", .x1 = 0.5}),
                     Add({.name = "V", .T = 400, .x1 = 0.5, .V = 1}),
                     Add({.name = "L", .x1 = 0.5}),
                     Add({.name = "STEAM", .T = 450, .x1 = 1, .V = 1}),
                     Add({.name = "WATER", .T = 400, .x1 = 1, .V = 0})};
    std::vector<int> list;
    for (int k : c.streams) list.push_back(k > 0 ? s[k] : -s[-k]);
    const int n = ++tiny.model.sys.unitCount;
    TopologyUnit& u = tiny.model.sys.units[n];
    std::strcpy(u.name, "D1");
    u.type = CDtank::kType;
    u.position = ++tiny.model.sys.typeCounters[CDtank::kType];
    for (int k : list) u.streams[u.streamCount++] = static_cast<std::int16_t>(k);
    tiny.model.sys.typeIndex[CDtank::kType][u.position] = static_cast<std::int16_t>(n);
    tiny.Attach(drums);

    EXPECT_EQ(Load(c.line), c.message);
}

const LoadErrorCase kLoadErrors[] = {
    {"UnknownUnit", {1, -2, -3}, "T D2 1 2 1.5 0.5 0 0 0 1 1\n", "DTANK D2 未在pmpm中定义!"},
    {"NamesAreExact", {1, -2, -3}, "T d1 1 2 1.5 0.5 0 0 0 1 1\n", "DTANK d1 未在pmpm中定义!"},
    {"MissingFactor", {1, -2, -3}, "T D1 1 2 1.5 0.5 0 0 0 1\n", "设备D1缺少参数!"},
    {"JacketInletIsAnOutflow",
     {1, -2, -3, -4, -5},
     "T D1 1 2 1.5 0.5 1 1 500 1 1\n",
     "DTANK D1有夹套存在,物流顺序错误!"},
    {"JacketOutletIsAnInflow",
     {1, -2, -3, 4, 5},
     "T D1 1 2 1.5 0.5 1 1 500 1 1\n",
     "DTANK D1有夹套存在,物流顺序错误!"},
    {"JacketPhasesDiffer",
     {1, -2, -3, 4, -5},
     "T D1 1 2 1.5 0.5 1 0 500 1 1\n",
     "物流STEAM, 物流WATER 和 DTANK D1 相态不匹配!"},
    {"OneProcessStream", {-3, 4, -5}, "T D1 1 2 1.5 0.5 1 1 500 1 1\n", "DTANK D1没有气相出料!"},
    {"NoLiquidOutlet", {1, -2, 3}, "T D1 1 2 1.5 0.5 0 0 0 1 1\n", "DTANK D1没有液相出料!"},
    // The jacket outlet is no process outlet, liquid as it may be.
    {"JacketOutletIsNoLiquidOutlet",
     {1, -2, 4, -5},
     "T D1 1 2 1.5 0.5 1 1 500 1 1\n",
     "DTANK D1没有液相出料!"},
    {"NoVapourOutlet", {1, -3, -1}, "T D1 1 2 1.5 0.5 0 0 0 1 1\n", "DTANK D1没有气相出料!"},
};

INSTANTIATE_TEST_SUITE_P(Drum, DrumLoadErrors, testing::ValuesIn(kLoadErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrumTest, LoadsItsContentsFromTheOutlets) {
    Standard();
    LoadOk("/ comment\nT D1 1.2 2.0 1.5 0.6 0 0 0 1.1 0.9\n");
    EXPECT_EQ(defined[drums.topologyNumber(drum)], 1);
    const DtankRecord& r = rec();
    EXPECT_STREQ(r.name, "D1");
    EXPECT_EQ(r.f[0], 1.1);
    EXPECT_EQ(r.f[1], 0.9);
    EXPECT_EQ(r.phase[0], 0);
    EXPECT_EQ(r.phase[1], 1);
    EXPECT_EQ(r.phase[2], 0);
    EXPECT_EQ(std::memcmp(r.vapour.x, stream(vap).set[1].x, sizeof r.vapour.x), 0);
    EXPECT_EQ(r.liquid.x[0], 0.7);
    EXPECT_EQ(r.liquid.P, r.vapour.P); // kPa: the bottom starts at the top pressure
    const double area = std::numbers::pi / 4 * 1.2 * 1.2;
    EXPECT_DOUBLE_EQ(r.area, area);
    EXPECT_DOUBLE_EQ(r.vapour.M, area * (2.0 - 0.6) * 200 / (kGas * 370));
    EXPECT_DOUBLE_EQ(r.liquid.M, area * 0.6 / basic().vL(r.liquid.x));
    EXPECT_DOUBLE_EQ(r.E, (r.vapour.M * r.vapour.E + r.liquid.M * r.liquid.E) / r.M);
    EXPECT_DOUBLE_EQ(r.wallMass, std::numbers::pi * 1.2 * 1.5 * 0.003 * 7800);
    EXPECT_EQ(drums.ParameterRecord(drum).size(), sizeof(DtankRecord));
    EXPECT_EQ(drums.UnitQuantity(drum, "LEVEL"), &r.L);
    EXPECT_EQ(drums.UnitQuantity(drum, "T"), &r.vapour.T);
    EXPECT_EQ(drums.UnitQuantity(drum, "VOLUME"), nullptr);
}

struct GeometryCase {
    const char* name;
    double D, H, Hmax, L;     // as written
    double D1, H1, Hmax1, L1; // as kept, m
};

class DrumGeometry : public DrumTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(DrumGeometry, IsBoundedAtLoad) {
    const GeometryCase& c = GetParam();
    Standard();
    LoadOk("T D1 " + std::to_string(c.D) + " " + std::to_string(c.H) + " " +
           std::to_string(c.Hmax) + " " + std::to_string(c.L) + " 0 0 0 1 1\n");
    EXPECT_DOUBLE_EQ(rec().D, c.D1);
    EXPECT_DOUBLE_EQ(rec().H, c.H1);
    EXPECT_DOUBLE_EQ(rec().Hmax, c.Hmax1);
    EXPECT_DOUBLE_EQ(rec().L, c.L1);
}

const GeometryCase kGeometry[] = {
    {"Unchanged", 1, 2, 1.5, 0.5, 1, 2, 1.5, 0.5},
    {"SmallestSizes", 0.01, 0.01, 0.01, 0, 0.1, 0.1, 0.1, 0},
    {"HeightRaisedToTheLiquidSpace", 1, 1, 1.5, 0.5, 1, 1.5, 1.5, 0.5},
    {"NegativeLevel", 1, 2, 1.5, -1, 1, 2, 1.5, 0},
    {"LevelAboveTheLiquidSpace", 1, 2, 1.5, 1.8, 1, 2, 1.5, 0.99 * 1.5},
};

INSTANTIATE_TEST_SUITE_P(Drum, DrumGeometry, testing::ValuesIn(kGeometry),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrumTest, AnOutflowAtHalfVapourIsNeitherOutlet) {
    feed = Add({.name = "FEED", .x1 = 0.5});
    const int half = Add({.name = "HALF", .T = 370, .Pfr = 200, .x1 = 0.5, .V = 0.5});
    vap = Add({.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
    liq = Add({.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7, .V = 0});
    tiny.AddUnit(drums, "D1", {feed, -half, -vap, -liq});
    tiny.Attach(drums);
    stream(half).set[1].V = stream(half).set[0].V = 0.5; // exactly, whatever the flash said
    LoadOk("T D1 1 2 1.5 0.5 0 0 0 1 1\n");
    EXPECT_EQ(rec().phase[1], 0);
    EXPECT_EQ(rec().vapour.x[0], 0.3);
    EXPECT_EQ(rec().liquid.x[0], 0.7);
}

// ---------------------------------------------------------------------------------------------
// Step

struct FullDrumCase {
    const char* name;
    double L;     // m, at load (Hmax 1.5: full at 1.48 m)
    bool inBand;  // within the 0.02 m below the full level: in proportion to the level
    double share; // otherwise the share of the 4000 kPa
};

class DrumFull : public DrumTest, public testing::WithParamInterface<FullDrumCase> {};

TEST_P(DrumFull, RaisesItsStreamPressuresTowards4000kPa) {
    Standard();
    LoadOk("T D1 1 2 1.5 " + std::to_string(GetParam().L) + " 0 0 0 1 1\n");
    Step();
    const DtankRecord& r = rec();
    const double share =
        GetParam().inBand ? (r.L - (1.5 - 0.02000001 - 0.02)) / 0.02 : GetParam().share;
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 1);
    const double Ptop = r.vapour.P + 4000 * share;
    const double head = basic().Mw(r.liquid.x) * r.liquid.M * 0.00980665 / r.area;
    EXPECT_NEAR(stream(feed).Pto, Ptop, 1e-6);
    EXPECT_NEAR(stream(vap).Pfr, Ptop, 1e-6);
    EXPECT_NEAR(stream(liq).Pfr, Ptop + head, 1e-6);
    EXPECT_DOUBLE_EQ(r.liquid.P, r.vapour.P + head); // the record keeps the real pressures
}

const FullDrumCase kFull[] = {
    {"HalfFull", 0.75, false, 0},
    {"BelowTheBand", 1.455, false, 0},
    {"WithinTheBand", 1.47, true, 0},
    {"Full", 1.485, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Drum, DrumFull, testing::ValuesIn(kFull),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrumTest, LevelStaysBelowTheTop) {
    Standard();
    LoadOk("T D1 1 1.5 1.5 1.485 0 0 0 1 1\n");
    stream(feed).F = 1e5; // kmol/h: 14 kmol in one step into a drum that holds 30
    Step();
    EXPECT_DOUBLE_EQ(rec().L, 1.5 - 0.02);
}

TEST_F(DrumTest, TemperatureNeverFallsBelow25C) {
    feed = Add({.name = "FEED", .T = 150, .x1 = 0.5});
    vap = Add({.name = "VAP", .T = 300, .Pfr = 101.325, .x1 = 0.3, .V = 1});
    liq = Add({.name = "LIQ", .T = 300, .Pfr = 101.325, .x1 = 0.7});
    tiny.AddUnit(drums, "D1", {feed, -vap, -liq});
    tiny.Attach(drums);
    LoadOk("T D1 1 2 1.5 0.2 0 0 0 1 1\n");
    stream(feed).F = 2000; // kmol/h of a liquid at 150 K
    for (int k = 0; k < 20; ++k) Step();
    const DtankRecord& r = rec();
    EXPECT_EQ(r.vapour.T, 298.15);
    EXPECT_EQ(r.liquid.T, 298.15);
    EXPECT_DOUBLE_EQ(r.vapour.E, basic().H(298.15, r.vapour.x, 1));
    EXPECT_DOUBLE_EQ(r.liquid.E, basic().H(298.15, r.liquid.x, 0));
    EXPECT_DOUBLE_EQ(r.E, (r.vapour.M * r.vapour.E + r.liquid.M * r.liquid.E) / r.M);
}

// Factors that put the transfer's denominator near 0 make the unbounded transfer huge; the drum
// moves at most 91.25 % of the giving phase's amount of a component.
struct TransferCase {
    const char* name;
    double denominator; // K/(M_L) + 1/(M_V), in units of 1/M_V
    bool toLiquid;
};

class DrumTransfer : public DrumTest, public testing::WithParamInterface<TransferCase> {};

TEST_P(DrumTransfer, MovesAtMost9125PerMilleOfAComponent) {
    Standard();
    LoadOk("T D1 1 2 1.5 0.75 0 0 0 1 1\n");
    DtankRecord& r = rec();
    const double MV = r.vapour.M, ML = r.liquid.M;
    const double K0 = basic().K(0, r.vapour.P, r.vapour.T);
    // K / ML + 1 / MV = d / MV
    r.f[0] = (GetParam().denominator - 1) * ML / MV / K0;
    const double vapourAmount = MV * r.vapour.x[0];
    const double liquidAmount = ML * r.liquid.x[0];
    Step();
    const double moved = GetParam().toLiquid ? vapourAmount - r.vapour.M * r.vapour.x[0]
                                             : liquidAmount - r.liquid.M * r.liquid.x[0];
    const double giving = GetParam().toLiquid ? vapourAmount : liquidAmount;
    EXPECT_NEAR(moved, 0.9125 * giving, 1e-9 * giving);
}

const TransferCase kTransfer[] = {
    {"IntoTheLiquid", 1e-6, true},
    {"IntoTheVapour", -1e-6, false},
};

INSTANTIATE_TEST_SUITE_P(Drum, DrumTransfer, testing::ValuesIn(kTransfer),
                         [](const auto& info) { return std::string(info.param.name); });

// A drained drum holding a little hot vapour under vacuum, refilled at once by a cold liquid
// feed: within the step much of the holdup becomes liquid while the wall's share keeps the mean
// enthalpy near the vapour's. The contents stay within what the step brings (the hot vapour,
// the feed) or what a flash without the wall gives; they were put 200 K above the vapour.
TEST_F(DrumTest, RefilledDrainedDrumStaysWithinWhatTheStepBrings) {
    Standard();
    LoadOk("T D1 1 2 1.5 0.5 0 0 0 1 1\n");
    DtankRecord& r = rec();
    const double Thot = 437, Tfeed = 350; // K
    r.liquid.M = 0;
    r.vapour.M = 0.01; // kmol
    r.vapour.x[0] = 0.6;
    r.vapour.x[1] = 0.4;
    r.vapour.T = r.liquid.T = Thot;
    r.vapour.E = basic().H(Thot, r.vapour.x, 1);
    r.E = r.vapour.E;
    r.M = r.vapour.M;
    for (ValueSet& v : stream(feed).set) {
        v.T = Tfeed;
        v.V = 0;
        v.x[0] = 0.3;
        v.x[1] = 0.7;
        v.E = basic().H(Tfeed, v.x, 0);
    }
    stream(feed).F = 27; // kmol/h: a third of the holdup a step
    stream(vap).F = stream(liq).F = 0;
    for (int k = 0; k < 20; ++k) {
        Step();
        ASSERT_LE(r.vapour.T, Thot + 1e-6) << k;
        ASSERT_GE(r.vapour.T, 250) << k;
    }
    EXPECT_GT(r.liquid.M, 0);
}

TEST_F(DrumTest, OutletsShareHalfOfTheirPhaseHoldup) {
    feed = Add({.name = "FEED", .x1 = 0.5});
    vap = Add({.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
    const int vap2 = Add({.name = "VAP2", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
    liq = Add({.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7});
    tiny.AddUnit(drums, "D1", {feed, -vap, -liq, -vap2});
    tiny.Attach(drums);
    LoadOk("T D1 1 2 1.5 0.75 0 0 0 1 1\n");
    Step();
    const DtankRecord& r = rec();
    EXPECT_DOUBLE_EQ(stream(vap).Fmax, r.vapour.M / 4 / dt());
    EXPECT_DOUBLE_EQ(stream(vap2).Fmax, r.vapour.M / 4 / dt());
    EXPECT_DOUBLE_EQ(stream(liq).Fmax, r.liquid.M / 2 / dt());
    const ValueSet& top = tiny.model.Next(vap2);
    EXPECT_EQ(top.T, r.vapour.T);
    EXPECT_EQ(top.V, 1);
    EXPECT_EQ(top.x[0], r.vapour.x[0]);
    EXPECT_EQ(tiny.model.Next(liq).E, r.liquid.E);
}

TEST_F(DrumTest, WithoutLiquidTheVapourEnthalpyGivesTheTemperature) {
    Standard();
    LoadOk("T D1 1 2 1.5 0 0 0 0 1 1\n");
    DtankRecord& r = rec();
    ASSERT_EQ(r.liquid.M, 0);
    const double T0 = r.vapour.T;
    Step();
    // The temperature estimate moves T0 only by what a trace of transfer brings.
    EXPECT_NEAR(r.vapour.E, basic().H(T0, r.vapour.x, 1), 1e-6 * std::fabs(r.vapour.E));
    // A trace of condensate (the transfer's 1e-8 kmol floor) weighs nothing.
    EXPECT_NEAR(r.vapour.T, basic().TfromH(r.E, r.vapour.x, 1), 1e-3); // K
}

TEST_F(DrumTest, BalancesEveryComponentOfItsStreams) {
    Standard();
    LoadOk("T D1 1 2 1.5 0.75 0 0 0 1 1\n");
    stream(feed).F = 60;
    stream(vap).F = 10;
    stream(liq).F = 40;
    const DtankRecord& r = rec();
    double before[2], in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        before[c] = r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
        in[c] = dt() * 60 * stream(feed).set[0].x[c];
        out[c] = dt() * (10 * r.vapour.x[c] + 40 * r.liquid.x[c]);
    }
    Step();
    for (int c = 0; c < 2; ++c) {
        const double after = r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
        EXPECT_NEAR(after - before[c], in[c] - out[c], 1e-12 * before[c]) << c;
    }
}

// A jacket without flow still exchanges heat with the fluid it holds: the coefficient falls to
// sqrt(1 - 0.8) of the reference and the outlet enthalpy relaxes with dt/M_j. The duty moves
// halfway from the last step's (0 at load) towards the law.
TEST_F(DrumTest, JacketWithoutFlowRelaxesItsHoldup) {
    feed = Add({.name = "FEED", .x1 = 0.5});
    vap = Add({.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
    liq = Add({.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7});
    const int jin = Add({.name = "JIN", .T = 420, .Pfr = 300, .x1 = 1});
    const int jout = Add({.name = "JOUT", .T = 400, .Pfr = 300, .x1 = 1});
    tiny.AddUnit(drums, "D1", {feed, -vap, -liq, jin, -jout});
    tiny.Attach(drums);
    LoadOk("T D1 1 2 1.5 0.75 1 0 1 1 1\n"); // Uj 1 kJ/(h m2 K): no limit bites
    const DtankRecord& r = rec();
    EXPECT_DOUBLE_EQ(r.Mj, 0.125 * r.wallMass / 18.015);
    const double Ejo = stream(jout).set[0].E;
    Step();
    const double dT1 = 370 - 400.0, dT2 = 370 - 420.0; // K
    const double lmtd = (dT1 - dT2) / std::log(dT1 / dT2);
    const double Q = 0.5 * std::sqrt(0.2) * 1 * r.wallArea * lmtd; // kJ/h, into the drum
    EXPECT_NEAR(r.Q, Q, 1e-9 * std::fabs(Q));
    const ValueSet& out = tiny.model.Next(jout);
    EXPECT_NEAR(out.E, Ejo + Q * dt() / r.Mj, 1e-9 * std::fabs(Ejo));
    EXPECT_DOUBLE_EQ(out.T, basic().TfromH(out.E, out.x, 0));
    EXPECT_EQ(out.P, 300);
}

// A jacket flow above M_j/dt renews the jacket within the step: the outlet carries the inlet's
// enthalpy plus the duty per kmol.
TEST_F(DrumTest, JacketFlowAboveItsHoldupPassesTheInletPlusTheDuty) {
    feed = Add({.name = "FEED", .x1 = 0.5});
    vap = Add({.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1});
    liq = Add({.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7});
    const int jin = Add({.name = "JIN", .T = 420, .Pfr = 300, .x1 = 1});
    const int jout = Add({.name = "JOUT", .T = 400, .Pfr = 300, .x1 = 1});
    tiny.AddUnit(drums, "D1", {feed, -vap, -liq, jin, -jout});
    tiny.Attach(drums);
    LoadOk("T D1 1 2 1.5 0.75 1 0 100 1 1\n");
    const double Fj = 10 * rec().Mj / dt(); // kmol/h
    stream(jin).F = stream(jout).F = Fj;
    Step();
    const double Eji = stream(jin).set[0].E;
    EXPECT_LT(rec().Q, 0);
    EXPECT_NEAR(tiny.model.Next(jout).E, Eji + rec().Q / Fj, 1e-9 * std::fabs(Eji));
}

TEST_F(DrumTest, SteamInTheJacketHeatsTheDrum) {
    feed = Add({.name = "FEED", .x1 = 0.5});
    vap = Add({.name = "VAP", .T = 360, .Pfr = 200, .x1 = 0.3, .V = 1});
    liq = Add({.name = "LIQ", .T = 360, .Pfr = 200, .x1 = 0.7});
    const int jin = Add({.name = "JIN", .T = 430, .Pfr = 400, .x1 = 1, .V = 1});
    const int jout = Add({.name = "JOUT", .T = 400, .Pfr = 300, .x1 = 1});
    tiny.AddUnit(drums, "D1", {feed, -vap, -liq, jin, -jout});
    tiny.Attach(drums);
    LoadOk("T D1 1 2 1.5 0.75 1 1 5000 1 1\n");
    stream(jin).F = 20;  // kmol/h of steam
    stream(jout).F = 20; // the valve across the jacket sets both
    const double E0 = rec().E;
    for (int k = 0; k < 100; ++k) Step();
    EXPECT_LT(rec().Q, 0);  // kJ/h from the jacket into the drum
    EXPECT_GT(rec().E, E0); // kJ/kmol
    const ValueSet& out = tiny.model.Next(jout);
    EXPECT_LT(out.E, stream(jin).set[0].E); // the steam gave its heat
    EXPECT_GE(out.V, 0);
    EXPECT_LE(out.V, 1);
}

TEST_F(DrumTest, RestoredRecordsStepAlike) {
    Standard();
    LoadOk("T D1 1 2 1.5 0.75 0 0 0 1 1\n");
    stream(feed).F = 60;
    StateStream save = StateStream::Saving();
    drums.Transfer(save);
    Step();
    const DtankRecord once = rec();
    tiny.SwapSets(); // back to the sets of the first step
    StateStream restore = StateStream::Restoring(save.image());
    drums.Transfer(restore);
    ASSERT_TRUE(restore.ok());
    Step();
    EXPECT_EQ(std::memcmp(&rec(), &once, sizeof once), 0);
}

TEST_F(DrumTest, TooFewProcessStreamsEndTheEngineAtRunTime) {
    liq = Add({.name = "LIQ", .x1 = 0.5});
    tiny.AddUnit(drums, "D1", {-liq});
    tiny.Attach(drums);
    EXPECT_EXIT(drums.StepUnit(1), testing::ExitedWithCode(1), "两相罐D1的物流总数不对");
}

} // namespace
} // namespace kestro
