#include "torq/screens/torq_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

#include "link/station_client.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "torq/faceplates/faceplates.h"

namespace kestro::torq {
namespace {

constexpr QRgb kScreenGrey = qRgb(91, 91, 91); // the equipment colour that is recoloured
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);
// Size of the drawing buffer of a screen without picture, px.
constexpr int kBlankWidth = 1024;
constexpr int kBlankHeight = 768;

QColor Colour(int number) {
    std::uint32_t rgb = PaletteColour(number);
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QRect ToQRect(const ZdtRect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// Every pixel of colour `from` inside r becomes `to`.
void Recolour(QImage& image, const ZdtRect& r, QRgb from, QRgb to) {
    const QRect area = ToQRect(r).intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((line[x] & 0xFFFFFF) == (from & 0xFFFFFF)) line[x] = to;
        }
    }
}

void CopyArea(QPainter& p, const QImage& from, const QRect& r) {
    if (from.isNull() || r.isEmpty()) return;
    p.drawImage(r.topLeft(), from, r);
}

QFont ReadoutFont() {
    const QStringList families = QFontDatabase::families();
    QString family = QStringLiteral("WenQuanYi Zen Hei");
    for (const QString& f : {QStringLiteral("仿宋_GB2312"), QStringLiteral("FangSong_GB2312")}) {
        if (families.contains(f)) {
            family = f;
            break;
        }
    }
    QFont font(family);
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    return font;
}

// The program's own pointing cursor: a grey hand with its fingertip as the hot spot.
QCursor PointingCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.moveTo(10, 1);
    hand.lineTo(14, 1);
    hand.lineTo(14, 12);
    hand.lineTo(24, 14);
    hand.lineTo(26, 18);
    hand.lineTo(24, 29);
    hand.lineTo(11, 29);
    hand.lineTo(4, 18);
    hand.lineTo(6, 15);
    hand.lineTo(10, 18);
    hand.closeSubpath();
    p.setPen(QPen(QColor(20, 20, 20), 1.5));
    p.setBrush(QColor(235, 235, 235));
    p.drawPath(hand);
    p.drawLine(QPointF(17, 13), QPointF(17, 20));
    p.drawLine(QPointF(21, 14), QPointF(21, 20));
    p.end();
    return QCursor(pm, 12, 1);
}

} // namespace

CTORQView::CTORQView(link::StationClient& client, std::filesystem::path stationFolder,
                     QWidget* parent)
    : QWidget(parent), client_(client), folder_(std::move(stationFolder)), font_(ReadoutFont()),
      pointing_(PointingCursor()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewTimer_.setInterval(1000);
    connect(&viewTimer_, &QTimer::timeout, this, &CTORQView::OnViewTimer);
    openFaceplate = [this](const BoundElement& e) { OpenDefaultFaceplate(e); };
}

CTORQView::~CTORQView() = default;

void CTORQView::LoadScreenList() {
    listRead_ = true;
    screens_.clear();
    const std::filesystem::path file = platform::ResolvePath("MAP\\graph.lst", folder_);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        platform::MessageBox(platform::Utf8ToGbk("无法打开图形列表！"), "MAP\\graph.lst",
                             platform::Icon::Warning);
        return;
    }
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    screens_ = ParseGraphList(text);
}

void CTORQView::Rebind() {
    if (!listRead_) LoadScreenList();
    current_ = std::clamp(current_, 1, std::max(screenCount(), 1));
    BuildScreen();
    if (!firstShown_ && screenCount() > 0) {
        firstShown_ = true;
        updateGeometry();
        emit firstScreenShown(buffer_.size());
    }
    ComposeNow();
    update();
}

void CTORQView::BuildScreen() {
    QImage picture;
    ZdtScreen zdt;
    if (current_ >= 1 && current_ <= screenCount()) {
        // Screen names are GBK bytes; the files of the station folder carry UTF-8 names.
        const std::string name =
            platform::GbkToUtf8(screens_[static_cast<std::size_t>(current_ - 1)]);
        const std::filesystem::path bmp =
            platform::ResolvePath(".\\map\\" + name + ".bmp", folder_);
        const std::filesystem::path zdtFile =
            platform::ResolvePath(".\\map\\" + name + ".zdt", folder_);
        picture.load(QString::fromStdString(bmp.string()));
        zdt = ReadZdt(zdtFile);
    }
    if (picture.isNull()) {
        picture = QImage(kBlankWidth, kBlankHeight, QImage::Format_RGB32);
        picture.fill(QColor(192, 192, 192));
    } else {
        picture = picture.convertToFormat(QImage::Format_RGB32);
    }
    binding_ = BindScreen(zdt, TablesOf(client_), screens_, current_);
    digitExtent_.assign(binding_.digits.size(), 0);
    textExtent_.assign(binding_.texts.size(), 0);

    // The recolouring is done once per screen change, not per repaint.
    inactive_ = picture;
    active_ = picture;
    for (const auto* list : {&binding_.colourChanges, &binding_.switchAreas}) {
        for (const PictureArea& a : *list) {
            Recolour(inactive_, a.rect, kScreenGrey, kRed);
            Recolour(active_, a.rect, kScreenGrey, kGreen);
        }
    }
    for (const PictureArea& a : binding_.blinks) Recolour(active_, a.rect, kGreen, kBlack);
    buffer_ = picture;
}

