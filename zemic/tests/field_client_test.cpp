// The field-view library's exports against the scripted engine: download, getters, refresh,
// operations, closing, and the ways InitSocket ends the calling process.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>

#include <unistd.h>

#include "link/tests/fake_engine.h"
#include "platform/event_loop.h"
#include "zemic/zemic.h"

namespace kestro::zemic {
namespace {

using link::testing::FakeEngine;

class FieldViewTest : public ::testing::Test {
protected:
    void SetUp() override { engine.SetCounts(3, 4, 5, 6); }
    void TearDown() override {
        ExitSocket();
        Turn([] { return false; }, 20);
    }

    // Turns the engine's loop and the library (every export handles its socket events) until
    // `done` holds or the bound is reached.
    bool Turn(const std::function<bool()>& done, int rounds = 2000) {
        for (int i = 0; i < rounds && !done(); ++i) {
            loop.RunOnce(std::chrono::milliseconds(1));
            IsDataInitialized();
        }
        return done();
    }

    bool ConnectAndDownload() {
        return InitSocket("127.0.0.1", engine.port()) && Turn([] { return IsDataInitialized(); });
    }

    platform::PollLoop loop;
    FakeEngine engine{loop};
};

TEST_F(FieldViewTest, GettersAreZeroUntilTheDownloadCompletes) {
    engine.stallOn = link::MSG_PMTS1; // the switch records never come
    ASSERT_TRUE(InitSocket("127.0.0.1", engine.port()));
    ASSERT_TRUE(Turn([this] { return engine.CountOf(link::MSG_PMTS1) > 0; }));
    Turn([] { return false; }, 20);
    EXPECT_FALSE(IsDataInitialized());
    EXPECT_EQ(GetRegNo("FIC1"), 0);
    EXPECT_EQ(GetRegPV(1), 0.0f);
    EXPECT_EQ(GetGaugPV(1), 0.0f);
    EXPECT_EQ(GetManuOpen(1), 0.0f);
    EXPECT_EQ(GetPumpOpen(1), 0);
}

TEST_F(FieldViewTest, DownloadJoinsAndGivesTheRecordsByNameAndNumber) {
    ASSERT_TRUE(ConnectAndDownload());
    ASSERT_TRUE(Turn([this] { return engine.CountOf(link::MSG_JOIN) == 1; }));
    EXPECT_EQ(GetRegNo("FIC2"), 2);
    EXPECT_EQ(GetRegNo("fic2"), 2); // letter case ignored
    EXPECT_EQ(GetGaugNo("ti4"), 4);
    EXPECT_EQ(GetManuNo("Hv5"), 5);
    EXPECT_EQ(GetPumpNo("p3"), 3);
    EXPECT_EQ(GetPumpNo("P7"), 0);
    EXPECT_EQ(GetPumpNo(nullptr), 0);
    EXPECT_FLOAT_EQ(GetRegPV(2), 12.0f);
    EXPECT_FLOAT_EQ(GetGaugPV(4), 304.0f);
    EXPECT_FLOAT_EQ(GetManuOpen(5), 0.5f);
    EXPECT_EQ(GetPumpOpen(3), 1);
    EXPECT_EQ(GetPumpOpen(2), 0);
}

TEST_F(FieldViewTest, NumbersOutsideTheTablesReturnZero) {
    ASSERT_TRUE(ConnectAndDownload());
    for (int n : {0, -1, 7, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(GetPumpOpen(n), 0);
        EXPECT_EQ(GetManuOpen(n), 0.0f);
        EXPECT_EQ(GetGaugPV(n), 0.0f);
        EXPECT_EQ(GetRegPV(n), 0.0f);
    }
    EXPECT_EQ(GetRegPV(4), 0.0f); // one past the 3 regulators
    EXPECT_EQ(GetGaugPV(5), 0.0f);
}

TEST_F(FieldViewTest, RefreshCallsWithinOneCycleSendOneRequest) {
    ASSERT_TRUE(ConnectAndDownload());
    engine.stallOn = link::MSG_REFRESH; // the cycle never completes
    for (int i = 0; i < 10; ++i) {
        RefreshData();
        Turn([] { return false; }, 5);
    }
    EXPECT_EQ(engine.CountOf(link::MSG_REFRESH), 1);
}

TEST_F(FieldViewTest, RefreshBringsTheEnginesNewValues) {
    ASSERT_TRUE(ConnectAndDownload());
    engine.gauges[1].PV = 42.5f;
    engine.switches[2].state = 1;
    RefreshData();
    ASSERT_TRUE(Turn([] { return GetGaugPV(1) == 42.5f; }));
    EXPECT_EQ(GetPumpOpen(2), 1);
}

TEST_F(FieldViewTest, SendIpMessageSendsAllFourFieldsAndUpdatesTheLocalCopy) {
    ASSERT_TRUE(ConnectAndDownload());
    ASSERT_TRUE(SendIPMessage(0, link::MSG_TSW_ON, 2, 0.0f));
    EXPECT_EQ(GetPumpOpen(2), 1);
    ASSERT_TRUE(SendIPMessage(0, link::MSG_MAN_VALUE, 3, 0.75f));
    EXPECT_FLOAT_EQ(GetManuOpen(3), 0.75f);
    ASSERT_TRUE(Turn([this] { return engine.CountOf(link::MSG_MAN_VALUE) == 1; }));
    const link::StationMessage& sent = engine.received.back();
    EXPECT_EQ(sent.close, 0);
    EXPECT_EQ(sent.index, 3);
    EXPECT_FLOAT_EQ(sent.value, 0.75f);
    EXPECT_EQ(engine.switches[2].state, 1);
    EXPECT_FLOAT_EQ(engine.manuals[3].value, 0.75f);
}

TEST_F(FieldViewTest, ExitSocketSendsTheClosingMessage) {
    ASSERT_TRUE(ConnectAndDownload());
    EXPECT_EQ(ExitSocket(), 0);
    ASSERT_TRUE(Turn([this] { return engine.peerClosed; }));
    ASSERT_FALSE(engine.received.empty());
    EXPECT_EQ(engine.received.back().close, 1);
    EXPECT_FALSE(SendIPMessage(0, link::MSG_TSW_ON, 1, 0.0f));
}

using FieldViewDeathTest = FieldViewTest;

TEST_F(FieldViewDeathTest, AnEmptyHostOrNoPortAsksAndCancelEndsTheProcess) {
    // Nobody to ask (hidden): the dialog's Cancel path, a failure.
    for (const auto& [host, port] :
         {std::pair<const char*, int>{"", 8000}, {"localhost", 0}, {nullptr, -5}}) {
        EXPECT_EXIT(
            {
                ::setenv("KESTRO_WINDOW", "hidden", 1);
                InitSocket(host, port);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
    }
}

TEST_F(FieldViewDeathTest, AFailedConnectSaysSoAndEndsTheProcess) {
    const std::uint16_t closed = platform::FreeLoopbackPort();
    EXPECT_EXIT(
        {
            InitSocket("127.0.0.1", closed);
            for (int i = 0; i < 2000; ++i) {
                IsDataInitialized();
                ::usleep(1000);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "ORVA1.1: 无法连接到服务器，程序将退出！");
}

} // namespace
} // namespace kestro::zemic
