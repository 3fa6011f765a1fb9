/*
 * Keeps a fixed number of sampled rows in a ring, one float series per key of element code and
 * quantity, and answers what a trend window asks of them. The tracking calls choose the keys, size
 * the storage and drop earlier rows, so they come before sampling. Each new row then takes its
 * slot and time in PushRow, and the caller fills one value per series. The free functions turn a
 * span and pan into a time window, map times to pixels and back, and read rows for the cursor or
 * CSV; they rely on rows being in time order.
 */
#include "torq/trends/trend_history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/text.h"
#include "torq/alarms/alarm_journal.h"

namespace kestro::torq {

namespace {

constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// Packs code and quantity into one int that ValueNow takes apart with / 4 and % 4, so quantities
// must stay within 0 to 3. Code 1002 with a quantity numbered 1 gives 4009, which splits back into
// 1002 and 1.
int KeyOf(int code, TrendQuantity quantity) {
    return code * 4 + static_cast<int>(quantity);
}

float QuantityOf(const RegRecord& r, TrendQuantity quantity) {
    switch (quantity) {
    case TrendQuantity::SV:
        return r.SV;
    case TrendQuantity::MV:
        return r.MV;
    case TrendQuantity::PV:
        break;
    }
    return r.PV;
}

// The value of a series now: regulators give any quantity, gauges only PV.
float ValueNow(int key, const ElementTables& tables) {
    const int code = key / 4;
    const auto quantity = static_cast<TrendQuantity>(key % 4);
    // Codes above 1000 are regulators, numbered from 1: 1002 reads regulator 2. An element the
    // tables don't have yields NaN, which readers treat as no value.
    if (code > 1000) {
        const RegRecord* r = tables.Regulator(code - 1000);
        return r ? QuantityOf(*r, quantity) : kNoValue;
    }
    const GaugRecord* g = tables.Gauge(code);
    return g && quantity == TrendQuantity::PV ? g->PV : kNoValue;
}

} // namespace

CTrendHistory::CTrendHistory(int capacity) : capacity_(std::max(1, capacity)) {}

void CTrendHistory::AddKey(int code, TrendQuantity quantity) {
    const int key = KeyOf(code, quantity);
    // A pen shown in several groups shares one series. The position in keys_ is the series number.
    if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) keys_.push_back(key);
}

void CTrendHistory::Track(std::span<const int> codes, TrendQuantity quantity) {
    keys_.clear();
    for (const int code : codes)
        if (code > 0) AddKey(code, quantity);
    // Each series owns a block of capacity_ floats, so a value sits at series * capacity_ + slot.
    // Changing the keys shifts the blocks, hence the refill and the Clear.
    values_.assign(keys_.size() * static_cast<std::size_t>(capacity_), kNoValue);
    times_.assign(static_cast<std::size_t>(capacity_), SampleTime{});
    Clear();
}

void CTrendHistory::TrackRegulators(int count) {
    keys_.clear();
    // Each regulator adds PV, SV and MV in that order, so regulator 2's SV is series 4.
    for (int r = 1; r <= count; ++r)
        for (const TrendQuantity q : {TrendQuantity::PV, TrendQuantity::SV, TrendQuantity::MV})
            AddKey(1000 + r, q);
    values_.assign(keys_.size() * static_cast<std::size_t>(capacity_), kNoValue);
    times_.assign(static_cast<std::size_t>(capacity_), SampleTime{});
    Clear();
}

void CTrendHistory::Clear() {
    first_ = 0;
    size_ = 0;
    appended_ = 0;
}

int CTrendHistory::SeriesOf(int code, TrendQuantity quantity) const {
    const auto it = std::find(keys_.begin(), keys_.end(), KeyOf(code, quantity));
    return it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin());
}

