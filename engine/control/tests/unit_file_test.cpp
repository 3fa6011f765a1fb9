/*
 * Runs ReadUnitFile on whole unit files, from fixtures on disk or text written by the test, and
 * checks what lands in the control elements and unit records. A file that loads must number its
 * elements, connect them to each other and define each one exactly once, the plant's units
 * included. The error table expects the full message for a faulty file, and the limit tests
 * generate sections that hold exactly the permitted number of elements and then one more.
 */
#include "engine/control/unit_file.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/control/tests/data/elements/element_fixture.h"

namespace kestro {
namespace {

using testing_elements::ElementModel;
using testing_elements::kRecordType;
using testing_elements::LoadErrorText;

const std::filesystem::path kFixtures =
    std::filesystem::path(KESTRO_SOURCE_DIR) / "engine/control/tests/data/elements";

// Streams S1 and S2 and the units D1 and D2 of the record family; TYPE20 has no units.
class UnitFileTest : public ::testing::Test {
protected:
    // The units exist before the file is read, and the reader demands a definition for each of
    // them. A file meant to load therefore needs lines for both D1 and D2, even when the test is
    // about something else.
    void SetUp() override {
        plant.AddStream("S1");
        plant.AddStream("S2");
        plant.AddUnit(kRecordType, "D1");
        plant.AddUnit(kRecordType, "D2");
        plant.Attach();
    }

    // The directory and the file name must be set first, because ReadUnitFile gets no path
    // argument and finds the file through the model.
    void ReadFixture(const char* name) {
        plant.model.sys.modelDir = kFixtures;
        plant.SetUnitFileName(name);
        ReadUnitFile(plant.model, plant.elements, plant.families);
    }

