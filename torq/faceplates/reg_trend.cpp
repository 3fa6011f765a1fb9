/*
 * Draws a regulator's recent curves in a small widget and keeps the table that tells which history
 * belongs to which client. A one-second timer asks for a repaint, and each repaint builds a whole
 * new picture. The history and the regulator's record are looked up again each time, so a history
 * shared or forgotten later shows at the next repaint. The table owns neither clients nor
 * histories.
 */
#include "torq/faceplates/reg_trend.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QPainter>

#include "link/station_client.h"
#include "platform/qt/translation.h"

namespace kestro::torq {

namespace {

std::map<const link::StationClient*, const CTrendHistory*>& Shared() {
    static std::map<const link::StationClient*, const CTrendHistory*> shared;
    return shared;
}

constexpr int kMargin = 3; // pixels round the plot

} // namespace

void ShareRegulatorHistory(const link::StationClient& client, const CTrendHistory* history) {
    if (history == nullptr) {
        Shared().erase(&client);
    } else {
        Shared()[&client] = history;
    }
}

const CTrendHistory* RegulatorHistoryOf(const link::StationClient& client) {
    const auto it = Shared().find(&client);
    return it == Shared().end() ? nullptr : it->second;
}

CRegTrend::CRegTrend(const link::StationClient& client, int index, QWidget* parent)
    : QWidget(parent), client_(client), index_(index) {
    setFixedHeight(kHeight);
    setToolTip(platform::Tr("PV/SV/MV 10分钟"));
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer_.start();
}

QImage CRegTrend::Picture() const {
    QImage picture(size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    // The extra pixel makes room for the last grid line: at height 96 the plot spans y 3 to 91,
    // its height is 89, and the line for k = 4 falls on 3 + 89 = 92, leaving three pixels below
    // it.
    const QRect plot = picture.rect().adjusted(kMargin, kMargin, -kMargin - 1, -kMargin - 1);
    p.setPen(QPen(QColor(64, 64, 64), 1, Qt::DotLine));
    for (int k = 0; k <= 4; ++k)
        p.drawLine(plot.left(), plot.top() + plot.height() * k / 4, plot.right(),
                   plot.top() + plot.height() * k / 4);
    // Set after the grid, because this clip would cut off the bottom grid line at y 92.
    p.setClipRect(plot);
    const CTrendHistory* history = RegulatorHistoryOf(client_);
    if (history == nullptr || history->empty() || index_ < 1 ||
        static_cast<std::size_t>(index_) >= client_.regulators.size())
        return picture;
    const RegRecord& r = client_.regulators[static_cast<std::size_t>(index_)];
    const TrendWindow window = WindowOf(*history, kSeconds, 0);
    const int from = std::max(0, history->RowAtOrAfter(window.first));
    // Later curves cover earlier ones, so PV comes last and stays on top.
    const struct {
        TrendQuantity quantity;
        QRgb colour;
        float lo, hi;
    } curves[] = {{TrendQuantity::MV, kMvColour, 0.0f, 1.0f},
                  {TrendQuantity::SV, kSvColour, r.lo, r.hi},
                  {TrendQuantity::PV, kPvColour, r.lo, r.hi}};
    for (const auto& curve : curves) {
        const int series = history->SeriesOf(1000 + index_, curve.quantity);
        if (series < 0) continue;
        p.setPen(QPen(QColor::fromRgb(curve.colour), 1));
        QPolygon line;
        for (int row = from; row < history->size(); ++row) {
            const float v = history->ValueAt(series, row);
            // A non-finite sample adds no point, so the line runs straight across the gap.
            if (!std::isfinite(v)) continue;
            const int x = plot.left() +
                          static_cast<int>(TimeToX(window, plot.width(),
                                                   static_cast<double>(history->TimeAt(row).wall)));
            line << QPoint(x, plot.top() + TrendY(v, curve.lo, curve.hi, plot.height()));
        }
        // A polyline needs two points; doubling a lone sample leaves a dot instead of nothing.
        if (line.size() == 1) line << line.front();
        p.drawPolyline(line);
    }
    return picture;
}

void CRegTrend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Picture());
}

} // namespace kestro::torq
