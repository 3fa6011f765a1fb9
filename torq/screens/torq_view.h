#pragma once
// CTORQView: the operator station's view. It shows one process screen at a time: the screen's
// picture with read-outs, bars, colour-changing equipment, changing texts, blinking areas,
// faceplate areas, screen jumps and switch areas laid over it, bound to the station client's
// tables. Drawing composes into an off-screen buffer that is copied in one operation.
//
// The frame's calls:
//   Rebind()        after every completed download (binds the current screen to the tables);
//   OnRefreshed()   after every refresh cycle (repaints with the new values);
//   StartViewTimer() once the first download is done (the view's own 1000 ms timer; each tick
//                   calls OnViewTimer(): toggles the blink phase, repaints, runs onViewTick);
//   FirstScreen(), PreviousScreen(), NextScreen(), ShowScreen(n)  the page commands.
// The frame connects firstScreenShown(QSize) to size its client area to the picture once.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "torq/screens/screen_binding.h"
#include "torq/screens/screen_painter.h"
#include "torq/screens/zdt_file.h"

namespace kestro::link {
class StationClient;
}

namespace kestro::torq {

class CTORQView : public QWidget {
    Q_OBJECT
public:
    // stationFolder holds "MAP\graph.lst" and the screens' files (".\map\NAME.bmp", ".zdt").
    CTORQView(link::StationClient& client, std::filesystem::path stationFolder,
              QWidget* parent = nullptr);
    ~CTORQView() override;

    // Reads "MAP\graph.lst" when not read yet and binds the current screen to the tables.
    void Rebind();
    // Repaints with the tables' present values.
    void OnRefreshed();
    // One tick of the view timer: toggles the blink phase, repaints, calls onViewTick.
    void OnViewTimer();
    void StartViewTimer();
    void StopViewTimer();

    // Page commands. ShowScreen(n): screen n (1-based) of the list; out of range does nothing.
    void ShowScreen(int screen);
    void FirstScreen();
    void PreviousScreen();
    void NextScreen();

    // A file of screen n (1-based): ".\map\NAME<extension>" in the station folder (extension
    // ".bmp" or ".zdt"); empty for a number outside the list.
    std::filesystem::path ScreenFile(int screen, std::string_view extension) const;
    // While configuration mode edits the current screen, the page commands and screen jumps
    // leave it where it is.
    void SetScreenHeld(bool held) { screenHeld_ = held; }
    bool screenHeld() const { return screenHeld_; }

    int currentScreen() const { return current_; }
    int screenCount() const { return static_cast<int>(screens_.size()); }
    // GBK names of "MAP\graph.lst".
    const std::vector<std::string>& screenNames() const { return screens_; }
    const ScreenBinding& binding() const { return painter_.binding(); }
    // The composed drawing buffer (what the window shows), recomposed by ComposeNow().
    const QImage& buffer() const { return painter_.buffer(); }
    void ComposeNow();
    bool blinkPhase() const { return blinkPhase_; }
    const QFont& readoutFont() const { return painter_.font(); }

    // Where the pointer marks an element: a faceplate area, a screen jump or a switch area.
    enum class Target { None, Faceplate, Jump, Switch };
    struct Hit {
        Target target = Target::None;
        int item = -1; // index into the binding's list of that kind
    };
    Hit HitAt(QPoint p) const;
    // A left click at p: opens a faceplate, changes the screen or toggles a switch.
    void ClickAt(QPoint p);

    // Opens the faceplate of an element; by default the modal faceplates. Tests replace it.
    std::function<void(const BoundElement&)> openFaceplate;
    // Called on every view tick after the repaint (the alarm check).
    std::function<void()> onViewTick;

signals:
    // The first screen's picture is known: its size in pixels.
    void firstScreenShown(QSize pictureSize);
    // The current screen changed (1-based number).
    void screenChanged(int screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;

private:
    void LoadScreenList();
    void BuildScreen();
    void OpenDefaultFaceplate(const BoundElement& element);

    link::StationClient& client_;
    std::filesystem::path folder_;
    std::vector<std::string> screens_;
    bool listRead_ = false;
    int current_ = 1;
    bool firstShown_ = false;
    ScreenPainter painter_;
    bool blinkPhase_ = false;
    bool screenHeld_ = false;
    QCursor pointing_;
    QTimer viewTimer_;
};

} // namespace kestro::torq
