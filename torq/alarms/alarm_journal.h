#pragma once
// CAlarmJournal: every alarm event of the exercise (raised, acknowledged, back to normal) with
// its wall-clock time, and the alarm figures an operator's performance is judged by: alarms per
// 10 minutes (average and peak), floods (more than 10 alarms in 10 minutes), the longest-standing
// alarm and the alarms never acknowledged. Qt-free; exported as CSV (UTF-8, one row an event).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "torq/alarms/alarm_list.h"

namespace kestro::torq {

struct JournalEntry {
    AlarmEvent::Kind kind = AlarmEvent::Kind::Raised;
    ClockTime when;
    std::int64_t second = 0; // seconds since the epoch of `when` (for durations)
    // The engine's simulated time in seconds; NaN when the engine told none.
    double simulated = std::numeric_limits<double>::quiet_NaN();
    ElementKind element = ElementKind::None;
    int number = 0;
    // GBK, as the records hold them.
    std::string tag, description, state, value, unit;
};

struct AlarmFigures {
    int raised = 0;
    double averagePer10Minutes = 0; // over the journal's span, whole windows of 10 minutes
    int peakPer10Minutes = 0;       // most raises in any 10 minutes
    int floods = 0;                 // 10-minute windows (from each raise on) with more than 10
    std::string longestTag;         // the alarm that stood longest (still standing: until now)
    std::int64_t longestSeconds = 0;
    int neverAcknowledged = 0; // raises that went back to normal or are standing unacknowledged
};

class CAlarmJournal {
public:
    // Attaches to the list's events (replaces its onEvent).
    void Attach(CAlarmList& list);
    void Record(const AlarmEvent& event);
    // The engine's simulated time in seconds at an event (NaN: unknown); none set: unknown.
    std::function<double()> simulatedTime;

    const std::vector<JournalEntry>& entries() const { return entries_; }
    // The figures up to `now` (standing alarms count until then).
    AlarmFigures Figures(std::int64_t nowSecond) const;

    // The journal as CSV text (UTF-8): date,time,simulated,event,tag,description,state,value,
    // unit; the simulated time as h:mm:ss, empty when unknown.
    std::string Csv() const;
    bool WriteCsv(const std::filesystem::path& file) const;

private:
    std::vector<JournalEntry> entries_;
    // The last event's time and its second: the events of one check share them (the local
    // time's conversion reads the time zone every time).
    ClockTime lastWhen_{};
    std::int64_t lastSecond_ = -1;
};

// One CSV field: quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& utf8);
// A simulated time in seconds as "h:mm:ss" (link::ClockText); empty when not a number.
std::string SimulatedClockText(double seconds);

// Seconds since the epoch of a local clock time.
std::int64_t EpochSecond(const ClockTime& t);

} // namespace kestro::torq
