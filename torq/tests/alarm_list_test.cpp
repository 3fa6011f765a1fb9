// The alarm check and list on the document's logic, without a display.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "torq/alarms/alarm_journal.h"
#include "torq/alarms/alarm_list.h"

namespace kestro::torq {
namespace {

// The record is zeroed first, so copying one byte less than the name field holds leaves it
// terminated. The value starts midway between LO and HI, 50 for limits 20 and 80, so a gauge
// raises nothing until a test moves it.
GaugRecord Gauge(const char* name, float LL, float LO, float HI, float HH) {
    GaugRecord g{};
    std::strncpy(g.name, name, sizeof g.name - 1);
    g.LL = LL, g.LO = LO, g.HI = HI, g.HH = HH;
    std::memcpy(g.unit, "kPa", 4);
    std::memcpy(g.text, "drum", 5);
    g.PV = (LO + HI) / 2;
    return g;
}

class AlarmListTest : public ::testing::Test {
protected:
    // One check at the current time, then the clock moves on, so the first check of a test is
    // stamped 10:00:30. The tables are built anew each time and so include elements pushed back
    // since the last check. Seconds wrap without carrying into the minute: beyond 30 ticks the
    // times would run backwards.
    void Tick() {
        ElementTables tables{regulators, gauges, {}, {}};
        list.Tick(tables, regulatorStates, gaugeStates, now);
        now.second = (now.second + 1) % 60;
    }
    // One string per row, tag and state text, in list order from the top, so a single comparison
    // checks content and order together.
    std::vector<std::string> States() const {
        std::vector<std::string> states;
        for (const AlarmRow& row : list.rows()) states.push_back(row.tag + " " + row.stateText);
        return states;
    }

