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

    const ScreenBinding& binding() const { return binding_; }
    const QImage& buffer() const { return buffer_; }
    const QImage& inactive() const { return inactive_; }
    const QImage& active() const { return active_; }
    const QFont& font() const { return font_; }

    static constexpr int kBlankWidth = 1024; // px
    static constexpr int kBlankHeight = 768;

private:
    ScreenBinding binding_;
    QImage inactive_; // the picture, 91-grey made red in colour-change and switch areas
    QImage active_;   // 91-grey made green; green made black in blinking areas
    QImage buffer_;   // drawing buffer, kept between repaints
    std::vector<int> digitExtent_; // width of the text last drawn per read-out, px
    std::vector<int> textExtent_;  // the same per changing text
    QFont font_;
};

// The read-out font: "仿宋_GB2312" where it exists, else a CJK font of the system; 16 px.
QFont ReadoutFont();

} // namespace kestro::torq
