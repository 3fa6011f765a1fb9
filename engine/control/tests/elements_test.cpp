// The gauge and manual-operator readers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/control/gaug.h"
#include "engine/control/manu.h"
#include "engine/control/tests/data/elements/element_fixture.h"

namespace kestro {
namespace {

using testing_elements::MemorySection;

// Works for gauges and manual operators alike, since both tables offer count and ReadParameters.
// Allocate must come first: the counters are sized from count, plus one for index 0, where unknown
// names are counted.
template <class Table> std::vector<std::uint8_t> Read(Table& table, const std::string& lines) {
    MemorySection section(lines);
    std::vector<std::uint8_t> defined(table.count + 1, 0);
    table.ReadParameters(section.reader(), defined.data());
    return defined;
}

TEST(GaugeReader, ReadsEveryField) {
    CGaug gauges;
    gauges.Allocate({"TI101", "PI102"});
    // The "/" line and the empty line add nothing to the counters, and "ti101" finds TI101 in
    // spite of its case. PI102 has no line, so its counter stays 0.
    const auto defined = Read(gauges, "/ name PV lo hi LL HI LO HH unit text\n"
                                      "\n"
                                      "G ti101 55.5 20 100 25 85 30 95 degC REACTORTEMP\n"
                                      "$\n");
    EXPECT_EQ(defined, (std::vector<std::uint8_t>{0, 1, 0}));
    const GaugRecord& g = gauges[1];
    EXPECT_STREQ(g.name, "TI101");
    EXPECT_FLOAT_EQ(g.PV, 55.5f);
    EXPECT_FLOAT_EQ(g.lo, 20);
    EXPECT_FLOAT_EQ(g.hi, 100);
    EXPECT_FLOAT_EQ(g.LL, 25);
    EXPECT_FLOAT_EQ(g.HI, 85);
    EXPECT_FLOAT_EQ(g.LO, 30);
    EXPECT_FLOAT_EQ(g.HH, 95);
    EXPECT_STREQ(g.unit, "degC");
    EXPECT_STREQ(g.text, "REACTORTE"); // 9 characters
}

TEST(GaugeReader, FieldsAfterOneThatDoesNotConvertKeepTheirZeroValues) {
    CGaug gauges;
    gauges.Allocate({"TI1", "TI2"});
    // The "x" stands in the place of hi. Reading ends there, so HH does not become 4 and unit does
    // not become kPa, although both words are present. The TI2 line simply runs out after PV.
    Read(gauges, "G TI1 5 0 x 1 2 3 4 kPa TEXT\n"
                 "G TI2 7\n"
                 "$\n");
    EXPECT_FLOAT_EQ(gauges[1].PV, 5);
    EXPECT_FLOAT_EQ(gauges[1].hi, 0);
    EXPECT_FLOAT_EQ(gauges[1].HH, 0);
    EXPECT_STREQ(gauges[1].unit, "");
    EXPECT_FLOAT_EQ(gauges[2].PV, 7);
    EXPECT_FLOAT_EQ(gauges[2].lo, 0);
}

TEST(GaugeReader, UnknownNameFillsTheSpareRecord) {
    CGaug gauges;
    gauges.Allocate({"TI1"});
    const auto defined = Read(gauges, "G NOPE 9 0 10 0 0 0 0 m TEXT\n$\n");
    EXPECT_EQ(defined, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_FLOAT_EQ(gauges[0].PV, 9);
    EXPECT_FLOAT_EQ(gauges[1].PV, 0);
}

TEST(ManualReader, ReadsValuesAndCountsDefinitions) {
    CManu manuals;
    manuals.Allocate({"HC1", "HC2", "HC3"});
    // Expected counters by index: OTHER is unknown and goes to 0, HC1 is defined twice and its
    // later value 0.75 wins, and "hc2" matches HC2. HC3 counts once even though "open" gives no
    // number; reading past "$" would make that count 2 and the value 0.5.
    const auto defined = Read(manuals, "M HC1 0.25\n"
                                       "M hc2 1\n"
                                       "M HC1 0.75\n"
                                       "M HC3 open\n" // does not convert: stays 0
                                       "M OTHER 0.5\n"
                                       "$\n"
                                       "M HC3 0.5\n"); // after the section
    EXPECT_EQ(defined, (std::vector<std::uint8_t>{1, 2, 1, 1}));
    EXPECT_FLOAT_EQ(manuals[1].value, 0.75f);
    EXPECT_FLOAT_EQ(manuals[2].value, 1);
    EXPECT_FLOAT_EQ(manuals[3].value, 0);
    EXPECT_FLOAT_EQ(manuals[0].value, 0.5f);
}

TEST(ManualReader, SectionWithoutClosingLineRunsToTheEnd) {
    CManu manuals;
    manuals.Allocate({"HC1"});
    MemorySection section("M HC1 0.5\n");
    std::uint8_t defined[2] = {};
    manuals.ReadParameters(section.reader(), defined);
    EXPECT_EQ(defined[1], 1);
    // Nothing is left to read, so a missing "$" ends the section without an error.
    EXPECT_FALSE(section.reader().Next());
}

} // namespace
} // namespace kestro
