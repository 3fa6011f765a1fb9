#pragma once
// CTrendDlg: the trend window "趋势组". A selector of the groups of "map\TREND_DEF.TAB"
// ("name         title"), for each of the eight pens its label "TAG.SUFFIX", description, range
// (hi and lo, "%.1f"), unit and present value, the left axis of the pen chosen (pen 1 by
// default; a click on a pen's label chooses it), the date and time, the time axis of the last
// six minutes and the plot. Every second (also while hidden) each pen advances one step; the
// curves are drawn into two strips that take turns, the older shown to the left of the newer,
// so that 360 points (six minutes) fill the plot. Changing the group starts the curves afresh.

#include <array>
#include <functional>

#include <QDialog>
#include <QImage>
#include <QTimer>

#include "torq/trends/trend_def.h"

class QComboBox;
class QLabel;

namespace kestro::link {
class StationClient;
}

namespace kestro::torq {

// The two strips and the pens' last points, Qt images only (no widgets): drawn offscreen.
class CTrendPlot {
public:
    static constexpr int kMargin = 4; // pixels each side of the plot area

    void Resize(QSize size);
    // Clears both strips and starts each pen at its value.
    void Start(const std::array<float, kTrendPens>& values, const TrendGroup& group);
    // One point a pen.
    void Advance(const std::array<float, kTrendPens>& values, const TrendGroup& group);
    // The plot area as shown: the grid, then the older strip left of the newer.
    QImage Compose() const;

    int x() const { return x_; }
    int step() const { return TrendStep(size_.width(), kMargin); }
    int height() const { return size_.height() - 2 * kMargin; }

private:
    int Y(float value, const TrendPen& pen) const;

    QSize size_{724, 360};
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
    CTrendDlg(link::StationClient& client, const std::filesystem::path& trendFile,
              QWidget* parent = nullptr);

    // Timer 1: one second.
    void OnTimer();
    void SelectGroup(int index);
    void ShowScaleOf(int pen);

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

private:
    struct PenRow {
        QLabel* label = nullptr;
        QLabel* text = nullptr;
        QLabel* hi = nullptr;
        QLabel* lo = nullptr;
        QLabel* unit = nullptr;
        QLabel* value = nullptr;
    };
    std::array<float, kTrendPens> Values() const;
    void ShowClock();
    void ShowValues();
    void WriteAxis();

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
};

} // namespace kestro::torq
