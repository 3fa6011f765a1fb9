// The operator station's window over the demo screens at the sizes of usual displays: the whole
// screen with its strip of faceplate blocks inside the window, a click on a valve symbol opening
// its faceplate beside the valve, modal by default and several at once when non-modal. With
// KESTRO_SCREEN_DUMP naming a folder the windows are also written there as PNG files (the
// pictures of the README: docs/overview-1366x768.png and the like).

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/event_loop.h"
#include "screen_test_support.h"
#include "torq/app/main_frame.h"
#include "torq/app/torq_doc.h"
#include "torq/faceplates/faceplates.h"
#include "torq/screens/torq_view.h"

namespace kestro::torq {
namespace {

namespace fs = std::filesystem;

class StationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        std::string pattern = (fs::path(::testing::TempDir()) / "torq_window_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        testing::FillDemoTables(doc_.client);
    }
    void TearDown() override {
        if (oldRuntime_.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The frame over the demo station, the first download done, shown at `size`.
    std::unique_ptr<CMainFrame> Frame(QSize size) {
        auto frame = std::make_unique<CMainFrame>(doc_, loop_, testing::DemoStation());
        frame->show();
        if (doc_.onDownloaded) doc_.onDownloaded();
        frame->resize(size);
        QApplication::processEvents();
        return frame;
    }

    static void Dump(const QImage& image, const std::string& name) {
        if (const char* dir = std::getenv("KESTRO_SCREEN_DUMP"))
            image.save(QString::fromStdString((fs::path(dir) / name).string()));
    }

    // A left click on the view at a point of the picture, through the view's mouse handling.
    static void ClickPicture(CTORQView& view, const ZdtRect& where) {
        const QPointF at = QRectF(view.ToView(where)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
    }

    fs::path root_;
    std::string oldRuntime_;
    platform::PollLoop loop_;
    CTORQDoc doc_{loop_};
};

// The valve LV100 (bow tie at 40,262 of the overview, bound to LIC100) and the strip of
// faceplate blocks along the bottom of the picture (y 644..768).
constexpr ZdtRect kValveLV100{28, 250, 53, 275};
constexpr ZdtRect kStrip{0, 644, 1024, 768};

const QSize kSizes[] = {{1024, 842}, {1366, 768}, {800, 600}};

TEST_F(StationWindow, WholeScreenWithItsStripInsideTheWindowAtEverySize) {
    for (const QSize& size : kSizes) {
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        std::unique_ptr<CMainFrame> frame = Frame(size);
        ASSERT_EQ(frame->size(), size) << name;
        CTORQView& view = *frame->view();
        // The view lies inside the window and the strip inside the view, proportions kept.
        EXPECT_TRUE(
            frame->rect().contains(QRect(view.mapTo(frame.get(), QPoint(0, 0)), view.size())))
            << name;
        const QRect strip = view.ToView(kStrip);
        EXPECT_TRUE(view.rect().contains(strip)) << name;
        EXPECT_NEAR(static_cast<double>(view.buffer().width()) / view.buffer().height(),
                    1024.0 / 768.0, 0.01)
            << name;
        // Either the width or the height of the view is filled.
        EXPECT_TRUE(view.buffer().width() >= view.width() - 1 ||
                    view.buffer().height() >= view.height() - 1)
            << name;
        const QImage shot = frame->grab().toImage();
        // The strip's band colour where the window shows it: drawn, not cut off.
        const QPoint band = view.mapTo(frame.get(), QPoint(strip.center().x(), strip.bottom() - 2));
        EXPECT_NE(shot.pixel(band) & 0xFFFFFF, 0xC0C0C0u) << name;
        Dump(shot, "overview-" + name + ".png");
    }
}

TEST_F(StationWindow, FirstScreenFitsTheDisplay) {
    // The window takes the picture's size, or less on a smaller display: always all of it.
    auto frame = std::make_unique<CMainFrame>(doc_, loop_, testing::DemoStation());
    frame->show();
    doc_.onDownloaded();
    QApplication::processEvents();
    const QRect available = frame->screen()->availableGeometry();
    EXPECT_LE(frame->frameGeometry().width(), available.width() + 8);
    EXPECT_LE(frame->frameGeometry().height(), available.height() + 34);
    EXPECT_TRUE(frame->view()->rect().contains(frame->view()->ToView(kStrip)));
    EXPECT_LE(frame->view()->scale(), 1.0);
}

TEST_F(StationWindow, ValveClickOpensItsFaceplateBesideTheValve) {
    for (const QSize& size : kSizes) {
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        std::unique_ptr<CMainFrame> frame = Frame(size);
        CTORQView& view = *frame->view();
        // The modal default: the faceplate is open while the click is handled.
        QString title;
        QRect placed;
        QTimer::singleShot(0, [&] {
            if (auto* reg = qobject_cast<CRegDlg*>(QApplication::activeModalWidget())) {
                title = reg->windowTitle();
                placed = reg->frameGeometry();
                reg->reject();
            }
        });
        ClickPicture(view, kValveLV100);
        EXPECT_EQ(title, QStringLiteral("LIC100")) << name;
        const QRect valve = view.openedFrom();
        EXPECT_EQ(valve.size(), view.ToView(kValveLV100).size()) << name;
        EXPECT_FALSE(placed.intersects(valve)) << name << ": the faceplate covers the valve";
        EXPECT_LE(std::abs(placed.left() - valve.right()), 20) << name << ": beside it";
    }
}

TEST_F(StationWindow, NonModalFaceplatesStayOpenTogether) {
    // Connected (a listening socket stands in for the engine), so the faceplates are live.
    platform::AsyncSocket engine(loop_);
    ASSERT_TRUE(engine.Listen(0, "127.0.0.1"));
    std::unique_ptr<platform::AsyncSocket> peer;
    engine.onAccept = [&] { peer = engine.Accept(); };
    doc_.client.downloadOnConnect = false;
    ASSERT_TRUE(doc_.client.Connect("127.0.0.1", engine.LocalPort()));
    for (int i = 0; i < 500 && !doc_.client.connected(); ++i)
        loop_.RunOnce(std::chrono::milliseconds(5));
    ASSERT_TRUE(doc_.client.connected());
    std::unique_ptr<CMainFrame> frame = Frame({1366, 768});
    CTORQView& view = *frame->view();
    view.SetModelessFaceplates(true);
    // LV100 (LIC100), the feed pump P101 (XS101, 190,440) and the header drain HV103 (HC103).
    ClickPicture(view, kValveLV100);
    ClickPicture(view, {180, 430, 200, 450});
    ClickPicture(view, {385, 480, 405, 500});
    ClickPicture(view, kValveLV100); // raises the one already open
    const std::vector<QWidget*> open = view.openFaceplates();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_NE(qobject_cast<CRegDlg*>(open[0]) ? 1 : 0, 0);
    for (QWidget* faceplate : open) EXPECT_TRUE(faceplate->isVisible());
    // Composite picture: the window and its faceplates where they stand.
    QImage shot(frame->frameGeometry().united(open[0]->frameGeometry()).size(),
                QImage::Format_RGB32);
    shot.fill(Qt::white);
    const QPoint origin = frame->frameGeometry().united(open[0]->frameGeometry()).topLeft();
    QPainter p(&shot);
    p.drawPixmap(frame->geometry().topLeft() - origin, frame->grab());
    p.drawPixmap(open[0]->geometry().topLeft() - origin, open[0]->grab());
    p.end();
    Dump(shot, "faceplate-beside-valve.png");
    for (QWidget* faceplate : open) faceplate->close();
    QApplication::processEvents();
    EXPECT_TRUE(view.openFaceplates().empty());
}

TEST_F(StationWindow, SwitchesAreNotToggledByOneClick) {
    // XS105 (the steam block valve at 450,530), E101's switch XS106 (556,440), the strip's stop:
    // a click opens the pump faceplate and changes nothing.
    std::unique_ptr<CMainFrame> frame = Frame({1024, 842});
    CTORQView& view = *frame->view();
    std::vector<BoundElement> opened;
    view.openFaceplate = [&](const BoundElement& e) { opened.push_back(e); };
    const std::vector<link::LinkSwitchRecord> before = doc_.client.switches;
    const ZdtRect clicks[] = {{440, 520, 460, 540}, {546, 430, 566, 450}, {898, 712, 1020, 728}};
    for (const ZdtRect& r : clicks) ClickPicture(view, r);
    ASSERT_EQ(opened.size(), 3u);
    for (const BoundElement& e : opened) EXPECT_EQ(e.kind, ElementKind::Switch);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(doc_.client.switches[i].state, before[i].state) << i;
}

} // namespace
} // namespace kestro::torq
