/*
 * Checks the family CAtank of single-phase tanks by loading parameter lines given as text,
 * stepping small models and comparing records and streams with values worked out by hand. The
 * Tanks fixture builds the model, and a test then reads its lines, may change flows, sources or
 * switch bytes, and steps one tank at a time. Outflows set after one step are what the next step
 * removes, so balances read the flows before they step. Beyond the normal run, the tests cover
 * refused lines, extreme factors, the state image and memory use.
 */
#include "engine/vessels/atank.h"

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

// The 25 C of the parameter lines in kelvin, which is also the temperature of the surroundings: a
// tank loaded at 25 C starts with no loss whatever its loss factor.
constexpr double kAmbient = 298.15; // K

// A liquid tank T1 (FEED in; OUT and OVF out), a gas tank G1 (GIN in, GOUT out) and a liquid
// tank BADPH fed by a vapour.
struct Tanks {
    // Units name their streams by number, an outflow with a minus sign, so the streams are added
    // first. Parameter lines can be read only afterwards, because their names are looked up among
    // these streams, units and sources.
    Tanks() {
        regulators.Allocate({"TIC1"});
        manuals.Allocate({"HC1"});
        feed = tiny.AddStream({.name = "FEED", .T = 320});
        out = tiny.AddStream({.name = "OUT", .T = kAmbient});
        ovf = tiny.AddStream({.name = "OVF", .T = kAmbient});
        gin = tiny.AddStream({.name = "GIN", .T = 320, .V = 1});
        gout = tiny.AddStream({.name = "GOUT", .T = kAmbient, .V = 1});
        tiny.AddStream({.name = "HALF", .T = 380, .V = 0.5});
        // A vapour (V = 1) into a tank that the load test fills from the liquid FEED, which gives
        // the phase mismatch that the load must refuse.
        const int vin = tiny.AddStream({.name = "VIN", .T = 380, .V = 1});
        const int out2 = tiny.AddStream({.name = "OUT2"});
        liquid = tiny.AddUnit(family, "T1", {feed, -out, -ovf});
        gas = tiny.AddUnit(family, "G1", {gin, -gout});
        tiny.AddUnit(family, "BADPH", {vin, -out2});
        tiny.Attach(family, &regulators, &manuals);
    }

    // Reads the lines as one section closed by $END and returns the load's message, or "(no
    // error)". The counters are new in each call, so a test may read its tanks in several calls.
    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    // One step of tank i; afterwards each outflow draws what its valve would: the wanted flow,
    // at most the tank's limit.
    void Step(int i, std::initializer_list<std::pair<int, double>> draws = {}) {
        // The draws come last because they need the limit Fmax this step has set; they leave the
        // tank in the next step. A stream not listed in the draws keeps its flow, so a feed is set
        // once for a whole run.
        family.StepUnit(i);
        tiny.SwapSets();
        for (const auto& [k, wanted] : draws)
            tiny.model.streams[k].F = std::min(wanted, tiny.model.streams[k].Fmax);
    }

    // Energy of the contents and the wall, kJ.
    double Energy(int i) const {
        // The wall counts with 0.5 kJ/(kg K) from 0 K. Only differences of this sum are used, so
        // its zero point does not matter.
        const AtankRecord& r = family.records[i];
        return r.M * tiny.model.basic.H(r.T, r.x, r.phase) + 0.5 * r.wallMass * r.T;
    }

    AtankRecord& rec(int i) { return family.records[i]; }
    StreamRecord& stream(int k) { return tiny.model.streams[k]; }

    // The model stands before the objects built on it: members are constructed in this order and
    // destroyed in reverse, so tiny.model outlives its users.
    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CAtank family{tiny.model};
    int feed = 0, out = 0, ovf = 0, gin = 0, gout = 0;
    int liquid = 0, gas = 0;
};

// Liquid tank: D 2 m, H 3 m, overflow at 2 m, level 1 m, 25 C, 101.325 kPa.
const char* const kLiquidLine = "A T1 2 3 2 0.1 1 25 101.325 FEED OVF "
                                "0 - 0 100 0 - 0 100 0 0.1\n";
