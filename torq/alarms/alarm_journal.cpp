/*
 * Keeps a copy of every alarm event it is told of, in order of arrival, and derives the figures
 * and the CSV text from those copies. Attach routes the list's events to Record, which adds the
 * epoch second and, if a source is set, the simulated time. Figures replays the entries, matching
 * each raise with the later events of the same element, and then slides a 10-minute window over
 * the raise times. It stores no result, so it can be called at any moment with a new end time.
 */
#include "torq/alarms/alarm_journal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

#include "link/contract/run_state.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestro::torq {

namespace {

constexpr std::int64_t kWindow = 600; // seconds: the figures' 10 minutes
// A flood needs more than this many: 10 raises in a window are none, 11 are one.
constexpr int kFloodAlarms = 10;

const char* EventText(AlarmEvent::Kind kind) {
    switch (kind) {
    case AlarmEvent::Kind::Raised:
        return "raised";
    case AlarmEvent::Kind::Acknowledged:
        return "acknowledged";
    case AlarmEvent::Kind::Cleared:
        return "normal";
    }
    return "";
}

} // namespace

// A quote inside is doubled and the whole field quoted, so a"b,c becomes "a""b,c". Other text is
// returned as it is.
std::string CsvField(const std::string& utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string quoted = "\"";
    for (const char c : utf8) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string SimulatedClockText(double seconds) {
    // ClockText is given hours: 5400 seconds go in as 1.5. Infinity gives an empty text too, not
    // only NaN.
    return std::isfinite(seconds) ? link::ClockText(seconds / 3600) : std::string();
}

std::int64_t EpochSecond(const ClockTime& t) {
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // -1 lets mktime find out whether daylight saving time applies; a fixed 0 would shift summer
    // times by an hour where it is in use.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

void CAlarmJournal::Attach(CAlarmList& list) {
    // The callback keeps this pointer, so the journal must not be moved or destroyed while the
    // list can still send events.
    list.onEvent = [this](const AlarmEvent& event) { Record(event); };
}

void CAlarmJournal::Record(const AlarmEvent& event) {
    if (event.row == nullptr) return;
    const AlarmRow& row = *event.row;
    JournalEntry entry;
    entry.kind = event.kind;
    entry.when = event.when;
    // A negative lastSecond_ means that no usable conversion is stored yet.
    if (lastSecond_ < 0 || !(event.when == lastWhen_)) {
        lastWhen_ = event.when;
        lastSecond_ = EpochSecond(event.when);
    }
    entry.second = lastSecond_;
    if (simulatedTime) entry.simulated = simulatedTime();
    // The fields are copied because the list may change or drop the row later.
    entry.element = row.kind;
    entry.number = row.element;
    entry.tag = row.tag;
    entry.description = row.description;
    entry.state = row.stateText;
    entry.value = row.value;
    entry.unit = row.unit;
    entries_.push_back(std::move(entry));
}

AlarmFigures CAlarmJournal::Figures(std::int64_t nowSecond) const {
    AlarmFigures f;
    std::vector<std::int64_t> raises;
    // The open alarm of each element: when it was raised, and whether it was acknowledged.
    struct Open {
        std::int64_t since = 0;
        bool acknowledged = false;
        std::string tag;
    };
    std::map<std::pair<int, int>, Open> open;
    const auto close = [&f](const Open& o, std::int64_t at) {
        // Strictly greater: of equally long alarms the one closed first keeps the place, and one
        // of zero length never takes it.
        if (at - o.since > f.longestSeconds) {
            f.longestSeconds = at - o.since;
            f.longestTag = o.tag;
        }
        if (!o.acknowledged) ++f.neverAcknowledged;
    };
    for (const JournalEntry& e : entries_) {
        const std::pair<int, int> key{static_cast<int>(e.element), e.number};
        switch (e.kind) {
        case AlarmEvent::Kind::Raised: {
            raises.push_back(e.second);
            // A change of band replaces the element's alarm.
            if (const auto it = open.find(key); it != open.end()) close(it->second, e.second);
            // For example, an alarm raised at 100 and raised again at 160 in another band closes
            // with 60 seconds, counts as never acknowledged if it was not, and a new one starts at
            // 160 unacknowledged.
            open[key] = Open{e.second, false, e.tag};
            break;
        }
        case AlarmEvent::Kind::Acknowledged:
            // An acknowledgement or return to normal without an open alarm changes nothing.
            if (const auto it = open.find(key); it != open.end()) it->second.acknowledged = true;
            break;
        case AlarmEvent::Kind::Cleared:
            if (const auto it = open.find(key); it != open.end()) {
                close(it->second, e.second);
                open.erase(it);
            }
            break;
        }
    }
    // Alarms still standing are closed at the end time without an event.
    for (const auto& [key, o] : open) close(o, nowSecond);
    f.raised = static_cast<int>(raises.size());
    if (raises.empty()) return f;
    // The windows need ascending times, and arrival order does not ensure that when the local
    // clock is set back.
    std::sort(raises.begin(), raises.end());
    // At least one full window, so 3 raises within two minutes average 3.0 and not 15, and the
    // divisor is never zero. 30 raises over an hour give 30 * 600 / 3600 = 5.0.
    const std::int64_t span = std::max<std::int64_t>(nowSecond - raises.front(), kWindow);
    f.averagePer10Minutes =
        static_cast<double>(raises.size()) * kWindow / static_cast<double>(span);
    std::size_t end = 0;
    // The window is half open: raises at 0 and 600 do not share one. end never moves back because
    // the times are sorted, so the pass is linear.
    for (std::size_t start = 0; start < raises.size(); ++start) {
        while (end < raises.size() && raises[end] < raises[start] + kWindow) ++end;
        const int count = static_cast<int>(end - start);
        f.peakPer10Minutes = std::max(f.peakPer10Minutes, count);
    }
    // Floods: separate stretches in which more than 10 alarms came within 10 minutes.
    std::int64_t floodEnds = -1;
    end = 0;
    for (std::size_t start = 0; start < raises.size(); ++start) {
        while (end < raises.size() && raises[end] < raises[start] + kWindow) ++end;
        // Starts inside a counted flood are skipped until its 10 minutes are over. With a raise
        // every 30 seconds from 0 to 1200, the windows at 0 and at 600 hold 20 each and count as
        // two floods.
        if (static_cast<int>(end - start) > kFloodAlarms && raises[start] >= floodEnds) {
            ++f.floods;
            floodEnds = raises[start] + kWindow;
        }
    }
    return f;
}

std::string CAlarmJournal::Csv() const {
    std::string csv = "date,time,simulated,event,tag,description,state,value,unit\n";
    for (const JournalEntry& e : entries_) {
        char date[16], time[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", e.when.year, e.when.month, e.when.day);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", e.when.hour, e.when.minute,
                      e.when.second);
        // Date, time and event text hold no separator or quote, so only the record texts go
        // through CsvField. The order must match the heading line above.
        csv += std::string(date) + "," + time + "," + SimulatedClockText(e.simulated) + "," +
               EventText(e.kind) + "," + CsvField(platform::GbkToUtf8(e.tag)) + "," +
               CsvField(platform::GbkToUtf8(e.description)) + "," +
               CsvField(platform::GbkToUtf8(e.state)) + "," + CsvField(e.value) + "," +
               CsvField(platform::GbkToUtf8(e.unit)) + "\n";
    }
    return csv;
}

bool CAlarmJournal::WriteCsv(const std::filesystem::path& file) const {
    return platform::SaveFileAtomically(file, Csv());
}

} // namespace kestro::torq
