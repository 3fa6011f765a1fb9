// The engine's window drawn offscreen over a loaded document: the view's two lines as the run
// goes on and while frozen, and the frame's size, menu and close.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>

#include "engine/core/tests/doc_test_support.h"
#include "engine/window/engine_window.h"
#include "platform/event_loop.h"
#include "platform/text.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

QApplication& App() {
    static int argc = 1;
    static char name[] = "engine_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class EngineWindowTest : public testing_support::DocTest {
protected:
    void SetUp() override {
        App();
        DocTest::SetUp();
    }
    CKestroDoc& doc() { return *doc_; }
};

TEST_F(EngineWindowTest, TheViewShowsSimulatedAndRealTimeAndFrozenTimeStands) {
    times = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
    LoadDoc();
    CKestroView view(doc());
    Ticks(1);
    EXPECT_EQ(view.lines()[0], "模拟时间 = 0:00:00");
    EXPECT_EQ(view.lines()[1], "实    时 = 0:00:00"); // nothing measured before the second tick
    Ticks(3);
    const std::string running = view.lines()[0];
    EXPECT_NE(running, "模拟时间 = 0:00:00");
    Command(6, 2); // score and pause: the model freezes
    Ticks(1);
    const std::string frozen = view.lines()[0];
    const std::string realBefore = view.lines()[1];
    Ticks(2);
    EXPECT_EQ(view.lines()[0], frozen);
    EXPECT_NE(view.lines()[1], realBefore);

    // The text is drawn where the lines belong.
    view.resize(350, 300);
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    const QRgb background = image.pixel(5, 5);
    int inked = 0;
    for (int y = 80; y < 140; ++y)
        for (int x = 100; x < 300; ++x) inked += image.pixel(x, y) != background;
    EXPECT_GT(inked, 50);
}

TEST_F(EngineWindowTest, TheFrameIs350By300WithoutMenuAndItsCloseEndsTheEngine) {
    platform::PollLoop loop;
    AppOptions options;
    options.commandLine = "D1 " + std::to_string(platform::FreeLoopbackPort());
    options.startDirectory = start_;
    CKestroApp app(loop, options);
    ASSERT_TRUE(app.InitInstance());
    CEngineFrame frame(app);
    EXPECT_EQ(frame.size(), QSize(350, 300));
    EXPECT_TRUE(frame.menuBar()->actions().isEmpty());
    EXPECT_FALSE(frame.windowTitle().isEmpty());
    // A title sent through the window class shows on the frame.
    app.onTitle(platform::Utf8ToGbk("甲醇(操作者：127.0.0.1)"));
    EXPECT_EQ(frame.windowTitle().toStdString(), "甲醇(操作者：127.0.0.1)");
    // The close is the engine's: the final scoring, then the loop ends (at once, status 0).
    frame.close();
    EXPECT_EQ(loop.Run(), 0);
}

} // namespace
} // namespace kestro
