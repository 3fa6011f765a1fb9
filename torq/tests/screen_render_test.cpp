// Drawing a bound screen into the off-screen buffer: bars, the recolouring of the pictures,
// blinking areas and read-outs.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "screen_test_support.h"
#include "torq/screens/screen_painter.h"

namespace kestro::torq {
namespace {

using testing::Plant;

// qRgb sets the alpha byte to 0xFF, so these constants are masked with 0xFFFFFF wherever they are
// compared with a value from At, which has no alpha.
constexpr QRgb kGrey91 = qRgb(91, 91, 91);
constexpr QRgb kBackground = qRgb(200, 200, 200);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);

class ScreenRender : public ::testing::Test {
protected:
    // Qt needs the application object before fonts can be measured or text drawn, so it is made
    // before the first painter.
    void SetUp() override { testing::App(); }

    // A 400 x 300 picture: background grey, with a 91-grey square at 20..40 and a green square
    // at 60..80, both inside 10..90 (x and y), and a 91-grey square outside every area.
    static QImage Picture() {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(kBackground);
        QPainter p(&img);
        p.fillRect(20, 20, 20, 20, QColor(kGrey91));
        p.fillRect(60, 60, 20, 20, QColor(kGreen));
        p.fillRect(300, 200, 20, 20, QColor(kGrey91));
        return img;
    }

    // Load takes the picture with its binding and must come before Compose, which draws the values
    // and the blink phase into the buffer. Tests that need several frames of one painter call the
    // two steps themselves.
    ScreenPainter Painted(const ZdtScreen& zdt, const Plant& plant, bool phase = false) {
        ScreenPainter painter;
        painter.Load(Picture(), BindScreen(zdt, plant.tables(), {"main"}, 1));
        painter.Compose(plant.tables(), phase);
        return painter;
    }