    ElementModel plant;
};

TEST_F(UnitFileTest, GoodFileNumbersNamesAndDefinesEveryElement) {
    ReadFixture("good.unt");
    const ControlElements& e = plant.elements;
    EXPECT_EQ(e.valves.count, 2);
    EXPECT_EQ(e.regulators.count, 1);
    EXPECT_EQ(e.regulators.table.count, 1);
    EXPECT_EQ(e.manuals.count, 1);
    EXPECT_EQ(e.switches.count, 3);
    // Numbered over both gauge sections; the lower-case "$gauge" is no section.
    ASSERT_EQ(e.gauges.count, 2);
    EXPECT_STREQ(e.gauges[1].name, "TI1");
    EXPECT_STREQ(e.gauges[2].name, "PI2");
    EXPECT_FLOAT_EQ(e.gauges[1].PV, 25);
    EXPECT_STREQ(e.gauges[1].text, "TEMP");
    EXPECT_FLOAT_EQ(e.gauges[2].hi, 500);

    EXPECT_FLOAT_EQ(e.regulators[1].SV, 50);
    EXPECT_FLOAT_EQ(e.manuals[1].value, 0.3f);
    // Sources are bound by address, so the valve sees later changes of the regulator's output or
    // the manual value without another lookup. The first index is the source, the second the
    // valve.
    EXPECT_EQ(e.valves.sources[0][1], &e.regulators[1].MV);
    EXPECT_EQ(e.valves.sources[0][2], &e.manuals[1].value);
    // Switches: V2's p1 closed, byte 13 of D1's record set, SW3 on its own byte.
    EXPECT_EQ(e.valves[2].p[0], 0);
    // A switch on a unit addresses byte 12 plus its offset, so byte 13 belongs to offset 1.
    EXPECT_EQ(plant.recordFamily().records[1][13], 1);
    EXPECT_EQ(e.switches.Read(2), 1);
    EXPECT_EQ(e.switches.Read(3), 1);
    EXPECT_EQ(e.switches.rec[3].target, &e.switches.ownBytes[3]);
}

struct FixtureRow {
    const char* file;
    const char* message; // UTF-8
};

class UnitFileErrorTest : public UnitFileTest, public ::testing::WithParamInterface<FixtureRow> {};

TEST_P(UnitFileErrorTest, ReportsTheFault) {
    EXPECT_EQ(LoadErrorText([&] { ReadFixture(GetParam().file); }), GetParam().message);
}

// The number in brackets is the element's position, not part of its name: "[2] V1" is the second
// valve, called V1. A file that can't be opened is reported through the same load error.
// TEMPERATURE1 has 12 characters, one more than a name may have.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, UnitFileErrorTest,
    ::testing::Values(
        FixtureRow{"missing.unt", "无法打开文件missing.unt!"},
        FixtureRow{"valve_undefined.unt", "阀[2] V1 未在文件valve_undefined.unt中定义"},
        FixtureRow{"valve_twice.unt", "阀[1] V1 在文件valve_twice.unt中定义了2次"},
        FixtureRow{"regulator_undefined.unt",
                   "调节器[1] FIC1 未在文件regulator_undefined.unt中定义"},
        FixtureRow{"regulator_twice.unt", "调节器[1] FIC1 在文件regulator_twice.unt中定义了2次"},
        FixtureRow{"gauge_undefined.unt", "显示表[2] PI2 未在文件gauge_undefined.unt中定义"},
        FixtureRow{"gauge_twice.unt", "显示表[2] PI2 在文件gauge_twice.unt中定义了2次"},
        FixtureRow{"manual_undefined.unt", "手操器[1] HC1 未在文件manual_undefined.unt中定义"},
        FixtureRow{"manual_twice.unt", "手操器[1] HC1 在文件manual_twice.unt中定义了2次"},
        FixtureRow{"switch_undefined.unt", "开关[3] SW3 未在文件switch_undefined.unt中定义"},
        FixtureRow{"switch_twice.unt", "开关[3] SW3 在文件switch_twice.unt中定义了2次"},
        FixtureRow{"unit_undefined.unt", "设备[2] D2 未在文件unit_undefined.unt中定义"},
        FixtureRow{"unit_twice.unt", "设备[1] D1 在文件unit_twice.unt中定义了2次"},
        FixtureRow{"check_order.unt", "阀[2] V1 未在文件check_order.unt中定义"},
        FixtureRow{"unclosed.unt", "设备[1] D1 未在文件unclosed.unt中定义"},
        FixtureRow{"lowercase.unt", "设备[1] D1 未在文件lowercase.unt中定义"},
        FixtureRow{"name_too_long.unt",
                   "文件name_too_long.unt(第11行)中的名字TEMPERATURE1太长(最多11个字符)!"}),
    [](const auto& info) {
        std::string name = info.param.file;
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // each to be unique, so the extension has to go: valve_twice.unt becomes valvetwice.
        name = name.substr(0, name.find('.'));
        std::erase(name, '_');
        return name;
    });

struct LimitRow {
    const char* name;
    const char* header;
    int limit;
    const char* message; // for limit + 1 elements in test.unt
    // One definition line of element n.
    std::string (*line)(int n);
};

// The line builders return complete, valid definitions with a distinct name for each n, so that
// the number of elements is the only thing that can make the file fail.
std::string ValveLine(int n) {
    return "V V" + std::to_string(n) + " 24 0 S1 - - - - - 0 0 0 100 200 0 0 0 0 0 1";
}
std::string RegulatorLine(int n) {
    return "R R" + std::to_string(n) + " 1 0 0 - 0 0 0 0 100 0 0 0 0 1 10 0 % T 0 0";
}
std::string GaugeLine(int n) {
    return "G G" + std::to_string(n) + " 0 0 100 0 0 0 0 % T";
}
std::string ManualLine(int n) {
    return "M M" + std::to_string(n) + " 0.5";
}
// The dash attaches the switch to its own byte, so the generated file needs no valve or unit for
// it to point at.
std::string SwitchLine(int n) {
    return "S S" + std::to_string(n) + " - 0 1";
}

class UnitFileLimitTest : public UnitFileTest, public ::testing::WithParamInterface<LimitRow> {
protected:
    // A file whose section holds n elements, with the units defined.
    void WriteFile(int n) {
        const LimitRow& row = GetParam();
        std::string text = std::string(row.header) + "\n";
        for (int i = 1; i <= n; ++i) text += row.line(i) + "\n";
        // Without the $DTANK section the load at the limit would end with an error about undefined
        // units instead of "(no error)".
        text += "$\n$DTANK\nD1\nD2\n$\n";
        plant.WriteFile("test.unt", text);
    }
};

TEST_P(UnitFileLimitTest, LimitIsAllowedAndOneMoreIsRefused) {
    const LimitRow& row = GetParam();
    // For valves this loads 1200 lines and then 1201. Both loads go into the same plant, so the
    // second one starts with the tables already filled by the first.
    WriteFile(row.limit);
    EXPECT_EQ(LoadErrorText([&] { ReadUnitFile(plant.model, plant.elements, plant.families); }),
              "(no error)");
    WriteFile(row.limit + 1);
    EXPECT_EQ(LoadErrorText([&] { ReadUnitFile(plant.model, plant.elements, plant.families); }),
              row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, UnitFileLimitTest,
    ::testing::Values(
        LimitRow{"Valves", "$VALVE", 1200, "文件test.unt中阀的数目大于MAX_VALVE(1200)!", ValveLine},
        LimitRow{"Regulators", "$REGULATOR", 800, "文件test.unt中调节器数目大于MAX_REGUL(800)!",
                 RegulatorLine},
        LimitRow{"Gauges", "$GAUGE", 800, "文件test.unt中显示表数目大于MAX_GAUGE(800)!", GaugeLine},
        LimitRow{"Manuals", "$MANUAL", 2000, "文件test.unt中手操器数目大于MAX_MANUA(2000)!",
                 ManualLine},
        LimitRow{"Switches", "$TSWITCH", 1200, "文件test.unt中开关数目大于MAX_TSWIT(1200)!",
                 SwitchLine}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitFileTest, UnitSectionOfAFamilyWithoutUnitsIsConsumed) {
    // Its lines count against entry 0; a second TYPE20 line that names a valve does not make
    // the valve section start, and the next sections are read.
    plant.WriteFile("test.unt", "$TYPE20\nT X9\nV V1\n$\n"
                                "$MANUAL\nM HC1 0.5\n$\n"
                                "$DTANK\nD1\nD2\n$\n");
    ReadUnitFile(plant.model, plant.elements, plant.families);
    // The "V V1" line was consumed as part of the TYPE20 section; taken as a valve it would have
    // made this count 1. The manual value below shows that reading went on after that section's
    // closing "$".
    EXPECT_EQ(plant.elements.valves.count, 0);
    EXPECT_FLOAT_EQ(plant.elements.manuals[1].value, 0.5f);
}

} // namespace
} // namespace kestro
