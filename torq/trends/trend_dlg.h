#pragma once
// CTrendDlg: the trend window "趋势组". A selector of the groups of "map\TREND_DEF.TAB"
// ("name         title"), for each of the eight pens its label "TAG.SUFFIX", description, range
// (hi and lo, "%.1f"), unit and present value, the left axis of the pen chosen (pen 1 by
// default; a click on a pen's label chooses it), the date and time, the time axis of the last
// six minutes and the plot. Every second (also while hidden) each pen advances one step; the
// curves are drawn into two strips that take turns, the older shown to the left of the newer,
// so that 360 points (six minutes) fill the plot.
// With the station's history (every pen of every group, the whole exercise) the window also
// zooms the time axis (6 minutes, the strips' view and the default; 30 minutes; 2 hours; the
// whole run), pans over the history, reads every pen's value and the time under the mouse, and
// exports the shown stretch as CSV; changing the group then keeps the curves (the strips are
// drawn again from the history). Without one, changing the group starts the curves afresh.

#include <array>
#include <functional>

#include <QDialog>
#include <QImage>
#include <QTimer>

#include "torq/trends/trend_def.h"
#include "torq/trends/trend_history.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kestro::link {
class StationClient;
}

namespace kestro::torq {

// The two strips and the pens' last points, Qt images only (no widgets): drawn offscreen.
class CTrendPlot {
public:
    static constexpr int kMargin = 4; // pixels each side of the plot area
    // The plot area, pixels: two a point, so that 360 points fill the width that the time axis
    // labels as six minutes.
    static constexpr int kWidth = 2 * kTrendPoints + 2 * kMargin;
    static constexpr int kHeight = 360;

    void Resize(QSize size);
    // Clears both strips and starts each pen at its value.
    void Start(const std::array<float, kTrendPens>& values, const TrendGroup& group);
    // One point a pen.
    void Advance(const std::array<float, kTrendPens>& values, const TrendGroup& group);
    // Starts afresh and draws the last rows of the history that the strips show, as if the
    // group had been shown all along.
    void Replay(const CTrendHistory& history, const TrendGroup& group);
    // The plot area as shown: the grid, then the older strip left of the newer.
    QImage Compose() const;
    // Seconds before the newest point of the point under plot x (pixels of the plot area).
    double AgeAt(int x) const;
    // Points the plot's width holds.
    int points() const;

    // The plot area drawn from the history: the grid and each pen's curve over `window`
    // (several rows to a pixel column: the column's lowest and highest value).
    static QImage RenderHistory(QSize size, const CTrendHistory& history, const TrendGroup& group,
                                const TrendWindow& window);

    int x() const { return x_; }
    int step() const { return TrendStep(size_.width(), kMargin); }
    int height() const { return size_.height() - 2 * kMargin; }

private:
    int Y(float value, const TrendPen& pen) const;

    QSize size_{kWidth, kHeight};
    QImage strips_[2];
    int newer_ = 0;
    bool turned_ = false; // the strips have taken turns at least once
    int x_ = 0;
    std::array<int, kTrendPens> lastY_{};
};

class CTrendDlg : public QDialog {
    Q_OBJECT
public:
    // trendFile is the station folder's "map\TREND_DEF.TAB"; the pens bind to the client's
    // tables now (the window is made when the download completes).
    // The history, when given, records every pen of every group from now on (it is sized
    // already; the window makes it track the pens) and must outlive the window.
    CTrendDlg(link::StationClient& client, const std::filesystem::path& trendFile,
              QWidget* parent = nullptr, CTrendHistory* history = nullptr);

    // Timer 1: one second.
    void OnTimer();
    void SelectGroup(int index);
    void ShowScaleOf(int pen);

    // Zoom level (an index of kTrendSpans; 0 the strips' six minutes) and pan (seconds before
    // the newest row).
    void SetZoom(int level);
    void Pan(int direction); // -1 back by half the span, +1 forward, 0 to the newest
    int zoom() const { return zoom_; }
    std::int64_t pan() const { return back_; }
    // The stretch of the history shown now.
    TrendWindow ShownWindow() const;
    // The cursor at plot x (pixels of the plot area): reads every pen; hidden with a negative x.
    void MoveCursor(int x);
    const CursorReading& cursor() const { return cursor_; }
    QLabel& cursorTime() const { return *cursorTime_; }
    QLabel& cursorValue(int pen) const { return *pens_[static_cast<std::size_t>(pen)].cursor; }
    // Writes the shown stretch as CSV (UTF-8); false without a history or when it cannot be
    // written.
    bool ExportShown(const std::filesystem::path& file) const;
    // The plot as shown now.
    QImage Picture() const;
    // The plot area: under the mouse the cursor; dragged it pans, its wheel zooms.
    QWidget& plotArea() const;

    const TrendFile& file() const { return file_; }
    int selectedGroup() const { return group_; }
    const CTrendPlot& plot() const { return plot_; }
    QComboBox& selector() const { return *selector_; }
    QLabel& penLabel(int pen) const { return *pens_[static_cast<std::size_t>(pen)].label; }
    QLabel& penValue(int pen) const { return *pens_[static_cast<std::size_t>(pen)].value; }
    QLabel& axisLabel(int k) const { return *axis_[static_cast<std::size_t>(k)]; }
    QLabel& timeLabel(int k) const { return *times_[static_cast<std::size_t>(k)]; }
    QLabel& dateTime() const { return *dateTime_; }

    // The clock (tests set it).
    std::function<ClockTime()> clock = LocalClockTime;
    // When a row of the history is taken (tests and the document set it): the wall second of
    // `clock` and no simulated time by default.
    std::function<SampleTime()> sampleTime;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PenRow {
        QLabel* label = nullptr;
        QLabel* text = nullptr;
        QLabel* hi = nullptr;
        QLabel* lo = nullptr;
        QLabel* unit = nullptr;
        QLabel* value = nullptr;
        QLabel* cursor = nullptr; // the value under the cursor
    };
    std::array<float, kTrendPens> Values() const;
    void ShowClock();
    void ShowValues();
    void WriteAxis();
    void ShowPlot();
    void ShowCursorReading();
    void ExportChosen();

    link::StationClient& client_;
    TrendFile file_;
    int group_ = -1;
    int scalePen_ = 0;
    CTrendPlot plot_;
    QComboBox* selector_ = nullptr;
    std::array<PenRow, kTrendPens> pens_{};
    std::array<QLabel*, 11> axis_{};
    std::array<QLabel*, 7> times_{};
    QLabel* dateTime_ = nullptr;
    QLabel* plotLabel_ = nullptr;
    QTimer timer_;
    CTrendHistory* history_ = nullptr;
    int zoom_ = 0;
    std::int64_t back_ = 0;
    int cursorX_ = -1;
    int dragFromX_ = -1; // where a drag of the plot began, and the pan then
    std::int64_t dragFromBack_ = 0;
    CursorReading cursor_;
    QComboBox* zoomSelector_ = nullptr;
    QLabel* cursorTime_ = nullptr;
};

} // namespace kestro::torq
