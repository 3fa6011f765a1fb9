// The trainee station's windows, offscreen: menus drawn from the station, commands passed back,
// the teacher's lines and the score sheet shown as decoded plain text.

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include "station_fixture.h"
#include "vorlanta/ui/menu_builder.h"
#include "vorlanta/ui/station_windows.h"

namespace kestro::vorlanta {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "windows_qttest";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void ProcessEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QStringList Titles(const QList<QAction*>& actions) {
    QStringList titles;
    for (QAction* a : actions) titles << a->text();
    return titles;
}

class Windows : public testing_support::StationFixture {
protected:
    void SetUp() override {
        App();
        StationFixture::SetUp();
        windows_ = std::make_unique<ui::StationWindows>(UseTray());
        station_ = std::make_unique<TraineeStation>(loop_, Settings(), MakeLink(), *windows_);
        station_->SetExercises(exercises_);
        windows_->Attach(*station_, loop_);
    }
    void TearDown() override {
        station_.reset();
        windows_.reset();
        ProcessEvents();
    }
    QAction* Action(int id) { return ui::FindAction(&windows_->mainDialog(), id); }
    virtual bool UseTray() const { return false; }
    std::unique_ptr<ui::StationWindows> windows_;
};

// With a notification area the window is only one face of the station.
class TrayWindows : public Windows {
protected:
    bool UseTray() const override { return true; }
};

TEST_F(Windows, MainMenuHasItsEightPopupsAndTheExercises) {
    EXPECT_TRUE(windows_->mainDialog().isVisible()); // no notification area: the window shows
    EXPECT_EQ(Titles(windows_->mainDialog().menuBar()->actions()),
              (QStringList{"仿真软件(D)", "显示(D)", "时标设定(&V)", "状态记忆(S)", "状态恢复(R)",
                           "事故训练(E)", "智能评分(M)", "帮助(H)"}));
    ASSERT_TRUE(Action(kCmdExercise0));
    EXPECT_EQ(Action(kCmdExercise0)->text(), "demo");
    EXPECT_EQ(Action(kCmdExercise0 + 1)->text(), "full");
    EXPECT_FALSE(Action(kCmdViewSheet)->isEnabled());
    EXPECT_EQ(Action(kCmdFault1)->text(), "--");
    EXPECT_EQ(windows_->mainDialog().nameText(), "化工过程动态模拟与分析系统ORVA V1.0");
    EXPECT_EQ(Titles(windows_->trayMenu()->actions()).front(), "显示信息提示窗");
    EXPECT_TRUE(ui::FindAction(windows_->trayMenu(), kCmdExercise0 + 1));
}

TEST_F(Windows, ActionsRunTheirCommandsAndMenusFollow) {
    StartAndWait(0);
    ProcessEvents();
    EXPECT_TRUE(Action(kCmdExercise0)->isChecked());
    EXPECT_EQ(Action(kCmdFault1)->text(), "PumpTrip");
    EXPECT_EQ(windows_->mainDialog().nameText(), "demo");
    Action(kCmdTimeScale1 + 2)->trigger();
    ProcessEvents();
    ASSERT_EQ(engine_->commands.size(), 1u);
    EXPECT_EQ(engine_->commands[0], (testing_support::SentCommand{1, 3}));
    EXPECT_TRUE(Action(kCmdTimeScale1 + 2)->isChecked());
}

TEST_F(Windows, TeacherLinesAreShownAsPlainDecodedText) {
    TeacherMessage m;
    m.code = kTeacherText;
    SetTeacherText(m, platform::Utf8ToGbk("<b>注意</b> 压力"));
    station_->OnTeacherMessage(m);
    ProcessEvents();
    EXPECT_TRUE(windows_->infoWindow().isVisible());
    ASSERT_EQ(windows_->infoWindow().list()->count(), 1);
    EXPECT_TRUE(windows_->infoWindow().list()->item(0)->text().endsWith("     <b>注意</b> 压力"));
    EXPECT_EQ(windows_->infoWindow().windowTitle(), "学员台信息窗");
}

TEST_F(Windows, SheetIsShownDecoded) {
    testing_support::ScopedEnv viewer("KESTRO_VIEWER", std::nullopt);
    const std::filesystem::path file = folder_.path() / "mark.txt";
    testing_support::WriteFile(file, platform::Utf8ToGbk("总分: 95\n"));
    windows_->ShowSheet(file);
    ASSERT_TRUE(windows_->sheetViewer());
    EXPECT_EQ(windows_->sheetViewer()->text(), "总分: 95\n");
}

TEST_F(TrayWindows, ClosingTheMainWindowOnlyHidesIt) {
    windows_->mainDialog().show();
    windows_->mainDialog().close();
    ProcessEvents();
    EXPECT_FALSE(windows_->mainDialog().isVisible());
    EXPECT_TRUE(windows_->mainDialog().menuBar());
    EXPECT_FALSE(Action(kCmdExit)); // "退出" is the tray menu's
    EXPECT_TRUE(ui::FindAction(windows_->trayMenu(), kCmdExit));
}

// Without a notification area the window is the station: "退出" in its menu, closing it (or
// "退出") asks and ends the program, Escape does not hide it.
TEST_F(Windows, WithoutTrayClosingTheWindowExits) {
    std::vector<int> exits;
    windows_->onExit = [&](int status) { exits.push_back(status); };
    QAction* exit = Action(kCmdExit);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->text(), "退出");
    QMetaObject::invokeMethod(&windows_->mainDialog(), "reject");
    ProcessEvents();
    EXPECT_TRUE(windows_->mainDialog().isVisible());
    EXPECT_TRUE(exits.empty());
    windows_->mainDialog().close(); // nobody to ask offscreen: it goes on
    ProcessEvents();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(windows_->registered());
}

TEST_F(Windows, EveryTopLevelMenuFitsTheWindow) {
    StartAndWait(1); // the longest names: an exercise with its fault texts
    ProcessEvents();
    QMenuBar* bar = windows_->mainDialog().menuBar();
    const QList<QAction*> popups = bar->actions();
    ASSERT_EQ(popups.size(), 8);
    for (QAction* popup : popups) {
        const QRect where = bar->actionGeometry(popup);
        EXPECT_FALSE(where.isEmpty()) << popup->text().toStdString();
        EXPECT_LE(where.right(), bar->width()) << popup->text().toStdString();
    }
}

// A second start finds the running station by its window's class and brings it to the front.
TEST_F(Windows, SecondStartBringsTheRunningStationForward) {
    ASSERT_TRUE(windows_->registered());
    windows_->mainDialog().hide();
    ASSERT_TRUE(ui::BringRunningStationForward());
    ASSERT_TRUE(testing_support::RunUntil(loop_, [&] {
        ProcessEvents();
        return windows_->mainDialog().isVisible();
    }));
    station_.reset();
    windows_.reset();
    ProcessEvents();
    EXPECT_FALSE(ui::BringRunningStationForward()); // none runs: this one starts
}

} // namespace
} // namespace kestro::vorlanta
