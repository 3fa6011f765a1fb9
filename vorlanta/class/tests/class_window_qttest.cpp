// kestro-class's window, offscreen, against two loopback teacher ports that answer a sheet.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "platform/qt/qt_loop.h"
#include "platform/text.h"
#include "vorlanta/class/ui/class_window.h"
#include "vorlanta/teacher_message.h"
#include "vorlanta/tests/support.h"

namespace kestro::vorlanta {
namespace {

using testing_support::RunUntil;

QApplication& App() {
    static int argc = 1;
    static char name[] = "class_window_qttest";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Accepts one teacher and answers code 3000 with its sheet.
struct SheetPort {
    SheetPort(platform::EventLoop& loop, std::string sheet)
        : listener(loop), sheet(std::move(sheet)) {
        listener.onAccept = [this] {
            peer = listener.Accept();
            ++accepts;
            if (!peer) return;
            peer->onReceive = [this] {
                char buffer[1024];
                for (long n; (n = peer->Receive(buffer, sizeof(buffer))) > 0;)
                    pending.append(buffer, static_cast<std::size_t>(n));
                while (pending.size() >= kTeacherMessageBytes) {
                    TeacherMessage m;
                    std::memcpy(&m, pending.data(), sizeof(m));
                    pending.erase(0, kTeacherMessageBytes);
                    codes.push_back(m.close ? -1 : m.code);
                    if (m.code == kTeacherFetchSheet && !m.close)
                        peer->Send(this->sheet.data(), this->sheet.size());
                }
            };
        };
        EXPECT_TRUE(listener.Listen(0, "127.0.0.1"));
    }
    platform::AsyncSocket listener;
    std::unique_ptr<platform::AsyncSocket> peer;
    std::string sheet;
    std::string pending;
    std::vector<int> codes;
    int accepts = 0;
};

std::string Sheet(double total) {
    return platform::GbkFormat("\n操作科目：%s\n总评成绩：%5.1f (满分 %5.1f)",
                               platform::Utf8ToGbk("开车").c_str(), total, 100.0);
}

TEST(ClassWindow, AllSeatsAskFirstThenCollectIntoASortableTable) {
    App();
    platform::QtLoop loop;
    SheetPort a(loop, Sheet(70.0)), b(loop, Sheet(95.0));
    testing_support::TempFolder folder;
    ClassWindow::Options options;
    options.collectRoot = folder.path();
    // The third seat has no station.
    ClassWindow window(loop,
                       {{"127.0.0.1", a.listener.LocalPort(), "s1", "A"},
                        {"127.0.0.1", b.listener.LocalPort(), "s2", "B"},
                        {"127.0.0.1", platform::FreeLoopbackPort(), "s3", "C"}},
                       options);
    ASSERT_TRUE(RunUntil(loop, [&] {
        return window.links().state(0) == LinkState::Connected &&
               window.links().state(1) == LinkState::Connected &&
               window.links().state(2) == LinkState::Refused;
    }));
    EXPECT_EQ(window.seatTable()->item(0, 3)->text(), "connected");
    EXPECT_TRUE(window.seatTable()->item(2, 3)->text().startsWith("refused: "))
        << window.seatTable()->item(2, 3)->text().toStdString();
    EXPECT_TRUE(window.seatTable()->item(2, 3)->text().contains("next try in 1 s"));
    int asked = 0;
    bool answer = false;
    window.confirm = [&](const QString&) {
        ++asked;
        return answer;
    };
    window.allSeats()->setChecked(true);
    window.Collect();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window.busy()); // declined: nothing sent

    answer = true;
    window.Collect();
    ASSERT_TRUE(RunUntil(loop, [&] { return !window.busy(); }));
    EXPECT_EQ(window.seatTable()->item(0, 6)->text(), "70.0");
    EXPECT_EQ(window.seatTable()->item(1, 6)->text(), "95.0");
    EXPECT_EQ(window.seatTable()->item(2, 6)->text(), "refused: not connected");
    // The running exercise is the one the sheet names.
    EXPECT_EQ(window.seatTable()->item(1, 4)->text(), QString::fromUtf8("开车"));
    EXPECT_EQ(window.seatTable()->item(2, 4)->text(), "");
    EXPECT_TRUE(std::filesystem::exists(window.lastCollection() / "class.csv"));
    QTableWidget* table = window.classTable();
    ASSERT_EQ(table->rowCount(), 2);
    table->sortItems(3, Qt::DescendingOrder);
    EXPECT_EQ(table->item(0, 0)->text(), "s2");

    // Only the selected seat when "all seats" is off, and without asking.
    window.allSeats()->setChecked(false);
    window.seatTable()->selectRow(1);
    window.Stop();
    EXPECT_EQ(asked, 2);
    // On the kept connection: no new one, no goodbye.
    ASSERT_TRUE(RunUntil(loop, [&] { return b.codes.size() >= 2; }));
    EXPECT_EQ(b.codes, (std::vector<int>{kTeacherFetchSheet, kTeacherStop}));
    EXPECT_EQ(a.codes, (std::vector<int>{kTeacherFetchSheet}));
    EXPECT_EQ(b.accepts, 1);
    EXPECT_EQ(window.seatTable()->item(1, 4)->text(), "");
    EXPECT_EQ(window.seatTable()->item(0, 4)->text(), QString::fromUtf8("开车"));

    // A start sent shows its exercise until the sheet says more.
    window.seatTable()->selectRow(0);
    window.Start();
    ASSERT_TRUE(RunUntil(loop, [&] { return a.codes.size() >= 2; }));
    EXPECT_EQ(a.codes.back(), kTeacherStart);
    EXPECT_EQ(window.seatTable()->item(0, 4)->text(), "0");
}

QStringList ButtonTexts(const QWidget& window) {
    QStringList texts;
    for (const QPushButton* b : window.findChildren<QPushButton*>()) texts << b->text();
    return texts;
}

TEST(ClassWindow, ShutdownOnlyWithTheSettingAndAfterASecondQuestion) {
    App();
    platform::QtLoop loop;
    SheetPort a(loop, Sheet(70.0)), b(loop, Sheet(95.0));
    testing_support::TempFolder folder;
    const std::vector<Seat> seats{{"127.0.0.1", a.listener.LocalPort(), "s1", "A"},
                                  {"127.0.0.1", b.listener.LocalPort(), "s2", "B"}};
    const auto connected = [](ClassWindow& w) {
        return RunUntil(w.loop(), [&] {
            return w.links().state(0) == LinkState::Connected &&
                   w.links().state(1) == LinkState::Connected;
        });
    };
    std::vector<QString> asked;
    std::vector<bool> answers;
    const auto answer = [&](const QString& question) {
        asked.push_back(question);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return yes;
    };
    {
        ClassWindow::Options options;
        options.collectRoot = folder.path();
        ClassWindow plain(loop, seats, options);
        plain.confirm = plain.confirmDestructive = answer;
        ASSERT_TRUE(connected(plain));
        EXPECT_FALSE(ButtonTexts(plain).contains("Shut down"));
        plain.allSeats()->setChecked(true);
        plain.Shutdown();
        EXPECT_TRUE(asked.empty());
    }
    ClassWindow::Options options;
    options.collectRoot = folder.path();
    options.offerShutdown = true;
    ClassWindow window(loop, seats, options);
    ASSERT_TRUE(connected(window));
    EXPECT_TRUE(ButtonTexts(window).contains("Shut down"));
    int questions = 0;
    window.confirm = [&](const QString& q) {
        ++questions;
        return answer(q);
    };
    window.confirmDestructive = [&](const QString& q) {
        questions += 10;
        return answer(q);
    };
    window.allSeats()->setChecked(true);
    answers = {true, false}; // the second question declined
    window.Shutdown();
    EXPECT_EQ(questions, 11);
    answers = {true, true};
    window.Shutdown();
    EXPECT_EQ(questions, 22);
    // A selected seat alone is asked twice too.
    window.allSeats()->setChecked(false);
    window.seatTable()->selectRow(0);
    answers = {true, true};
    window.Shutdown();
    EXPECT_EQ(questions, 33);
    ASSERT_TRUE(RunUntil(loop, [&] { return a.codes.size() >= 2 && !b.codes.empty(); }));
    RunUntil(
        loop, [] { return false; }, std::chrono::seconds(0));
    EXPECT_EQ(a.codes, (std::vector<int>{kTeacherShutdown, kTeacherShutdown}));
    EXPECT_EQ(b.codes, (std::vector<int>{kTeacherShutdown}));
}

} // namespace
} // namespace kestro::vorlanta
