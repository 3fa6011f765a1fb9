#include "engine/vessels/type17.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/vessels/btank.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// A jacketed tank J1 (TYPE17) and a tank B1 (BTANK) side by side, each on streams of its own:
// FEED in, VOUT (vapour) and LOUT (liquid) out; J1 optionally with the jacket JIN -> JOUT.
struct Tanks {
    // jacket: the jacket streams are on J1's list; jacketT: their temperature, K (liquid water).
    explicit Tanks(bool jacket = false, double jacketT = 400, bool jacketStreamsReversed = false) {
        regulators.Allocate({"TIC1"});
        manuals.Allocate({"HC1"});
        for (int t = 0; t < 2; ++t) {
            const std::string n = std::to_string(t);
            Side& s = side[t];
            s.feed = tiny.AddStream({.name = ("FEED" + n).c_str(), .T = 350, .x1 = 0.5});
            s.vout = tiny.AddStream({.name = ("VOUT" + n).c_str(), .T = 353.15, .x1 = 0.4, .V = 1});
            s.lout = tiny.AddStream({.name = ("LOUT" + n).c_str(), .T = 353.15, .x1 = 0.6});
        }
        jin = tiny.AddStream({.name = "JIN", .T = jacketT, .Pfr = 300, .x1 = 1});
        jout = tiny.AddStream({.name = "JOUT", .T = jacketT, .Pfr = 300, .x1 = 1});
        std::vector<int> list = {side[0].feed, -side[0].vout, -side[0].lout};
        if (jacket) {
            list.push_back(jacketStreamsReversed ? -jout : jin);
            list.push_back(jacketStreamsReversed ? jin : -jout);
        }
        AddUnit(jacketed, "J1", list);
        tiny.AddUnit(plain, "B1", {side[1].feed, -side[1].vout, -side[1].lout});
        tiny.Attach(jacketed, &regulators, &manuals);
        tiny.Attach(plain, &regulators, &manuals);
    }

    void AddUnit(CUnit& family, const char* name, const std::vector<int>& list) {
        const int n = ++tiny.model.sys.unitCount;
        TopologyUnit& u = tiny.model.sys.units[n];
        std::strcpy(u.name, name);
        u.type = static_cast<std::int16_t>(family.type());
        u.position = ++tiny.model.sys.typeCounters[family.type()];
        for (int k : list) u.streams[u.streamCount++] = static_cast<std::int16_t>(k);
        tiny.model.sys.typeIndex[family.type()][u.position] = static_cast<std::int16_t>(n);
    }

    std::string Read(CUnit& family, const std::string& lines) {
        SectionText text(lines + "$END\n");
        defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }
    // Both tanks from one shape and heater group; J1 with the jacket fields.
    void ReadBoth(const std::string& shape, const std::string& jacket = "0 0 0 0",
                  const std::string& heaters = "0 - 0 100 0 - 0 100 0") {
        ASSERT_EQ(Read(jacketed,
                       "J J1 " + shape + " LOUT0 VOUT0 " + heaters + " 0.5 " + jacket + " 1 1\n"),
                  "(no error)");
        ASSERT_EQ(Read(plain, "B B1 " + shape + " LOUT1 VOUT1 " + heaters + " 0.5 1 1\n"),
                  "(no error)");
    }

    // One step of both; afterwards each outlet draws what its valve would, at most its limit.
    void Step(double vapourDraw = 0, double liquidDraw = 0, double feed = 0) {
        jacketed.StepUnit(1);
        plain.StepUnit(1);
        tiny.SwapSets();
        for (const Side& s : side) {
            tiny.model.streams[s.feed].F = feed;
            tiny.model.streams[s.vout].F = std::min(vapourDraw, tiny.model.streams[s.vout].Fmax);
            tiny.model.streams[s.lout].F = std::min(liquidDraw, tiny.model.streams[s.lout].Fmax);
        }
    }

    Type17Record& rec() { return jacketed.record(1); }
    BtankRecord& btank() { return plain.records[1]; }

