/*
 * Shows one trend group at a time in a dialog: its curves, scales and present values and, when a
 * history is given, zoomed or panned stretches of the past with a read-out under the cursor. Once
 * a second OnTimer samples the tables into the history and adds one point per plotted pen to a
 * pair of strip images. At the first zoom level without pan the picture is composed from these
 * strips; otherwise it is drawn anew from the history's rows. The group, the zoom level, the pan
 * in seconds and the cursor's x decide what is shown, so a method that changes one of them also
 * refreshes the displays that depend on it.
 */
#include "torq/trends/trend_dlg.h"

#include <climits>
#include <cmath>

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "link/station_client.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/translation.h"
#include "platform/text.h"
#include "torq/alarms/alarm_journal.h"
#include "torq/screens/screen_binding.h"

namespace kestro::torq {

namespace {

QString Show(const std::string& gbk) {
    return QString::fromStdString(platform::GbkToUtf8(gbk));
}

QColor PenColour(int pen) {
    return QColor::fromRgb(kPenColours[static_cast<std::size_t>(pen)]);
}

QString OneDecimal(float value) {
    return QString::asprintf("%.1f", static_cast<double>(value));
}

// A pen's label: a click on it puts its scale on the left axis.
class PenLabelWidget : public QLabel {
public:
    // A callback takes the place of a signal, so the class needs no Q_OBJECT. It must hold a
    // function, since a click calls it unchecked.
    PenLabelWidget(std::function<void()> clicked, QWidget* parent)
        : QLabel(parent), clicked_(std::move(clicked)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) clicked_();
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> clicked_;
};

// The grid: ten rows (the axis labels' lines) and six columns (the time axis' labels).
void DrawGrid(QPainter& p, QSize size, int margin) {
    p.setPen(QPen(QColor(64, 64, 64), 1, Qt::DotLine));
    const int h = size.height() - 2 * margin;
    const int w = size.width() - 2 * margin;
    // Multiplying before dividing keeps each line within a pixel of its place and puts the last
    // one on the edge; k / 10 first would be 0 for all but the last.
    for (int k = 0; k <= 10; ++k)
        p.drawLine(margin, margin + h * k / 10, margin + w, margin + h * k / 10);
    for (int k = 0; k <= 6; ++k)
        p.drawLine(margin + w * k / 6, margin, margin + w * k / 6, margin + h);
}

QString ClockText(std::int64_t wall) {
    const ClockTime t = LocalClockTimeAt(wall);
    return QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

// Thin lines of one colour straight into an RGB32 picture, clipped to it: the history's curves
// have a few thousand segments, which the painter draws several times slower.
class PixelPlot {
public:
    // The picture must have 32 bits a pixel and must stay alive and unshared while the plot is in
    // use, because the plot writes through a raw pointer. The stride comes from bytesPerLine,
    // counted in pixels, and not from the width.
    PixelPlot(QImage& picture, std::uint32_t rgb)
        : pixels_(reinterpret_cast<QRgb*>(picture.bits())),
          stride_(static_cast<std::size_t>(picture.bytesPerLine()) / sizeof(QRgb)),
          colour_(0xFF000000u | rgb), w_(picture.width()), h_(picture.height()) {}

    // The pixels from y0 to y1 (either order) of column x.
    void Column(int x, int y0, int y1) {
        if (x < 0 || x >= w_) return;
        if (y0 > y1) std::swap(y0, y1);
        // For a stretch wholly above or below the picture these limits cross, and the loop draws
        // nothing.
        y0 = std::max(y0, 0);
        y1 = std::min(y1, h_ - 1);
        for (int y = y0; y <= y1; ++y) Put(x, y);
    }
    // A line from (x0, y0) to (x1, y1), both ends drawn (Bresenham).
    void Line(int x0, int y0, int x1, int y1) {
        if (x0 == x1) return Column(x0, y0, y1);
        // A line with both ends beyond the same edge cannot touch the picture. Other lines are
        // walked in full, and the points outside are skipped.
        if ((x0 < 0 && x1 < 0) || (x0 >= w_ && x1 >= w_) || (y0 < 0 && y1 < 0) ||
            (y0 >= h_ && y1 >= h_))
            return;
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        // dy is kept negative, so the error is the sum of both. From (0, 0) to (3, 1) it starts at
        // 3 - 1 = 2, and the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            if (x0 >= 0 && x0 < w_ && y0 >= 0 && y0 < h_) Put(x0, y0);
            if (x0 == x1 && y0 == y1) break;
            // Taken once before either step, so that both tests see the same error and one round
            // can move diagonally.
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }

private:
    // Does no bounds check; Column and Line clip before they call it.
    void Put(int x, int y) {
        pixels_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x)] = colour_;
    }

