#include "vorlanta/fault_menu.h"

#include <gtest/gtest.h>

namespace kestro::vorlanta {
namespace {

struct MatterCase {
    const char* label;
    const char* text;
    std::vector<std::string> names;
};

class MatterBlock : public testing::TestWithParam<MatterCase> {};

TEST_P(MatterBlock, GivesTheFirstWordsOfItsLines) {
    EXPECT_EQ(ParseMatterFaults(GetParam().text), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MatterBlock,
    testing::Values(MatterCase{"AfterTheStationsEntries",
                               "Plant\nf1\nf2\nf3\nf4\nf5\nf6\nf7\nf8\n[MATTER]\n3\n"
                               "PumpTrip  the feed pump stops\r\n  ValveStuck x\nLeak\nNotAFault\n",
                               {"PumpTrip", "ValveStuck", "Leak"}},
                    MatterCase{"NoBlock", "Plant\nf1\n", {}},
                    MatterCase{"CountNotANumber", "[MATTER]\nmany\na\nb\n", {}},
                    MatterCase{"CountMissing", "[MATTER]\n", {}},
                    MatterCase{"FileEndsEarly", "[MATTER]\n5\na\nb", {"a", "b"}},
                    MatterCase{"OnlyEightItems",
                               "[MATTER]\n10\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
                               {"1", "2", "3", "4", "5", "6", "7", "8"}},
                    MatterCase{"BlankLineKeepsItsPlace", "[MATTER]\n3\na\n\nc\n", {"a", "", "c"}}),
    [](const auto& info) { return info.param.label; });

} // namespace
} // namespace kestro::vorlanta