std::size_t CTrendHistory::PushRow(const SampleTime& time) {
    if (times_.empty()) times_.assign(static_cast<std::size_t>(capacity_), SampleTime{});
    // Must be computed before first_ moves. When full this is the oldest row's slot: with capacity
    // 3 and first_ 1, the new row overwrites slot 1 and first_ becomes 2.
    const std::size_t slot = static_cast<std::size_t>((first_ + size_) % capacity_);
    // Full: the oldest row makes room.
    if (size_ < capacity_) {
        ++size_;
    } else {
        first_ = (first_ + 1) % capacity_;
    }
    ++appended_;
    times_[slot] = time;
    // Rows stay in time order (they are searched by time) when the wall clock is set back.
    if (size_ > 1) {
        // size_ already counts the new row, so size_ - 2 is the one before it. A time of 95 after
        // 100 is stored as 100.
        const std::int64_t before = TimeAt(size_ - 2).wall;
        if (times_[slot].wall < before) times_[slot].wall = before;
    }
    return slot;
}

// Values come in series order; series beyond the end of the span get NaN, and surplus values are
// ignored.
void CTrendHistory::Append(const SampleTime& time, std::span<const float> values) {
    const std::size_t slot = PushRow(time);
    const std::size_t stride = static_cast<std::size_t>(capacity_);
    for (std::size_t s = 0; s < keys_.size(); ++s)
        values_[s * stride + slot] = s < values.size() ? values[s] : kNoValue;
}

void CTrendHistory::Sample(const ElementTables& tables, const SampleTime& time) {
    const std::size_t slot = PushRow(time);
    const std::size_t stride = static_cast<std::size_t>(capacity_);
    for (std::size_t s = 0; s < keys_.size(); ++s)
        values_[s * stride + slot] = ValueNow(keys_[s], tables);
}

