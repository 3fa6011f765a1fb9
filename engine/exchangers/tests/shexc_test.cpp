/*
 * Checks a heater that warms or cools one stream towards a source temperature, from reading its
 * parameter line to stepping and state images. The fixture holds a tiny model with one inlet, one
 * outlet and the two kinds of operator that can drive the heat input. A test first reads a line,
 * which fills the unit's record, then steps and looks at the outlet temperature or at the heat of
 * the last step. Settings such as operator outputs, the clock or the switch are changed directly
 * between these calls.
 */
#include "engine/exchangers/shexc.h"

#include <gtest/gtest.h>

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

// One heater "E1" on a water stream, driven by regulator TIC1 or manual HC1.
struct Heater {
    explicit Heater(double Tin = 300, double F = 10) {
        // Each list holds one operator, so index 1 is valid in both and a manual number of 2 is
        // not.
        regulators.Allocate({"TIC1"});
        manuals.Allocate({"HC1"});
        in = tiny.AddStream({.name = "IN", .T = Tin, .F = F});
        // The outlet starts at the inlet's temperature and flow, so any difference seen later
        // comes from the heater.
        out = tiny.AddStream({.name = "OUT", .T = Tin, .F = F});
        // The minus sign marks an outlet. BAD has the pair reversed, which the load test expects
        // to be refused.
        unit = tiny.AddUnit(family, "E1", {in, -out});
        tiny.AddUnit(family, "BAD", {-out, in});
        tiny.Attach(family, &regulators, &manuals);
    }

    // Returns the message of the load error, or "(no error)". Each call passes fresh counters, so
    // a test can read the same unit again.
    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        std::vector<std::uint8_t> defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    void Steps(int n) {
        for (int k = 0; k < n; ++k) {
            // The swap must follow each step: it makes the values just written current, and Tout
            // reads the current set.
            family.StepUnit(unit);
            tiny.SwapSets();
        }
    }

    double Tout() const { return tiny.model.Current(out).T; }
    ShexcRecord& rec() { return family.records[unit]; }

    // The model comes first because members are initialised in declaration order and the
    // regulators and the family take a reference to it.
    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CShexc family{tiny.model};
    int in = 0, out = 0, unit = 0;
};

TEST(Shexc, LoadErrorsAndDefaults) {
    Heater h;
    EXPECT_EQ(h.Read("S E9 - 0 1 1 1 100\n"), "SHEXC E9 未在pmpm中定义!");
    EXPECT_EQ(h.Read("S BAD - 0 1 1 1 100\n"), "换热器BAD的物流顺序错误!");
    ASSERT_EQ(h.Read("S E1 NOSUCH 0 0 0 2 150\n"), "(no error)");
    // A reference, not a copy, so the checks after the later reads see the new driver numbers.
    const ShexcRecord& r = h.rec();
    EXPECT_EQ(r.driver, 0); // an unknown driver is accepted without a message
    // Zero for U and A does not stay zero: both are raised to small positive floors.
    EXPECT_EQ(r.U, 0.00001);
    EXPECT_EQ(r.A, 0.0001);
    EXPECT_EQ(r.K, 2);
    EXPECT_DOUBLE_EQ(r.Ts, 150 + 273.15);
    EXPECT_EQ(r.on, 1);
    EXPECT_DOUBLE_EQ(r.cp, 75.3); // liquid water

    // One field holds both kinds of driver: a regulator is its index plus 10000, a manual its
    // plain index. The lower-case hc1 finds HC1.
    ASSERT_EQ(h.Read("S E1 TIC1 0 1 1 1 100\n"), "(no error)");
    EXPECT_EQ(r.driver, 10001);
    ASSERT_EQ(h.Read("S E1 hc1 0 1 1 1 100\n"), "(no error)");
    EXPECT_EQ(r.driver, 1);
}

