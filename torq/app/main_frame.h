#pragma once
// CMainFrame: the operator station's main window. It carries the main menu (texts and numbers
// of commands.h) with its update states, the page tool bar, the status bar and the view
// CTORQView; it is registered under the window class "TORQModelWin32" so the trainee station
// can find, title, show and close it. Also here: the about box and the score-sheet window.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <QDialog>
#include <QMainWindow>

#include "platform/event_loop.h"
#include "platform/window_registry.h"
#include "torq/app/torq_doc.h"

class QAction;
class QLabel;
class QPushButton;
class QMenu;
class QPlainTextEdit;

namespace kestro::torq {

class CConfigMode;
class CTORQView;

// The about box: caption "关于 TORQ 1.1", text "仿计算机集散控制系统 TORQ 1.1 版", OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// A window that shows a GBK text file (the score sheet "mark.txt").
class CSheetViewer : public QWidget {
    Q_OBJECT
public:
    explicit CSheetViewer(QWidget* parent = nullptr);
    // Reads the file again; false when it cannot be read (the window then says so).
    bool Load(const std::filesystem::path& file);
    QString text() const;

private:
    QPlainTextEdit* edit_ = nullptr;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // stationFolder holds "MAP\FaultMenu.def" and the screens.
    CMainFrame(CTORQDoc& doc, platform::EventLoop& loop, std::filesystem::path stationFolder,
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Gives lines 2.. of "MAP\FaultMenu.def" to the fault entries (positions 1..8 of the sixth
    // menu); a missing file changes nothing. Done by the constructor.
    void LoadFaultEntries();
    // The entry of a command; nullptr when the menu has none.
    QAction* action(int id) const;
    // Popup `index` (0-based) of the main menu.
    QMenu* popup(int index) const;
    // Runs the update handlers of every entry (the menus do so when they open).
    void UpdateMenuStates();
    // What the entry of a command shows.
    MenuState StateOf(int id) const;
    // Carries out a command: the frame's and the application's own, else the document's.
    void OnCommand(int id);

    CTORQView* view() const { return view_; }
    CConfigMode* configMode() const { return configMode_; }
    bool registered() const { return registration_ != nullptr; }
    CSheetViewer* sheetViewer() const { return sheetViewer_; }
    // The status bar's reconnect button (shown while the engine is gone).
    QPushButton* reconnectButton() const { return reconnectButton_; }
    // The status bar's run state: simulated time, speed, "暂停", running faults; empty while the
    // engine has told none.
    QLabel* runStateLabel() const { return runStateLabel_; }

    // Shows the score sheet: the viewer named by KESTRO_VIEWER, else the window of our own.
    void ShowSheet(const std::filesystem::path& file);

    // Windows and modes written elsewhere: the alarm window, the trend window (made hidden at
    // the end of the first download, shown by their commands) and the view's configuration
    // mode. Their commands are disabled while these are not set.
    std::function<QWidget*(QWidget* parent)> makeAlarmWindow;
    std::function<QWidget*(QWidget* parent)> makeTrendWindow;
    std::function<void()> onConfigure;
    // The about box; tests replace it (a modal box would wait for a person).
    std::function<void()> showAbout;
    // Opens the instructions file with the desktop's viewer; tests replace it.
    std::function<bool(const std::filesystem::path&)> openDocument;
    // Asks before score-and-quit and before a person closes the station of a running engine
    // (UTF-8 text); true: go on. Default: the question box ("否" the default), going on at once
    // where nobody can be asked (offscreen, headless); tests replace it.
    std::function<bool(const QString& text)> confirm;
    // The frame is closing (after the document's close): the application ends.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void OnDownloaded();
    void OnFirstScreen(QSize pictureSize);
    // The connection to the engine ended (gone) or came back: title, status bar, controls.
    void OnEngineGone(bool gone);
    void OnRunState(const link::RunStateRecord& state);

    CTORQDoc& doc_;
    platform::EventLoop& loop_;
    std::filesystem::path folder_;
    CTORQView* view_ = nullptr;
    CConfigMode* configMode_ = nullptr;
    std::map<int, QAction*> actions_;
    std::vector<QMenu*> popups_;
    QWidget* alarmWindow_ = nullptr;
    QWidget* trendWindow_ = nullptr;
    CSheetViewer* sheetViewer_ = nullptr;
    bool viewTimerStarted_ = false;
    bool closed_ = false;
    QLabel* engineGoneLabel_ = nullptr;
    QLabel* runStateLabel_ = nullptr;
    QPushButton* reconnectButton_ = nullptr;
    QString titleBeforeGone_;
    std::unique_ptr<platform::WindowClassRegistration> registration_;
};

} // namespace kestro::torq
