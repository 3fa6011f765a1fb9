#pragma once
// The engine's window: the main frame (350 x 300, no menu bar) and its one view, which shows how
// far the simulation has run:
//   at (100, 100) "模拟时间 = h:mm:ss"   the simulated time
//   at (110, 130) "实    时 = h:mm:ss"   the real time elapsed
// redrawn every view period steps and on every repaint. Closing the frame is the engine's close
// (final scoring, then the end). A front end over the event loop's Qt back-end: the model, the
// run loop and the station server do not know it.

#include <array>
#include <memory>
#include <string>

#include <QFont>
#include <QMainWindow>
#include <QWidget>

#include "engine/core/app.h"
#include "platform/qt/qt_loop.h"

class QApplication;

namespace kestro {

class CKestroView : public QWidget {
    Q_OBJECT
public:
    explicit CKestroView(const CKestroDoc& doc, QWidget* parent = nullptr);
    // The two lines as drawn now (UTF-8).
    std::array<std::string, 2> lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CKestroDoc& doc_;
    QFont font_;
};

class CEngineFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CEngineFrame(CKestroApp& app);
    CKestroView& view() const { return *view_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CKestroApp& app_;
    CKestroView* view_ = nullptr;
};

// The Qt front end of RunKestro: a QApplication when there is a display, the Qt loop, the Qt
// dialogs and message boxes, and the frame once the start-up succeeded.
class QtEngineFrontEnd : public EngineFrontEnd {
public:
    QtEngineFrontEnd();
    ~QtEngineFrontEnd() override;
    bool Start(int argc, char** argv) override;
    platform::EventLoop& loop() override { return *loop_; }
    void Show(CKestroApp& app) override;

    CEngineFrame* frame() const { return frame_.get(); }

private:
    int argc_ = 0;
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<platform::QtLoop> loop_;
    std::unique_ptr<CEngineFrame> frame_;
};

} // namespace kestro