    struct Side {
        int feed = 0, vout = 0, lout = 0;
    };

    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CType17 jacketed{tiny.model};
    CBtank plain{tiny.model};
    std::vector<std::uint8_t> defined;
    Side side[2];
    int jin = 0, jout = 0;
};

// "J name D H Lov amin L T P liquid vapour kloss src1 UA1 T1 rev1 src2 UA2 T2 rev2 kP jacket
// flash Uj Aj f1 f2"
const char* const kShape = "2 3 2.5 0.1 1 80 101.325";

TEST(Type17, LoadErrors) {
    struct Row {
        const char* name;
        bool jacket, reversed;
        double jacketV; // vapour fraction of the jacket inlet
        const char* line;
        const char* message;
    };
    const Row rows[] = {
        {"UnknownUnit", false, false, 0,
         "J J9 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 - 0 100 0 - 0 100 0 0.5 0 0 0 0 1 1",
         "TYPE17 J9 未在pmpm中定义!"},
        {"NoFactor", false, false, 0,
         "J J1 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 - 0 100 0 - 0 100 0 0.5 0 0 0 0 1",
         "TYPE17(J1) 缺少设备参数!"},
        {"InitialStream", false, false, 0,
         "J J1 2 3 2 0.1 1 80 101.325 NOPE VOUT0 0 - 0 100 0 - 0 100 0 0.5 0 0 0 0 1 1",
         "BTANK(J1)的初始物流名称(NOPE)错误!"},
        {"Source", false, false, 0,
         "J J1 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 XX 0 100 0 - 0 100 0 0.5 0 0 0 0 1 1",
         "BTANK(J1)上的控制器XX错误!"},
        {"JacketStreamOrder", true, true, 0,
         "J J1 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 - 0 100 0 - 0 100 0 0.5 1 0 500 4 1 1",
         "TYPE17 J1有夹套存在,物流顺序错误!"},
        {"JacketWithoutItsStreams", false, false, 0,
         "J J1 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 - 0 100 0 - 0 100 0 0.5 1 0 500 4 1 1",
         "TYPE17 J1有夹套存在,物流顺序错误!"},
        {"JacketPhases", true, false, 1,
         "J J1 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 - 0 100 0 - 0 100 0 0.5 1 0 500 4 1 1",
         "物流JIN, 物流JOUT 和 TYPE17 J1 相态不匹配!"},
        {"JacketPhasesMayDifferWithPhaseChange", true, false, 1,
         "J J1 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 - 0 100 0 - 0 100 0 0.5 1 1 500 4 1 1",
         "(no error)"},
        {"Good", true, false, 0,
         "J J1 2 3 2 0.1 1 80 101.325 LOUT0 VOUT0 0 TIC1 0 100 0 HC1 0 100 0 0.5 1 0 500 4 1 1",
         "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tanks t(row.jacket, 400, row.reversed);
        for (ValueSet& v : t.tiny.model.streams[t.jin].set) v.V = row.jacketV;
        EXPECT_EQ(t.Read(t.jacketed, std::string(row.line) + "\n"), row.message);
    }
}

TEST(Type17, LoadsTheJacketBesideTheTank) {
    Tanks t(true);
    ASSERT_EQ(t.Read(t.jacketed, "/ jacketed\nJ J1 2 3 2.5 0.1 1 80 101.325 LOUT0 VOUT0 0 TIC1 "
                                 "0 100 0 - 0 100 0 0.5 1 0 500 4 0.7 1.5\n"),
              "(no error)");
    const Type17Record& r = t.rec();
    EXPECT_EQ(t.defined[1], 1);
    EXPECT_STREQ(r.tank.name, "J1");
    EXPECT_EQ(r.tank.heater1On, 1);
    EXPECT_EQ(r.tank.heater2On, 1);
    EXPECT_EQ(r.tank.src1, 10001);
    EXPECT_EQ(r.tank.kP, 0.5);
    EXPECT_EQ(r.jacket, 1);
    EXPECT_EQ(r.Uj, 500);
    EXPECT_EQ(r.Aj, 4);
    EXPECT_EQ(r.tank.f[0], 0.7);
    EXPECT_EQ(r.tank.f[1], 1.5);
    // The jacket outlet is no liquid outlet of the tank.
    EXPECT_EQ(r.tank.nL, 1);
    EXPECT_EQ(r.tank.nV, 1);
    EXPECT_DOUBLE_EQ(r.Mj, 0.125 * r.tank.wallMass / 18.015);
    // The record is the start of the common 512524 bytes; switch bytes 12 and 13 are the heaters.
    const auto bytes = t.jacketed.ParameterRecord(1);
    ASSERT_EQ(bytes.size(), 512524U);
    bytes[13] = 0;
    EXPECT_EQ(r.tank.heater2On, 0);
    EXPECT_EQ(t.jacketed.UnitQuantity(1, "Q"), &r.Q);
    EXPECT_EQ(t.jacketed.UnitQuantity(1, "PSI"), &r.tank.psi);
    EXPECT_EQ(t.jacketed.UnitQuantity(1, "DUTY"), nullptr);
}

// Without a jacket the tank steps as BTANK does, but its gas pressure has no 10 kPa floor: a
// cold tank falls to the vapour pressure of its contents.
struct AsBtankCase {
    const char* name;
    const char* shape;
    bool belowFloor; // the pressure falls below 10 kPa (until the heater warms the tank)
};

class Type17AsBtank : public testing::TestWithParam<AsBtankCase> {};

TEST_P(Type17AsBtank, ButForThePressureFloor) {
    const AsBtankCase& c = GetParam();
    Tanks t;
    t.ReadBoth(c.shape, "0 0 0 0", "5 - 20 150 0 - 0 100 0");
    const Type17Record& r = t.rec();
    // The same record at load but for the name.
    const auto asTheTank = [&](double P) {
        BtankRecord other = t.btank();
        std::memcpy(other.name, r.tank.name, sizeof other.name);
        other.P = P;
        return std::memcmp(&r.tank, &other, sizeof other) == 0;
    };
    ASSERT_TRUE(asTheTank(t.btank().P));
    bool floorBit = false; // BTANK's pressure floor has held its pressure up
    for (int k = 0; k < 4000; ++k) {
        t.Step(k < 2000 ? 1.0 : 3.0, 12, 15);
        ASSERT_GE(t.btank().P, 10);
        ASSERT_TRUE(std::isfinite(r.tank.P) && std::isfinite(r.tank.T));
        // Everything but the pressure the same; the pressure only where the floor bites.
        ASSERT_TRUE(asTheTank(r.tank.P)) << k;
        floorBit = floorBit || r.tank.P < 10;
        if (!floorBit) {
            ASSERT_EQ(r.tank.P, t.btank().P) << k;
        }
    }
    EXPECT_EQ(floorBit, c.belowFloor);
    EXPECT_EQ(r.Q, 0);
    EXPECT_GT(r.tank.P, 0);
}

const AsBtankCase kAsBtank[] = {
    {"Warm", "2 3 2.5 0.1 1 80 101.325", false},
    {"Cold", "2 3 2.5 0.1 1 5 101.325", true},
};

INSTANTIATE_TEST_SUITE_P(Tank, Type17AsBtank, testing::ValuesIn(kAsBtank),
                         [](const auto& info) { return std::string(info.param.name); });

// A jacket colder than the contents only ever takes heat: Q is 0 or of the sign of T - Tji,
// whatever its outlet holds and however much flows.
struct ColdJacketCase {
    const char* name;
    double Tji, Tjo; // jacket inlet and outlet at load, K (contents at 353.15 K)
    double Fj;       // jacket flow, kmol/h
    double Uj;       // kJ/(h m2 K)
};

class Type17ColdJacket : public testing::TestWithParam<ColdJacketCase> {};

TEST_P(Type17ColdJacket, NeverAddsHeat) {
    const ColdJacketCase& c = GetParam();
    Tanks t(true, c.Tji);
    for (ValueSet& v : t.tiny.model.streams[t.jout].set) {
        v.T = c.Tjo;
        v.E = t.tiny.model.basic.H(c.Tjo, v.x, 0);
    }
    t.ReadBoth(kShape, "1 0 " + std::to_string(c.Uj) + " 6");
    t.tiny.model.streams[t.jin].F = t.tiny.model.streams[t.jout].F = c.Fj;
    const Type17Record& r = t.rec();
    bool tookHeat = false;
    for (int k = 0; k < 2000; ++k) {
        t.Step();
        ASSERT_GE(r.Q, 0) << k;
        tookHeat = tookHeat || r.Q > 0;
        // The jacket only cools: the twin without it (no feed, heaters at UA 0, no loss) is
        // never the colder.
        ASSERT_LE(r.tank.T, t.btank().T + 1e-9) << k;
        const ValueSet& out = t.tiny.model.Current(t.jout);
        ASSERT_TRUE(std::isfinite(out.T) && std::isfinite(out.E)) << k;
    }
    EXPECT_TRUE(tookHeat);
    EXPECT_GT(r.tank.T, c.Tji - 1e-6); // never below the jacket's inlet
}

const ColdJacketCase kColdJacket[] = {
    {"NoFlow", 300, 300, 0, 500},
    {"Flowing", 300, 300, 50, 500},
    {"OutletHotterThanTheContents", 300, 380, 50, 500},
    {"LargeCoefficient", 300, 320, 5, 1e7},
};

INSTANTIATE_TEST_SUITE_P(Tank, Type17ColdJacket, testing::ValuesIn(kColdJacket),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Type17, HotWaterInTheJacketHeatsTheContentsAndLeavesCooler) {
    Tanks t(true, 420);
    ASSERT_EQ(t.Read(t.jacketed, "J J1 " + std::string(kShape) +
                                     " LOUT0 VOUT0 0 - 0 100 0 - 0 100 0 0.5 1 0 2000 6 1 1\n"),
              "(no error)");
    t.tiny.model.streams[t.jin].F = t.tiny.model.streams[t.jout].F = 30;
    const double T0 = t.rec().tank.T;
    for (int k = 0; k < 2000; ++k) t.Step();
    EXPECT_LT(t.rec().Q, 0); // kJ/h into the contents
    EXPECT_GT(t.rec().tank.T, T0);
    const ValueSet& out = t.tiny.model.Current(t.jout);
    EXPECT_LT(out.T, 420);
    EXPECT_GT(out.T, t.rec().tank.T);
}

// A loaded tank has its outlets; a jacket flag set later (a restored state) leaves too few
// process streams, and the step ends the engine.
TEST(Type17, TooFewProcessStreamsEndTheEngineAtRunTime) {
    Tanks t;
    t.ReadBoth(kShape);
    t.rec().jacket = 1;
    EXPECT_EXIT(t.jacketed.StepUnit(1), testing::ExitedWithCode(1), "错误: TYPE17J1的物流总数不对");
}

// A restored state whose heater sources address no element of the model is refused; a
// relaxation factor beyond 1 is held at 1.
TEST(Type17, RestoreChecksTheSourcesAndTheFactorIsBounded) {
    Tanks t(true);
    ASSERT_EQ(t.Read(t.jacketed, "J J1 " + std::string(kShape) +
                                     " LOUT0 VOUT0 0 HC1 0 100 0 - 0 100 0 -7 1 0 500 6 1 1\n"),
              "(no error)");
    EXPECT_EQ(t.rec().tank.kP, -1);
    t.rec().tank.src1 = 7; // no such manual operator
    StateStream bad = StateStream::Saving();
    t.jacketed.Transfer(bad);
    StateStream restore = StateStream::Restoring(bad.image());
    t.jacketed.Transfer(restore);
    EXPECT_FALSE(restore.ok());
}

} // namespace
} // namespace kestro
