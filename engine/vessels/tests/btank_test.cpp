/*
 * Exercises the two-phase tank family through a tiny in-memory network: loading its parameter
 * lines, stepping it, and saving and restoring its state. Each test builds its own Tank, calls
 * Read to fill the unit's record, and then drives it with Step. Flows and stream values live in
 * the shared model, which the family reads and writes, so the balance tests sum the streams before
 * a step and compare with the record afterwards.
 */
#include "engine/vessels/btank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/core/tests/support/allocation_counter.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// A two-phase tank B1 on a water-ethanol mixture: FEED in, VOUT (vapour) and LOUT (liquid) out.
struct Tank {
    // The streams come first because the unit refers to them by index, and a minus sign marks an
    // outlet. The order feed, VOUT, LOUT fixes the positions that the load test checks in
    // vapourOutlet.
    Tank() {
        regulators.Allocate({"TIC1"});
        manuals.Allocate({"HC1"});
        feed = tiny.AddStream({.name = "FEED", .T = 350, .x1 = 0.5});
        vout = tiny.AddStream({.name = "VOUT", .T = 353.15, .x1 = 0.4, .V = 1});
        lout = tiny.AddStream({.name = "LOUT", .T = 353.15, .x1 = 0.6});
        unit = tiny.AddUnit(family, "B1", {feed, -vout, -lout});
        tiny.Attach(family, &regulators, &manuals);
    }

    // The section needs its $END line, which is added here so that callers pass only the unit's
    // own line. A load that succeeds gives the text "(no error)".
    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    // One step; afterwards each outlet draws what its valve would, at most the tank's limit.
    void Step(double vapourDraw = 0, double liquidDraw = 0) {
        // The order matters: the swap makes the values just computed current, and the draws set
        // below are first used by the next StepUnit. A wanted draw of 1e9 therefore becomes
        // exactly Fmax.
        family.StepUnit(unit);
        tiny.SwapSets();
        tiny.model.streams[vout].F = std::min(vapourDraw, tiny.model.streams[vout].Fmax);
        tiny.model.streams[lout].F = std::min(liquidDraw, tiny.model.streams[lout].Fmax);
    }

    // Energy of both phases and the wall, kJ.
    double Energy() const {
        // The last argument of H picks the phase: 1 goes with the vapour composition y, 0 with the
        // liquid x. The wall must be counted because it shares the temperature T and so takes up
        // heat with the contents.
        const BtankRecord& r = family.records[unit];
        const CBasic& b = tiny.model.basic;
        return r.MV * b.H(r.T, r.y, 1) + r.ML * b.H(r.T, r.x, 0) + 0.5 * r.wallMass * r.T;
    }

    BtankRecord& rec() { return family.records[unit]; }

    // Must stay the first member: members are built in the order of declaration, and the
    // regulators and the family below take a reference to its model.
    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CBtank family{tiny.model};
    int feed = 0, vout = 0, lout = 0, unit = 0;
};

// "B name D H Lov amin L T P liquid vapour", then the heaters and kP, then f per component.
std::string Line(const std::string& shape, const std::string& heaters = "0 - 0 100 0 - 0 100 0") {
    return "B B1 " + shape + " LOUT VOUT " + heaters + " 0.5 1 1\n";
}

