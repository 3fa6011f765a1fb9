/*
 * Shows the simulation's two clocks in a Qt window and ties that window's life to the engine's.
 * Start sets up the application and its loop, and Show then builds a frame that hooks itself into
 * the app's title and redraw callbacks. The engine reaches the window through those hooks, while
 * closing the window reaches the engine through CloseMainWindow. Frame and view hold references,
 * so the app and its document must outlive them.
 */
#include "engine/window/engine_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cstdlib>

#include "engine/core/document.h"
#include "platform/qt/qt_presenters.h"
#include "platform/qt/translation.h"
#include "platform/text.h"

namespace kestro {

CKestroView::CKestroView(const CKestroDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), font_(QStringLiteral("WenQuanYi Zen Hei")) {
    font_.setPixelSize(16);
    setAutoFillBackground(false);
}

namespace {

// "模拟时间 = h:mm:ss": the label in the stations' language, the time as it is.
QString ShownLine(const std::string& line) {
    // Only the label goes to Tr, since the time keeps changing: "模拟时间 = 0:00:00" splits into
    // "模拟时间" and " = 0:00:00".
    const std::size_t equals = line.find(" = ");
    if (equals == std::string::npos) return QString::fromStdString(line);
    return platform::Tr(line.substr(0, equals)) + QString::fromStdString(line.substr(equals));
}

} // namespace

std::array<std::string, 2> CKestroView::lines() const {
    return {SimulatedTimeLine(doc_.model.clock.simHours), RealTimeLine(doc_.realElapsedMs)};
}

void CKestroView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base)); // the system's window colour
    const QFont previous = painter.font();
    painter.setFont(font_);
    painter.setPen(palette().color(QPalette::Text));
    const std::array<std::string, 2> text = lines();
    painter.drawText(QPoint(100, 100), ShownLine(text[0]));
    painter.drawText(QPoint(110, 130), ShownLine(text[1]));
    painter.setFont(previous);
}

CEngineFrame::CEngineFrame(CKestroApp& app) : app_(app) {
    view_ = new CKestroView(app.document(), this);
    setCentralWidget(view_);
    resize(350, 300); // no menu bar, no tool bar
    setWindowTitle(QString::fromStdString(platform::GbkToUtf8(app.title())));
    app.onTitle = [this](const std::string& gbkTitle) {
        setWindowTitle(QString::fromStdString(platform::GbkToUtf8(gbkTitle)));
    };
    // update() only queues a repaint, so several requests can merge into one; paintEvent reads the
    // clocks when it runs.
    app.document().services.redrawViews = [this] { view_->update(); };
}

void CEngineFrame::closeEvent(QCloseEvent* event) {
    // The close request: the final scoring, then the engine ends (its loop quits).
    app_.document().services.redrawViews = nullptr;
    // Both hooks capture this frame, so they are cleared before CloseMainWindow, which then can't
    // call into a closing window.
    app_.onTitle = nullptr;
    app_.CloseMainWindow();
    event->accept();
}

QtEngineFrontEnd::QtEngineFrontEnd() = default;

QtEngineFrontEnd::~QtEngineFrontEnd() {
    // Widgets must be destroyed while the QApplication still exists, so it is released last.
    frame_.reset();
    loop_.reset();
    platform::RemoveQtPresenters();
    application_.reset();
}

bool QtEngineFrontEnd::Start(int argc, char** argv) {
    // A display to show the window on; without one the engine runs headless.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const bool offscreen = platformName != nullptr && std::string(platformName) == "offscreen";
    // An empty variable counts as unset. The early return matters because QApplication aborts the
    // process when it can't reach a display.
    if (!offscreen && (display == nullptr || *display == '\0') &&
        (wayland == nullptr || *wayland == '\0'))
        return false;
    // QApplication keeps a reference to argc, so it gets the member, which outlives this call.
    argc_ = argc;
    application_ = std::make_unique<QApplication>(argc_, argv);
    loop_ = std::make_unique<platform::QtLoop>();
    platform::InstallQtPresenters();
    platform::InstallTranslation();
    return true;
}

void QtEngineFrontEnd::Show(CKestroApp& app) {
    frame_ = std::make_unique<CEngineFrame>(app);
    frame_->show();
}

} // namespace kestro
