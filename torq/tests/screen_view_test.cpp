// The view over a station client whose tables are filled by hand: the screen list, page jumps,
// faceplate and switch areas, blinking over view ticks, and the missing list.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cstdlib>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "screen_test_support.h"
#include "torq/screens/torq_view.h"

namespace kestro::torq {
namespace {

namespace fs = std::filesystem;

// A copy of the fixture station in a temporary folder, with pictures for its screens.
class StationFolder {
public:
    // mkdtemp replaces the X characters in place, hence the writable string, and creates a folder
    // of its own for each instance. Tests can therefore rename or delete files without touching
    // the fixture or each other.
    StationFolder() {
        std::string tmpl = (fs::path(::testing::TempDir()) / "torq_view_XXXXXX").string();
        root_ = mkdtemp(tmpl.data());
        fs::copy(testing::FixtureStation(), root_, fs::copy_options::recursive);
    }
    ~StationFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

    // main: 640 x 480, a green lamp at 200..240 x 160..200 (the blinking area of P101) and
    // 91-grey equipment in the switch area of XS103 (500..540 x 100..120).
    void WritePictures() const {
        QImage main(640, 480, QImage::Format_RGB32);
        main.fill(QColor(200, 200, 200));
        QPainter p(&main);
        // The lamp leaves a margin of 5 pixels to its area on every side, so a small shift in
        // scaling does not move the tested colour out of the area.
        p.fillRect(205, 165, 30, 30, QColor(0, 255, 0));
        p.fillRect(505, 102, 30, 16, QColor(91, 91, 91));
        p.end();
        // A fatal assertion returns only from this function: the test is marked as failed, but
        // SetUp carries on after the call.
        ASSERT_TRUE(main.save(QString::fromStdString((root_ / "MAP/main.bmp").string()), "BMP"));
    }

private:
    fs::path root_;
};

class ScreenView : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        folder_.WritePictures();
        // The tables are copied from a fresh Plant for every test, so changes to the client never
        // carry over. They are filled before any view calls Rebind, so that the tags are there to
        // be found.
        const testing::Plant plant;
        client_.regulators = plant.regulators;
        client_.gauges = plant.gauges;
        client_.manuals = plant.manuals;
        client_.switches = plant.switches;
    }

    // The coordinates are those of the buffer, without the margins around it. They equal picture
    // coordinates only while the view draws at scale 1.
    QRgb At(const CTORQView& view, int x, int y) const {
        return view.buffer().pixel(x, y) & 0xFFFFFF;
    }

    StationFolder folder_;
    // The loop is declared before the client because the client is constructed with it and must be
    // destroyed first.
    platform::PollLoop loop_;
    link::StationClient client_{loop_};
};

TEST_F(ScreenView, FirstScreenIsBoundAndSizedToItsPicture) {
    CTORQView view(client_, folder_.root());
    std::vector<QSize> shown;
    // The signal is emitted during Rebind, so the connection has to be made before that call.
    QObject::connect(&view, &CTORQView::firstScreenShown,
                     [&](QSize size) { shown.push_back(size); });
    view.Rebind();
    EXPECT_EQ(view.screenCount(), 3);
    EXPECT_EQ(view.currentScreen(), 1);
    EXPECT_EQ(view.binding().faceplates.size(), 3u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QSize(640, 480));
    view.Rebind();
    EXPECT_EQ(shown.size(), 1u) << "the frame is sized once, at the first screen";
}

