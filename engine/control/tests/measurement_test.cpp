/*
 * Checks how wiring lines copy process values into gauges and regulators. The fixture builds a
 * small plant in memory, a wiring text is written to the file that CMeasurement loads, and Step
 * then puts each wired quantity into the PV of its element. Names are resolved against the plant
 * during Load, so elements, streams and units have to exist first. The remaining tests cover the
 * totalisers, their saved state, allocation during a step, and the exact text of load errors.
 */
#include "engine/control/measurement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/control/tests/data/elements/element_fixture.h"
#include "engine/core/state_stream.h"
#include "engine/core/tests/support/allocation_counter.h"

namespace kestro {
namespace {

using testing_elements::ElementModel;
using testing_elements::kRecordType;
using testing_elements::LoadErrorText;

enum Element { kTI1 = 1, kPI1, kFI1 }; // gauge numbers; regulator TIC1 is 1

// Stream S1 whose newest value set (the one this step writes) differs from the other one, the
// components water and ethanol, unit D1 with a holdup, three gauges and a regulator.
class MeasurementTest : public ::testing::Test {
protected:
    void SetUp() override {
        Model& m = plant.model;
        m.basic.NC = 2;
        m.basic.components.resize(2);
        std::strcpy(m.basic.components[1].name, "ETHANOL");
        const int s1 = plant.AddStream("S1");
        // Step has to read the set under clock.next, which is set[0] here. If it read the current
        // set, the expected 350 K, 250 kPa and fractions would not appear.
        m.clock.current = 1;
        m.clock.next = 0;
        StreamRecord& r = m.streams[s1];
        r.F = 12.5; // kmol/h
        ValueSet& newest = r.set[0];
        newest.T = 350; // K
        newest.P = 250; // kPa
        newest.x[0] = 0.75;
        newest.x[1] = 0.25;
        plant.AddUnit(kRecordType, "D1");
        plant.Attach();
        plant.recordFamily().holdup[1] = 42; // kmol
        plant.elements.gauges.Allocate({"TI1", "PI1", "FI1"});
        plant.elements.regulators.Allocate({"TIC1"});
    }

    // Call this after SetUp has allocated the elements and attached the unit, because the wiring
    // refers to them by name.
    void Load(const std::string& wiring) {
        plant.WriteFile(CMeasurement::kFileName, wiring);
        measurement.Load(plant.model, plant.elements, plant.families);
    }
    // Returns a reference, so a test can also preset a PV and later see whether a step touched it.
    float& gauge(int i) { return plant.elements.gauges[i].PV; }

