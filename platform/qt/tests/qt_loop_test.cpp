/*
 * Tests the Qt event loop with real timers, descriptors and sockets. A fresh loop is built for
 * each test and turned by RunUntil, RunOnce or Run on the test's own thread, so handlers can
 * change plain locals without locks. Most checks wait for a condition instead of a fixed time,
 * which keeps them steady on a slow machine.
 */
#include "platform/qt/qt_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::QtLoop;

class QtLoopTest : public testing::Test {
protected:
    // Runs before the first fixture object is built, so the application exists when the member
    // loop is constructed.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt_loop_test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    }
    // Runs the loop until `done` or a generous limit (a hang fails instead of blocking).
    template <class Done> bool RunUntil(Done done) {
        // A turn waits at most 100 ms, so the limit is looked at again even when no event arrives.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < limit) loop.RunOnce(100ms);
        // Asked once more, so a condition met in the last turn still counts.
        return done();
    }
    QtLoop loop;
};

TEST_F(QtLoopTest, PostedRequestsRunInOrderAndMayPostMore) {
    std::vector<int> order;
    loop.Post([&] { order.push_back(1); });
    loop.Post([&] {
        order.push_back(2);
        loop.Post([&] { order.push_back(4); });
    });
    // Queued before the loop turns, so 3 stands ahead of the 4 that the second request adds while
    // it runs.
    loop.Post([&] { order.push_back(3); });
    ASSERT_TRUE(RunUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(QtLoopTest, TimerTicksWithItsIdUntilKilledFromItsHandler) {
    std::vector<int> ticks;
    loop.SetTimer(7, 1ms, [&](int id) {
        ticks.push_back(id);
        // The timer is removed while its own handler is still executing, which the loop has to
        // survive.
        if (ticks.size() == 3) loop.KillTimer(7);
    });
    ASSERT_TRUE(RunUntil([&] { return ticks.size() >= 3; }));
    EXPECT_FALSE(loop.HasTimer(7));
    // Room for about twenty more ticks of 1 ms, had the timer not been killed.
    loop.RunOnce(20ms);
    EXPECT_EQ(ticks, (std::vector<int>{7, 7, 7}));
}

TEST_F(QtLoopTest, SettingAnIdAgainReplacesTheHandlerAndRestartsTheSchedule) {
    int first = 0, second = 0;
    loop.SetTimer(1, 1h, [&](int) { ++first; });
    // A copy of the first deadline, about an hour ahead; setting the timer again does not change
    // it.
    const auto far = *loop.NextDeadline(1);
    loop.SetTimer(1, 1ms, [&](int) { ++second; });
    EXPECT_LT(*loop.NextDeadline(1), far);
    ASSERT_TRUE(RunUntil([&] { return second > 0; }));
    EXPECT_EQ(first, 0);
}

TEST_F(QtLoopTest, ALateTickDoesNotBurst) {
    std::vector<std::chrono::steady_clock::time_point> deadlines;
    int ticks = 0;
    loop.SetTimer(3, 50ms, [&](int) {
        ++ticks;
        // Read inside the handler, so this is the deadline of the following tick, already moved on
        // from the current one.
        deadlines.push_back(*loop.NextDeadline(3));
    });
    ASSERT_TRUE(RunUntil([&] { return ticks >= 1; }));
    // Blocking for several intervals gives one tick, then a schedule from now.
    ::usleep(200 * 1000);
    const int before = ticks;
    loop.RunOnce(0ms);
    EXPECT_EQ(ticks, before + 1);
    // The 200 ms sleep runs past about four deadlines of 50 ms. Adding one interval to the last
    // deadline would still give a time in the past, so a later one shows that the schedule
    // restarted from now.
    EXPECT_GT(deadlines.back(), std::chrono::steady_clock::now());
}

TEST_F(QtLoopTest, WatchedSocketPairReportsDataAndHangUpAsReadable) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    std::string received;
    bool hungUp = false;
    loop.WatchFd(fds[0], true, false, [&](bool readable, bool) {
        ASSERT_TRUE(readable);
        char buffer[64];
        const long n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        // A read of 0 means the other end has closed. Such a socket stays readable, so without
        // UnwatchFd the handler would be called again and again.
        if (n == 0) {
            hungUp = true;
            loop.UnwatchFd(fds[0]);
        }
    });
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    ASSERT_TRUE(RunUntil([&] { return received == "abc"; }));
    ::close(fds[1]);
    ASSERT_TRUE(RunUntil([&] { return hungUp; }));
    EXPECT_FALSE(loop.IsWatching(fds[0]));
    ::close(fds[0]);
}

TEST_F(QtLoopTest, WritableInterestCanBeDroppedByWatchingAgain) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    int writableCalls = 0;
    loop.WatchFd(fds[0], true, true, [&](bool, bool writable) {
        if (writable) ++writableCalls;
        // The handler replaces itself while running. Its successor adds 100 for a writable call,
        // so a leftover write interest would show as 101 instead of 1.
        loop.WatchFd(fds[0], true, false, [&](bool, bool w) { writableCalls += w ? 100 : 0; });
    });
    ASSERT_TRUE(RunUntil([&] { return writableCalls > 0; }));
    // An idle socket stays writable, so an interest not dropped would fire in this turn.
    loop.RunOnce(20ms);
    EXPECT_EQ(writableCalls, 1);
    // Unwatched before closing, so the loop does not hold on to a descriptor number the system may
    // hand out again.
    loop.UnwatchFd(fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(QtLoopTest, AsyncSocketsTalkOverLoopback) {
    platform::AsyncSocket listener(loop);
    // Port 0 lets the system pick a free port, which LocalPort then tells the client.
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    std::unique_ptr<platform::AsyncSocket> server;
    listener.onAccept = [&] { server = listener.Accept(); };
    platform::AsyncSocket client(loop);
    int connectResult = -1;
    client.onConnect = [&](int error) { connectResult = error; };
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
    // Waits for both ends, since the client can be connected before the listener has accepted.
    ASSERT_TRUE(RunUntil([&] { return server != nullptr && connectResult == 0; }));

    std::string received;
    server->onReceive = [&] {
        char buffer[16];
        const long n = server->Receive(buffer, sizeof buffer);
        // Appended, because a stream may deliver the five bytes in more than one piece.
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    };
    int closed = -1;
    server->onClose = [&](int error) { closed = error; };
    ASSERT_EQ(client.Send("hello", 5), 5);
    ASSERT_TRUE(RunUntil([&] { return received == "hello"; }));
    client.Close();
    // 0 is an orderly close by the peer; the starting value -1 means that onClose has not run.
    ASSERT_TRUE(RunUntil([&] { return closed == 0; }));
}

TEST_F(QtLoopTest, QuitEndsRunWithItsStatusAlsoWhenCalledBeforeRun) {
    // No Run is active yet, so the status must be kept for the next one. The 5 from the second Run
    // shows that the first used it up.
    loop.Quit(3);
    EXPECT_EQ(loop.Run(), 3);
    loop.Post([&] { loop.Quit(5); });
    EXPECT_EQ(loop.Run(), 5);
    loop.SetTimer(1, 1ms, [&](int) { loop.Quit(6); });
    EXPECT_EQ(loop.Run(), 6);
}

TEST_F(QtLoopTest, RunOnceReportsWhetherAHandlerRan) {
    EXPECT_FALSE(loop.RunOnce(0ms));
    EXPECT_FALSE(loop.RunOnce(5ms));
    loop.Post([] {});
    // An empty request counts too: the result tells that a handler ran, not that it did something.
    EXPECT_TRUE(loop.RunOnce(0ms));
}

} // namespace