    // Index 0 holds a blank record in both tables and the elements count from 1: PI1 is gauges[1]
    // and its state is gaugeStates[1].
    std::vector<RegRecord> regulators{RegRecord{}};
    std::vector<GaugRecord> gauges{GaugRecord{}, Gauge("PI1", 10, 20, 80, 90),
                                   Gauge("PI2", 10, 20, 80, 90)};
    // The states carry over from one check to the next, which is how a standing alarm is told from
    // a new one. There are far more slots than elements, so a test may push back elements without
    // resizing these.
    std::vector<std::int32_t> regulatorStates = std::vector<std::int32_t>(801, 0);
    std::vector<std::int32_t> gaugeStates = std::vector<std::int32_t>(801, 0);
    ClockTime now{2026, 12, 31, 10, 0, 30};
    CAlarmList list;
};

TEST_F(AlarmListTest, BandChangesReplaceTheRowAndNormalRemovesIt) {
    struct Step {
        float value;
        std::vector<std::string> rows;
        int state;
    };
    // The steps run on one list, each starting from the state the last one left. A value equal to
    // a limit changes nothing: 20 equals LO and the row stays at LL, while 21 lies inside the band
    // and clears it.
    const Step steps[] = {
        {95, {"PI1 HH NOACK"}, kAlarmHighHigh},
        {85, {"PI1 HI NOACK"}, kAlarmHigh},
        {80, {"PI1 HI NOACK"}, kAlarmHigh}, // equal to HI: nothing changes
        {90, {"PI1 HI NOACK"}, kAlarmHigh}, // equal to HH: nothing changes
        {50, {}, kAlarmNormal},
        {15, {"PI1 LO NOACK"}, kAlarmLow},
        {5, {"PI1 LL NOACK"}, kAlarmLowLow},
        {10, {"PI1 LL NOACK"}, kAlarmLowLow},
        {20, {"PI1 LL NOACK"}, kAlarmLowLow},
        {21, {}, kAlarmNormal},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        gauges[1].PV = step.value;
        Tick();
        EXPECT_EQ(States(), step.rows);
        EXPECT_EQ(gaugeStates[1], step.state);
    }
}

TEST_F(AlarmListTest, ARaisedRowCarriesItsColumnsAndCode) {
    // 95.04 is above HH 90 and also shows that the value column is rounded to one decimal, 95.0.
    gauges[1].PV = 95.04f;
    Tick();
    ASSERT_EQ(list.rows().size(), 1u);
    const AlarmRow& row = list.rows()[0];
    EXPECT_EQ(row.number, "1");
    EXPECT_EQ(row.date, "2026-12");
    EXPECT_EQ(row.time, "10:00:30");
    EXPECT_EQ(row.tag, "PI1");
    EXPECT_EQ(row.description, "drum");
    EXPECT_EQ(row.value, "95.0");
    EXPECT_EQ(row.unit, "kPa");
    // In the codes these tests check, the tens give 1 for unacknowledged and 2 for acknowledged,
    // the units 0 for HH or LL and 1 for HI or LO.
    EXPECT_EQ(row.code, 10);
    EXPECT_EQ(row.markImage(), 0);
    gauges[1].PV = 85;
    Tick();
    // The row is fetched again instead of using the reference above, because the band change
    // replaced the row it was bound to.
    EXPECT_EQ(list.rows()[0].code, 11);
    EXPECT_EQ(list.rows()[0].markImage(), 1);
}

TEST_F(AlarmListTest, AnAlarmStandingIsListedOnceNotInsertedEverySecond) {
    regulators.push_back(RegRecord{});
    std::strcpy(regulators[1].name, "TIC1");
    regulators[1].LL = 0, regulators[1].LO = 10, regulators[1].HI = 50, regulators[1].HH = 60;
    // 55 lies between HI 50 and HH 60. Both gauges stay at 50, so TIC1 is the only source of rows
    // and events.
    regulators[1].PV = 55;
    int raised = 0;
    list.onEvent = [&](const AlarmEvent& e) { raised += e.kind == AlarmEvent::Kind::Raised; };
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(States(), std::vector<std::string>{"TIC1 HI NOACK"});
    EXPECT_EQ(raised, 1);
    // The time is still that of the first of the five checks, so the row was neither replaced nor
    // stamped again.
    EXPECT_EQ(list.rows()[0].time, "10:00:30");
}

TEST_F(AlarmListTest, NewestIsNumberOneAfterEveryCheck) {
    gauges[1].PV = 95;
    Tick();
    gauges[2].PV = 5;
    Tick();
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(list.rows()[0].tag, "PI2");
    // The numbers follow the position: PI1 was number 1 after the first check and moves to 2 when
    // PI2 comes in above it.
    EXPECT_EQ(list.rows()[0].number, "1");
    EXPECT_EQ(list.rows()[1].tag, "PI1");
    EXPECT_EQ(list.rows()[1].number, "2");
}

TEST_F(AlarmListTest, ChangesOfOneCheckComeInTogetherInTheirOrder) {
    gauges.push_back(Gauge("PI3", 10, 20, 80, 90));
    gauges.push_back(Gauge("PI4", 10, 20, 80, 90));
    std::vector<std::string> events;
    list.onEvent = [&](const AlarmEvent& e) {
        // Indexed by the value of the event kind, so the words must stand in the order of the
        // enumerators, with "normal" for Cleared.
        const char* kinds[] = {"raised", "acknowledged", "normal"};
        events.push_back(std::string(kinds[static_cast<int>(e.kind)]) + " " + e.row->tag + " " +
                         e.row->stateText);
    };
    gauges[1].PV = 95, gauges[2].PV = 95, gauges[4].PV = 95;
    Tick();
    // Gauges are checked by rising index and each new row goes on top, so the last one checked,
    // PI4, leads. PI3 is still at 50 and has no row.
    EXPECT_EQ(States(), (std::vector<std::string>{"PI4 HH NOACK", "PI2 HH NOACK", "PI1 HH NOACK"}));
    // One check: PI1 back to normal, PI2 to another band, PI3 new, PI4 standing.
    events.clear();
    gauges[1].PV = 50, gauges[2].PV = 85, gauges[3].PV = 5;
    Tick();
    // A band change counts as a new alarm and moves PI2 to the top section, while the unchanged
    // PI4 sinks to the bottom.
    EXPECT_EQ(States(), (std::vector<std::string>{"PI3 LL NOACK", "PI2 HI NOACK", "PI4 HH NOACK"}));
    // The events come in element order, the reverse of the rows. The event for PI1 carries the row
    // as it last stood, HH, and PI2's old HH row leaves without a "normal" of its own.
    EXPECT_EQ(events, (std::vector<std::string>{"normal PI1 HH NOACK", "raised PI2 HI NOACK",
                                                "raised PI3 LL NOACK"}));
    EXPECT_EQ(list.rows()[2].number, "3");

    // Limits out of order (LL above HH): one check raises low-low, replaces it by high-high and
    // returns to normal; nothing is left over.
    gauges[1] = Gauge("PI1", 90, 20, 80, 10);
    // With LL 90, LO 20, HI 80 and HH 10, the value 50 is below LL, then above HH, and also
    // between LO and HI, so all three conditions hold within one check.
    gauges[1].PV = 50;
    events.clear();
    Tick();
    EXPECT_EQ(events, (std::vector<std::string>{"raised PI1 LL NOACK", "raised PI1 HH NOACK",
                                                "normal PI1 HH NOACK"}));
    EXPECT_EQ(States(), (std::vector<std::string>{"PI3 LL NOACK", "PI2 HI NOACK", "PI4 HH NOACK"}));
    EXPECT_EQ(gaugeStates[1], kAlarmNormal);
}

TEST_F(AlarmListTest, AcknowledgingNothingSelectedAcknowledgesAllAndNewAlarmsStillBlink) {
    gauges[1].PV = 95;
    gauges[2].PV = 15;
    Tick();
    // An empty selection means every row.
    list.Acknowledge({}, now);
    EXPECT_EQ(States(), (std::vector<std::string>{"PI2 LO ACK", "PI1 HH ACK"}));
    EXPECT_EQ(list.rows()[0].code, 21);
    EXPECT_EQ(list.rows()[1].code, 20);

    gauges.push_back(Gauge("PI3", 10, 20, 80, 90));
    gauges[3].PV = 99;
    Tick();
    ASSERT_EQ(list.rows()[0].tag, "PI3");
    // The blink phase alternates: the new row's mark comes and goes, the acknowledged stay.
    bool seenHidden = false, seenShown = false;
    // Two rounds one check apart cover both blink phases, whichever comes first. PI3 stays at 99,
    // so no row changes its position meanwhile.
    for (int i = 0; i < 2; ++i) {
        (list.MarkShown(0) ? seenShown : seenHidden) = true;
        EXPECT_TRUE(list.MarkShown(1));
        EXPECT_TRUE(list.MarkShown(2));
        Tick();
    }
    EXPECT_TRUE(seenShown && seenHidden);
}

TEST_F(AlarmListTest, AcknowledgeTakesTheSelectedRowsOnlyAndClearValuesEmptiesTheColumn) {
    gauges[1].PV = 95;
    gauges[2].PV = 5;
    Tick();
    // Positions count from 0 at the top of the list: 1 is PI1, because PI2 was checked later and
    // stands above it.
    const int second[] = {1};
    list.Acknowledge(second, now);
    EXPECT_EQ(States(), (std::vector<std::string>{"PI2 LL NOACK", "PI1 HH ACK"}));
    const int outside[] = {7, -1};
    list.Acknowledge(outside, now); // positions beyond the list do nothing
    // Code 10 shows that PI2 is still unacknowledged: a selection holding only invalid positions
    // is not taken for an empty one, which would acknowledge everything.
    EXPECT_EQ(list.rows()[0].code, 10);
    list.ClearValues();
    for (const AlarmRow& row : list.rows()) EXPECT_TRUE(row.value.empty());
}

// Tag and index are the same for both elements, so only the element kind can tell their rows
// apart.
TEST_F(AlarmListTest, AGaugeAndARegulatorOfOneNameKeepTheirOwnRows) {
    regulators.push_back(RegRecord{});
    std::strcpy(regulators[1].name, "PI1");
    regulators[1].LL = 10, regulators[1].LO = 20, regulators[1].HI = 80, regulators[1].HH = 90;
    regulators[1].PV = 95;
    gauges[1].PV = 95;
    Tick();
    ASSERT_EQ(list.rows().size(), 2u);
    regulators[1].PV = 50; // the regulator returns; the gauge's row stays
    Tick();
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows()[0].kind, ElementKind::Gauge);
}

TEST_F(AlarmListTest, TheJournalKeepsEveryEventAndExportsThemAsCsv) {
    CAlarmJournal journal;
    // Attached before the first check, so that the raising of the alarm is recorded too.
    journal.Attach(list);
    // The engine's simulated time as told at each event: none for the last two.
    double simulated = 3725.5;
    journal.simulatedTime = [&] { return simulated; };
    gauges[1].PV = 95;
    Tick();
    // NaN stands for no simulated time and leaves that CSV column empty. The earlier 3725.5
    // seconds are 1 hour, 2 minutes and 5 seconds, the fraction dropped.
    simulated = std::numeric_limits<double>::quiet_NaN();
    list.Acknowledge({}, now);
    gauges[1].PV = 50;
    Tick();
    ASSERT_EQ(journal.entries().size(), 3u);
    // The first check moved the clock on, so the acknowledgement and the second check both carry
    // 10:00:31. The last line keeps the row's alarm value 95.0, not the 50 that ended it.
    EXPECT_EQ(journal.Csv(), "date,time,simulated,event,tag,description,state,value,unit\n"
                             "2026-12-31,10:00:30,1:02:05,raised,PI1,drum,HH NOACK,95.0,kPa\n"
                             "2026-12-31,10:00:31,,acknowledged,PI1,drum,HH ACK,95.0,kPa\n"
                             "2026-12-31,10:00:31,,normal,PI1,drum,HH ACK,95.0,kPa\n");
    const AlarmFigures f = journal.Figures(EpochSecond(now));
    EXPECT_EQ(f.raised, 1);
    EXPECT_EQ(f.neverAcknowledged, 0);
    EXPECT_EQ(f.longestTag, "PI1");
    // Raised at 10:00:30 and cleared at 10:00:31; the later end time given to Figures does not
    // lengthen an alarm already cleared.
    EXPECT_EQ(f.longestSeconds, 1);
}

TEST(AlarmFigures, RatesFloodsAndAlarmsNeverAcknowledged) {
    CAlarmJournal journal;
    AlarmRow row;
    row.kind = ElementKind::Gauge;
    ClockTime t{2026, 12, 31, 8, 0, 0};
    // Twelve alarms of twelve gauges within two minutes: a flood; none acknowledged.
    for (int k = 1; k <= 12; ++k) {
        row.element = k;
        row.tag = "G" + std::to_string(k);
        // Ten seconds apart, from 8:00:10 for k = 1 through 8:01:00 for k = 6 to 8:02:00 for k =
        // 12.
        t.second = k * 10 % 60;
        t.minute = k * 10 / 60;
        // The same row object is changed and passed again for each event, so the journal has to
        // take over what it needs during Record.
        journal.Record(AlarmEvent{AlarmEvent::Kind::Raised, &row, t});
    }
    // One more an hour later, acknowledged and cleared after five minutes.
    row.element = 99;
    row.tag = "LATE";
    t = ClockTime{2026, 12, 31, 9, 0, 0};
    journal.Record(AlarmEvent{AlarmEvent::Kind::Raised, &row, t});
    journal.Record(AlarmEvent{AlarmEvent::Kind::Acknowledged, &row, t});
    // LATE stands for 300 seconds, too short to displace G1 as the longest.
    t.minute = 5;
    journal.Record(AlarmEvent{AlarmEvent::Kind::Cleared, &row, t});

    const std::int64_t end = EpochSecond(ClockTime{2026, 12, 31, 10, 0, 0});
    const AlarmFigures f = journal.Figures(end);
    EXPECT_EQ(f.raised, 13);
    EXPECT_EQ(f.peakPer10Minutes, 12);
    EXPECT_EQ(f.floods, 1);
    // The average runs from the first alarm at 8:00:10 to the end at 10:00:00: 7190 seconds, which
    // makes about 1.08 alarms per ten minutes.
    EXPECT_NEAR(f.averagePer10Minutes, 13.0 * 600 / (2 * 3600 - 10), 1e-9);
    EXPECT_EQ(f.neverAcknowledged, 12); // the twelve still standing, unacknowledged
    EXPECT_EQ(f.longestTag, "G1");      // standing since 8:00:10
    EXPECT_EQ(f.longestSeconds, 2 * 3600 - 10);
}

} // namespace
} // namespace kestro::torq