// Binary search for the first row not earlier than wall; gives size_ when every row is earlier, so
// callers must check before reading that row.
int CTrendHistory::RowAtOrAfter(std::int64_t wall) const {
    int lo = 0, hi = size_;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (TimeAt(mid).wall < wall) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

int CTrendHistory::RowNearest(std::int64_t wall) const {
    if (size_ == 0) return -1;
    const int after = RowAtOrAfter(wall);
    if (after >= size_) return size_ - 1;
    if (after == 0) return 0;
    // The later of two equally near rows: the newer value.
    return wall - TimeAt(after - 1).wall < TimeAt(after).wall - wall ? after - 1 : after;
}

std::size_t CTrendHistory::MemoryBytes() const {
    // Counts reserved capacity, not the rows in use.
    return values_.capacity() * sizeof(float) + times_.capacity() * sizeof(SampleTime) +
           keys_.capacity() * sizeof(int);
}

// ---------------------------------------------------------------------------------------------

std::int64_t ClampPan(const CTrendHistory& history, int spanSeconds, std::int64_t back) {
    if (history.empty() || spanSeconds <= 0) return 0;
    const std::int64_t held = history.TimeAt(history.size() - 1).wall - history.TimeAt(0).wall;
    // With 600 seconds held and a span of 360, back is limited to 0 to 240. A history shorter than
    // the span can't be panned.
    return std::clamp<std::int64_t>(back, 0, std::max<std::int64_t>(0, held - spanSeconds));
}

TrendWindow WindowOf(const CTrendHistory& history, int spanSeconds, std::int64_t back) {
    // The window is never of zero length, even without rows.
    if (history.empty()) return TrendWindow{0, std::max(spanSeconds, 1)};
    const std::int64_t newest = history.TimeAt(history.size() - 1).wall;
    const std::int64_t oldest = history.TimeAt(0).wall;
    // A span of zero or less means the whole run, and pan is ignored.
    if (spanSeconds <= 0) return TrendWindow{oldest, std::max(newest, oldest + 1)};
    const std::int64_t last = newest - ClampPan(history, spanSeconds, back);
    // Can begin before the oldest row when less than a span is held; that stretch simply has no
    // rows.
    return TrendWindow{last - spanSeconds, last};
}

double TimeToX(const TrendWindow& window, int width, double wall) {
    const double span = static_cast<double>(std::max<std::int64_t>(window.span(), 1));
    return (wall - static_cast<double>(window.first)) / span * width;
}

// Inverse of TimeToX: for a window of 100 to 460 and width 720, x 360 is time 280. The lower
// limits of 1 prevent division by zero.
double XToTime(const TrendWindow& window, int width, double x) {
    const double span = static_cast<double>(std::max<std::int64_t>(window.span(), 1));
    return static_cast<double>(window.first) + x / std::max(width, 1) * span;
}

CursorReading ReadCursor(const CTrendHistory& history, const TrendGroup& group,
                         const TrendWindow& window, int width, double x) {
    return ReadCursorAt(history, group,
                        XToTime(window, width, std::clamp(x, 0.0, static_cast<double>(width))));
}

CursorReading ReadCursorAt(const CTrendHistory& history, const TrendGroup& group, double wall) {
    CursorReading reading;
    reading.values.fill(kNoValue);
    // Rounded to whole seconds, then snapped to a row, so reading.time is the row's own time, not
    // the time asked for.
    const int row = history.RowNearest(static_cast<std::int64_t>(std::llround(wall)));
    if (row < 0) return reading;
    reading.valid = true;
    reading.row = row;
    reading.time = history.TimeAt(row);
    for (int p = 0; p < kTrendPens; ++p) {
        const TrendPen& pen = group.pens[static_cast<std::size_t>(p)];
        const int series = pen.plotted() ? history.SeriesOf(pen.code) : -1;
        if (series >= 0) reading.values[static_cast<std::size_t>(p)] = history.ValueAt(series, row);
    }
    return reading;
}

std::string TrendCsv(const CTrendHistory& history, const TrendGroup& group,
                     const TrendWindow& window) {
    std::string csv = "date,time,simulated_s";
    std::vector<int> series; // one a column; -1 for a pen without element
    for (const TrendPen& pen : group.pens) {
        // Empty pens get no column, while a pen without a series keeps its column with blank
        // cells. Header and series grow together so they stay aligned.
        if (pen.empty) continue;
        csv += "," + CsvField(platform::GbkToUtf8(PenLabel(pen)));
        series.push_back(pen.plotted() ? history.SeriesOf(pen.code) : -1);
    }
    csv += "\n";
    // The end row is exclusive, so + 1 keeps rows stamped exactly window.last.
    const int end = history.RowAtOrAfter(window.last + 1);
    for (int row = history.RowAtOrAfter(window.first); row < end; ++row) {
        const SampleTime& t = history.TimeAt(row);
        const ClockTime c = LocalClockTimeAt(t.wall);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d,%02d:%02d:%02d,", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
        csv += text;
        if (std::isfinite(t.simulated)) {
            std::snprintf(text, sizeof text, "%.1f", t.simulated);
            csv += text;
        }
        for (const int s : series) {
            // The comma goes in before the value is checked, so a missing value leaves an empty
            // cell and later columns don't shift.
            csv += ',';
            if (s < 0) continue;
            const float v = history.ValueAt(s, row);
            if (!std::isfinite(v)) continue;
            // Writes the shortest text that reads back as the same float, with a decimal point
            // whatever the locale.
            const auto written = std::to_chars(text, text + sizeof text, v);
            csv.append(text, written.ptr);
        }
        csv += "\n";
    }
    return csv;
}

// Lists each plotted code once, in order of first appearance.
std::vector<int> PenCodes(const std::vector<TrendGroup>& groups) {
    std::vector<int> codes;
    for (const TrendGroup& group : groups)
        for (const TrendPen& pen : group.pens)
            if (pen.plotted() && std::find(codes.begin(), codes.end(), pen.code) == codes.end())
                codes.push_back(pen.code);
    return codes;
}

} // namespace kestro::torq
