/*
 * Draws one bound screen into a buffer that is kept between calls. Load makes an inactive and an
 * active version of the picture and ends in SetScale, which resamples both and starts the buffer
 * again. Compose then renews the element areas alone, by copying from one of the two versions or
 * by drawing texts and bars. After Load or SetScale the buffer shows no element values until the
 * next Compose.
 */
#include "torq/screens/screen_painter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

// Passes width and height, not corners, because QRect's own right() and bottom() lie one pixel
// inside left + width and top + height.
QRect ToQRect(const ZdtRect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// Every pixel of colour `from` inside r becomes `to`.
void Recolour(QImage& image, const ZdtRect& r, QRgb from, QRgb to) {
    // Clipping keeps the row and column indexes inside the image when a rectangle reaches past the
    // picture. An empty intersection has bottom() above top(), so the loops do not run.
    const QRect area = ToQRect(r).intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The cast needs 32 bits per pixel, which Load provides by converting to Format_RGB32
        // first.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((line[x] & 0xFFFFFF) == (from & 0xFFFFFF)) line[x] = to;
        }
    }
}

// r in buffer pixels; the painter draws without a transformation.
void CopyArea(QPainter& p, const QImage& from, const QRect& r) {
    const QRect area = r.intersected(from.rect());
    if (area.isEmpty()) return;
    p.drawImage(area.topLeft(), from, area);
}

} // namespace

QFont ReadoutFont() {
    const QStringList families = QFontDatabase::families();
    QString family = QStringLiteral("WenQuanYi Zen Hei");
    // The first installed name wins. If neither is there, the family set above stays, and Qt
    // substitutes a font if that is absent too.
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

// font_ is declared before shownFont_, so it is already built when it is copied here.
ScreenPainter::ScreenPainter() : font_(ReadoutFont()), shownFont_(font_) {}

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
    // Both members share one set of pixels until Recolour calls scanLine, which detaches the image
    // being written. Recolouring one therefore leaves the other as it was.
    inactive_ = picture;
    active_ = picture;
    for (const auto* list : {&binding_.colourChanges, &binding_.switchAreas}) {
        for (const PictureArea& a : *list) {
            Recolour(inactive_, a.rect, kScreenGrey, kRed);
            Recolour(active_, a.rect, kScreenGrey, kGreen);
        }
    }
    // This must follow the loop above: where a blinking area overlaps a colour-change area, a grey
    // pixel has just become green and now turns black in the active picture. The inactive picture
    // keeps its green, which Compose shows as the lit phase.
    for (const PictureArea& a : binding_.blinks) Recolour(active_, a.rect, kGreen, kBlack);
    // Keeps the scale of the screen before, and builds the shown pictures and the buffer for the
    // new one.
    SetScale(scale_);
}

void ScreenPainter::SetScale(double scale) {
    // Zero, negative and NaN scales all fall back to 1.
    scale_ = scale > 0 ? scale : 1.0;
    const QSize size = inactive_.size();
    const QSize shown(std::max(1, static_cast<int>(std::lround(size.width() * scale_))),
                      std::max(1, static_cast<int>(std::lround(size.height() * scale_))));
    if (shown == size || size.isEmpty()) {
        shownInactive_ = inactive_;
        shownActive_ = active_;
        scaleX_ = scaleY_ = 1.0;
    } else {
        shownInactive_ = inactive_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        shownActive_ = active_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The factors come from the rounded sizes, so the picture's far edges land exactly on the
        // buffer's edges. A width of 1023 at scale 0.5 is shown as 512, which gives 512 / 1023 and
        // not 0.5.
        scaleX_ = static_cast<double>(shown.width()) / size.width();
        scaleY_ = static_cast<double>(shown.height()) / size.height();
    }
    shownFont_ = font_;
    // Text height follows the vertical factor: 16 px at 1.5 becomes 24 px. The minimum of 1 is
    // there because Qt refuses a pixel size of 0.
    shownFont_.setPixelSize(std::max(1, static_cast<int>(std::lround(16 * scaleY_))));
    // The inactive picture differs from the picture only in the colour-change and switch
    // areas, which every composition draws anew.
    buffer_ = shownInactive_.copy();
    // The fresh buffer holds no text, so there is nothing to erase, and the old widths were in
    // pixels of the former scale.
    digitExtent_.assign(binding_.digits.size(), 0);
    textExtent_.assign(binding_.texts.size(), 0);
}