    ElementModel plant;
    CMeasurement measurement;
};

struct QuantityRow {
    const char* name;
    const char* line;
    double value; // written into gauge TI1 (regulator TIC1 for the REGULATOR row)
};

class MeasurementQuantityTest : public MeasurementTest,
                                public ::testing::WithParamInterface<QuantityRow> {};

TEST_P(MeasurementQuantityTest, WritesTheQuantity) {
    const QuantityRow& row = GetParam();
    Load(std::string(row.line) + "\n");
    measurement.Step();
    // The 9 is the length of "REGULATOR", so only the first word of the line decides which table
    // is read back.
    const bool regulator = std::strncmp(row.line, "REGULATOR", 9) == 0;
    const float pv = regulator ? plant.elements.regulators[1].PV : gauge(kTI1);
    EXPECT_FLOAT_EQ(pv, static_cast<float>(row.value));
}

INSTANTIATE_TEST_SUITE_P(
    Wires, MeasurementQuantityTest,
    ::testing::Values(QuantityRow{"Temperature", "GAUGE TI1 T S1", 350 - 273.15},
                      QuantityRow{"Pressure", "GAUGE ti1 P s1", 250},
                      QuantityRow{"Flow", "GAUGE TI1 F S1", 12.5},
                      QuantityRow{"MolePercent", "GAUGE TI1 X S1 ethanol", 25},
                      QuantityRow{"Totalised", "GAUGE TI1 TOTAL S1", 12.5 * 0.5 / 3600},
                      QuantityRow{"UnitQuantity", "GAUGE TI1 UNIT D1 HOLDUP", 42},
                      QuantityRow{"Regulator", "REGULATOR TIC1 T S1", 350 - 273.15},
                      QuantityRow{"ScaleAndOffset", "GAUGE TI1 P S1 0.5 -20", 105},
                      QuantityRow{"BandAbove", "GAUGE TI1 T S1 1 0 20 60", 60},
                      QuantityRow{"BandBelow", "GAUGE TI1 T S1 1 0 80 100", 80},
                      QuantityRow{"InsideTheBand", "GAUGE TI1 F S1 2 0 0 100", 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasurementTest, WiresOfOneFileAreWrittenTogetherUntilTheEndMark) {
    Load("/ element quantity source\n"
         "\n"
         "GAUGE TI1 T S1\n"
         "GAUGE PI1 P S1\n"
         "$\n"
         "GAUGE FI1 F S1\n");
    EXPECT_EQ(measurement.wires().size(), 2u);
    // A preset no wire would produce: it survives only if the line after the "$" was not loaded.
    gauge(kFI1) = -1;
    measurement.Step();
    EXPECT_FLOAT_EQ(gauge(kTI1), 350 - 273.15f);
    EXPECT_FLOAT_EQ(gauge(kPI1), 250);
    EXPECT_EQ(gauge(kFI1), -1);
}

TEST_F(MeasurementTest, StepAllocatesNothing) {
    // Mixes a plain wire, one with component, scale and band, a totaliser and a regulator, so
    // these different paths all run under the counter. Loading stays outside the counted block.
    Load("GAUGE TI1 T S1\nGAUGE PI1 X S1 WATER 1 0 0 100\nGAUGE FI1 TOTAL S1\n"
         "REGULATOR TIC1 UNIT D1 HOLDUP\n");
    {
        testing_support::AllocationCounter counter;
        for (int step = 0; step < 10; ++step) measurement.Step();
        EXPECT_EQ(counter.count(), 0);
    }
    // Shows that the counted steps did real work and were not empty.
    EXPECT_FLOAT_EQ(plant.elements.regulators[1].PV, 42);
}

TEST_F(MeasurementTest, TotaliserRestartsAboveTheLimit) {
    plant.model.clock.stepHours = 0.25;
    // 300000 kmol/h * 0.25 h = 75000 per step. Thirteen steps reach 975000, still below the limit;
    // the fourteenth would pass it, so the total drops to 0 and the excess is not carried over.
    plant.model.streams[1].F = 300000; // 75000 kmol per step
    Load("GAUGE TI1 TOTAL S1\n");
    for (int step = 1; step <= 13; ++step) {
        measurement.Step();
        EXPECT_FLOAT_EQ(gauge(kTI1), 75000.0f * step);
    }
    measurement.Step(); // 1050000 > 999999
    EXPECT_EQ(gauge(kTI1), 0);
    measurement.Step();
    EXPECT_FLOAT_EQ(gauge(kTI1), 75000);
}

TEST_F(MeasurementTest, StateKeepsTheTotalisers) {
    Load("GAUGE TI1 T S1\nGAUGE FI1 TOTAL S1\n");
    for (int step = 0; step < 3; ++step) measurement.Step();
    StateStream save = StateStream::Saving();
    measurement.Transfer(save);
    // Two wires are loaded but only one double is saved: a plain wire has no state of its own.
    EXPECT_EQ(save.size(), sizeof(std::int32_t) + sizeof(double));

    CMeasurement copy;
    copy.Load(plant.model, plant.elements, plant.families);
    StateStream restore = StateStream::Restoring(save.image());
    copy.Transfer(restore);
    ASSERT_TRUE(restore.ok());
    EXPECT_EQ(copy.wires()[1].total, measurement.wires()[1].total);

    // Another wiring is refused.
    plant.WriteFile(CMeasurement::kFileName, "GAUGE FI1 TOTAL S1\n");
    // This wiring also has exactly one totaliser, so comparing the number of totals would not
    // reveal the difference; the restore must still fail.
    CMeasurement other;
    other.Load(plant.model, plant.elements, plant.families);
    StateStream refused = StateStream::Restoring(save.image());
    other.Transfer(refused);
    EXPECT_FALSE(refused.ok());
}

TEST_F(MeasurementTest, WithoutTheFileNothingIsWired) {
    // Calls Load directly, since the fixture's helper would create the file first.
    measurement.Load(plant.model, plant.elements, plant.families);
    EXPECT_TRUE(measurement.wires().empty());
    gauge(kTI1) = 5;
    measurement.Step();
    EXPECT_EQ(gauge(kTI1), 5);
}

struct ErrorRow {
    const char* name;
    const char* wiring;
    const char* message;
};

class MeasurementErrorTest : public MeasurementTest,
                             public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(MeasurementErrorTest, LineIsRefused) {
    // The whole message is compared, so file name, line number and the offending word are all
    // fixed by the rows.
    EXPECT_EQ(LoadErrorText([&] { Load(GetParam().wiring); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MeasurementErrorTest,
    ::testing::Values(
        ErrorRow{"ElementKind", "VALVE V1 T S1\n", "文件wiring.dat(第1行)中的关键字VALVE错误!"},
        ErrorRow{"LowerCaseKind", "gauge TI1 T S1\n", "文件wiring.dat(第1行)中的关键字gauge错误!"},
        ErrorRow{"Gauge", "/ wiring\n\nGAUGE TI1 T S1\nGAUGE TI9 T S1\n",
                 "文件wiring.dat(第4行)中的显示表TI9错误!"},
        ErrorRow{"Regulator", "REGULATOR TI1 T S1\n", "文件wiring.dat(第1行)中的调节器TI1错误!"},
        ErrorRow{"Quantity", "GAUGE TI1 Q S1\n", "文件wiring.dat(第1行)中的关键字Q错误!"},
        ErrorRow{"Stream", "GAUGE TI1 T S9\n", "文件wiring.dat(第1行)中的物流S9错误!"},
        ErrorRow{"Component", "GAUGE TI1 X S1 GOLD\n", "文件wiring.dat(第1行)中的组分GOLD错误!"},
        ErrorRow{"Unit", "GAUGE TI1 UNIT D9 HOLDUP\n", "文件wiring.dat(第1行)中的设备D9错误!"},
        ErrorRow{"UnitQuantity", "GAUGE TI1 UNIT D1 LEVEL\n",
                 "文件wiring.dat(第1行)中的设备量LEVEL错误!"},
        ErrorRow{"MissingSource", "GAUGE TI1 T\n", "文件wiring.dat(第1行)中缺少数据!"},
        ErrorRow{"MissingComponent", "GAUGE TI1 X S1\n", "文件wiring.dat(第1行)中缺少数据!"},
        ErrorRow{"ScaleWithoutOffset", "GAUGE TI1 T S1 2\n",
                 "文件wiring.dat(第1行)中的换算数据错误!"},
        ErrorRow{"NotANumber", "GAUGE TI1 T S1 2 x\n", "文件wiring.dat(第1行)中的换算数据错误!"},
        ErrorRow{"HalfABand", "GAUGE TI1 T S1 1 0 20\n", "文件wiring.dat(第1行)中的换算数据错误!"},
        ErrorRow{"BandUpsideDown", "GAUGE TI1 T S1 1 0 100 20\n",
                 "文件wiring.dat(第1行)中的换算数据错误!"},
        ErrorRow{"InfiniteScale", "GAUGE TI1 T S1 inf 0\n",
                 "文件wiring.dat(第1行)中的换算数据错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