TEST_F(ScreenView, PageJumpsAndCommandsStayWithinTheList) {
    CTORQView view(client_, folder_.root());
    view.Rebind();
    struct Step {
        const char* name;
        std::function<void()> act;
        int want;
    };
    // The steps run in order on one view, and each starts on the screen the previous one left: 1,
    // 2, 1, 3, 3, 2, 1 and then 1 to the end. Inserting or moving a step changes what the later
    // ones expect.
    const Step steps[] = {
        {"BKPage on the first screen",
         [&] {
             view.ClickAt({510, 170});
         },
         1},
        {"FFPage",
         [&] {
             view.ClickAt({510, 140});
         },
         2},
        {"BKPage on the second screen",
         [&] {
             // This point belongs to the second screen's own jump area, which shows that clicks
             // are matched against the screen now displayed and not the first one.
             view.ClickAt({10, 10});
         },
         1},
        {"a screen name",
         [&] {
             view.ClickAt({510, 230});
         },
         3},
        {"next on the last screen", [&] { view.NextScreen(); }, 3},
        {"previous", [&] { view.PreviousScreen(); }, 2},
        {"first", [&] { view.FirstScreen(); }, 1},
        {"previous on the first screen", [&] { view.PreviousScreen(); }, 1},
        {"a number beyond the list", [&] { view.ShowScreen(9); }, 1},
        {"a click beside every element",
         [&] {
             view.ClickAt({630, 470});
         },
         1},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(view.currentScreen(), s.want) << s.name;
    }
}

TEST_F(ScreenView, ScreenWithoutPictureOrElementFileStillShows) {
    CTORQView view(client_, folder_.root());
    view.Rebind();
    view.ShowScreen(3); // "third" has neither a picture nor an element file
    EXPECT_EQ(view.currentScreen(), 3);
    EXPECT_TRUE(view.binding().digits.empty());
    // The view does change to the screen: it gets an empty binding and a buffer that can still be
    // painted.
    EXPECT_FALSE(view.buffer().isNull());
}

TEST_F(ScreenView, FaceplateAreasOpenTheirElementsFaceplate) {
    CTORQView view(client_, folder_.root());
    std::vector<BoundElement> opened;
    view.openFaceplate = [&](const BoundElement& e) { opened.push_back(e); };
    view.Rebind();
    // HitAt only classifies a point, so these checks open nothing and the list is still empty when
    // the clicks begin.
    EXPECT_EQ(view.HitAt({520, 20}).target, CTORQView::Target::Faceplate);
    EXPECT_EQ(view.HitAt({520, 110}).target, CTORQView::Target::Switch);
    EXPECT_EQ(view.HitAt({520, 140}).target, CTORQView::Target::Jump);
    // An area whose target matches neither an element nor a screen gives no hit at all, rather
    // than a jump that leads nowhere.
    EXPECT_EQ(view.HitAt({520, 260}).target, CTORQView::Target::None) << "unknown target";
    view.ClickAt({520, 20});
    view.ClickAt({520, 50});
    view.ClickAt({520, 80});
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].kind, ElementKind::Regulator);
    EXPECT_EQ(opened[1].kind, ElementKind::Manual);
    EXPECT_EQ(opened[2].kind, ElementKind::Switch);
    // Index 2 is P101. The kind alone would not tell it from XS103, the other switch.
    EXPECT_EQ(opened[2].index, 2);
}

TEST_F(ScreenView, SwitchAreaOpensThePumpFaceplateAndShowsTheState) {
    // A switch changes only through its faceplate's OPEN and CLOSE: one click opens it.
    CTORQView view(client_, folder_.root());
    std::vector<BoundElement> opened;
    view.openFaceplate = [&](const BoundElement& e) { opened.push_back(e); };
    view.Rebind();
    EXPECT_EQ(At(view, 520, 110), 0xFF0000u) << "off: red";
    view.ClickAt({520, 110});
    view.ClickAt({520, 110});
    EXPECT_EQ(client_.switches[1].state, 0) << "two clicks toggled nothing";
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].kind, ElementKind::Switch);
    EXPECT_EQ(opened[0].index, 1);
    // Changing the table alone does not repaint: the buffer keeps the red until OnRefreshed
    // composes it again from the new state.
    client_.switches[1].state = 1; // as OPEN leaves it
    view.OnRefreshed();
    EXPECT_EQ(At(view, 520, 110), 0x00FF00u) << "on: green";
}

