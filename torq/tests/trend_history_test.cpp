// The trend history without a display: the ring, the stretches of the zoom levels and the pan,
// the cursor's read-out and the CSV of a stretch.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "torq/alarms/alarm_journal.h"
#include "torq/trends/trend_history.h"

namespace kestro::torq {
namespace {

constexpr std::int64_t kStart = 1'798'700'000; // a wall second of the exercise's start

std::vector<float> Row(std::initializer_list<float> values) {
    return std::vector<float>(values);
}

// A group of three pens on codes 1 (a gauge), 1002 (a regulator) and one without element.
TrendGroup Group() {
    TrendGroup g;
    g.name = "G";
    const char* tags[] = {"TI1", "FIC2", "NONE"};
    const int codes[] = {1, 1002, 0};
    for (int p = 0; p < 3; ++p) {
        TrendPen& pen = g.pens[static_cast<std::size_t>(p)];
        pen.empty = false;
        pen.tag = tags[p];
        pen.suffix = "PV";
        pen.code = codes[p];
        pen.lo = 0;
        pen.hi = 100;
    }
    return g;
}

TEST(TrendHistory, TheRingKeepsTheNewestRowsInOrderWhenItWraps) {
    CTrendHistory history(5);
    const int codes[] = {1, 1002, 1, 0}; // a code twice is one series; 0 none
    history.Track(codes);
    ASSERT_EQ(history.seriesCount(), 2);
    EXPECT_EQ(history.SeriesOf(1002), 1);
    EXPECT_EQ(history.SeriesOf(1002, TrendQuantity::SV), -1);
    for (int k = 0; k < 12; ++k) {
        const std::vector<float> row = Row({static_cast<float>(k), static_cast<float>(-k)});
        history.Append(SampleTime{kStart + k}, row);
    }
    EXPECT_EQ(history.size(), 5);
    EXPECT_EQ(history.appended(), 12);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(history.TimeAt(row).wall, kStart + 7 + row);
        EXPECT_EQ(history.ValueAt(0, row), 7.0f + static_cast<float>(row));
        EXPECT_EQ(history.ValueAt(1, row), -7.0f - static_cast<float>(row));
    }
    EXPECT_EQ(history.RowAtOrAfter(kStart), 0);
    EXPECT_EQ(history.RowAtOrAfter(kStart + 9), 2);
    EXPECT_EQ(history.RowAtOrAfter(kStart + 99), 5);
    EXPECT_EQ(history.RowNearest(kStart + 99), 4);
    // The clock set back: the row keeps the order.
    history.Append(SampleTime{kStart}, Row({1.0f, 2.0f}));
    EXPECT_EQ(history.TimeAt(4).wall, kStart + 11);
    EXPECT_EQ(history.RowAtOrAfter(kStart + 11), 3);
    // Tracking again forgets the rows and keeps the storage's size.
    const std::size_t bytes = history.MemoryBytes();
    history.Track(codes);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.MemoryBytes(), bytes);
}

TEST(TrendHistory, SamplesTheTablesAndMarksElementsTheyNoLongerHold) {
    std::vector<RegRecord> regs(3);
    regs[2].PV = 41.5f, regs[2].SV = 45.0f, regs[2].MV = 0.25f;
    std::vector<GaugRecord> gauges(2);
    gauges[1].PV = 12.5f;
    ElementTables tables{regs, gauges, {}, {}};
    CTrendHistory recent(10);
    recent.TrackRegulators(2);
    const int codes[] = {1, 1002, 7};
    CTrendHistory pens(10);
    pens.Track(codes);
    recent.Sample(tables, SampleTime{kStart, 360.5});
    pens.Sample(tables, SampleTime{kStart});
    EXPECT_EQ(recent.ValueAt(recent.SeriesOf(1002, TrendQuantity::PV), 0), 41.5f);
    EXPECT_EQ(recent.ValueAt(recent.SeriesOf(1002, TrendQuantity::SV), 0), 45.0f);
    EXPECT_EQ(recent.ValueAt(recent.SeriesOf(1002, TrendQuantity::MV), 0), 0.25f);
    EXPECT_EQ(recent.TimeAt(0).simulated, 360.5);
    EXPECT_EQ(pens.ValueAt(pens.SeriesOf(1), 0), 12.5f);
    EXPECT_EQ(pens.ValueAt(pens.SeriesOf(1002), 0), 41.5f);
    EXPECT_TRUE(std::isnan(pens.ValueAt(pens.SeriesOf(7), 0))); // gauge 7 is not in the tables
}