TEST(Btank, LoadErrors) {
    struct Row {
        const char* name;
        const char* line;
        const char* message;
    };
    // Each bad row spoils one thing. NoFactor gives one f for two components, and Source pairs the
    // known HC1 with XX, so the message has to name the second source.
    const Row rows[] = {
        {"UnknownUnit", "B B9 2 3 2 0.1 1 80 101.325 LOUT VOUT 0 - 0 100 0 - 0 100 0 0.5 1 1",
         "BTANK B9 未在pmpm中定义!"},
        {"NoFactor", "B B1 2 3 2 0.1 1 80 101.325 LOUT VOUT 0 - 0 100 0 - 0 100 0 0.5 1",
         "BTANK(B1) 缺少设备参数!"},
        {"LiquidStream", "B B1 2 3 2 0.1 1 80 101.325 NOPE VOUT 0 - 0 100 0 - 0 100 0 0.5 1 1",
         "BTANK(B1)的初始物流名称(NOPE)错误!"},
        {"VapourStream", "B B1 2 3 2 0.1 1 80 101.325 LOUT NADA 0 - 0 100 0 - 0 100 0 0.5 1 1",
         "BTANK(B1)的初始物流名称(NADA)错误!"},
        {"Source", "B B1 2 3 2 0.1 1 80 101.325 LOUT VOUT 0 HC1 0 100 0 XX 0 100 0 0.5 1 1",
         "BTANK(B1)上的控制器XX错误!"},
        {"Good", "B B1 2 3 2 0.1 1 80 101.325 LOUT VOUT 0 TIC1 0 100 0 HC1 0 100 0 0.5 1 1",
         "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tank t;
        EXPECT_EQ(t.Read(std::string(row.line) + "\n"), row.message);
    }
}

TEST(Btank, LoadSplitsTheOutletsAndTheHoldup) {
    Tank t;
    ASSERT_EQ(t.Read("B B1 2 3 2 0.1 9 80 101.325 LOUT VOUT 0 TIC1 0 100 0 - 0 100 0 0.5 "
                     "0.7 1.5\n"),
              "(no error)");
    const BtankRecord& r = t.rec();
    EXPECT_EQ(r.vapourOutlet[0], 0); // the feed
    EXPECT_EQ(r.vapourOutlet[1], 1);
    EXPECT_EQ(r.vapourOutlet[2], 0);
    EXPECT_EQ(r.nV, 1);
    EXPECT_EQ(r.nL, 1);
    EXPECT_EQ(r.f[0], 0.7);
    EXPECT_EQ(r.f[1], 1.5);
    // Regulators are numbered from 10000 upwards, so TIC1, the first one, is 10001; a small number
    // such as 1 would mean a manual operator.
    EXPECT_EQ(r.src1, 10001);
    EXPECT_EQ(r.L, 3);  // at most H
    EXPECT_GT(r.Vg, 0); // the gas keeps a share of the volume
    EXPECT_DOUBLE_EQ(r.x[0], 0.6);
    EXPECT_DOUBLE_EQ(r.y[0], 0.4);
    EXPECT_DOUBLE_EQ(r.M, r.ML + r.MV);
    EXPECT_DOUBLE_EQ(r.psi, r.MV / r.M);
    EXPECT_NEAR(r.z[0] + r.z[1], 1, 1e-15);
    // The overall composition is weighted by moles: with MV = 1 and ML = 3 it would be (0.4 + 1.8)
    // / 4 = 0.55.
    EXPECT_DOUBLE_EQ(r.z[0], (0.4 * r.MV + 0.6 * r.ML) / r.M);
}

TEST(Btank, ExcessAboveTheOverflowLeavesInOneStepWithItsEnthalpy) {
    Tank t;
    ASSERT_EQ(t.Read(Line("2 3 2 0.1 2.5 80 101.325")), "(no error)");
    BtankRecord& r = t.rec();
    // Moles of liquid that fill the tank up to the overflow height: the volume Lov * area over the
    // molar volume. Were the liquid 2.5 m deep, the part above Lov = 2 m would be 0.5 / 2.5, a
    // fifth of it.
    const double Mov = r.Lov * r.area / t.tiny.model.basic.vL(r.x);
    const double excess = r.ML - Mov;
    ASSERT_GT(excess, 0);
    const double M0 = r.M;
    // Taken before the step, since the excess carries the enthalpy of the liquid at the
    // temperature and composition it had then.
    const double U0 = t.Energy() - excess * t.tiny.model.basic.H(r.T, r.x, 0);
    t.Step();
    EXPECT_NEAR(r.M, M0 - excess, 1e-9 * M0);
    EXPECT_NEAR(t.Energy(), U0, 1e-9 * std::fabs(U0));
    EXPECT_LE(r.L, r.Lov + 1e-3); // what remains is at the overflow height (less the vapour)
    // What left is counted, for gauges and balances.
    EXPECT_NEAR(r.overflowed, excess, 1e-9 * excess);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "OVERFLOW"), &r.overflowed);
}

