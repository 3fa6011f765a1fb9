#pragma once
// CConfigMode: configuration mode of the operator station's view. The menu command
// "组态(&C)\tCtrl+C" enters it and, given again, leaves it. While it is on, the view shows the
// current screen's picture as it is (no recolouring, no live values) with a frame around every
// element's rectangle, green, and red for the selected one; the mode takes the view's mouse and
// keyboard (an event filter) and keeps the screen from changing. The edit session itself is a
// CConfigSession; the element editors are the dialogs of zutai_dialogs.h.
//
// Leaving asks "是否保存修改内容？" ("退出组态模式", Yes/No). No drops the changes; Yes saves
// unless an element is still of kind 0 (that one is selected, "发现了未组态的矩形框..." is shown
// and the mode stays on with the file untouched). Either way the screen is bound and drawn
// again from its files.
//
// Settled here:
// - The Delete key removes the selected element, as "删除" of the element menu does.
// - A screen whose name holds a path separator or a drive (":"), or no screen at all, cannot be
//   configured: the mode says so and stays off.
// - A file that cannot be written is reported naming it; the mode stays on with the changes, so
//   nothing is lost, and the old file stays whole (ZdtTable::Save).
// - Malformed blocks of the file are counted on entering and reported naming the file: the
//   screens never show them and a save does not write them.
// - The pointer shapes of the drags are the desktop's own move and resize cursors.

#include <filesystem>
#include <functional>
#include <memory>

#include <QImage>
#include <QObject>
#include <QPoint>

#include "torq/config/config_session.h"

namespace kestro::link {
class StationClient;
}

namespace kestro::torq {

class CTORQView;
class CZutaiDlg;

class CConfigMode : public QObject {
    Q_OBJECT
public:
    // Entries of the element menu: 1..5 the kinds, kDeleteEntry "删除"; 0 nothing chosen.
    static constexpr int kDeleteEntry = 6;

    CConfigMode(CTORQView& view, link::StationClient& client, QObject* parent = nullptr);
    ~CConfigMode() override;

    bool active() const { return session_ != nullptr; }
    // The session while the mode is on, else nullptr.
    CConfigSession* session() const { return session_.get(); }
    // The element file being edited.
    const std::filesystem::path& file() const { return file_; }

    // The menu command: enters the mode, or asks to leave it.
    void Toggle();
    // Clears the table, loads the current screen's picture and its ".zdt"; false when the
    // screen cannot be configured.
    bool Enter();
    // The leaving question and what follows it; true when the mode has ended.
    bool Leave();

    // The pointer in view pixels (the view's events come here; tests call them too).
    void PressAt(QPoint p);
    void DragTo(QPoint p);
    void ReleaseAt(QPoint p);
    // A right click: selects the first element containing p and offers the element menu.
    void ContextAt(QPoint p, QPoint globalPos);
    // An entry of the element menu for the selected element: opens that kind's editor, or
    // deletes it.
    void ChooseEntry(int entry);

    // What the view shows while the mode is on: the picture, the frames, the rubber band.
    QImage Render() const;

    // Asks a Yes/No question (UTF-8 texts); true for Yes. By default a message box.
    std::function<bool(const QString& text, const QString& caption)> askYesNo;
    // Offers the element menu at globalPos with `checkedKind` checked; the entry chosen, or 0.
    // By default the popup menu "组态类型".
    std::function<int(QPoint globalPos, int checkedKind)> chooseFromMenu;
    // Runs an editor; true when it closed accepted. By default modally.
    std::function<bool(CZutaiDlg& editor)> runEditor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void End();
    void ShowCursor(Grip grip);
    int MenuDefault(QPoint globalPos, int checkedKind);

    CTORQView& view_;
    link::StationClient& client_;
    std::unique_ptr<CConfigSession> session_;
    std::filesystem::path file_;
    QImage picture_;
    Qt::FocusPolicy viewFocus_ = Qt::NoFocus;
};

} // namespace kestro::torq
