#pragma once
// The trainee station's Qt face: the notification-area icon with menu 140, the main dialog with
// menu 129 (shown at start where the desktop has no notification area), the information window,
// the about box and the score-sheet viewer, drawn from a TraineeStation.

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "platform/event_loop.h"
#include "platform/window_registry.h"
#include "vorlanta/station.h"
#include "vorlanta/ui/windows.h"

namespace kestro::vorlanta::ui {

class StationWindows : public QObject, public StationView {
    Q_OBJECT
public:
    // useTray: put the icon into the notification area (where the desktop has one).
    explicit StationWindows(bool useTray);
    ~StationWindows() override;

    // Draws `station` and passes the user's commands to it; call once, before the first use.
    // Registers the main window under window_class::kTrainee, so that a second start finds it.
    void Attach(TraineeStation& station, platform::EventLoop& loop);
    bool registered() const { return registration_ != nullptr; }
    // Called with the status when the program is to end.
    std::function<void(int status)> onExit;

    // StationView
    void MenusChanged() override;
    void TitlesChanged() override;
    void InfoLinesChanged() override;
    void ShowInfoWindow() override;
    void ShowSheet(const std::filesystem::path& file) override;
    void ShowAbout() override;
    bool Confirm(const std::string& gbkText) override;
    std::optional<Trainee> AskTrainee(const Trainee& offered) override;
    void Exit(int status) override;

    CVorlanta30Dlg& mainDialog() { return *main_; }
    CInforDlg& infoWindow() { return *info_; }
    SheetViewer* sheetViewer() { return sheet_.get(); }
    QMenu* trayMenu() { return trayMenu_.get(); }
    QSystemTrayIcon* trayIcon() { return tray_.get(); }

private:
    void ShowMain();

    TraineeStation* station_ = nullptr;
    std::unique_ptr<CVorlanta30Dlg> main_ = std::make_unique<CVorlanta30Dlg>();
    std::unique_ptr<CInforDlg> info_ = std::make_unique<CInforDlg>();
    std::unique_ptr<SheetViewer> sheet_;
    std::unique_ptr<QMenu> trayMenu_ = std::make_unique<QMenu>();
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<platform::WindowClassRegistration> registration_;
};

// A trainee station runs already (its main window's class is held): it is told to show its
// window in front, and true is returned.
bool BringRunningStationForward();

// Shows the platform's message boxes as Qt boxes too (GBK was decoded on the way).
void InstallMessagePresenter();

} // namespace kestro::vorlanta::ui