TEST(TrendHistory, ZoomLevelsAndPanStayWithinTheHistory) {
    CTrendHistory history(3 * 3600);
    const int codes[] = {1};
    history.Track(codes);
    // Two and a half hours, one row a second.
    for (int k = 0; k <= 9000; ++k) history.Append(SampleTime{kStart + k}, Row({1.0f}));
    const std::int64_t newest = kStart + 9000;
    struct Case {
        int span;
        std::int64_t back;
        std::int64_t first, last;
    } cases[] = {
        {kTrendSpans[0], 0, newest - 360, newest},          // the strips' six minutes
        {kTrendSpans[1], 0, newest - 1800, newest},         // 30 minutes
        {kTrendSpans[2], 0, newest - 7200, newest},         // 2 hours
        {kTrendSpans[3], 0, kStart, newest},                // the whole run
        {kTrendSpans[1], 900, newest - 2700, newest - 900}, // panned back half a span
        {kTrendSpans[2], 5000, kStart, kStart + 7200},      // held at the oldest row
        {kTrendSpans[1], -60, newest - 1800, newest},       // not beyond the newest
        {kTrendSpans[3], 600, kStart, newest},              // the whole run does not pan
    };
    for (const Case& c : cases) {
        const TrendWindow w = WindowOf(history, c.span, c.back);
        EXPECT_EQ(w.first, c.first) << c.span << " back " << c.back;
        EXPECT_EQ(w.last, c.last) << c.span << " back " << c.back;
    }
    // A history shorter than the span: the stretch ends at the newest row.
    CTrendHistory young(100);
    young.Track(codes);
    for (int k = 0; k < 60; ++k) young.Append(SampleTime{kStart + k}, Row({1.0f}));
    const TrendWindow w = WindowOf(young, 1800, 300);
    EXPECT_EQ(w.last, kStart + 59);
    EXPECT_EQ(w.span(), 1800);
}

TEST(TrendHistory, TheCursorReadsEveryPenAndTheTimeOfTheNearestRow) {
    CTrendHistory history(100);
    const TrendGroup group = Group();
    const std::vector<int> codes = PenCodes({group});
    ASSERT_EQ(codes, (std::vector<int>{1, 1002}));
    history.Track(codes);
    for (int k = 0; k < 61; ++k)
        history.Append(SampleTime{kStart + k, 100.0 + k / 2.0},
                       Row({static_cast<float>(k), 100.0f - static_cast<float>(k)}));
    const TrendWindow window{kStart, kStart + 60};
    struct Case {
        double x; // of a plot 600 pixels wide: ten pixels a second
        int row;
    } cases[] = {{0, 0}, {600, 60}, {304, 30}, {306, 31}, {-50, 0}, {900, 60}};
    for (const Case& c : cases) {
        const CursorReading r = ReadCursor(history, group, window, 600, c.x);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.row, c.row) << c.x;
        EXPECT_EQ(r.time.wall, kStart + c.row);
        EXPECT_EQ(r.time.simulated, 100.0 + c.row / 2.0);
        EXPECT_EQ(r.values[0], static_cast<float>(c.row));
        EXPECT_EQ(r.values[1], 100.0f - static_cast<float>(c.row));
        EXPECT_TRUE(std::isnan(r.values[2])); // the pen without element
        EXPECT_TRUE(std::isnan(r.values[3])); // "-"
    }
    EXPECT_NEAR(TimeToX(window, 600, static_cast<double>(kStart + 30)), 300.0, 1e-9);
    EXPECT_FALSE(ReadCursor(CTrendHistory(4), group, window, 600, 10).valid);
}

TEST(TrendHistory, TheCsvOfAStretchHoldsItsRowsAsTheyWereRecorded) {
    CTrendHistory history(100);
    const TrendGroup group = Group();
    history.Track(PenCodes({group}));
    const float values[] = {0.1f, 1e-7f, 123456.789f, -42.0f};
    for (int k = 0; k < 4; ++k)
        history.Append(SampleTime{kStart + k, k == 3 ? std::nan("") : 7200.0 + k},
                       Row({values[k], static_cast<float>(k)}));
    const std::string csv = TrendCsv(history, group, TrendWindow{kStart + 1, kStart + 3});
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "date,time,simulated_s,TI1.PV,FIC2.PV,NONE.PV");
    const ClockTime t = LocalClockTimeAt(kStart + 1);
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d,", t.year, t.month, t.day);
    std::vector<std::string> rows;
    while (std::getline(in, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 11), date);
    // Each value reads back as the float recorded; no simulated time: an empty field.
    EXPECT_NE(rows[0].find(",7201.0,1e-07,1,"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find(",7202.0,123456.79,2,"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].substr(19), ",,-42,3,");
    EXPECT_EQ(std::stof("123456.79"), values[2]);
}

} // namespace
} // namespace kestro::torq