    QRgb* pixels_;
    std::size_t stride_;
    QRgb colour_;
    int w_, h_;
};

// The zoom selector's texts, one a span of kTrendSpans.
constexpr const char* kZoomTexts[] = {"6分钟", "30分钟", "2小时", "全部"};

} // namespace

// Drops the curves drawn so far. Start and Advance call it when the strips do not have the plot's
// size yet.
void CTrendPlot::Resize(QSize size) {
    size_ = size;
    for (QImage& strip : strips_) {
        // The strips are transparent so that the grid, which Compose draws beneath them, shows
        // through and does not move with the curves.
        strip = QImage(size_, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
    }
    x_ = 0;
    turned_ = false;
}

int CTrendPlot::Y(float value, const TrendPen& pen) const {
    return kMargin + TrendY(value, pen.lo, pen.hi, height());
}

// Draws nothing itself: it only notes each pen's first height, from which the first Advance draws
// its line.
void CTrendPlot::Start(const std::array<float, kTrendPens>& values, const TrendGroup& group) {
    if (strips_[0].size() != size_) Resize(size_);
    for (QImage& strip : strips_) strip.fill(Qt::transparent);
    newer_ = 0;
    turned_ = false;
    x_ = 0;
    for (int p = 0; p < kTrendPens; ++p)
        lastY_[static_cast<std::size_t>(p)] =
            Y(values[static_cast<std::size_t>(p)], group.pens[static_cast<std::size_t>(p)]);
}

// Costs one short line per plotted pen, however long the curves are, because earlier points stay
// in the strips as pixels.
void CTrendPlot::Advance(const std::array<float, kTrendPens>& values, const TrendGroup& group) {
    if (strips_[0].size() != size_) Resize(size_);
    const int dx = step();
    int next = x_ + dx;
    // With 720 pixels between the margins and a step of 2, x_ reaches 720 after 360 points; the
    // next would be 722 and turns to the other strip.
    if (next > size_.width() - 2 * kMargin) {
        // The other strip afresh: the plot moves on by a whole width.
        newer_ = 1 - newer_;
        turned_ = true;
        // This strip still holds the curves from before the last turn, which would otherwise show
        // beneath the new ones.
        strips_[newer_].fill(Qt::transparent);
        next = 0;
    }
    x_ = next;
    QPainter p(&strips_[newer_]);
    for (int pen = 0; pen < kTrendPens; ++pen) {
        const TrendPen& trendPen = group.pens[static_cast<std::size_t>(pen)];
        if (!trendPen.plotted()) continue;
        const int y = Y(values[static_cast<std::size_t>(pen)], trendPen);
        p.setPen(QPen(PenColour(pen), 1));
        p.drawLine(kMargin + x_ - dx, lastY_[static_cast<std::size_t>(pen)], kMargin + x_, y);
        // The height is kept across a turn, so the first line in the fresh strip begins at the
        // last point's height in the older one.
        lastY_[static_cast<std::size_t>(pen)] = y;
    }
}

QImage CTrendPlot::Compose() const {
    QImage picture(size_, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    DrawGrid(p, size_, kMargin);
    const int w = size_.width() - 2 * kMargin;
    // The older strip to the left of the newer (until the first turn there is only the newer).
    p.setClipRect(QRect(0, 0, size_.width(), size_.height()));
    const QImage& older = strips_[1 - newer_];
    const QImage& newer = strips_[newer_];
    // Shifting the newer strip by w - x_ puts its newest point at kMargin + w, the right edge.
    // With w = 720 and x_ = 100 the older strip moves 100 pixels to the left and the newer one
    // starts at 620.
    if (turned_) {
        p.drawImage(QPoint(-x_, 0), older);
        p.drawImage(QPoint(w - x_, 0), newer);
    } else {
        p.drawImage(QPoint(0, 0), newer);
    }
    return picture;
}

// Rebuilds the strips from recorded rows as if Advance had been called for each, so a group just
// chosen shows its past at once.
void CTrendPlot::Replay(const CTrendHistory& history, const TrendGroup& group) {
    std::array<int, kTrendPens> series{};
    for (int p = 0; p < kTrendPens; ++p) {
        const TrendPen& pen = group.pens[static_cast<std::size_t>(p)];
        series[static_cast<std::size_t>(p)] = pen.plotted() ? history.SeriesOf(pen.code) : -1;
    }
    const auto valuesAt = [&](int row) {
        std::array<float, kTrendPens> values{};
        for (int p = 0; p < kTrendPens; ++p) {
            const int s = series[static_cast<std::size_t>(p)];
            // A pen without a series counts as 0, as in PenValue. A recorded value that is not a
            // number is passed on, and TrendY puts it on the bottom line.
            values[static_cast<std::size_t>(p)] = s < 0 ? 0.0f : history.ValueAt(s, row);
        }
        return values;
    };
    std::array<float, kTrendPens> none{};
    if (history.empty()) {
        Start(none, group);
        return;
    }
    // Start takes one row and each Advance another, so points() + 1 rows fill the width without a
    // turn. With 1000 rows and 360 points the first row is 639, followed by 360 steps up to row
    // 999.
    const int first = std::max(0, history.size() - 1 - points());
    Start(valuesAt(first), group);
    for (int row = first + 1; row < history.size(); ++row) Advance(valuesAt(row), group);
}

int CTrendPlot::points() const {
    const int dx = step();
    // The step is 0 in a plot too narrow for it, which must not reach the division.
    return dx > 0 ? (size_.width() - 2 * kMargin) / dx : 0;
}

// The age is counted in points, which the cursor's read-out takes as seconds. With the newest
// point at 720, a step of 2 and x 620 pixels past the margin it is 50; right of the newest point
// it is negative.
double CTrendPlot::AgeAt(int x) const {
    const int dx = std::max(step(), 1);
    // The newest point is at x_ until the strips first turn, at the right edge after.
    const int newest = turned_ ? size_.width() - 2 * kMargin : x_;
    return static_cast<double>(newest - (x - kMargin)) / dx;
}

// Uses nothing of the strips, so any stretch can be drawn without disturbing the curves that go on
// in them.
QImage CTrendPlot::RenderHistory(QSize size, const CTrendHistory& history, const TrendGroup& group,
                                 const TrendWindow& window) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    DrawGrid(p, size, kMargin);
    const int w = size.width() - 2 * kMargin;
    const int h = size.height() - 2 * kMargin;
    // Without rows or room the bare grid is the result.
    if (history.empty() || w <= 0 || h <= 0) return picture;
    // One row either side of the stretch, so that the curves run to its edges.
    const int from = std::max(0, history.RowAtOrAfter(window.first) - 1);
    // The end is exclusive. With rows at seconds 0 to 99 and a stretch from 10 to 20, from is 9
    // and to is 22, so rows 9 to 21 are drawn.
    const int to = std::min(history.size(), history.RowAtOrAfter(window.last + 1) + 1);
    // A row's pixel column is the same for each pen, so it is worked out once. floor is needed for
    // the row left of the stretch: a plain cast would round negative positions towards 0.
    std::vector<int> columns(static_cast<std::size_t>(std::max(0, to - from)));
    for (int row = from; row < to; ++row)
        columns[static_cast<std::size_t>(row - from)] = static_cast<int>(std::floor(
            kMargin + TimeToX(window, w, static_cast<double>(history.TimeAt(row).wall))));
    // The painter has to be finished before PixelPlot takes the picture's bits and writes to them
    // directly.
    p.end();
    for (int pen = 0; pen < kTrendPens; ++pen) {
        const TrendPen& trendPen = group.pens[static_cast<std::size_t>(pen)];
        const int series = trendPen.plotted() ? history.SeriesOf(trendPen.code) : -1;
        if (series < 0) continue;
        PixelPlot plot(picture, kPenColours[static_cast<std::size_t>(pen)]);
        // Rows falling in one pixel column: its first, lowest, highest and last y; the column
        // joins the last y of the one before.
        bool joined = false; // a point before this column to join
        int lastX = 0, lastY = 0;
        // INT_MIN means that no column is open.
        int column = INT_MIN, firstY = 0, lowY = 0, highY = 0, endY = 0;
        // Draws the open column and remembers where it ended. For the heights 100, 80, 130 and 110
        // in one column, the line from the previous column goes to 100, the column is filled from
        // 80 to 130, and the next line starts at 110.
        const auto closeColumn = [&] {
            if (column == INT_MIN) return;
            if (joined) plot.Line(lastX, lastY, column, firstY);
            plot.Column(column, highY, lowY);
            joined = true;
            lastX = column;
            lastY = endY;
            column = INT_MIN;
        };
        for (int row = from; row < to; ++row) {
            const float v = history.ValueAt(series, row);
            if (!std::isfinite(v)) {
                // No value: a gap in the curve.
                closeColumn();
                // Otherwise the next value would be joined to the last one straight across the
                // gap.
                joined = false;
                continue;
            }
            const int x = columns[static_cast<std::size_t>(row - from)];
            const int y = kMargin + TrendY(v, trendPen.lo, trendPen.hi, h);
            // The rows are in time order, so those of one column follow each other and a new x
            // means that the column is complete.
            if (x != column) {
                closeColumn();
                column = x;
                firstY = lowY = highY = endY = y;
            } else {
                lowY = std::max(lowY, y); // y grows downwards: the lowest value
                highY = std::min(highY, y);
                endY = y;
            }
        }
        // The last column is still open when the rows run out.
        closeColumn();
    }
    return picture;
}

CTrendDlg::CTrendDlg(link::StationClient& client, const std::filesystem::path& trendFile,
                     QWidget* parent, CTrendHistory* history)
    : QDialog(parent), client_(client), history_(history) {
    setWindowTitle(platform::Tr("趋势组"));
    file_ = ReadTrendFile(trendFile);
    const ElementTables tables = TablesOf(client_);
    // The pens are bound once, here; their scales, units and texts are not read from the tables
    // again later.
    for (TrendGroup& group : file_.groups) BindPens(group, tables);
    if (history_ != nullptr) {
        // The codes of all groups are tracked, not just those of the group shown, so the others
        // have rows to replay when they are chosen. Tracking forgets the rows the history held
        // before.
        const std::vector<int> codes = PenCodes(file_.groups);
        history_->Track(codes);
    }
    // The clock is read at each call, so every sample gets its own second and not the time the
    // dialog was built.
    sampleTime = [this] { return SampleTime{EpochSecond(clock())}; };

    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(20);
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(16);
    small.setBold(true);

    selector_ = new QComboBox(this);
    for (const TrendGroup& group : file_.groups) selector_->addItem(Show(GroupSelectorText(group)));
    // Connected after the items are in: adding the first one changes the current index, and
    // SelectGroup would then run before the labels it writes to exist. The zoom selector below
    // follows the same order.
    connect(selector_, &QComboBox::currentIndexChanged, this, &CTrendDlg::SelectGroup);
    dateTime_ = new QLabel(this);
    dateTime_->setFont(big);

    plotLabel_ = new QLabel(this);
    plotLabel_->setFixedSize(CTrendPlot::kWidth, CTrendPlot::kHeight);
    // The strips get the label's fixed size, so a mouse position on the label is also a position
    // in the picture.
    plot_.Resize(plotLabel_->size());
    // Without tracking, moves arrive only while a button is held, and the cursor would not follow
    // a free mouse.
    plotLabel_->setMouseTracking(true);
    plotLabel_->installEventFilter(this);

    // Zoom, pan, export and the cursor's time: only with a history.
    auto* tools = new QHBoxLayout;
    zoomSelector_ = new QComboBox(this);
    // The item's index is the zoom level and is used as an index into kTrendSpans, so both must
    // keep the same order.
    for (const char* text : kZoomTexts) zoomSelector_->addItem(platform::Tr(text));
    connect(zoomSelector_, &QComboBox::currentIndexChanged, this, &CTrendDlg::SetZoom);
    tools->addWidget(zoomSelector_);
    // -1 goes to older rows, 1 to newer ones and 0 back to the newest.
    const struct {
        const char* text;
        int direction;
    } pans[] = {{"◀", -1}, {"▶", 1}, {"最新", 0}};
    for (const auto& pan : pans) {
        auto* button = new QPushButton(platform::Tr(pan.text), this);
        // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of them.
        button->setAutoDefault(false);
        const int direction = pan.direction;
        connect(button, &QPushButton::clicked, this, [this, direction] { Pan(direction); });
        tools->addWidget(button);
        button->setEnabled(history_ != nullptr);
    }
    auto* exportButton = new QPushButton(platform::Tr("导出CSV..."), this);
    exportButton->setAutoDefault(false);
    exportButton->setEnabled(history_ != nullptr);
    connect(exportButton, &QPushButton::clicked, this, &CTrendDlg::ExportChosen);
    tools->addWidget(exportButton);
    cursorTime_ = new QLabel(this);
    tools->addStretch();
    tools->addWidget(cursorTime_);
    zoomSelector_->setEnabled(history_ != nullptr);

    auto* axisColumn = new QVBoxLayout;
    for (auto& label : axis_) {
        label = new QLabel(this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        axisColumn->addWidget(label);
    }
    auto* timeRow = new QHBoxLayout;
    // times_[0] is the newest time and belongs at the right edge, so the labels are added from the
    // last to the first.
    for (int k = 6; k >= 0; --k) {
        times_[static_cast<std::size_t>(k)] = new QLabel(this);
        timeRow->addWidget(times_[static_cast<std::size_t>(k)]);
        if (k > 0) timeRow->addStretch();
    }

    auto* penGrid = new QGridLayout;
    for (int p = 0; p < kTrendPens; ++p) {
        PenRow& row = pens_[static_cast<std::size_t>(p)];
        row.label = new PenLabelWidget([this, p] { ShowScaleOf(p); }, this);
        row.label->setFont(small);
        row.label->setStyleSheet(
            QStringLiteral("color: %1; background: black; padding: 2px;").arg(PenColour(p).name()));
        row.text = new QLabel(this);
        row.hi = new QLabel(this);
        row.lo = new QLabel(this);
        row.unit = new QLabel(this);
        row.value = new QLabel(this);
        row.value->setFont(small);
        row.cursor = new QLabel(this);
        row.cursor->setStyleSheet(
            QStringLiteral("color: %1; background: black; padding: 2px;").arg(PenColour(p).name()));
        row.cursor->setMinimumWidth(80);
        QLabel* cells[7] = {row.label, row.text, row.hi, row.lo, row.unit, row.value, row.cursor};
        for (int c = 0; c < 7; ++c) penGrid->addWidget(cells[c], p, c);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(selector_, 1);
    top->addWidget(dateTime_);
    auto* plotColumn = new QVBoxLayout;
    plotColumn->addLayout(tools);
    plotColumn->addWidget(plotLabel_);
    plotColumn->addLayout(timeRow);
    auto* middle = new QHBoxLayout;
    middle->addLayout(axisColumn);
    middle->addLayout(plotColumn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addLayout(penGrid);

    // Called directly because the selector already stands at 0 and would send no signal. Without
    // groups group_ keeps its initial value, which is why the other methods test for group_ < 0.
    if (!file_.groups.empty()) SelectGroup(0);
    connect(&timer_, &QTimer::timeout, this, &CTrendDlg::OnTimer);
    // One tick is one point of the strips, and the cursor's read-out counts a point as one second,
    // so this interval cannot be changed alone.
    timer_.start(1000);
}

std::array<float, kTrendPens> CTrendDlg::Values() const {
    std::array<float, kTrendPens> values{};
    if (group_ < 0) return values;
    const ElementTables tables = TablesOf(client_);
    const TrendGroup& group = file_.groups[static_cast<std::size_t>(group_)];
    for (int p = 0; p < kTrendPens; ++p)
        values[static_cast<std::size_t>(p)] =
            PenValue(group.pens[static_cast<std::size_t>(p)], tables);
    return values;
}

void CTrendDlg::SelectGroup(int index) {
    // The selector reports -1 when it has no current item.
    if (index < 0 || index >= static_cast<int>(file_.groups.size())) return;
    group_ = index;
    // Setting the index sends the signal and runs this method once more; the indices then agree,
    // so it goes no deeper.
    if (selector_->currentIndex() != index) selector_->setCurrentIndex(index);
    const TrendGroup& group = file_.groups[static_cast<std::size_t>(index)];
    for (int p = 0; p < kTrendPens; ++p) {
        const TrendPen& pen = group.pens[static_cast<std::size_t>(p)];
        PenRow& row = pens_[static_cast<std::size_t>(p)];
        row.label->setText(Show(PenLabel(pen)));
        row.text->setText(pen.empty ? QString() : Show(pen.text));
        // A pen whose tag names no element keeps its label, but its limits stay blank.
        row.hi->setText(pen.plotted() ? OneDecimal(pen.hi) : QString());
        row.lo->setText(pen.plotted() ? OneDecimal(pen.lo) : QString());
        row.unit->setText(pen.empty ? QString() : Show(ShownUnit(pen.unit)));
    }
    // A new group starts with the scale of its first pen on the left axis.
    scalePen_ = 0;
    WriteAxis();
    // Without rows the curves start at the present values and grow from there.
    if (history_ != nullptr && !history_->empty()) {
        plot_.Replay(*history_, group);
    } else {
        plot_.Start(Values(), group);
    }
    ShowPlot();
    ShowValues();
    ShowCursorReading();
}

void CTrendDlg::ShowScaleOf(int pen) {
    if (pen < 0 || pen >= kTrendPens) return;
    scalePen_ = pen;
    WriteAxis();
}

void CTrendDlg::WriteAxis() {
    float lo = 0, hi = 0;
    if (group_ >= 0) {
        const TrendPen& pen = file_.groups[static_cast<std::size_t>(group_)]
                                  .pens[static_cast<std::size_t>(scalePen_)];
        lo = pen.lo;
        hi = pen.hi;
    }
    const std::array<std::string, 11> labels = AxisLabels(lo, hi);
    for (int k = 0; k < 11; ++k)
        axis_[static_cast<std::size_t>(k)]->setText(
            QString::fromStdString(labels[static_cast<std::size_t>(k)]));
}

void CTrendDlg::ShowClock() {
    const ClockTime now = clock();
    dateTime_->setText(QString::fromStdString(TrendDateTime(now)));
    if (history_ != nullptr && (zoom_ != 0 || back_ != 0)) {
        // The history's stretch: its ends and the five times between.
        const TrendWindow window = ShownWindow();
        // times_[0] gets the end of the stretch and times_[6] its start. For a span of 1800
        // seconds the labels are 300 seconds apart.
        for (int k = 0; k < 7; ++k)
            times_[static_cast<std::size_t>(k)]->setText(
                ClockText(window.last - window.span() * k / 6));
        return;
    }
    const std::array<std::string, 7> axis = TimeAxis(now);
    for (int k = 0; k < 7; ++k)
        times_[static_cast<std::size_t>(k)]->setText(
            QString::fromStdString(axis[static_cast<std::size_t>(k)]));
}

void CTrendDlg::ShowValues() {
    const std::array<float, kTrendPens> values = Values();
    for (int p = 0; p < kTrendPens; ++p) {
        // A dash means that there is no pen; a pen without an element shows 0.0, the value
        // PenValue gives it.
        const bool dash =
            group_ < 0 ||
            file_.groups[static_cast<std::size_t>(group_)].pens[static_cast<std::size_t>(p)].empty;
        pens_[static_cast<std::size_t>(p)].value->setText(
            dash ? QStringLiteral("-") : OneDecimal(values[static_cast<std::size_t>(p)]));
    }
}

void CTrendDlg::OnTimer() {
    if (history_ != nullptr) {
        // Read before the new sample is added, since the difference between the two newest times
        // is needed below.
        const std::int64_t newestBefore =
            history_->empty() ? 0 : history_->TimeAt(history_->size() - 1).wall;
        // Sampled first, so that the clock, the picture and the cursor's read-out below already
        // include the new row.
        history_->Sample(TablesOf(client_), sampleTime());
        // A stretch panned away from the newest rows stays where it is.
        if (back_ > 0) {
            // back_ counts from the newest row, so it must grow by the time that row moved on: 600
            // seconds back becomes 601 after a row one second later. The clamp then keeps the
            // stretch within the rows still held.
            back_ += history_->TimeAt(history_->size() - 1).wall - newestBefore;
            back_ = ClampPan(*history_, kTrendSpans[static_cast<std::size_t>(zoom_)], back_);
        }
    }
    ShowClock();
    ShowValues();
    if (group_ < 0) return;
    // Done for a zoomed or panned view as well, so the strips are up to date when the operator
    // returns to them.
    plot_.Advance(Values(), file_.groups[static_cast<std::size_t>(group_)]);
    // Drawn while hidden too: the curves go on either way.
    ShowPlot();
    ShowCursorReading();
}

void CTrendDlg::SetZoom(int level) {
    if (history_ == nullptr || level < 0 || level >= static_cast<int>(kTrendSpans.size())) return;
    zoom_ = level;
    // This can call SetZoom again with the same level; the second call finds the selector already
    // set and does not repeat it.
    if (zoomSelector_->currentIndex() != level) zoomSelector_->setCurrentIndex(level);
    // A pan that suited a short span may reach beyond the oldest row with a longer one.
    back_ = ClampPan(*history_, kTrendSpans[static_cast<std::size_t>(zoom_)], back_);
    ShowClock();
    ShowPlot();
    ShowCursorReading();
}

void CTrendDlg::Pan(int direction) {
    if (history_ == nullptr) return;
    const int span = kTrendSpans[static_cast<std::size_t>(zoom_)];
    if (direction == 0) {
        back_ = 0;
    } else {
        // Each press moves by half a span, so half of the old stretch stays in sight. With 1800
        // seconds, direction -1 adds 900 to back_. The cast comes before the multiplication so
        // that it is done in 64 bits.
        back_ = ClampPan(*history_, span, back_ - direction * static_cast<std::int64_t>(span / 2));
    }
    ShowClock();
    ShowPlot();
    ShowCursorReading();
}

// The picture, the time axis, the cursor and the CSV take their stretch from here, so that they
// agree on it.
TrendWindow CTrendDlg::ShownWindow() const {
    if (history_ == nullptr) return TrendWindow{};
    if (zoom_ == 0 && back_ == 0) {
        // The strips: the points they hold, up to the newest.
        return WindowOf(*history_, plot_.points(), 0);
    }
    return WindowOf(*history_, kTrendSpans[static_cast<std::size_t>(zoom_)], back_);
}

QImage CTrendDlg::Picture() const {
    QImage picture;
    // The strips hold just the newest points, so any zoom or pan needs the history.
    if (history_ == nullptr || group_ < 0 || (zoom_ == 0 && back_ == 0)) {
        picture = plot_.Compose();
    } else {
        picture = CTrendPlot::RenderHistory(plotLabel_->size(), *history_,
                                            file_.groups[static_cast<std::size_t>(group_)],
                                            ShownWindow());
    }
    // The line is drawn on the finished picture and not in the strips, so it leaves no trace when
    // the cursor moves on.
    if (cursorX_ >= 0 && cursor_.valid) {
        QPainter p(&picture);
        p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
        p.drawLine(cursorX_, 0, cursorX_, picture.height());
    }
    return picture;
}

QWidget& CTrendDlg::plotArea() const {
    return *plotLabel_;
}

void CTrendDlg::ShowPlot() {
    plotLabel_->setPixmap(QPixmap::fromImage(Picture()));
}

void CTrendDlg::MoveCursor(int x) {
    // The reading must come before the plot, because Picture draws the cursor's line only for a
    // valid reading. An x of -1 takes the cursor away.
    cursorX_ = x;
    ShowCursorReading();
    ShowPlot();
}

void CTrendDlg::ShowCursorReading() {
    // Starting from an invalid reading makes each case without data end in the branch that clears
    // the labels.
    cursor_ = CursorReading{};
    if (history_ != nullptr && group_ >= 0 && cursorX_ >= 0) {
        const TrendGroup& group = file_.groups[static_cast<std::size_t>(group_)];
        if (zoom_ == 0 && back_ == 0) {
            if (!history_->empty()) {
                const double newest =
                    static_cast<double>(history_->TimeAt(history_->size() - 1).wall);
                // The strips move by a fixed step for each tick, so the time under the cursor is
                // counted back from the newest row and not taken from a window.
                cursor_ = ReadCursorAt(*history_, group, newest - plot_.AgeAt(cursorX_));
            }
        } else {
            const int w = plotLabel_->width() - 2 * CTrendPlot::kMargin;
            // ReadCursor expects x from the plot's left edge, so the margin is taken off.
            cursor_ = ReadCursor(*history_, group, ShownWindow(), w,
                                 static_cast<double>(cursorX_ - CTrendPlot::kMargin));
        }
    }
    if (!cursor_.valid) {
        cursorTime_->clear();
        for (PenRow& row : pens_) row.cursor->clear();
        return;
    }
    QString time = ClockText(cursor_.time.wall);
    // The simulated time beside, when the engine told it.
    if (std::isfinite(cursor_.time.simulated))
        time += QStringLiteral("  (%1)").arg(
            QString::fromStdString(SimulatedClockText(cursor_.time.simulated)));
    cursorTime_->setText(time);
    for (int p = 0; p < kTrendPens; ++p) {
        const float v = cursor_.values[static_cast<std::size_t>(p)];
        // A pen without a value at that row shows an empty field and not a number that was never
        // recorded.
        pens_[static_cast<std::size_t>(p)].cursor->setText(std::isfinite(v) ? OneDecimal(v)
                                                                            : QString());
    }
}

// Writes the chosen group's rows of the stretch on the screen. The result is false when there is
// no history or group, and also when saving fails.
bool CTrendDlg::ExportShown(const std::filesystem::path& file) const {
    if (history_ == nullptr || group_ < 0) return false;
    return platform::SaveFileAtomically(
        file, TrendCsv(*history_, file_.groups[static_cast<std::size_t>(group_)], ShownWindow()));
}

void CTrendDlg::ExportChosen() {
    const QString name = QFileDialog::getSaveFileName(
        this, platform::Tr("导出CSV"), QStringLiteral("trend.csv"), QStringLiteral("CSV (*.csv)"));
    // The file dialog was cancelled.
    if (name.isEmpty()) return;
    if (!ExportShown(std::filesystem::path(name.toStdString())))
        platform::MessageBox(platform::GbkFormat("无法写入文件%s！",
                                                 platform::Utf8ToGbk(name.toStdString()).c_str()),
                             "TORQ", platform::Icon::Error);
}

// Handles the mouse on the plot's label for the dialog. Apart from the wheel, the events are
// passed on after they are used.
bool CTrendDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != plotLabel_) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag starts only with a history; the move below relies on this when it uses history_
        // without a test of its own.
        if (mouse->button() == Qt::LeftButton && history_ != nullptr) {
            dragFromX_ = mouse->position().toPoint().x();
            // Each move is reckoned from the pan at the press and not from the last move, so
            // rounding does not add up during a drag.
            dragFromBack_ = back_;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = mouse->position().toPoint().x();
        if ((mouse->buttons() & Qt::LeftButton) && dragFromX_ >= 0) {
            // Dragged to the right: older rows come in from the left.
            const int span = kTrendSpans[static_cast<std::size_t>(zoom_)];
            const int w = std::max(1, plotLabel_->width() - 2 * CTrendPlot::kMargin);
            // With a span of 1800 seconds and 720 pixels, a drag of 100 pixels to the right goes
            // 100 * 1800 / 720 = 250 seconds further back.
            back_ = ClampPan(*history_, span,
                             dragFromBack_ + static_cast<std::int64_t>(x - dragFromX_) * span / w);
            ShowClock();
        }
        // This also redraws the plot, so a drag needs no ShowPlot of its own.
        MoveCursor(x);
        break;
    }
    case QEvent::MouseButtonRelease:
        // Releasing any button ends the drag.
        dragFromX_ = -1;
        break;
    case QEvent::Wheel:
        // Away from the operator: a shorter span.
        if (const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y(); dy != 0)
            SetZoom(
                std::clamp(zoom_ + (dy > 0 ? -1 : 1), 0, static_cast<int>(kTrendSpans.size()) - 1));
        // The wheel is used up here, also at the first or last level, so it does not reach the
        // label or its parents.
        return true;
    case QEvent::Leave:
        // Clears the read-out and the line, which would otherwise stay at the edge where the mouse
        // left.
        MoveCursor(-1);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kestro::torq
