#include "torq/screens/screen_painter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "platform/text.h"

namespace kestro::torq {
namespace {

constexpr QRgb kScreenGrey = qRgb(91, 91, 91); // the equipment colour that is recoloured
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);

QColor Colour(int number) {
    const std::uint32_t rgb = PaletteColour(number);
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
    const QRect area = r.intersected(from.rect());
    if (area.isEmpty()) return;
    p.drawImage(area.topLeft(), from, area);
}

} // namespace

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

ScreenPainter::ScreenPainter() : font_(ReadoutFont()) {}

void ScreenPainter::Load(QImage picture, ScreenBinding binding) {
    if (picture.isNull()) {
        picture = QImage(kBlankWidth, kBlankHeight, QImage::Format_RGB32);
        picture.fill(QColor(192, 192, 192));
    } else {
        picture = picture.convertToFormat(QImage::Format_RGB32);
    }
    binding_ = std::move(binding);
    digitExtent_.assign(binding_.digits.size(), 0);
    textExtent_.assign(binding_.texts.size(), 0);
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

void ScreenPainter::Compose(const ElementTables& tables, bool blinkPhase) {
    if (buffer_.isNull()) return;
    QPainter p(&buffer_);
    p.setFont(font_);
    const QFontMetrics fm(font_);

    // Right-aligned at the rectangle's right edge, top at its top, transparent background; the
    // extent of the text drawn there before is erased first from the inactive picture, so that
    // a shorter text leaves nothing of a longer one.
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
    // Green parts blink once a second while the switch is on and stay black while it is off.
    for (const PictureArea& a : binding_.blinks) {
        const bool lit = AreaActive(a.element, tables) && blinkPhase;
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

} // namespace kestro::torq
