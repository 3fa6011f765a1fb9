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
//
// The screen is shown as large as the view allows with its proportions kept, centred: the
// picture is scaled and the texts are drawn in a font of the shown size. The picture's own size
// is the 100 % view. Element rectangles, ClickAt and HitAt are in picture pixels; mouse events
// are mapped through the same scale.
//
// A click on an element that has a faceplate opens it beside the element: faceplate areas,
// switch areas (a switch is operated by its faceplate's OPEN and CLOSE, never by one click) and
// the read-outs, bars, colour-change areas, blinking areas and changing texts of a regulator,
// gauge, manual operator or switch. Faceplates are modal unless KESTRO_FACEPLATES=modeless:
// then several may be open at once, one per element.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPointer>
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
    // Element: a read-out, bar, colour-change, blinking area or changing text of an element
    // with a faceplate.
    enum class Target { None, Faceplate, Jump, Switch, Element };
    struct Hit {
        Target target = Target::None;
        int item = -1;        // index into the binding's list of that kind (not for Element)
        BoundElement element; // the element whose faceplate opens (not for Jump)
        ZdtRect rect;         // the area that was hit, picture pixels
    };
    Hit HitAt(QPoint p) const;
    // A left click at p (picture pixels): opens a faceplate or changes the screen.
    void ClickAt(QPoint p);

    // The shown scale (1 = the picture's own size) and where the picture's top left corner
    // lies in the view.
    double scale() const { return painter_.scale(); }
    QPoint pictureOrigin() const { return origin_; }
    // A point of the view in picture pixels, and a rectangle of picture pixels in the view.
    QPoint ToPicture(QPointF viewPoint) const;
    QRect ToView(const ZdtRect& picture) const;
    // The area of the last click that opened a faceplate, in global screen coordinates: the
    // faceplate is placed beside it.
    QRect openedFrom() const { return openedFrom_; }

    // Opens the faceplate of an element; by default the faceplates of faceplates.h, placed
    // beside openedFrom(). Tests replace it.
    std::function<void(const BoundElement&)> openFaceplate;
    // Non-modal faceplates (KESTRO_FACEPLATES=modeless); read at construction.
    bool modelessFaceplates() const { return modeless_; }
    void SetModelessFaceplates(bool modeless) { modeless_ = modeless; }
    // The open non-modal faceplates.
    std::vector<QWidget*> openFaceplates() const;
    // The description of a manual operator or switch from "MAP\ElementText.def" (GBK; their
    // records carry none); empty when the file names none.
    std::string Description(const BoundElement& element) const;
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
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

private:
    void LoadScreenList();
    void BuildScreen();
    void OpenDefaultFaceplate(const BoundElement& element);
    // Scale and origin for the view's present size.
    void FitToView();

    link::StationClient& client_;
    std::filesystem::path folder_;
    std::vector<std::string> screens_;
    std::vector<ElementText> descriptions_;
    bool listRead_ = false;
    int current_ = 1;
    bool firstShown_ = false;
    ScreenPainter painter_;
    bool blinkPhase_ = false;
    bool screenHeld_ = false;
    QCursor pointing_;
    QTimer viewTimer_;
    QPoint origin_;
    bool sized_ = false; // a resize event has come: the screen is fitted to the view
    QRect openedFrom_;
    bool modeless_ = false;
    std::map<std::pair<int, int>, QPointer<QWidget>> modelessOpen_; // (kind, index) -> faceplate
};

} // namespace kestro::torq
