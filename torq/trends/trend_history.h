#pragma once
// CTrendHistory: the values of a set of element quantities, one row a second, kept in a ring
// buffer sized once at start (8 hours by default), so that the trend window can show any stretch
// of the exercise and a faceplate the last minutes of its regulator. Values are floats, the
// record's own precision. Qt-free: the windows draw what this holds, tests fill it directly.
//
// Also here what the trend window computes over the history: the stretch shown by a zoom level
// and a pan, the cursor's read-out and the CSV export of the shown stretch.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "torq/trends/trend_def.h"

namespace kestro::torq {

// What a series records of its element.
enum class TrendQuantity : int { PV = 0, SV = 1, MV = 2 };

// When a row was taken.
struct SampleTime {
    std::int64_t wall = 0; // seconds since the epoch, the station's clock
    // The engine's simulated time in seconds; NaN while the engine tells none.
    double simulated = std::numeric_limits<double>::quiet_NaN();
};

class CTrendHistory {
public:
    // Eight hours at one row a second.
    static constexpr int kExerciseSeconds = 8 * 3600;

    explicit CTrendHistory(int capacity = kExerciseSeconds);

    // Records these quantities of these element codes (gauge number, or 1000 + the regulator
    // number, as the trend pens bind) from now on; a code given twice is one series. Forgets
    // the rows held; the storage is allocated here, once.
    void Track(std::span<const int> codes, TrendQuantity quantity = TrendQuantity::PV);
    // Records PV, SV and MV of regulators 1..count (codes 1001..1000 + count).
    void TrackRegulators(int count);
    // The series of a code and quantity; -1 when it is not recorded.
    int SeriesOf(int code, TrendQuantity quantity = TrendQuantity::PV) const;
    int seriesCount() const { return static_cast<int>(keys_.size()); }

    // One row: every series' value now (an element the tables no longer hold gives NaN). A
    // row's wall second is never before the one of the row before.
    void Sample(const ElementTables& tables, const SampleTime& time);
    // One row of given values, one a series (missing ones NaN).
    void Append(const SampleTime& time, std::span<const float> values);
    // Forgets the rows, keeps the series.
    void Clear();

    int capacity() const { return capacity_; }
    // Rows held, at most the capacity; row 0 is the oldest.
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Rows appended since Track (more than size() once the ring has wrapped).
    std::int64_t appended() const { return appended_; }
    const SampleTime& TimeAt(int row) const { return times_[Slot(row)]; }
    float ValueAt(int series, int row) const {
        return values_[static_cast<std::size_t>(series) * static_cast<std::size_t>(capacity_) +
                       Slot(row)];
    }
    // The first row taken at or after wall second t (size() when none); rows are in time order.
    int RowAtOrAfter(std::int64_t wall) const;
    // The row nearest to wall second t; -1 when empty.
    int RowNearest(std::int64_t wall) const;
    // Bytes of the rows' storage (values and times).
    std::size_t MemoryBytes() const;

private:
    std::size_t Slot(int row) const { return static_cast<std::size_t>((first_ + row) % capacity_); }
    void AddKey(int code, TrendQuantity quantity);
    // Takes the slot of a new row (the oldest row's when full); returns it.
    std::size_t PushRow(const SampleTime& time);

    int capacity_ = 1;
    int first_ = 0; // slot of row 0
    int size_ = 0;
    std::int64_t appended_ = 0;
    std::vector<int> keys_;     // code * 4 + quantity, one a series
    std::vector<float> values_; // series-major: one series' ring after the other
    std::vector<SampleTime> times_;
};

// The zoom levels of the trend window: the time span shown, in seconds; 0 the whole history.
inline constexpr std::array<int, 4> kTrendSpans = {kTrendPoints, 30 * 60, 2 * 3600, 0};

// A stretch of the history, wall seconds, both ends shown.
struct TrendWindow {
    std::int64_t first = 0, last = 0;
    std::int64_t span() const { return last - first; }
};

// The stretch shown by a span (seconds; 0 for the whole history) ending `back` seconds before
// the newest row. The pan is held so that the stretch does not begin before the oldest row,
// unless the history is shorter than the span; then it ends at the newest row.
TrendWindow WindowOf(const CTrendHistory& history, int spanSeconds, std::int64_t back);
// The pan that keeps a stretch within the history (0 .. age of the oldest row less the span).
std::int64_t ClampPan(const CTrendHistory& history, int spanSeconds, std::int64_t back);

// x of wall second t in a plot `width` pixels wide showing `window` (may lie outside).
double TimeToX(const TrendWindow& window, int width, double wall);
// The wall second under x.
double XToTime(const TrendWindow& window, int width, double x);

// What the cursor reads: the row nearest to the time under it, the time and each pen's value.
struct CursorReading {
    bool valid = false; // false when the history is empty
    int row = -1;
    SampleTime time;
    std::array<float, kTrendPens> values{}; // NaN for a pen without a series
};
CursorReading ReadCursor(const CTrendHistory& history, const TrendGroup& group,
                         const TrendWindow& window, int width, double x);
// The same at a wall second.
CursorReading ReadCursorAt(const CTrendHistory& history, const TrendGroup& group, double wall);

// The rows of the stretch as CSV (UTF-8): "date,time,simulated_s" and one column a pen of the
// group ("TAG.SUFFIX", quoted where need be; left out for "-"); the value as the float it is
// (shortest text that reads back the same), empty for a pen without element; the simulated time in
// seconds, empty while the engine tells none.
std::string TrendCsv(const CTrendHistory& history, const TrendGroup& group,
                     const TrendWindow& window);

// The pens' codes of every group (what the station's history records).
std::vector<int> PenCodes(const std::vector<TrendGroup>& groups);

} // namespace kestro::torq
