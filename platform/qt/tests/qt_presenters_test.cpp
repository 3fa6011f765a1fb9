/*
 * Tests a widget's window commands and the yes/no question against real Qt widgets. Commands are
 * sent through the platform's registry and take effect as the QtLoop turns, so Command sends first
 * and then turns the loop until the result shows. Each test points XDG_RUNTIME_DIR to a fresh
 * directory and puts the old setting back afterwards.
 */
#include "platform/qt/qt_presenters.h"

#include "platform/qt/qt_loop.h"
#include "platform/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;

class WidgetClassTest : public testing::Test {
protected:
    // The application must exist before the fixture is constructed, because its members include a
    // QWidget and a QtLoop.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt_presenters_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }
    void SetUp() override {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "qtwin_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied at once, since the setenv below may invalidate the pointer getenv returned.
        if (old != nullptr) oldRuntime_ = old;
        ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        // Released while the directory and the variable it was made under are still in place.
        registration.reset();
        if (oldRuntime_.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        std::filesystem::remove_all(root_);
    }
    // Sends a command and turns the loop until `done` (or a bound against a hang).
    template <class Done> bool Command(const std::string& command, Done done) {
        if (!platform::SendWindowCommand("TestWidgetClass", command)) return false;
        // At most 500 turns of 10 ms, so a command without effect fails after about five seconds.
        for (int round = 0; round < 500 && !done(); ++round) loop.RunOnce(10ms);
        return done();
    }

    // Members are destroyed in reverse order, so the registration and the widget go before the
    // loop they were used with.
    platform::QtLoop loop;
    QWidget widget;
    std::unique_ptr<platform::WindowClassRegistration> registration;
    std::filesystem::path root_;
    std::string oldRuntime_;
};

TEST_F(WidgetClassTest, CommandsCloseShowAndTitleTheWidget) {
    registration = platform::RegisterWidgetClass("TestWidgetClass", loop, widget);
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(platform::WindowClassExists("TestWidgetClass"));
    // The name is still held by the first registration, so a second one is refused even for the
    // same widget.
    EXPECT_EQ(platform::RegisterWidgetClass("TestWidgetClass", loop, widget), nullptr);

    // Shown first: a widget starts hidden, and the check after "close" would otherwise hold
    // without any command.
    ASSERT_TRUE(Command("show", [&] { return widget.isVisible(); }));
    // The title travels as GBK and is compared as UTF-8 below, so the test covers the conversion,
    // with an arrow among the characters.
    const std::string title = "title " + platform::Utf8ToGbk("装置→中控室画面");
    ASSERT_TRUE(Command(title, [&] { return !widget.windowTitle().isEmpty(); }));
    EXPECT_EQ(widget.windowTitle().toStdString(), "装置→中控室画面");
    ASSERT_TRUE(Command("close", [&] { return !widget.isVisible(); }));
    EXPECT_TRUE(widget.property(platform::kClosedByCommand).toBool());
}

// The question before a destructive action: Enter and Escape answer "否"; only "是" goes on.
TEST_F(WidgetClassTest, ConfirmGoesOnOnlyForYes) {
    struct Row {
        const char* name;
        int key; // 0: click "是"
        bool expected;
    };
    for (const Row& row : {Row{"Enter", Qt::Key_Return, false},
                           Row{"Escape", Qt::Key_Escape, false}, Row{"Yes", 0, true}}) {
        // Scheduled before the question is asked, because ConfirmDestructive blocks. The timer
        // fires inside the box's own event loop, when the box is already the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << row.name;
            if (row.key == 0) {
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("是")) b->click();
                return;
            }
            // Sent to the box itself, not to a button: the dialog maps Return to its default
            // button and Escape to its escape button.
            QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        });
        EXPECT_EQ(platform::ConfirmDestructive(nullptr, QStringLiteral("T"), QStringLiteral("?")),
                  row.expected)
            << row.name;
    }
}

TEST_F(WidgetClassTest, CommandsAfterTheWidgetIsGoneDoNothing) {
    auto* transient = new QWidget;
    registration = platform::RegisterWidgetClass("TestWidgetClass", loop, *transient);
    ASSERT_NE(registration, nullptr);
    // The registration stays, so the class still accepts commands although the widget behind it is
    // gone.
    delete transient;
    // Must not reach the deleted widget.
    ASSERT_TRUE(platform::SendWindowCommand("TestWidgetClass", "show"));
    ASSERT_TRUE(platform::SendWindowCommand("TestWidgetClass", "title x"));
    // Turns the loop so that both commands are really handled; sending alone would not reach the
    // handlers.
    for (int round = 0; round < 20; ++round) loop.RunOnce(5ms);
}

} // namespace
