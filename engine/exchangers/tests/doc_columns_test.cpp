// The column families in a whole engine: the fixture plant holds a methanol-water plate column
// (PDIST) fed with reflux and boil-up whose overhead and bottom are drawn, and a stack of two
// vessels (TDIST) that water runs down through and whose top breathes through its vent. The
// valves set the flows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/control/valve.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/exchangers/pdist.h"
#include "engine/exchangers/tdist.h"

namespace kestro {
namespace {

using testing_support::PlantDocTest;
namespace fs = std::filesystem;

class ColumnPlantTest : public PlantDocTest {
protected:
    const char* PlantFolder() const override { return "engine/exchangers/tests/data/columns/user"; }
};

TEST_F(ColumnPlantTest, LoadsBothColumnsFromTheirFiles) {
    const CPlatdist& plates = family<CPlatdist>();
    ASSERT_EQ(plates.count, 1);
    EXPECT_STREQ(plates.records[1].name, "C1");
    EXPECT_EQ(plates.records[1].N, 6);
    const CTdist& stack = family<CTdist>();
    ASSERT_EQ(stack.count, 1);
    EXPECT_EQ(stack.records[1].N, 2);
    EXPECT_EQ(stack.nitrogen, 3);
    EXPECT_EQ(stack.oxygen, 4);
    EXPECT_EQ(stack.stage(1, 1).driver, 1); // HC1
}

// An hour of the engine's run loop: every value stays finite, the column holds its pressure and
// a temperature that rises down the trays, the stack holds a pool and passes the water on, and
// the gauges show the units' quantities.
TEST_F(ColumnPlantTest, AnHourOfTheRunLoopStaysFiniteAndWired) {
    const CPlatdist& plates = family<CPlatdist>();
    const CTdist& stack = family<CTdist>();
    for (int k = 0; k < 7200; ++k) {
        Ticks(1);
        for (int j = 1; j <= 6; ++j)
            ASSERT_TRUE(std::isfinite(plates.tray(1, j).T) && std::isfinite(plates.tray(1, j).M))
                << k;
        for (int j = 1; j <= 2; ++j)
            ASSERT_TRUE(std::isfinite(stack.stage(1, j).P) && std::isfinite(stack.stage(1, j).T))
                << k;
    }
    EXPECT_NEAR(plates.tray(1, 1).P, 101.325, 10); // the overhead valve takes the vapour
    for (int j = 1; j < 6; ++j) EXPECT_LT(plates.tray(1, j).T, plates.tray(1, j + 1).T) << j;
    EXPECT_GT(stack.stage(1, 1).level, 0.03);
    const CStrm& streams = doc().model.streams;
    EXPECT_NEAR(streams[streams.FindStream("WLIQ")].F, 20, 5); // the water runs through
    EXPECT_NEAR(stack.stage(1, 1).P, 101.325, 5);
    const ControlElements& e = doc().elements;
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("TI3")].PV, static_cast<float>(plates.tray(1, 3).T));
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("PI1")].PV, static_cast<float>(plates.tray(1, 1).P));
    EXPECT_FLOAT_EQ(e.gauges[e.gauges.Find("LI1")].PV, static_cast<float>(stack.stage(1, 1).level));
}

// With its draw valve shut the stack fills with water until its stages push back on the feed
// valve, which closes; no stage holds more than its vessel, and once the draw opens again the
// stack drains and the feed flows again.
TEST_F(ColumnPlantTest, AFullStackClosesItsFeedValveAndRecovers) {
    CValve& valves = doc().elements.valves;
    const int feedValve = valves.Find("FV1"), drawValve = valves.Find("FV2");
    ASSERT_GT(feedValve, 0);
    ASSERT_GT(drawValve, 0);
    valves.rec[feedValve].KSCALE = 4; // about 80 kmol/h of water: full within two hours
    valves.rec[drawValve].KSCALE = 0;
    const CTdist& stack = family<CTdist>();
    const auto fill = [&](int j) {
        return stack.stage(1, j).liquidVolume / stack.stage(1, j).volume;
    };
    for (int k = 0; k < 3 * 7200; ++k) {
        Ticks(1);
        for (int j = 1; j <= 2; ++j) {
            ASSERT_TRUE(std::isfinite(stack.stage(1, j).P) && std::isfinite(stack.stage(1, j).T))
                << k;
            ASSERT_LE(fill(j), 0.99 + 1e-3) << "stage " << j << " tick " << k;
        }
    }
    EXPECT_LT(F("WFEED"), 1);
    EXPECT_GT(fill(1), 0.98);
    EXPECT_GT(fill(2), 0.98);
    valves.rec[drawValve].KSCALE = 1;
    Ticks(7200);
    EXPECT_GT(F("WLIQ"), 5);
    EXPECT_GT(F("WFEED"), 5);
    EXPECT_LT(fill(2), 0.99);
}

TEST_F(ColumnPlantTest, StateImageRestoresTheColumns) {
    Ticks(20);
    const std::string image = Image();
    Ticks(20);
    ASSERT_NE(Image(), image);
    StateStream restore = StateStream::Restoring(image);
    doc().TransferItems(restore);
    ASSERT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(Image(), image);
}

} // namespace
} // namespace kestro