// Rounds outwards so that scaling never cuts off part of an area: left 3 and width 5 at 1.5 run
// from 4.5 to 12, giving left 4 and width 8.
QRect ScreenPainter::ToBuffer(const QRect& r) const {
    if (scaleX_ == 1.0 && scaleY_ == 1.0) return r;
    const int left = static_cast<int>(std::floor(r.left() * scaleX_));
    const int top = static_cast<int>(std::floor(r.top() * scaleY_));
    const int right = static_cast<int>(std::ceil((r.left() + r.width()) * scaleX_));
    const int bottom = static_cast<int>(std::ceil((r.top() + r.height()) * scaleY_));
    return QRect(left, top, right - left, bottom - top);
}

void ScreenPainter::Compose(const ElementTables& tables, bool blinkPhase) {
    // The buffer is null until the first Load.
    if (buffer_.isNull()) return;
    QPainter p(&buffer_);
    p.setFont(shownFont_);
    const QFontMetrics fm(shownFont_);
    auto shown = [&](const ZdtRect& r) { return ToBuffer(ToQRect(r)); };

    // Right-aligned at the rectangle's right edge, top at its top, transparent background; the
    // extent of the text drawn there before is erased first from the inactive picture, so that
    // a shorter text leaves nothing of a longer one.
    auto drawText = [&](const ZdtRect& r, const std::string& gbk, int colour, int& lastWidth) {
        const QString text = QString::fromStdString(platform::GbkToUtf8(gbk));
        const int w = fm.horizontalAdvance(text);
        // If the last text was 40 px wide and the new one is 24, 40 px are restored, ending at the
        // right edge.
        const int erase = std::max(w, lastWidth);
        const int right = static_cast<int>(std::lround(r.right * scaleX_));
        const int top = static_cast<int>(std::lround(r.top * scaleY_));
        p.setCompositionMode(QPainter::CompositionMode_Source);
        CopyArea(p, shownInactive_, QRect(right - erase, top, erase, fm.height()));
        // Glyph edges have to blend with the background, unlike the plain pixel copy before.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(Colour(colour));
        p.drawText(QRect(right - w, top, w, fm.height()), Qt::AlignRight | Qt::AlignTop, text);
        lastWidth = w;
    };

    for (std::size_t i = 0; i < binding_.digits.size(); ++i) {
        const DigitArea& a = binding_.digits[i];
        drawText(a.rect, DigitText(a, tables), a.colour, digitExtent_[i]);
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const PictureArea& a : binding_.colourChanges) {
        CopyArea(p, AreaActive(a.element, tables) ? shownActive_ : shownInactive_, shown(a.rect));
    }
    for (const PictureArea& a : binding_.switchAreas) {
        CopyArea(p, AreaActive(a.element, tables) ? shownActive_ : shownInactive_, shown(a.rect));
    }
    // Green parts blink once a second while the switch is on and stay black while it is off.
    for (const PictureArea& a : binding_.blinks) {
        // The inactive picture is the lit one, because only the active picture had its green made
        // black.
        const bool lit = AreaActive(a.element, tables) && blinkPhase;
        CopyArea(p, lit ? shownInactive_ : shownActive_, shown(a.rect));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (std::size_t i = 0; i < binding_.texts.size(); ++i) {
        const TextArea& a = binding_.texts[i];
        const ShownText text = ChangingText(a, tables);
        drawText(a.rect, text.text, text.colour, textExtent_[i]);
    }
    for (const BarArea& a : binding_.bars) {
        // The split is in picture pixels and each part is scaled by itself. Both round outwards,
        // so they can share a row: a split at 11 with scale 1.5 is 16.5, the blank part ends
        // before 17 and the liquid starts at 16. The liquid is drawn second and takes that row.
        // Bar colours get 1 added before the palette lookup, text colours do not.
        const int y = BarSplitY(a, tables);
        const QRect r = ToQRect(a.rect);
        p.fillRect(ToBuffer(QRect(r.left(), r.top(), r.width(), y - a.rect.top)),
                   Colour(a.blank + 1));
        p.fillRect(ToBuffer(QRect(r.left(), y, r.width(), a.rect.bottom - y)),
                   Colour(a.liquid + 1));
    }
}

} // namespace kestro::torq
