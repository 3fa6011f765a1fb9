#include "torq/app/torq_app.h"

#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/qt/qt_loop.h"
#include "platform/text.h"
#include "torq/app/main_frame.h"

#include <QAction>
#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using kestro::torq::CTORQApp;

int FreePort() {
    return platform::FreeLoopbackPort();
}

class AppStart : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "app_start_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }
    void SetUp() override {
        std::string pattern = (fs::path(testing::TempDir()) / "torqstart_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        Save("XDG_RUNTIME_DIR", oldRuntime_);
        Save("KESTRO_WINDOW", oldWindow_);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        fs::create_directories(root_ / "map");
        std::ofstream(root_ / "map" / "FaultMenu.def", std::ios::binary)
            << platform::Utf8ToGbk("\t 甲醇闪蒸装置\n进料泵故障\n");
        std::ofstream(root_ / "map" / "graph.lst", std::ios::binary) << "";
    }
    void TearDown() override {
        Restore("XDG_RUNTIME_DIR", oldRuntime_);
        Restore("KESTRO_WINDOW", oldWindow_);
        fs::remove_all(root_);
    }
    static void Save(const char* name, std::optional<std::string>& to) {
        const char* value = std::getenv(name);
        if (value != nullptr) to = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    fs::path root_;
    std::optional<std::string> oldRuntime_, oldWindow_;
};

TEST_F(AppStart, TitleFromTheFaultMenuAndRefusedEngineEndsWithStatusOne) {
    platform::MessageCapture boxes;
    CTORQApp app({"127.0.0.1", std::to_string(FreePort())}, root_);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.frame().windowTitle().toStdString(), "甲醇闪蒸装置");
    EXPECT_EQ(app.frame().action(kestro::torq::FaultCommand(1))->text().toStdString(),
              "进料泵故障");
    EXPECT_TRUE(app.frame().registered());
    EXPECT_EQ(app.Run(), 1);
    ASSERT_FALSE(boxes.messages().empty());
    EXPECT_EQ(boxes.messages().back().caption, "TORQ1.0");
}

TEST_F(AppStart, NoHostAndPortAndNobodyToAskEndsWithStatusOne) {
    ::setenv("KESTRO_WINDOW", "hidden", 1);
    platform::MessageCapture boxes;
    CTORQApp app({"localhost"}, root_);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.exitStatus(), 1);
}

TEST_F(AppStart, MissingFaultMenuKeepsTheTitle) {
    fs::remove(root_ / "map" / "FaultMenu.def");
    EXPECT_EQ(kestro::torq::TitleFromFaultMenu(root_), "");
}

} // namespace