TEST(Btank, VapourShareAndPressureStayBounded) {
    struct Row {
        const char* name;
        std::string line;
        double vapourDraw, liquidDraw; // kmol/h wanted
        double feed;                   // kmol/h
        double finalPsi;               // < 0: not checked
    };
    const Row rows[] = {
        {"Cold", Line("2 3 2 0.1 1 20 101.325"), 0, 0, 0, -1},
        {"BoiledDry", Line("1 1 0.9 0 0.02 80 101.325", "0 - 50 600 0 - 0 100 0"), 0, 0, 0, 1},
        {"Drained", Line("2 3 2 0.1 1 80 101.325"), 1e9, 1e9, 0, -1},
        {"FedAndDrawn", Line("2 3 2 0.1 1 80 101.325", "0 - 20 150 0 - 0 100 0"), 5, 15, 20, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tank t;
        ASSERT_EQ(t.Read(row.line), "(no error)");
        t.tiny.model.streams[t.feed].F = row.feed;
        const BtankRecord& r = t.rec();
        // The bounds are asserted after each step rather than at the end, so a brief excursion
        // fails too.
        for (int k = 0; k < 3000; ++k) {
            t.Step(row.vapourDraw, row.liquidDraw);
            ASSERT_GE(r.psi, 0);
            ASSERT_LE(r.psi, 1);
            ASSERT_GE(r.P, 10);
            ASSERT_TRUE(std::isfinite(r.T) && std::isfinite(r.P) && std::isfinite(r.M));
        }
        if (row.finalPsi >= 0) {
            // An exact comparison: the share has to land on 1, not merely come close to it.
            EXPECT_EQ(r.psi, row.finalPsi);
            EXPECT_DOUBLE_EQ(r.y[0], r.z[0]); // all vapour: the vapour is the whole contents
        }
    }
}

TEST(Btank, LongRunConservesMassAndEnergy) {
    Tank t;
    ASSERT_EQ(t.Read(Line("2 3 2.5 0.1 1 80 101.325")), "(no error)");
    std::span<std::uint8_t> bytes = t.family.ParameterRecord(t.unit);
    // The span is a view into the live record, so these writes act at once. Heater duty would add
    // energy that netEnergy does not count.
    bytes[12] = bytes[13] = 0; // heaters off; no loss (kloss 0)
    t.tiny.model.streams[t.feed].F = 20;
    const double dt = t.tiny.model.clock.stepHours;
    const double M0 = t.rec().M;
    const double U0 = t.Energy();
    double netMoles = 0, netEnergy = 0; // kmol, kJ
    // The sums come before Step because it replaces both the flows and the current values that the
    // tank is about to use. Where the limits do not bite, the contents gain 20 - 11 = 9 kmol/h in
    // the first half and lose 29 - 20 = 9 in the second. Overflow is not summed, so the level has
    // to stay below Lov.
    for (int k = 0; k < 5000; ++k) {
        netMoles += dt * 20;
        netEnergy += dt * 20 * t.tiny.model.Current(t.feed).E;
        for (int s : {t.vout, t.lout}) {
            const double F = t.tiny.model.streams[s].F;
            netMoles -= dt * F;
            netEnergy -= dt * F * t.tiny.model.Current(s).E;
        }
        t.Step(k < 2500 ? 1.0 : 4.0, k < 2500 ? 10.0 : 25.0);
    }
    EXPECT_NEAR(t.rec().M - M0, netMoles, 1e-9 * M0);
    EXPECT_NEAR(t.Energy() - U0, netEnergy, 1e-9 * std::fabs(U0));
}

TEST(Btank, QuantitiesSwitchBytesAndStateImage) {
    Tank t;
    ASSERT_EQ(t.Read(Line("2 3 2 0.1 1 80 101.325", "0 HC1 0 100 0 - 0 100 0")), "(no error)");
    BtankRecord& r = t.rec();
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "LEVEL"), &r.L);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "P"), &r.P);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "T"), &r.T);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "HOLDUP"), &r.M);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "PSI"), &r.psi);
    EXPECT_EQ(t.family.UnitQuantity(t.unit, "DUTY"), nullptr);
    std::span<std::uint8_t> bytes = t.family.ParameterRecord(t.unit);
    bytes[12] = 0;
    EXPECT_EQ(r.heater1On, 0);
    EXPECT_EQ(r.heater2On, 1);

    // A few steps move the record away from its loaded state, so the image must carry running
    // values.
    for (int k = 0; k < 5; ++k) t.Step();
    StateStream save = StateStream::Saving();
    t.family.Transfer(save);
    const BtankRecord before = r;
    // Wiped so that a match below can only come from the image.
    r = BtankRecord{};
    StateStream restore = StateStream::Restoring(save.image());
    t.family.Transfer(restore);
    EXPECT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(std::memcmp(&r, &before, sizeof before), 0);

    // Set before saving, so that the image itself carries the bad source number and the restore
    // has to refuse it.
    r.src1 = 7; // no such manual operator
    StateStream broken = StateStream::Saving();
    t.family.Transfer(broken);
    StateStream refused = StateStream::Restoring(broken.image());
    t.family.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

TEST(Btank, StepAllocatesNothing) {
    Tank t;
    ASSERT_EQ(t.Read(Line("2 3 2 0.1 1 80 101.325")), "(no error)");
    // Created after the load, so that only allocations made while stepping are counted.
    testing_support::AllocationCounter counter;
    for (int k = 0; k < 100; ++k) t.Step(1, 1);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
} // namespace kestro