    static QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
};

TEST_F(ScreenRender, BarSplitLineAgainstUpperHundred) {
    struct Row {
        const char* name;
        float value;
        // The split is bottom minus filled height: 50 of 100 fills half of the 100 rows, giving
        // 200 - 50 = 150. At zero it is 200, which the row loop never reaches, so every row is
        // blank; 150 is held at the top, row 100.
        int split; // first row in the liquid colour
    };
    // Bar rectangle 10..30 x 100..200; liquid colour index 4 (number 5, green), blank 1 (white).
    const Row rows[] = {{"zero", 0.0f, 200}, {"half", 50.0f, 150}, {"above", 150.0f, 100}};
    for (const Row& row : rows) {
        Plant plant;
        plant.gauges[1].PV = row.value;
        ZdtScreen zdt;
        zdt.bars.push_back({{10, 100, 30, 200}, "TI101", 0, 100, 0, 4, 1, 1});
        const QImage img = Painted(zdt, plant).buffer();
        for (int y = 100; y < 200; ++y) {
            const QRgb want = y < row.split ? qRgb(255, 255, 255) : kGreen;
            ASSERT_EQ(At(img, 20, y), want & 0xFFFFFF) << row.name << " y " << y;
        }
        // The rectangle's right and bottom edges are exclusive: row 200 and column 30 already
        // belong to the background.
        EXPECT_EQ(At(img, 20, 200), kBackground & 0xFFFFFF) << row.name << " below the bar";
        EXPECT_EQ(At(img, 30, 150), kBackground & 0xFFFFFF) << row.name << " right of the bar";
    }
}

TEST_F(ScreenRender, GreyEquipmentTurnsRedOrGreenInColourChangeAndSwitchAreas) {
    struct Row {
        const char* name;
        bool jump; // a switch area (jump with the non-popup flag) rather than a colour change
        const char* tag;
        bool on;
    };
    const Row rows[] = {
        {"colour change, regulator output zero", false, "FIC101", false},
        {"colour change, regulator output open", false, "FIC101", true},
        {"colour change, manual operator", false, "HC103", true},
        {"colour change, switch off", false, "XS103", false},
        {"switch area off", true, "XS103", false},
        {"switch area on", true, "XS103", true},
    };
    for (const Row& row : rows) {
        Plant plant;
        // All three kinds of element get the row's state, and the row's tag decides which one the
        // area follows. A regulator counts as on through its output MV, not its measured value.
        plant.regulators[1].MV = row.on ? 0.5f : 0.0f;
        plant.manuals[1].value = row.on ? 0.5f : 0.0f;
        plant.switches[1].state = row.on ? 1 : 0;
        ZdtScreen zdt;
        if (row.jump) {
            zdt.jumps.push_back({{10, 10, 90, 90}, row.tag, 1});
        } else {
            // The last number picks the kind of modifier: 0 here recolours by state, while the
            // blinking test passes 1.
            zdt.modifiers.push_back({{10, 10, 90, 90}, row.tag, 3, 4, 5, 0});
        }
        const ScreenPainter painter = Painted(zdt, plant);
        // Both recoloured pictures exist whatever the state is; Compose only chooses, per area,
        // which of them reaches the buffer. That is why red and green are expected here in every
        // row, on or off.
        EXPECT_EQ(At(painter.inactive(), 30, 30), kRed & 0xFFFFFF) << row.name;
        EXPECT_EQ(At(painter.active(), 30, 30), kGreen & 0xFFFFFF) << row.name;
        EXPECT_EQ(At(painter.buffer(), 30, 30), (row.on ? kGreen : kRed) & 0xFFFFFF) << row.name;
        // Pixel (50, 50) lies inside the area but between the squares, so it shows that only
        // equipment colours are replaced. Pixel (310, 210) is equipment grey outside the area and
        // must keep its colour.
        EXPECT_EQ(At(painter.buffer(), 50, 50), kBackground & 0xFFFFFF) << row.name;
        EXPECT_EQ(At(painter.buffer(), 310, 210), kGrey91 & 0xFFFFFF) << row.name << " outside";
    }
}

TEST_F(ScreenRender, BlinkingAreaBlinksWhileItsSwitchIsOn) {
    ZdtScreen zdt;
    zdt.modifiers.push_back({{10, 10, 90, 90}, "P101", 3, 4, 5, 1});
    Plant plant; // P101 is on
    ScreenPainter painter;
    painter.Load(Picture(), BindScreen(zdt, plant.tables(), {"main"}, 1));
    // For a blinking area the active picture is the dark one, with green turned to black. Load
    // alone prepares it, so it can be checked before any Compose.
    EXPECT_EQ(At(painter.active(), 70, 70), kBlack & 0xFFFFFF);
    EXPECT_EQ(At(painter.active(), 30, 30), kGrey91 & 0xFFFFFF) << "no recolouring of grey";

    // Two ticks: lit, dark; then off stays dark in either phase.
    painter.Compose(plant.tables(), true);
    EXPECT_EQ(At(painter.buffer(), 70, 70), kGreen & 0xFFFFFF);
    painter.Compose(plant.tables(), false);
    EXPECT_EQ(At(painter.buffer(), 70, 70), kBlack & 0xFFFFFF);
    plant.switches[2].state = 0;
    // Phase true would light the lamp if P101 were on; with the switch off the phase no longer
    // matters.
    painter.Compose(plant.tables(), true);
    EXPECT_EQ(At(painter.buffer(), 70, 70), kBlack & 0xFFFFFF);
}

TEST_F(ScreenRender, ReadoutIsRightAlignedInItsColour) {
    Plant plant;
    // With two decimals this gives nine characters, one more than the field width of 8, so the
    // text must overrun its width without being cut.
    plant.regulators[2].PV = 123456.0f;
    ZdtScreen zdt;
    zdt.digits.push_back({{100, 150, 300, 180}, "PIC102", 0, 8, 2, 4, 0}); // colour 4: red
    ScreenPainter painter = Painted(zdt, plant);
    const QFontMetrics fm(painter.font());
    const int w = fm.horizontalAdvance(QStringLiteral("123456.00kPa"));
    ASSERT_GT(w, 40);
    // Finds the first and last column holding pure red, or -1 for both if there is none. The scan
    // runs 20 columns past the rectangle's right edge at 300 so that an overrun would be seen;
    // blended edge pixels do not count.
    auto redColumns = [&](const QImage& img) {
        int first = -1, last = -1;
        for (int x = 100; x < 320; ++x) {
            for (int y = 150; y < 150 + fm.height(); ++y) {
                if (At(img, x, y) == (kRed & 0xFFFFFF)) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        }
        return std::pair{first, last};
    };
    auto [first, last] = redColumns(painter.buffer());
    ASSERT_GE(first, 0) << "the read-out is drawn in its colour";
    EXPECT_LT(last, 300) << "nothing right of the rectangle";
    EXPECT_GT(last, 300 - 12) << "right-aligned at the rectangle's right edge";
    EXPECT_GE(first, 300 - w) << "no wider than the text";

    // A shorter text later leaves nothing of the longer one.
    plant.regulators[2].PV = 1.0f; // "    1.00kPa"
    painter.Compose(plant.tables(), false);
    auto [first2, last2] = redColumns(painter.buffer());
    (void)last2;
    // The padding spaces leave no ink, so the short text starts further right. Had the old digits
    // stayed in the buffer, the first red column would still be the earlier one.
    EXPECT_GT(first2, first + 20);
}

TEST_F(ScreenRender, ScreenWithoutPictureStillShowsItsElements) {
    ZdtScreen zdt;
    zdt.bars.push_back({{10, 100, 30, 200}, "TI101", 0, 100, 0, 4, 1, 1});
    Plant plant;
    plant.gauges[1].PV = 100.0f;
    ScreenPainter painter;
    // A null picture makes the painter fall back to its blank size, and the bar at 100 of 100 is
    // still filled over its whole height, row 150 included.
    painter.Load(QImage(), BindScreen(zdt, plant.tables(), {"main"}, 1));
    painter.Compose(plant.tables(), false);
    EXPECT_EQ(painter.buffer().size(),
              QSize(ScreenPainter::kBlankWidth, ScreenPainter::kBlankHeight));
    EXPECT_EQ(At(painter.buffer(), 20, 150), kGreen & 0xFFFFFF);
}

TEST_F(ScreenRender, AreasReachingPastThePictureAreClipped) {
    ZdtScreen zdt;
    // The three rectangles cross the bottom right corner, the top left corner and, for the bar,
    // the bottom right again. Recolouring and drawing have to stay within 400 x 300, and the
    // buffer must not grow to fit them.
    zdt.modifiers.push_back({{350, 250, 5000, 5000}, "XS103", 3, 4, 5, 0});
    zdt.modifiers.push_back({{-50, -50, 5, 5}, "P101", 3, 4, 5, 1});
    zdt.bars.push_back({{390, 290, 900, 900}, "TI101", 0, 100, 0, 4, 1, 1});
    Plant plant;
    const ScreenPainter painter = Painted(zdt, plant);
    EXPECT_EQ(painter.buffer().size(), QSize(400, 300));
}

} // namespace
} // namespace kestro::torq