TEST_F(ScreenView, PictureElementsOpenTheFaceplateOfTheirElement) {
    // main.zdt: a bar of LI101 (10..30 x 100..200), the blinking lamp of P101; a click beside
    // every element opens nothing.
    CTORQView view(client_, folder_.root());
    std::vector<BoundElement> opened;
    view.openFaceplate = [&](const BoundElement& e) { opened.push_back(e); };
    view.Rebind();
    const struct {
        QPoint at;
        ElementKind kind;
        int index;
    } cases[] = {{{20, 150}, ElementKind::Gauge, 2}, {{220, 180}, ElementKind::Switch, 2}};
    // The list is cleared before each click so that the count of one belongs to this case alone.
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_EQ(view.HitAt(c.at).target, CTORQView::Target::Element);
        view.ClickAt(c.at);
        ASSERT_EQ(opened.size(), 1u) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(opened[0].kind, c.kind);
        EXPECT_EQ(opened[0].index, c.index);
    }
    opened.clear();
    view.ClickAt({630, 470});
    EXPECT_TRUE(opened.empty());
}

TEST_F(ScreenView, ScreenScalesToTheViewWithItsProportions) {
    // 640 x 480 in views of other shapes: the picture fills one direction, centred in the other;
    // a click maps through the same scale.
    const struct {
        QSize view;
        double scale;
        QPoint origin;
    } cases[] = {
        {{640, 480}, 1.0, {0, 0}}, {{320, 400}, 0.5, {0, 80}}, {{1280, 600}, 1.25, {240, 0}}};
    for (const auto& c : cases) {
        CTORQView view(client_, folder_.root());
        std::vector<BoundElement> opened;
        view.openFaceplate = [&](const BoundElement& e) { opened.push_back(e); };
        view.Rebind();
        view.resize(c.view);
        // Qt holds back the resize event of a widget that has not been shown, so the test sends it
        // itself; without it the view would keep its earlier scale.
        QResizeEvent resize(c.view, QSize());
        QCoreApplication::sendEvent(&view, &resize);
        EXPECT_DOUBLE_EQ(view.scale(), c.scale) << c.view.width();
        EXPECT_EQ(view.pictureOrigin(), c.origin) << c.view.width();
        EXPECT_EQ(view.buffer().size(), QSize(640, 480) * c.scale);
        // The switch area of XS103 (500..540 x 100..120): red where the view shows it.
        const QRect shown = view.ToView({500, 100, 540, 120});
        // ToView includes the origin, while the buffer holds just the scaled picture, so the
        // origin is taken off before reading a pixel.
        const QPoint middle = shown.center() - c.origin;
        EXPECT_EQ(view.buffer().pixel(middle) & 0xFFFFFF, 0xFF0000u) << c.view.width();
        const QPoint back = view.ToPicture(QPointF(shown.center()));
        // The smaller rectangle around the centre (520, 110) allows for rounding on the way there
        // and back. The extra parentheses keep the macro from splitting its argument at the commas
        // within the braces.
        EXPECT_TRUE((ZdtRect{510, 105, 530, 115}.Contains(back.x(), back.y())))
            << c.view.width() << ": " << back.x() << "," << back.y();
        // Unlike ClickAt, which takes picture coordinates, a real event carries view coordinates
        // and so tests the mapping in the mouse handler too.
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(shown.center()),
                          view.mapToGlobal(QPointF(shown.center())), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &click);
        ASSERT_EQ(opened.size(), 1u) << c.view.width();
        EXPECT_EQ(opened[0].kind, ElementKind::Switch);
        EXPECT_EQ(view.openedFrom().size(), shown.size());
    }
}