void CTORQView::ComposeNow() {
    if (buffer_.isNull()) return;
    const ElementTables tables = TablesOf(client_);
    QPainter p(&buffer_);
    p.setFont(font_);
    const QFontMetrics fm(font_);

    // Right-aligned text at the rectangle's right edge, top at its top, transparent background;
    // the text last drawn there is erased first from the inactive picture.
    auto drawText = [&](const ZdtRect& r, const std::string& gbk, int colour, int& lastWidth) {
        const QString text = QString::fromStdString(platform::GbkToUtf8(gbk));
        const int w = fm.horizontalAdvance(text);
        const int erase = std::max(w, lastWidth);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        CopyArea(p, inactive_, QRect(r.right - erase, r.top, erase, fm.height()));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(Colour(colour));
        p.drawText(QRect(r.right - w, r.top, w, fm.height()), Qt::AlignRight | Qt::AlignTop, text);
        lastWidth = w;
    };

    for (std::size_t i = 0; i < binding_.digits.size(); ++i) {
        const DigitArea& a = binding_.digits[i];
        drawText(a.rect, DigitText(a, tables), a.colour, digitExtent_[i]);
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const PictureArea& a : binding_.colourChanges) {
        CopyArea(p, AreaActive(a.element, tables) ? active_ : inactive_, ToQRect(a.rect));
    }
    for (const PictureArea& a : binding_.switchAreas) {
        CopyArea(p, AreaActive(a.element, tables) ? active_ : inactive_, ToQRect(a.rect));
    }
    for (const PictureArea& a : binding_.blinks) {
        const bool lit = AreaActive(a.element, tables) && blinkPhase_;
        CopyArea(p, lit ? inactive_ : active_, ToQRect(a.rect));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (std::size_t i = 0; i < binding_.texts.size(); ++i) {
        const TextArea& a = binding_.texts[i];
        const ShownText shown = ChangingText(a, tables);
        drawText(a.rect, shown.text, shown.colour, textExtent_[i]);
    }
    for (const BarArea& a : binding_.bars) {
        const int y = BarSplitY(a, tables);
        const QRect r = ToQRect(a.rect);
        p.fillRect(QRect(r.left(), r.top(), r.width(), y - a.rect.top), Colour(a.blank + 1));
        p.fillRect(QRect(r.left(), y, r.width(), a.rect.bottom - y), Colour(a.liquid + 1));
    }
}

void CTORQView::OnRefreshed() {
    ComposeNow();
    update();
}

void CTORQView::OnViewTimer() {
    blinkPhase_ = !blinkPhase_;
    ComposeNow();
    update();
    if (onViewTick) onViewTick();
}

void CTORQView::StartViewTimer() {
    viewTimer_.start();
}
void CTORQView::StopViewTimer() {
    viewTimer_.stop();
}

void CTORQView::ShowScreen(int screen) {
    if (screen < 1 || screen > screenCount() || screen == current_) return;
    current_ = screen;
    BuildScreen();
    ComposeNow();
    update();
    emit screenChanged(current_);
}

void CTORQView::FirstScreen() {
    ShowScreen(1);
}
void CTORQView::PreviousScreen() {
    ShowScreen(std::max(current_ - 1, 1));
}
void CTORQView::NextScreen() {
    ShowScreen(std::min(current_ + 1, screenCount()));
}

CTORQView::Hit CTORQView::HitAt(QPoint p) const {
    auto find = [&](const auto& list) -> int {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].rect.Contains(p.x(), p.y())) return static_cast<int>(i);
        }
        return -1;
    };
    if (int i = find(binding_.faceplates); i >= 0) return {Target::Faceplate, i};
    if (int i = find(binding_.jumps); i >= 0) return {Target::Jump, i};
    if (int i = find(binding_.switchAreas); i >= 0) return {Target::Switch, i};
    return {};
}

void CTORQView::ClickAt(QPoint p) {
    const Hit hit = HitAt(p);
    const auto item = static_cast<std::size_t>(hit.item);
    switch (hit.target) {
    case Target::Faceplate:
        if (openFaceplate) openFaceplate(binding_.faceplates[item].element);
        OnRefreshed();
        break;
    case Target::Jump:
        ShowScreen(binding_.jumps[item].screen);
        break;
    case Target::Switch: {
        const int index = binding_.switchAreas[item].element.index;
        if (index >= 1 && index <= client_.switchCount()) {
            client_.SetSwitch(index, client_.switches[static_cast<std::size_t>(index)].state == 0);
        }
        OnRefreshed();
        break;
    }
    case Target::None:
        break;
    }
}

void CTORQView::OpenDefaultFaceplate(const BoundElement& element) {
    OpenFaceplate(client_, element, this);
}

void CTORQView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(192, 192, 192));
    if (!buffer_.isNull()) p.drawImage(0, 0, buffer_);
}

void CTORQView::mouseMoveEvent(QMouseEvent* event) {
    if (HitAt(event->position().toPoint()).target != Target::None) {
        setCursor(pointing_);
    } else {
        unsetCursor();
    }
}

void CTORQView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint());
}

QSize CTORQView::sizeHint() const {
    return buffer_.isNull() ? QSize(kBlankWidth, kBlankHeight) : buffer_.size();
}

} // namespace kestro::torq
