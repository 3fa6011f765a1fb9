#include "torq/trends/trend_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "link/station_client.h"
#include "platform/text.h"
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

} // namespace

void CTrendPlot::Resize(QSize size) {
    size_ = size;
    for (QImage& strip : strips_) {
        strip = QImage(size_, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
    }
    x_ = 0;
    turned_ = false;
}

int CTrendPlot::Y(float value, const TrendPen& pen) const {
    return kMargin + TrendY(value, pen.lo, pen.hi, height());
}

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

void CTrendPlot::Advance(const std::array<float, kTrendPens>& values, const TrendGroup& group) {
    if (strips_[0].size() != size_) Resize(size_);
    const int dx = step();
    int next = x_ + dx;
    if (next > size_.width() - 2 * kMargin) {
        // The other strip afresh: the plot moves on by a whole width.
        newer_ = 1 - newer_;
        turned_ = true;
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
        lastY_[static_cast<std::size_t>(pen)] = y;
    }
}

QImage CTrendPlot::Compose() const {
    QImage picture(size_, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    // The grid: ten rows (the axis labels' lines) and six columns (the minutes).
    p.setPen(QPen(QColor(64, 64, 64), 1, Qt::DotLine));
    const int h = height();
    const int w = size_.width() - 2 * kMargin;
    for (int k = 0; k <= 10; ++k)
        p.drawLine(kMargin, kMargin + h * k / 10, kMargin + w, kMargin + h * k / 10);
    for (int k = 0; k <= 6; ++k)
        p.drawLine(kMargin + w * k / 6, kMargin, kMargin + w * k / 6, kMargin + h);
    // The older strip to the left of the newer (until the first turn there is only the newer).
    p.setClipRect(QRect(0, 0, size_.width(), size_.height()));
    const QImage& older = strips_[1 - newer_];
    const QImage& newer = strips_[newer_];
    if (turned_) {
        p.drawImage(QPoint(-x_, 0), older);
        p.drawImage(QPoint(w - x_, 0), newer);
    } else {
        p.drawImage(QPoint(0, 0), newer);
    }
    return picture;
}

CTrendDlg::CTrendDlg(link::StationClient& client, const std::filesystem::path& trendFile,
                     QWidget* parent)
    : QDialog(parent), client_(client) {
    setWindowTitle(QStringLiteral("趋势组"));
    file_ = ReadTrendFile(trendFile);
    const ElementTables tables = TablesOf(client_);
    for (TrendGroup& group : file_.groups) BindPens(group, tables);

    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(20);
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(16);
    small.setBold(true);

    selector_ = new QComboBox(this);
    for (const TrendGroup& group : file_.groups) selector_->addItem(Show(GroupSelectorText(group)));
    connect(selector_, &QComboBox::currentIndexChanged, this, &CTrendDlg::SelectGroup);
    dateTime_ = new QLabel(this);
    dateTime_->setFont(big);

    plotLabel_ = new QLabel(this);
    plotLabel_->setFixedSize(724, 360);
    plot_.Resize(plotLabel_->size());

    auto* axisColumn = new QVBoxLayout;
    for (auto& label : axis_) {
        label = new QLabel(this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        axisColumn->addWidget(label);
    }
    auto* timeRow = new QHBoxLayout;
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
        QLabel* cells[6] = {row.label, row.text, row.hi, row.lo, row.unit, row.value};
        for (int c = 0; c < 6; ++c) penGrid->addWidget(cells[c], p, c);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(selector_, 1);
    top->addWidget(dateTime_);
    auto* plotColumn = new QVBoxLayout;
    plotColumn->addWidget(plotLabel_);
    plotColumn->addLayout(timeRow);
    auto* middle = new QHBoxLayout;
    middle->addLayout(axisColumn);
    middle->addLayout(plotColumn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addLayout(penGrid);

    if (!file_.groups.empty()) SelectGroup(0);
    connect(&timer_, &QTimer::timeout, this, &CTrendDlg::OnTimer);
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
    if (index < 0 || index >= static_cast<int>(file_.groups.size())) return;
    group_ = index;
    if (selector_->currentIndex() != index) selector_->setCurrentIndex(index);
    const TrendGroup& group = file_.groups[static_cast<std::size_t>(index)];
    for (int p = 0; p < kTrendPens; ++p) {
        const TrendPen& pen = group.pens[static_cast<std::size_t>(p)];
        PenRow& row = pens_[static_cast<std::size_t>(p)];
        row.label->setText(Show(PenLabel(pen)));
        row.text->setText(pen.empty ? QString() : Show(pen.text));
        row.hi->setText(pen.plotted() ? OneDecimal(pen.hi) : QString());
        row.lo->setText(pen.plotted() ? OneDecimal(pen.lo) : QString());
        row.unit->setText(pen.empty ? QString() : Show(ShownUnit(pen.unit)));
    }
    scalePen_ = 0;
    WriteAxis();
    plot_.Start(Values(), group);
    plotLabel_->setPixmap(QPixmap::fromImage(plot_.Compose()));
    ShowValues();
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
    const std::array<std::string, 7> axis = TimeAxis(now);
    for (int k = 0; k < 7; ++k)
        times_[static_cast<std::size_t>(k)]->setText(
            QString::fromStdString(axis[static_cast<std::size_t>(k)]));
}

void CTrendDlg::ShowValues() {
    const std::array<float, kTrendPens> values = Values();
    for (int p = 0; p < kTrendPens; ++p) {
        const bool dash =
            group_ < 0 ||
            file_.groups[static_cast<std::size_t>(group_)].pens[static_cast<std::size_t>(p)].empty;
        pens_[static_cast<std::size_t>(p)].value->setText(
            dash ? QStringLiteral("-") : OneDecimal(values[static_cast<std::size_t>(p)]));
    }
}

void CTrendDlg::OnTimer() {
    ShowClock();
    ShowValues();
    if (group_ < 0) return;
    plot_.Advance(Values(), file_.groups[static_cast<std::size_t>(group_)]);
    // Drawn while hidden too: the curves go on either way.
    plotLabel_->setPixmap(QPixmap::fromImage(plot_.Compose()));
}

} // namespace kestro::torq