TEST_F(ScreenView, TextsStaySharpAtEveryScale) {
    // The read-out font follows the scale: at twice the size the text of PIC102's read-out
    // (300..400 x 10..30) is about twice as tall in the buffer, drawn anew rather than enlarged.
    auto inkHeight = [&](double scale) {
        CTORQView view(client_, folder_.root());
        view.Rebind();
        const QSize size = QSize(640, 480) * scale;
        view.resize(size);
        QResizeEvent resize(size, QSize());
        QCoreApplication::sendEvent(&view, &resize);
        const QImage& b = view.buffer();
        // With these start values a picture without ink gives a negative height, which the later
        // check for more than zero catches.
        int top = b.height(), bottom = -1;
        // The area is moved from view to buffer coordinates, as the rows and columns below index
        // the buffer directly.
        const QRect area = view.ToView({300, 10, 400, 30}).translated(-view.pictureOrigin());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if ((b.pixel(x, y) & 0xFFFFFF) != 0xC8C8C8u) { // ink on the grey picture
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top;
    };
    const int one = inkHeight(1.0);
    const int two = inkHeight(2.0);
    ASSERT_GT(one, 0);
    // Glyph heights are rounded to whole pixels, so exact doubling cannot be expected: a height of
    // 10 accepts 17 to 23.
    EXPECT_NEAR(two, 2 * one, 3);
}

TEST_F(ScreenView, BlinkingAreaOverTwoViewTicks) {
    CTORQView view(client_, folder_.root());
    int ticks = 0;
    // The callback runs once for each timer call, which the count of two confirms below.
    view.onViewTick = [&] { ++ticks; };
    view.Rebind();
    // P101 is on: the lamp alternates between green and black with the ticks.
    view.OnViewTimer();
    const QRgb first = At(view, 220, 180);
    view.OnViewTimer();
    const QRgb second = At(view, 220, 180);
    EXPECT_NE(first, second);
    // The phase in which a view starts is left open, so either order passes as long as one tick is
    // green and the other black.
    EXPECT_TRUE((first == 0x00FF00u && second == 0) || (first == 0 && second == 0x00FF00u));
    EXPECT_EQ(ticks, 2);
    // Two more ticks follow the change, so the lamp is checked once in each phase.
    client_.switches[2].state = 0;
    view.OnViewTimer();
    EXPECT_EQ(At(view, 220, 180), 0u);
    view.OnViewTimer();
    EXPECT_EQ(At(view, 220, 180), 0u) << "off: black in both phases";
}

TEST_F(ScreenView, RefreshShowsNewValues) {
    CTORQView view(client_, folder_.root());
    view.Rebind();
    // Bar of LI101 (10..30 x 100..200, liquid index 4 = green) at 50 %, then full.
    EXPECT_EQ(At(view, 20, 140), 0xFFFFFFu);
    // At 50 % the split lies at 200 - 50 = 150, so row 140 is blank and row 160 filled. At 100 %
    // it rises to 100 and row 140 turns green.
    EXPECT_EQ(At(view, 20, 160), 0x00FF00u);
    client_.gauges[2].PV = 100.0f;
    view.OnRefreshed();
    EXPECT_EQ(At(view, 20, 140), 0x00FF00u);
}

TEST_F(ScreenView, MissingScreenListIsReportedAndLeavesNoScreens) {
    fs::remove(folder_.root() / "MAP/graph.lst");
    // The capture has to exist before Rebind, which reports the missing list, so that the message
    // is recorded for the checks below.
    platform::MessageCapture boxes;
    CTORQView view(client_, folder_.root());
    view.Rebind();
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, "无法打开图形列表！");
    EXPECT_EQ(boxes.messages()[0].caption, "MAP\\graph.lst");
    EXPECT_EQ(boxes.messages()[0].icon, platform::Icon::None) << "a plain box, no icon";
    EXPECT_EQ(view.screenCount(), 0);
    // With no screens, moving on and clicking must both do nothing, and the view still needs a
    // buffer to paint from.
    view.NextScreen();
    view.ClickAt({520, 20});
    EXPECT_FALSE(view.buffer().isNull());
}

TEST_F(ScreenView, FolderNamesIgnoreLetterCase) {
    // The folder is renamed before the view is built. The count shows that the list was found
    // under the other spelling, and the size checks the picture as well.
    fs::rename(folder_.root() / "MAP", folder_.root() / "map");
    CTORQView view(client_, folder_.root());
    view.Rebind();
    EXPECT_EQ(view.screenCount(), 3);
    EXPECT_EQ(view.buffer().size(), QSize(640, 480));
}

} // namespace
} // namespace kestro::torq
