#pragma once
// CAlarmList: the operator station's list of elements in alarm, and the check that keeps it.
// Qt-free: the alarm window shows what this holds, tests drive it without a display.
//
// Every second the process value v of each regulator, then of each gauge, is checked against
// its limits with strict comparisons (a value equal to a limit changes nothing), s being the
// element's alarm state:
//   v < LL and s != 1: low-low (1)        LL < v < LO and s != 2: low (2)
//   v > HH and s != 3: high-high (3)      HI < v < HH and s != 4: high (4)
//   LO < v < HI and s != 0: back to normal, the element's row goes.
// Raising a state replaces the element's row by a new one at the top, unacknowledged: code 10
// (low-low, high-high) or 11 (low, high); acknowledging adds 10. Rows are renumbered from the
// top after every check and the blink phase toggles: unacknowledged marks blink.
// A row belongs to its element (kind and number), so two elements of one name never take each
// other's rows.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "torq/screens/screen_binding.h"

namespace kestro::torq {

// A wall-clock time broken down (month 1..12).
struct ClockTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const ClockTime&) const = default;
};
ClockTime LocalClockTime();
// The local clock time of a second since the epoch.
ClockTime LocalClockTimeAt(std::int64_t epochSecond);

enum AlarmStateCode : std::int32_t {
    kAlarmNormal = 0,
    kAlarmLowLow = 1,
    kAlarmLow = 2,
    kAlarmHighHigh = 3,
    kAlarmHigh = 4,
};

// "LL NOACK", "LO NOACK", "HH NOACK", "HI NOACK" for states 1..4; "" for 0.
const char* RaisedStateText(std::int32_t state);

struct AlarmRow {
    ElementKind kind = ElementKind::None; // Regulator or Gauge
    int element = 0;                      // its 1-based number
    std::int32_t state = 0;               // 1..4
    int code = 10;                        // 10, 11 unacknowledged; 20, 21 acknowledged
    // Column texts (GBK, as the records hold them).
    std::string number, date, time, tag, description, value, unit, stateText;

    bool acknowledged() const { return code >= 20; }
    // The mark image: 0 for codes 10 and 20 (LL, HH), 1 for 11 and 21 (LO, HI).
    int markImage() const { return code % 10; }
};

// What happened to an element, for a journal.
struct AlarmEvent {
    enum class Kind { Raised, Acknowledged, Cleared } kind = Kind::Raised;
    const AlarmRow* row = nullptr; // the row raised or acknowledged; the row that went
    ClockTime when;
};

class CAlarmList {
public:
    // One second: the check over the regulators (with their states), then over the gauges;
    // then renumbering and the blink phase. The state vectors are 1-based like the tables and
    // at least as long; states of elements beyond them are not kept.
    void Tick(const ElementTables& tables, std::span<std::int32_t> regulatorStates,
              std::span<std::int32_t> gaugeStates, const ClockTime& now);

    // Acknowledges the rows at these positions (0 = top); every row when empty.
    void Acknowledge(std::span<const int> positions, const ClockTime& now);
    // Empties the value column of every row.
    void ClearValues();
    // Forgets every row (a new download); the caller resets the states.
    void Clear() { rows_.clear(); }

    const std::vector<AlarmRow>& rows() const { return rows_; }
    bool blinkOn() const { return blinkOn_; }
    // Whether row `position` shows its mark now: always in the phase "on", only acknowledged
    // rows in the phase "off".
    bool MarkShown(int position) const;

    std::function<void(const AlarmEvent&)> onEvent;

private:
    template <class Record>
    void CheckElement(ElementKind kind, int number, const Record& r, std::int32_t& state,
                      const ClockTime& now);
    void Raise(ElementKind kind, int number, std::string_view tag, std::string_view text,
               std::string_view unit, float value, std::int32_t state, const ClockTime& now);
    void Remove(ElementKind kind, int number, const ClockTime& now);
    void Notify(AlarmEvent::Kind kind, const AlarmRow& row, const ClockTime& now);
    // Takes the check's changes into the list in one pass: the rows gone out, the rows raised in
    // on top (a list of a thousand rows is not moved once a change).
    void ApplyChanges();
    static std::uint64_t KeyOf(ElementKind kind, int number) {
        return (static_cast<std::uint64_t>(kind) << 32) | static_cast<std::uint32_t>(number);
    }

    std::vector<AlarmRow> rows_; // newest first
    // During a check: the rows raised (oldest first) and the elements whose listed rows go.
    std::vector<AlarmRow> raised_;
    std::vector<std::uint64_t> gone_;
    bool blinkOn_ = false;
};

} // namespace kestro::torq