// Gas tank: D 1 m, H 2 m, level 0, 25 C, 300 kPa, no overflow stream. The initial stream GIN, a
// vapour, makes it a gas tank.
const char* const kGasLine = "A G1 1 2 2 0 0 25 300 GIN - 0 - 0 100 0 - 0 100 0 0.2\n";

TEST(Atank, LoadErrors) {
    struct Row {
        const char* name;
        const char* line;
        const char* message;
    };
    // Each bad row departs from a loadable line in one respect. The good row also shows that a
    // source is found whatever its case: hc1 stands for HC1.
    const Row rows[] = {
        {"UnknownUnit", "A T9 2 3 2 0.1 1 25 101.325 FEED OVF 0 - 0 100 0 - 0 100 0 0.1",
         "ATANK T9 未在pmpm中定义!"},
        {"TwentyFields", "A T1 2 3 2 0.1 1 25 101.325 FEED OVF 0 - 0 100 0 - 0 100 0",
         "ATANK T1 缺少设备参数!"},
        {"InitialStream", "A T1 2 3 2 0.1 1 25 101.325 NOPE OVF 0 - 0 100 0 - 0 100 0 0.1",
         "ATANK T1 的初始物流NOPE名称错误!"},
        {"InitialPhase", "A T1 2 3 2 0.1 1 25 101.325 HALF OVF 0 - 0 100 0 - 0 100 0 0.1",
         "物流 HALF 的相态必须是 0 或 1!"},
        {"OverflowStream", "A T1 2 3 2 0.1 1 25 101.325 FEED NOPE 0 - 0 100 0 - 0 100 0 0.1",
         "ATANK T1 的溢流物流NOPE名称错误!"},
        {"OverflowNotAnOutflow", "A T1 2 3 2 0.1 1 25 101.325 FEED feed 0 - 0 100 0 - 0 100 0 0.1",
         "ATANK T1 的溢流物流feed名称错误!"},
        {"Source1", "A T1 2 3 2 0.1 1 25 101.325 FEED OVF 0 XX 0 100 0 - 0 100 0 0.1",
         "ATANK T1 上的控制器XX错误!"},
        {"Source2", "A T1 2 3 2 0.1 1 25 101.325 FEED OVF 0 TIC1 0 100 0 YY 0 100 0 0.1",
         "ATANK T1 上的控制器YY错误!"},
        {"InflowPhase", "A BADPH 2 3 2 0.1 1 25 101.325 FEED - 0 - 0 100 0 - 0 100 0 0.1",
         "进入ATANK(BADPH)的物流VIN相态错误!"},
        {"Good", "A T1 2 3 2 0.1 1 25 101.325 FEED OVF 0 TIC1 0 100 0 hc1 0 100 0 0.1",
         "(no error)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture per row keeps a refused load from influencing the next one.
        Tanks t;
        EXPECT_EQ(t.Read(std::string(row.line) + "\n"), row.message);
    }
}

TEST(Atank, LoadComputesGeometryAndHoldup) {
    Tanks t;
    ASSERT_EQ(t.Read("A T1 0 0 2 0.1 5 25 101.325 FEED - 0 TIC1 0 100 1 HC1 0 50 0 0.1\n"),
              "(no error)");
    const AtankRecord& r = t.rec(t.liquid);
    // D and H of 0 are raised to 0.01 m, and the level of 5 m is then cut to that height. The area
    // is pi/4 times 0.01 squared, 0.785e-4 m2.
    EXPECT_EQ(r.D, 0.01);
    EXPECT_EQ(r.H, 0.01);
    EXPECT_EQ(r.L, 0.01); // at most H
    EXPECT_DOUBLE_EQ(r.area, 0.785398163397425e-4);
    EXPECT_DOUBLE_EQ(r.T, 298.15);
    EXPECT_DOUBLE_EQ(r.T1, 373.15);
    EXPECT_DOUBLE_EQ(r.T2, 323.15);
    // Sources are coded in one number: regulator 1 is 10000 + 1, manual 1 is plain 1.
    EXPECT_EQ(r.src1, 10001);
    EXPECT_EQ(r.src2, 1);
    EXPECT_EQ(r.rev1, 1);
    EXPECT_EQ(r.phase, 0);
    EXPECT_EQ(r.overflow, 0);
    // OVF counts as an outflow although the line names no overflow stream.
    EXPECT_EQ(r.nout, 2);
    EXPECT_EQ(r.heater1On, 1);
    EXPECT_EQ(r.heater2On, 1);
    EXPECT_DOUBLE_EQ(r.surface, 5.67 * std::pow(r.volume, 2.0 / 3.0));
    EXPECT_DOUBLE_EQ(r.wallMass, r.surface * 78);
    // The liquid only: the gas blanket above it is no part of the contents.
    EXPECT_DOUBLE_EQ(r.M, r.VL / 0.018);
}

// The load's holdup is what the step works with: a tank at rest keeps its level and pressure
// from the first step on, a liquid tank under a blanket of 600 kPa as a gas tank.
TEST(Atank, AtRestTheFirstStepChangesNothing) {
    Tanks t;
    ASSERT_EQ(t.Read("A T1 2 3 2.8 0.05 0.4 25 600 FEED - 0 - 0 100 0 - 0 100 0 0.1\n" +
                     std::string(kGasLine)),
              "(no error)");
    // Taken from the records after the load, so the steps are measured against what the load made
    // of the fields.
    const double L = t.rec(t.liquid).L, P = t.rec(t.gas).P;
    t.tiny.model.sys.referenceT = kAmbient;
    for (int k = 0; k < 3; ++k) {
        t.Step(t.liquid);
        t.Step(t.gas);
    }
    EXPECT_NEAR(t.rec(t.liquid).L, L, 1e-12);
    EXPECT_NEAR(t.rec(t.gas).P, P, 1e-9 * P);
}

TEST(Atank, LiquidWithoutOverflowStreamNeverRisesPastItByMoreThanAStep) {
    Tanks t;
    ASSERT_EQ(t.Read("A T1 2 3 2 0.1 1.9 25 101.325 FEED - 0 - 0 100 0 - 0 100 0 0.1\n"),
              "(no error)");
    t.stream(t.feed).F = 500; // kmol/h, no outflow
    const AtankRecord& r = t.rec(t.liquid);
    // The height one step of feed adds: 500 kmol/h times 0.018 m3/kmol is 9 m3/h, over 3.14 m2
    // about 2.86 m per hour of step.
    const double oneStep = t.tiny.model.clock.stepHours * 500 * 0.018 / r.area; // m
    for (int k = 0; k < 400; ++k) {
        t.Step(t.liquid);
        ASSERT_LE(r.L, r.Lov + oneStep + 1e-12);
    }
    EXPECT_GT(r.L, r.Lov); // it did fill up
    // What the overflow removed is counted: the holdup and the removed amount add up to what
    // the tank held and took in.
    const double dt = t.tiny.model.clock.stepHours;
    EXPECT_GT(r.overflowed, 0);
    EXPECT_NEAR(r.M + r.overflowed, 1.9 * r.area / 0.018 + 400 * dt * 500, 1e-9 * r.M);
    // The quantity is a pointer to the record's own field, so a reader of it follows later steps
    // without asking again.
    EXPECT_EQ(t.family.UnitQuantity(t.liquid, "OVERFLOW"), &r.overflowed);
}

TEST(Atank, OverflowStreamTakesTheExcessWithinTwoSteps) {
    Tanks t;
    ASSERT_EQ(t.Read("A T1 2 3 2 0.1 2.5 25 101.325 FEED OVF 0 - 0 100 0 - 0 100 0 0.1\n"),
              "(no error)");
    const AtankRecord& r = t.rec(t.liquid);
    const double Mov = r.Lov * r.area / 0.018;
    // From 2.5 m down to 2 m: 0.5 m times 3.14 m2 over 0.018 m3/kmol is about 87.3 kmol.
    const double excess = r.M - Mov;
    const double dt = t.tiny.model.clock.stepHours;
    double left = 0; // kmol through the overflow
    // The first round only sets the overflow's flow, the second carries the excess out, and the
    // third would show any further loss. Counting F before the step pairs each flow with the step
    // that removes it.
    for (int k = 0; k < 3; ++k) {
        left += dt * t.stream(t.ovf).F;
        // A wanted flow of 1e12 is beyond the limit, so Fmax alone decides what leaves.
        t.Step(t.liquid, {{t.ovf, 1e12}});
        EXPECT_EQ(t.stream(t.ovf).Pfr, 1e10);
    }
    EXPECT_NEAR(left, excess, 1e-9 * excess);
    EXPECT_LE(r.M, Mov + 1e-9 * Mov);
    // A step at this limit takes a quarter of the holdup, about 87.3 of 349.1 kmol. The comparison
    // is exact, so the step's formula has to round in the same way.
    EXPECT_EQ(t.stream(t.out).Fmax, r.M / (2 * 2 * dt));
}

TEST(Atank, GasTankNeverBelowTenKilopascal) {
    Tanks t;
    ASSERT_EQ(t.Read(kGasLine), "(no error)");
    const AtankRecord& r = t.rec(t.gas);
    EXPECT_EQ(r.phase, 1);
    for (int k = 0; k < 200; ++k) {
        // Draws the outlet's limit in each step with no feed, the hardest way to empty the tank.
        t.Step(t.gas, {{t.gout, 1e12}});
        ASSERT_GE(r.P, 10);
    }
    EXPECT_EQ(r.P, 10);
    // The streams see the bounded pressure, the same value as the record's.
    EXPECT_EQ(t.stream(t.gin).Pto, 10);
    EXPECT_EQ(t.stream(t.gout).Pfr, 10); // no liquid head
}

TEST(Atank, TemperatureChangesOnlyByFlowsAndHeaters) {
    struct Row {
        const char* name;
        bool heaters;
        double feed; // kmol/h at 320 K
        int sign;    // of the temperature change
    };
    const Row rows[] = {
        {"HeatersOffClosed", false, 0, 0},
        {"HeatersOffWarmFeed", false, 50, 1},
        {"HeatersOnClosed", true, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tanks t;
        // Both heaters have 10 kW/K at 100 C and no source. The loss factor of 5 moves no heat
        // while the tank is at the temperature of the surroundings, so the closed row must stay at
        // 25 C.
        ASSERT_EQ(t.Read("A T1 2 3 2 0.1 1 25 101.325 FEED - 5 - 10 100 0 - 10 100 0 0.1\n"),
                  "(no error)");
        std::span<std::uint8_t> bytes = t.family.ParameterRecord(t.liquid);
        // The load switches both heaters on; the rows with heaters off depend on these bytes being
        // cleared before the first step.
        bytes[12] = bytes[13] = row.heaters ? 1 : 0;
        t.stream(t.feed).F = row.feed;
        for (int k = 0; k < 20; ++k) t.Step(t.liquid);
        const double change = t.rec(t.liquid).T - kAmbient;
        if (row.sign == 0)
            EXPECT_NEAR(change, 0, 1e-9);
        else
            EXPECT_EQ(change > 0 ? 1 : -1, row.sign);
    }
}

TEST(Atank, NoHeatTermCarriesTheContentsPastItsTemperature) {
    // A closed tank at 25 C with heater 1 at 100 C: a heater of any capacity brings it at most
    // to 100 C in a step; a loss of any size at most to the surroundings; negative capacities,
    // loss factors and overflow heights count as 0.
    const struct {
        const char* name;
        const char* line;
        double lowest, highest; // K
    } rows[] = {
        {"HugeHeater", "A T1 2 3 2 0.1 1 25 101.325 FEED - 0 - 1e12 100 0 - 0 100 0 0.1", 298.15,
         373.15 + 1e-6},
        {"NegativeHeater", "A T1 2 3 2 0.1 1 25 101.325 FEED - 0 - -1e9 100 0 - 0 100 0 0.1",
         298.15 - 1e-9, 298.15 + 1e-9},
        {"HugeLoss", "A T1 2 3 2 0.1 1 80 101.325 FEED - 1e12 - 0 100 0 - 0 100 0 0.1",
         298.15 - 1e-6, 353.15},
        {"NegativeLoss", "A T1 2 3 2 0.1 1 80 101.325 FEED - -1e9 - 0 100 0 - 0 100 0 0.1",
         353.15 - 1e-9, 353.15 + 1e-9},
        {"NegativeOverflowHeight", "A T1 2 3 -5 0.1 1 25 101.325 FEED - 0 - 0 100 0 - 0 100 0 0.1",
         298.15 - 1e-9, 298.15 + 1e-9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Tanks t;
        ASSERT_EQ(t.Read(std::string(row.line) + "\n"), "(no error)");
        for (int k = 0; k < 50; ++k) {
            t.Step(t.liquid);
            const AtankRecord& r = t.rec(t.liquid);
            ASSERT_GE(r.T, row.lowest);
            ASSERT_LE(r.T, row.highest);
            // With the overflow height taken as 0 the whole metre of liquid lies above it, so the
            // tank can run empty. Neither the holdup nor the temperature may leave its range then.
            ASSERT_GE(r.M, 0);
            ASSERT_GE(r.Lov, 0);
        }
    }
}

TEST(Atank, HeaterDutyFollowsItsSource) {
    // A closed tank without loss: one step adds 3600 dt UA s (T1 - T), s the source's drive.
    struct Row {
        const char* name;
        const char* source;
        int reverse;
        double drive;
    };
    // Without a source the heater runs at full drive, and the reverse flag has no effect on it.
    // The manual's 0.6 reversed gives 1 - 0.6 = 0.4.
    const Row rows[] = {
        {"None", "-", 1, 1}, {"Regulator", "TIC1", 0, 0.25}, {"ManualReversed", "HC1", 1, 0.4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tanks t;
        // Tables of sources count from 1. The values are stored as float, and 0.6 is not exact
        // there, which the relative tolerance of the check below absorbs.
        t.regulators[1].MV = 0.25f;
        t.manuals[1].value = 0.6f;
        ASSERT_EQ(t.Read(std::string("A T1 2 3 2 0.1 1 25 101.325 FEED - 0 ") + row.source +
                         " 10 100 " + std::to_string(row.reverse) + " - 0 100 0 0.1\n"),
                  "(no error)");
        const double before = t.Energy(t.liquid);
        t.Step(t.liquid);
        // The factor 3600 turns kW into kJ/h, and 75 K is 100 C less the 25 C at the start of the
        // step. For the regulator this is 10 * 0.25 * 75 = 187.5 kW.
        const double expected = 3600 * t.tiny.model.clock.stepHours * 10 * row.drive * 75;
        EXPECT_NEAR(t.Energy(t.liquid) - before, expected, 1e-6 * expected);
    }
}

TEST(Atank, LongRunConservesMassAndEnergy) {
    struct Row {
        const char* name;
        const char* line;
        bool gasTank;
    };
    const Row rows[] = {{"Liquid", kLiquidLine, false}, {"Gas", kGasLine, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tanks t;
        ASSERT_EQ(t.Read(row.line), "(no error)");
        const int i = row.gasTank ? t.gas : t.liquid;
        const int in = row.gasTank ? t.gin : t.feed;
        const int outlet = row.gasTank ? t.gout : t.out;
        std::span<std::uint8_t> bytes = t.family.ParameterRecord(i);
        bytes[12] = bytes[13] = 0; // heaters off; no loss (kloss 0)
        t.stream(in).F = 20;
        const double dt = t.tiny.model.clock.stepHours;
        const double M0 = t.rec(i).M;
        const double U0 = t.Energy(i);
        double netMoles = 0, netEnergy = 0; // kmol, kJ
        for (int k = 0; k < 5000; ++k) {
            // The flow really drawn, which Fmax may have held below the wanted one. It must be
            // read before Step, which sets a new flow for the following step; the same holds for
            // the stream energies.
            const double Fout = t.stream(outlet).F;
            netMoles += dt * (20 - Fout);
            netEnergy +=
                dt * (20 * t.tiny.model.Current(in).E - Fout * t.tiny.model.Current(outlet).E);
            // Drawing 5 against a feed of 20 kmol/h fills the tank, and 30 drains it, so the
            // balance is tested in both directions.
            t.Step(i, {{outlet, k < 2000 ? 5.0 : 30.0}});
        }
        EXPECT_NEAR(t.rec(i).M - M0, netMoles, 1e-9 * M0);
        EXPECT_NEAR(t.Energy(i) - U0, netEnergy, 1e-9 * std::fabs(U0));
    }
}

TEST(Atank, QuantitiesSwitchBytesAndStateImage) {
    Tanks t;
    ASSERT_EQ(t.Read(kLiquidLine), "(no error)");
    ASSERT_EQ(t.Read(kGasLine), "(no error)");
    AtankRecord& r = t.rec(t.liquid);
    EXPECT_EQ(t.family.UnitQuantity(t.liquid, "LEVEL"), &r.L);
    EXPECT_EQ(t.family.UnitQuantity(t.liquid, "P"), &r.P);
    EXPECT_EQ(t.family.UnitQuantity(t.liquid, "T"), &r.T);
    EXPECT_EQ(t.family.UnitQuantity(t.liquid, "HOLDUP"), &r.M);
    // This family offers no DUTY; an unknown quantity gives a null pointer.
    EXPECT_EQ(t.family.UnitQuantity(t.liquid, "DUTY"), nullptr);
    std::span<std::uint8_t> bytes = t.family.ParameterRecord(t.liquid);
    bytes[13] = 0;
    EXPECT_EQ(r.heater1On, 1);
    EXPECT_EQ(r.heater2On, 0);

    for (int k = 0; k < 5; ++k) t.Step(t.liquid);
    StateStream save = StateStream::Saving();
    t.family.Transfer(save);
    const AtankRecord before = r;
    // Wiping the record first proves that the restore writes it: without this the comparison would
    // pass on the old contents.
    r = AtankRecord{};
    StateStream restore = StateStream::Restoring(save.image());
    t.family.Transfer(restore);
    EXPECT_TRUE(restore.ok() && restore.AtEnd());
    // Compares bytes, so a field added to the record but left out of the image shows up as soon as
    // its value is not zero.
    EXPECT_EQ(std::memcmp(&r, &before, sizeof before), 0);

    // An overflow stream that is no outflow of the tank, or a source beyond the tables.
    for (int bad = 0; bad < 2; ++bad) {
        AtankRecord broken = before;
        // FEED is a stream of this tank, but an inflow.
        if (bad == 0) broken.overflow = static_cast<std::int16_t>(t.feed);
        // Stands for regulator 2, while the fixture has only one.
        if (bad == 1) broken.src2 = 10002;
        r = broken;
        // Saving takes the broken record as it is; the check comes with the restore, which has to
        // report failure.
        StateStream image = StateStream::Saving();
        t.family.Transfer(image);
        StateStream refused = StateStream::Restoring(image.image());
        t.family.Transfer(refused);
        EXPECT_FALSE(refused.ok());
    }
}

TEST(Atank, StepAllocatesNothing) {
    Tanks t;
    ASSERT_EQ(t.Read(kLiquidLine), "(no error)");
    // Created after the load, whose allocations are allowed, so that only the steps and the swaps
    // of the stream sets are counted.
    testing_support::AllocationCounter counter;
    for (int k = 0; k < 100; ++k) t.Step(t.liquid);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
} // namespace kestro
