#pragma once
// ScreenPainter: the pictures of one bound screen and the drawing of its elements into the
// off-screen buffer. Works on the element tables alone, so it draws without a window or a link.

#include <vector>

#include <QFont>
#include <QImage>

#include "torq/screens/screen_binding.h"

namespace kestro::torq {

class ScreenPainter {
public:
    ScreenPainter();

    // A new screen: the picture (a null image gives a plain grey screen of kBlankSize) and its
    // binding. Makes the inactive and active pictures (the recolouring is done here, once per
    // screen) and starts the buffer as an unchanged copy of the picture.
    void Load(QImage picture, ScreenBinding binding);
    // Recomposes the element areas into the buffer in the drawing order: read-outs, colour-change
    // areas, switch areas, blinking areas, changing texts, bars.
    void Compose(const ElementTables& tables, bool blinkPhase);
    // The size the screen is shown at: the pictures are scaled once here and the buffer takes
    // their size; texts are drawn in a font of the scaled size, so they stay sharp. Scale 1 is
    // the picture's own size. The buffer starts again from the picture (compose after this).
    void SetScale(double scale);
    double scale() const { return scale_; }
    // Size of the picture in its own pixels (the element rectangles' coordinates).
    QSize pictureSize() const { return inactive_.size(); }
    // A rectangle of picture pixels in buffer pixels.
    QRect ToBuffer(const QRect& picture) const;

    const ScreenBinding& binding() const { return binding_; }
    const QImage& buffer() const { return buffer_; }
    // The recoloured pictures in picture pixels.
    const QImage& inactive() const { return inactive_; }
    const QImage& active() const { return active_; }
    // The read-out font of the picture's own size (16 px).
    const QFont& font() const { return font_; }

    static constexpr int kBlankWidth = 1024; // px
    static constexpr int kBlankHeight = 768;

private:
    ScreenBinding binding_;
    QImage inactive_;      // the picture, 91-grey made red in colour-change and switch areas
    QImage active_;        // 91-grey made green; green made black in blinking areas
    QImage shownInactive_; // the two pictures at the shown scale (shared at scale 1)
    QImage shownActive_;
    QImage buffer_;                // drawing buffer at the shown scale, kept between repaints
    std::vector<int> digitExtent_; // width of the text last drawn per read-out, buffer px
    std::vector<int> textExtent_;  // the same per changing text
    double scale_ = 1.0;
    double scaleX_ = 1.0; // buffer px per picture px, from the scaled pictures' rounded sizes
    double scaleY_ = 1.0;
    QFont font_;
    QFont shownFont_; // font_ at the shown scale
};

// The read-out font: "仿宋_GB2312" where it exists, else a CJK font of the system; 16 px.
QFont ReadoutFont();

} // namespace kestro::torq
