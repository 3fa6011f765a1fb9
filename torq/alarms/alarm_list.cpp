/*
 * Keeps the list of regulators and gauges in alarm and reports what is raised, acknowledged and
 * cleared. A tick walks both tables, and the checks only collect their changes in raised_ and
 * gone_; the listed rows change after the walk, when ApplyChanges merges and empties both. Events
 * go out during the walk, so a handler reading rows() then still sees the list of the tick before.
 * The alarm states live with the caller, and a row is made only when a state changes.
 */
#include "torq/alarms/alarm_list.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace kestro::torq {

namespace {

// Cuts a result at 63 characters; the largest float as "%.1f" takes 41 and a sign, so it fits.
std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

} // namespace

ClockTime LocalClockTime() {
    return LocalClockTimeAt(static_cast<std::int64_t>(std::time(nullptr)));
}

ClockTime LocalClockTimeAt(std::int64_t epochSecond) {
    const auto at = static_cast<std::time_t>(epochSecond);
    std::tm local{};
    localtime_r(&at, &local);
    return ClockTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

const char* RaisedStateText(std::int32_t state) {
    switch (state) {
    case kAlarmLowLow:
        return "LL NOACK";
    case kAlarmLow:
        return "LO NOACK";
    case kAlarmHighHigh:
        return "HH NOACK";
    case kAlarmHigh:
        return "HI NOACK";
    default:
        return "";
    }
}

void CAlarmList::Tick(const ElementTables& tables, std::span<std::int32_t> regulatorStates,
                      std::span<std::int32_t> gaugeStates, const ClockTime& now) {
    // Index 0 is not used, and the shorter of table and states sets the bound. An empty table
    // gives -1 and the loop does not run, which needs the signed type.
    const int nR = std::min<int>(static_cast<int>(tables.regulators.size()) - 1,
                                 static_cast<int>(regulatorStates.size()) - 1);
    for (int i = 1; i <= nR; ++i)
        CheckElement(ElementKind::Regulator, i, tables.regulators[static_cast<std::size_t>(i)],
                     regulatorStates[static_cast<std::size_t>(i)], now);
    const int nG = std::min<int>(static_cast<int>(tables.gauges.size()) - 1,
                                 static_cast<int>(gaugeStates.size()) - 1);
    for (int i = 1; i <= nG; ++i)
        CheckElement(ElementKind::Gauge, i, tables.gauges[static_cast<std::size_t>(i)],
                     gaugeStates[static_cast<std::size_t>(i)], now);

    ApplyChanges();
    // Renumbered from the top; a number that stays is not written again.
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        char text[16];
        const auto end = std::to_chars(text, text + sizeof text, k + 1).ptr;
        const std::string_view number(text, static_cast<std::size_t>(end - text));
        if (rows_[k].number != number) rows_[k].number.assign(number);
    }
    blinkOn_ = !blinkOn_;
}

void CAlarmList::ApplyChanges() {
    if (!gone_.empty()) {
        // Sorted for the binary search below. A key may occur twice or have no listed row; neither
        // matters here.
        std::sort(gone_.begin(), gone_.end());
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                                   [&](const AlarmRow& row) {
                                       return std::binary_search(gone_.begin(), gone_.end(),
                                                                 KeyOf(row.kind, row.element));
                                   }),
                    rows_.end());
        gone_.clear();
    }
    // The newest on top: the last raised first.
    rows_.insert(rows_.begin(), std::make_move_iterator(raised_.rbegin()),
                 std::make_move_iterator(raised_.rend()));
    raised_.clear();
}

// With LL 10, LO 20, HI 80, HH 90 and state 0, a value of 15 raises low, then 5 raises low-low, 10
// changes nothing and 50 removes the row. A NaN fails every comparison and leaves the state alone.
// Where limits overlap, several checks can fire in one tick: each sends its event, and the last
// row raised stays.
template <class Record>
void CAlarmList::CheckElement(ElementKind kind, int number, const Record& r, std::int32_t& state,
                              const ClockTime& now) {
    const float v = r.PV;
    const auto raise = [&](std::int32_t next) {
        Raise(kind, number, RecordName(r.name), RecordText(r.text, sizeof r.text),
              RecordText(r.unit, sizeof r.unit), v, next, now);
        state = next;
    };
    // The five checks in their order, each on the state the one before left.
    if (v < r.LL && state != kAlarmLowLow) raise(kAlarmLowLow);
    if (r.LL < v && v < r.LO && state != kAlarmLow) raise(kAlarmLow);
    if (v > r.HH && state != kAlarmHighHigh) raise(kAlarmHighHigh);
    if (r.HI < v && v < r.HH && state != kAlarmHigh) raise(kAlarmHigh);
    if (r.LO < v && v < r.HI && state != kAlarmNormal) {
        Remove(kind, number, now);
        state = kAlarmNormal;
    }
}