TEST(Shexc, DriveScalesTheHeatInput) {
    struct Row {
        const char* name;
        const char* driver;
        double drive; // expected fraction of the full input
    };
    const Row rows[] = {{"NoDriver", "-", 1}, {"Regulator", "TIC1", 0.25}, {"Manual", "HC1", 0.6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Heater h;
        h.regulators[1].MV = 0.25f;
        h.manuals[1].value = 0.6f;
        ASSERT_EQ(h.Read(std::string("S E1 ") + row.driver + " 0 0 1 2 150\n"), "(no error)");
        h.Steps(1);
        // Q is the heat of one step, not a rate: 123.15 K times K = 2 over a step of 0.5 s gives
        // 123.15 kJ. The regulator's 0.25 leaves about 30.8 kJ.
        const double full = (423.15 - 300) * 2 * 0.5 / 3600 * 3600; // kJ in one step
        // Without a driver there is no loss term; with one the loss is at most 1 %.
        if (std::string(row.driver) == "-") {
            EXPECT_DOUBLE_EQ(h.rec().Q, full);
        } else {
            EXPECT_NEAR(h.rec().Q, row.drive * full, 0.01 * row.drive * full + 1e-9);
        }
    }
}

TEST(Shexc, LossNeverAboveOnePercentOfTheInput) {
    // std::to_string keeps six decimals, so 1e-5 is still written as 0.000010; a smaller size
    // would reach the reader as zero.
    const double sizes[][2] = {{1e-5, 1e-4}, {1, 10}, {1e6, 1e4}};
    for (const auto& [U, A] : sizes) {
        SCOPED_TRACE(U);
        Heater h;
        h.regulators[1].MV = 0.5f;
        ASSERT_EQ(h.Read("S E1 TIC1 0 " + std::to_string(U) + " " + std::to_string(A) + " 1 150\n"),
                  "(no error)");
        h.Steps(1);
        const double Qin = (423.15 - 300) * 0.5 * 1 * h.tiny.model.clock.stepHours * 3600;
        EXPECT_GE(h.rec().Q, 0.99 * Qin - 1e-9);
        EXPECT_LE(h.rec().Q, Qin);
    }
}

// The limits are checked after every step, not only at the end, so an overshoot that later dies
// away also fails. With no flow, nothing but the heat input can move the outlet.
TEST(Shexc, HeatOfAStepNeverCarriesTheOutletPastTheSource) {
    // Any K: one step brings a stagnant outlet at most to the source; a negative K is none.
    const struct {
        const char* K;
        double lowest, highest; // outlet after the steps, K
    } rows[] = {{"1e9", 300, 423.15 + 1e-6}, {"5", 300, 423.15}, {"-1e9", 300 - 1e-9, 300 + 1e-9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.K);
        Heater h(300, 0);
        ASSERT_EQ(h.Read(std::string("S E1 - 0 1 1 ") + row.K + " 150\n"), "(no error)");
        for (int k = 0; k < 50; ++k) {
            h.Steps(1);
            ASSERT_GE(h.Tout(), row.lowest);
            ASSERT_LE(h.Tout(), row.highest);
        }
    }
}

TEST(Shexc, SourceTemperatureSetsTheDirection) {
    struct Row {
        const char* name;
        const char* line;
        double Tin; // K
        int sign;   // of outlet minus inlet temperature, settled
    };
    const Row rows[] = {
        {"HotSourceHeats", "S E1 - 0 1 1 5 150\n", 300, 1},
        {"ColdSourceCools", "S E1 - 0 1 1 5 0\n", 350, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Heater h(row.Tin);
        ASSERT_EQ(h.Read(row.line), "(no error)");
        h.Steps(2000);
        EXPECT_EQ(h.Tout() > row.Tin ? 1 : -1, row.sign);
        const double Ts = h.rec().Ts;
        // The outlet must settle between inlet and source. For the cold row that is below 350 K
        // but still above 273.15 K.
        EXPECT_EQ(h.Tout() > Ts ? 1 : -1, -row.sign); // never past the source
    }
}

TEST(Shexc, SwitchedOffTheOutletRelaxesToTheInlet) {
    Heater h(330, 1000);
    ASSERT_EQ(h.Read("S E1 - 0 1 1 5 150\n"), "(no error)");
    // Both value sets get the 360 K, since they change places after each step.
    h.tiny.model.Current(h.out).T = h.tiny.model.Next(h.out).T = 360;
    std::span<std::uint8_t> bytes = h.family.ParameterRecord(h.unit);
    bytes[12] = 0; // the switch byte at offset 0
    h.Steps(3000);
    // Switched off, the heat is exactly zero, so only the flow can bring the outlet from 360 K
    // down to 330 K.
    EXPECT_EQ(h.rec().Q, 0);
    EXPECT_NEAR(h.Tout(), 330, 1e-6);
}

TEST(Shexc, ZeroFlowStillHeatsTheHoldup) {
    Heater h(300, 0);
    ASSERT_EQ(h.Read("S E1 - 0 1 1 0.5 150\n"), "(no error)");
    // Without flow there is no steady state short of the source, so each block of 100 steps must
    // still gain temperature.
    double last = h.Tout();
    for (int k = 0; k < 5; ++k) {
        h.Steps(100);
        EXPECT_GT(h.Tout(), last);
        last = h.Tout();
    }
    EXPECT_LT(last, 423.15);
}

// A vaporiser of pure water: at the steady state the heat put in is what the stream takes up,
// the latent heat of what it boils included.
TEST(Shexc, PureWaterVaporiserKeepsItsDuty) {
    Heater h(300, 2);
    ASSERT_EQ(h.Read("S E1 - 1 1 1 0.1 200\n"), "(no error)");
    // The longer step lets 12000 steps cover 60 hours, enough to settle. The energy taken up below
    // must use this same step, because Q is counted per step.
    h.tiny.model.clock.stepHours = 0.005; // 18 s
    h.Steps(12000);
    const ValueSet& in = h.tiny.model.Current(h.in);
    const ValueSet& out = h.tiny.model.Current(h.out);
    const double taken = 2 * (out.E - in.E) * h.tiny.model.clock.stepHours; // kJ in the step
    // The outlet has to be partly vapour, otherwise the balance would not test the latent heat.
    EXPECT_GT(out.V, 0);
    EXPECT_LT(out.V, 1);
    EXPECT_GT(h.rec().Q, 0);
    EXPECT_NEAR(taken, h.rec().Q, 1e-6 * h.rec().Q);
}

TEST(Shexc, HugeFlowStaysBetweenInletAndSource) {
    // 1e7 kmol/h through a small heater: the flow term jumps to the steady state instead of
    // overshooting it.
    Heater h(300, 1e7);
    // At 0.5 s a step, 1e7 kmol/h brings in about 1389 kmol each time, so a plain explicit step
    // would overshoot.
    ASSERT_EQ(h.Read("S E1 - 0 1 1 5 150\n"), "(no error)");
    for (int k = 0; k < 50; ++k) {
        h.Steps(1);
        ASSERT_TRUE(std::isfinite(h.Tout()));
        EXPECT_GE(h.Tout(), 300 - 1e-9);
        EXPECT_LE(h.Tout(), 423.15);
    }
}

TEST(Shexc, DutyQuantityAndStateImage) {
    Heater h;
    ASSERT_EQ(h.Read("S E1 HC1 0 1 1 5 150\n"), "(no error)");
    EXPECT_EQ(h.family.UnitQuantity(h.unit, "DUTY"), &h.rec().Q);
    EXPECT_EQ(h.family.UnitQuantity(h.unit, "T"), nullptr);
    h.Steps(5);
    StateStream save = StateStream::Saving();
    h.family.Transfer(save);
    const ShexcRecord before = h.rec();
    // Wiping the record first proves that the values compared below come from the image.
    h.rec() = ShexcRecord{};
    StateStream restore = StateStream::Restoring(save.image());
    h.family.Transfer(restore);
    EXPECT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(std::memcmp(&h.rec(), &before, sizeof before), 0);

    // Saving takes the number as it is; restoring has to notice that it points past the only
    // manual operator.
    h.rec().driver = 2; // no such manual operator
    StateStream broken = StateStream::Saving();
    h.family.Transfer(broken);
    StateStream refused = StateStream::Restoring(broken.image());
    h.family.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

TEST(Shexc, StepAllocatesNothing) {
    Heater h;
    ASSERT_EQ(h.Read("S E1 TIC1 1 1 1 5 150\n"), "(no error)");
    // Counting starts after the load, since building and reading the text allocates. The regulator
    // as driver brings its lookup into the counted steps.
    testing_support::AllocationCounter counter;
    h.Steps(100);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
} // namespace kestro
