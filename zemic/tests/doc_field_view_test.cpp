// The field-view library against the engine itself: the test plant with its station server on a
// poll loop of this thread, a second station (the shared client) beside the library.

#include <gtest/gtest.h>

#include <functional>

#include "link/station_client.h"
#include "link/tests/server_test_support.h"
#include "zemic/zemic.h"

namespace kestro {
namespace {

using testing_support::ElementCounts;
using testing_support::ServerDocTest;

class FieldViewEngineTest : public ServerDocTest {
protected:
    void SetUp() override {
        ServerDocTest::SetUp();
        UseCounts(ElementCounts{2, 3, 4, 5});
        LoadWithServer();
        other = std::make_unique<link::StationClient>(loop);
    }
    void TearDown() override {
        ExitSocket();
        Turn([] { return false; }, 20);
        other.reset();
        ServerDocTest::TearDown();
    }

    bool Turn(const std::function<bool()>& done, int rounds = 3000) {
        for (int i = 0; i < rounds && !done(); ++i) {
            loop.RunOnce(std::chrono::milliseconds(1));
            IsDataInitialized(); // the library's own events
        }
        return done();
    }

    void JoinBoth() {
        ASSERT_TRUE(InitSocket("127.0.0.1", port()));
        ASSERT_TRUE(other->Connect("127.0.0.1", static_cast<std::uint16_t>(port())));
        ASSERT_TRUE(Turn([this] { return IsDataInitialized() && other->downloaded(); }));
        // Both have joined once the server holds both and has taken the joins.
        ASSERT_TRUE(WaitForConnections(2));
        Turn([] { return false; }, 50);
    }

    std::unique_ptr<link::StationClient> other;
};

TEST_F(FieldViewEngineTest, AnotherStationsChangeShowsAfterTheNextRefresh) {
    JoinBoth();
    const int manual = GetManuNo("m0002");
    ASSERT_EQ(manual, 2);
    ASSERT_TRUE(other->SetManual(manual, 0.625f));
    ASSERT_TRUE(Turn([&] {
        RefreshData();
        return GetManuOpen(manual) == 0.625f;
    }));
}

TEST_F(FieldViewEngineTest, AnOperationReachesTheEngineAndTheOtherStation) {
    JoinBoth();
    const int pump = GetPumpNo("s0003");
    ASSERT_EQ(pump, 3);
    int forwarded = 0;
    other->onOperation = [&](const link::StationMessage& m) {
        if (m.code == link::MSG_TSW_ON && m.index == pump) ++forwarded;
    };
    ASSERT_TRUE(SendIPMessage(0, link::MSG_TSW_ON, pump, 0.0f));
    // The other station gets it behind its next refresh.
    ASSERT_TRUE(Turn([&] {
        other->Refresh();
        return forwarded == 1;
    }));
    EXPECT_EQ(other->switches[static_cast<std::size_t>(pump)].state, 1);
    EXPECT_EQ(GetPumpOpen(pump), 1);
}

TEST_F(FieldViewEngineTest, ExitSocketMakesTheEngineDropTheConnection) {
    JoinBoth();
    EXPECT_EQ(ExitSocket(), 0);
    EXPECT_TRUE(WaitForConnections(1));
}

} // namespace
} // namespace kestro