// Queues the new row and marks the element's key in gone_, listed or not, so that ApplyChanges
// drops the older row. The event passes a pointer into raised_, which a later raise may
// reallocate, so a handler may use it only during the call.
void CAlarmList::Raise(ElementKind kind, int number, std::string_view tag, std::string_view text,
                       std::string_view unit, float value, std::int32_t state,
                       const ClockTime& now) {
    // The element's row goes: one raised earlier in this check, or the one listed.
    const auto same = [&](const AlarmRow& row) {
        return row.kind == kind && row.element == number;
    };
    raised_.erase(std::remove_if(raised_.begin(), raised_.end(), same), raised_.end());
    gone_.push_back(KeyOf(kind, number));
    AlarmRow row;
    row.kind = kind;
    row.element = number;
    row.state = state;
    row.code = state == kAlarmLowLow || state == kAlarmHighHigh ? 10 : 11;
    // A placeholder until Tick numbers the merged list.
    row.number = "1";
    row.date = Format("%4d-%02d", now.year, now.month);
    row.time = Format("%02d:%02d:%02d", now.hour, now.minute, now.second);
    row.tag = std::string(tag);
    row.description = std::string(text);
    row.value = Format("%.1f", static_cast<double>(value));
    row.unit = std::string(unit);
    row.stateText = RaisedStateText(state);
    raised_.push_back(std::move(row));
    Notify(AlarmEvent::Kind::Raised, raised_.back(), now);
}

// Looks first among the rows of this check: dropping one there is enough, since Raise has already
// marked the listed one. A listed row is only marked and stays until ApplyChanges. An element
// without a row sends no event.
void CAlarmList::Remove(ElementKind kind, int number, const ClockTime& now) {
    const auto same = [&](const AlarmRow& row) {
        return row.kind == kind && row.element == number;
    };
    if (const auto it = std::find_if(raised_.begin(), raised_.end(), same); it != raised_.end()) {
        Notify(AlarmEvent::Kind::Cleared, *it, now);
        raised_.erase(it);
        return;
    }
    const std::uint64_t key = KeyOf(kind, number);
    if (std::find(gone_.begin(), gone_.end(), key) != gone_.end()) return;
    const auto it = std::find_if(rows_.begin(), rows_.end(), same);
    if (it == rows_.end()) return;
    Notify(AlarmEvent::Kind::Cleared, *it, now);
    gone_.push_back(key);
}

void CAlarmList::Acknowledge(std::span<const int> positions, const ClockTime& now) {
    const auto acknowledge = [&](AlarmRow& row) {
        const bool was = row.acknowledged();
        // 10 becomes 20 and 11 becomes 21, while 20 and 21 stay. The text goes from "LL NOACK" to
        // "LL ACK" and a repeat leaves it so, without a second event.
        row.code = row.code % 10 + 20;
        const std::size_t blank = row.stateText.find(' ');
        row.stateText = row.stateText.substr(0, blank) + " ACK";
        if (!was) Notify(AlarmEvent::Kind::Acknowledged, row, now);
    };
    if (positions.empty()) {
        for (AlarmRow& row : rows_) acknowledge(row);
        return;
    }
    for (const int k : positions)
        if (k >= 0 && k < static_cast<int>(rows_.size()))
            acknowledge(rows_[static_cast<std::size_t>(k)]);
}

void CAlarmList::ClearValues() {
    for (AlarmRow& row : rows_) row.value.clear();
}

bool CAlarmList::MarkShown(int position) const {
    if (position < 0 || position >= static_cast<int>(rows_.size())) return false;
    return blinkOn_ || rows_[static_cast<std::size_t>(position)].acknowledged();
}

void CAlarmList::Notify(AlarmEvent::Kind kind, const AlarmRow& row, const ClockTime& now) {
    if (onEvent) onEvent(AlarmEvent{kind, &row, now});
}

} // namespace kestro::torq
