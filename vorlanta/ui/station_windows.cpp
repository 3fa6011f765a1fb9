/*
 * Ties a TraineeStation to its windows in both directions. The station calls the StationView
 * methods when something changed, and these fetch the current menus, titles or lines from station_
 * and draw them anew; a chosen menu command goes back through a CommandSink to station_->Command.
 * Attach comes first: until then station_ is null and the redraw methods return at once. Whether
 * tray_ exists decides the main window's life: with an icon it starts hidden and closing hides it,
 * without one it shows at once and closing asks the station to exit.
 */
#include "vorlanta/ui/station_windows.h"

#include "platform/qt/qt_presenters.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStyle>

#include "link/contract/window_classes.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"
#include "vorlanta/ui/menu_builder.h"

namespace kestro::vorlanta::ui {

StationWindows::StationWindows(bool useTray) {
    if (useTray) {
        tray_ = std::make_unique<QSystemTrayIcon>(
            QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
        tray_->setToolTip(QStringLiteral("学员台Vorlanta V1.0"));
        // The icon does not own its menu. trayMenu_ is declared before tray_, so the icon is
        // destroyed first and never outlives the menu it points to.
        tray_->setContextMenu(trayMenu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A right click arrives as another reason (Context) and is left to the context
                    // menu.
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        ShowMain();
                });
    }
}

StationWindows::~StationWindows() {
    if (tray_) tray_->hide();
}

void StationWindows::Attach(TraineeStation& station, platform::EventLoop& loop) {
    station_ = &station;
    if (!tray_) {
        // The window is all there is: closing it is the program's exit (which asks first).
        main_->onCloseRequested = [this] {
            if (station_) station_->Command(kCmdExit);
        };
        // Set before MenusChanged below, so the station knows the mode when it is first asked for
        // its menu trees.
        station.SetWithoutTray(true);
    }
    registration_ = platform::RegisterWidgetClass(window_class::kTrainee, loop, *main_);
    MenusChanged();
    TitlesChanged();
    if (tray_)
        tray_->show();
    else
        ShowMain();
}

void StationWindows::ShowMain() {
    main_->show();
    main_->raise();
    main_->activateWindow();
}

void StationWindows::MenusChanged() {
    if (!station_) return;
    // FillMenu copies the sink into each action, so this local may go. station_ is looked up when
    // a command arrives, not when the menu is built.
    const CommandSink sink = [this](int id) {
        if (station_) station_->Command(id);
    };
    FillMenuBar(main_->menuBar(), station_->MainMenuTree(), sink);
    // Only after filling: the width needed follows from the entries now in the bar.
    main_->FitMenuBar();
    // The tray menu may be open (a teacher's message can arrive meanwhile): rebuild its
    // actions, never the menu object the tray holds.
    for (QAction* old : trayMenu_->actions()) {
        // actions() returned a copy of the list, so removing while looping is fine. removeAction
        // only detaches; deletion is up to the code below.
        trayMenu_->removeAction(old);
        if (QMenu* sub = old->menu()) {
            sub->setParent(nullptr);
            sub->deleteLater();
        }
        // True for plain items and separators, which the menu created as its children. A
        // sub-menu's action belongs to the sub-menu and goes with it, so it must not be deleted
        // here a second time.
        if (old->parent() == trayMenu_.get()) {
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    FillMenu(trayMenu_.get(), station_->TrayMenuTree(), sink);
}

void StationWindows::TitlesChanged() {
    if (!station_) return;
    main_->SetNameText(station_->NameText());
    info_->SetTitle(station_->InfoTitle());
}

void StationWindows::InfoLinesChanged() {
    if (station_) info_->SetLines(station_->infoLines());
}

void StationWindows::ShowInfoWindow() {
    if (station_) info_->SetLines(station_->infoLines());
    info_->show();
    info_->raise();
}

void StationWindows::ShowSheet(const std::filesystem::path& file) {
    // "notepad mark.txt": the viewer of the setting, else our own window.
    if (platform::OpenTextViewer(file)) return;
    if (!sheet_) sheet_ = std::make_unique<SheetViewer>();
    // When reading fails, a viewer that is already open keeps its earlier text and title.
    if (!sheet_->Load(file)) return;
    sheet_->show();
    sheet_->raise();
}

void StationWindows::ShowAbout() {
    CAboutDlg about(main_.get());
    about.exec();
}

bool StationWindows::Confirm(const std::string& gbkText) {
    // Nobody to ask without a screen.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return true;
    return platform::ConfirmDestructive(main_.get(), QStringLiteral("学员台"),
                                        QString::fromStdString(platform::GbkToUtf8(gbkText)));
}

std::optional<Trainee> StationWindows::AskTrainee(const Trainee& offered) {
    // Nobody to ask without a screen: today's trainee.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return offered;
    // Parented to the main window only while that is visible; with the station in the notification
    // area the dialog stands alone. Trainee fields are UTF-8 in both directions, unlike the GBK
    // text given to Confirm.
    TraineeDlg dialog(QString::fromStdString(offered.name), QString::fromStdString(offered.number),
                      QString::fromStdString(offered.organisation),
                      main_->isVisible() ? main_.get() : nullptr);
    // Cancel and Escape give nullopt, which differs from an accepted dialog with empty fields.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return Trainee{dialog.name().toStdString(), dialog.number().toStdString(),
                   dialog.organisation().toStdString()};
}

void StationWindows::Exit(int status) {
    // The registration refers to *main_, so it goes before the window does. Being declared last,
    // it is also destroyed first when the object is deleted without Exit.
    registration_.reset();
    if (tray_) tray_->hide();
    main_->hide();
    info_->hide();
    // Ending the program is left to this handler; without one, Exit merely hides everything.
    if (onExit) onExit(status);
}

bool BringRunningStationForward() {
    if (!platform::WindowClassExists(window_class::kTrainee)) return false;
    return platform::SendWindowCommand(window_class::kTrainee, "show");
}

void InstallMessagePresenter() {
    platform::SetPresenter(
        [](const std::string& text, const std::string& caption, platform::Icon icon) {
            // Stays NoIcon for Icon::None, whose case changes nothing.
            QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
            switch (icon) {
            case platform::Icon::Information:
                qtIcon = QMessageBox::Information;
                break;
            case platform::Icon::Warning:
                qtIcon = QMessageBox::Warning;
                break;
            case platform::Icon::Error:
                qtIcon = QMessageBox::Critical;
                break;
            case platform::Icon::Question:
                qtIcon = QMessageBox::Question;
                break;
            case platform::Icon::None:
                break;
            }
            QMessageBox box(qtIcon, QString::fromStdString(caption), QString::fromStdString(text),
                            QMessageBox::Ok);
            // By default Qt guesses the format, and a text such as "<b>x</b>" would lose its tags
            // and turn bold.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
}

} // namespace kestro::vorlanta::ui
