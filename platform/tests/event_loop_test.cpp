/*
 * Exercises the poll loop, the sockets that run on it and the receiver that cuts a byte stream
 * into units. The tests turn the loop by hand with RunOnce or RunUntil, so handlers run on the
 * test's own thread and can change local variables without locks. Socket results arrive through
 * handlers, which are therefore set before the step that triggers them, and the loop must then be
 * run until they fire. Real loopback connections and short sleeps are used; where timing matters,
 * the checks compare order or lower bounds instead of exact durations.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <thread>

#include "engine/core/tests/support/allocation_counter.h"
#include "test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;

// Runs the loop until `done` holds; false when it never did (a bound, not a timing check).
template <typename Done> bool RunUntil(PollLoop& loop, Done done) {
    // At most 1000 rounds, each waiting up to 10 ms, so a condition that never holds gives up
    // after about 10 s when the loop is idle.
    for (int i = 0; i < 1000 && !done(); ++i) loop.RunOnce(10ms);
    return done();
}

// An absent id gives ids.size(), so a result below the size means that the timer has fired.
std::size_t FirstIndex(const std::vector<int>& ids, int id) {
    return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

// A tick of a loop with timers and watched sockets allocates nothing: the poll vectors and the
// due timers are kept from one iteration to the next.
TEST(PollLoopIterations, AllocateNothingOnceWarm) {
    PollLoop loop;
    int ticks = 0;
    loop.SetTimer(1, 1ms, [&](int) { ++ticks; });
    loop.SetTimer(2, 1ms, [&](int) { ++ticks; });
    AsyncSocket listener(loop);
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    // These rounds let the kept vectors grow to their working size before the counter starts;
    // allocations made here are not counted.
    for (int i = 0; i < 5; ++i) loop.RunOnce(5ms);
    kestro::testing_support::AllocationCounter counter;
    for (int i = 0; i < 20; ++i) loop.RunOnce(5ms);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(ticks, 0);
}

TEST(PollLoopTimers, FireInIntervalOrder) {
    PollLoop loop;
    std::vector<int> fired;
    const auto record = [&](int id) { fired.push_back(id); };
    // Set in the order 3, 1, 2, so firing in the order of setting would fail the test.
    loop.SetTimer(3, 30ms, record);
    loop.SetTimer(1, 10ms, record);
    loop.SetTimer(2, 20ms, record);
    ASSERT_TRUE(RunUntil(loop, [&] { return FirstIndex(fired, 3) < fired.size(); }));
    EXPECT_LT(FirstIndex(fired, 1), FirstIndex(fired, 2));
    EXPECT_LT(FirstIndex(fired, 2), FirstIndex(fired, 3));
}

TEST(PollLoopTimers, KilledTimerStaysSilentAndSettingAgainReplaces) {
    PollLoop loop;
    std::vector<std::string> fired;
    loop.SetTimer(1, 5ms, [&](int) { fired.push_back("old"); });
    loop.KillTimer(1);
    // Sleeping past the 5 ms deadline makes the timer due, had it survived; a round without
    // waiting is then enough to show its silence.
    std::this_thread::sleep_for(15ms);
    loop.RunOnce(0ms);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(loop.HasTimer(1));

    loop.SetTimer(1, 5ms, [&](int) { fired.push_back("first"); });
    // The same id replaces the handler above, so "first" must never be recorded.
    loop.SetTimer(1, 5ms, [&](int id) {
        fired.push_back("new");
        loop.KillTimer(id); // a handler may kill its own timer
    });
    ASSERT_TRUE(RunUntil(loop, [&] { return !fired.empty(); }));
    // A timer still alive would be due again by now and add a second "new".
    std::this_thread::sleep_for(15ms);
    loop.RunOnce(0ms);
    EXPECT_EQ(fired, std::vector<std::string>{"new"});
}

TEST(PollLoopTimers, HandlerMayKillATimerDueInTheSameRound) {
    PollLoop loop;
    std::vector<int> fired;
    // Timer 2 is already due when this handler kills it, so the loop has to check that a due timer
    // still exists before calling it.
    loop.SetTimer(1, 5ms, [&](int id) {
        fired.push_back(id);
        loop.KillTimer(2);
    });
    loop.SetTimer(2, 5ms, [&](int id) { fired.push_back(id); });
    std::this_thread::sleep_for(20ms); // both due now; 1 has the earlier deadline
    loop.RunOnce(0ms);
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST(PollLoopTimers, LateTickRestartsTheScheduleInsteadOfBursting) {
    PollLoop loop;
    int ticks = 0;
    loop.SetTimer(7, 20ms, [&](int) { ++ticks; });
    // Deadlines at 20, 40 and 60 ms have passed, yet one tick is expected; the next deadline is
    // then at least 95 ms after the start, not 80.
    std::this_thread::sleep_for(75ms); // three deadlines missed
    const auto beforeTick = std::chrono::steady_clock::now();
    loop.RunOnce(0ms);
    EXPECT_EQ(ticks, 1);
    const auto next = loop.NextDeadline(7);
    ASSERT_TRUE(next);
    EXPECT_GE(*next, beforeTick + 20ms); // from now, not from the missed deadlines
}

TEST(PollLoopTimers, OnTimeTickKeepsTheGrid) {
    PollLoop loop;
    std::optional<std::chrono::steady_clock::time_point> tickTime;
    loop.SetTimer(1, 50ms, [&](int) { tickTime = std::chrono::steady_clock::now(); });
    // Read before the loop runs, since the tick moves the deadline on. A tick 3 ms late must give
    // first + 50 ms, not first + 53 ms, so small delays do not add up.
    const auto first = *loop.NextDeadline(1);
    ASSERT_TRUE(RunUntil(loop, [&] { return tickTime.has_value(); }));
    // The exact check below applies only to a tick less than one interval late; on a slow machine
    // a later one restarts the schedule.
    EXPECT_GE(*tickTime, first);
    // A tick within its interval keeps the schedule: next = last deadline + interval.
    if (*tickTime < first + 50ms) {
        EXPECT_EQ(*loop.NextDeadline(1), first + 50ms);
    }
}

TEST(PollLoopPost, RunsInOrderOnALaterIteration) {
    PollLoop loop;
    std::vector<char> order;
    loop.Post([&] {
        order.push_back('a');
        loop.Post([&] { order.push_back('c'); });
    });
    loop.Post([&] { order.push_back('b'); });
    // The task that adds 'c' is posted while this round runs, so it waits for the next one; a task
    // that keeps posting itself thus cannot hold up a round. The result is true when work was done
    // and false once the queue is empty.
    EXPECT_TRUE(loop.RunOnce(0ms));
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
    EXPECT_TRUE(loop.RunOnce(0ms));
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'c'}));
    EXPECT_FALSE(loop.RunOnce(0ms));
}

TEST(PollLoopPost, QuitEndsRunWithItsStatus) {
    PollLoop loop;
    // Quit is called from a task posted by another task, so Run must go on past its first round
    // before it ends with 5.
    loop.Post([&] { loop.Post([&] { loop.Quit(5); }); });
    EXPECT_EQ(loop.Run(), 5);
    loop.Post([&] { loop.Quit(0); });
    EXPECT_EQ(loop.Run(), 0); // the loop can run again
}

struct PieceRow {
    const char* name;
    std::vector<std::size_t> pieces; // sizes of the pieces fed, in order
    std::size_t unit;
    friend void PrintTo(const PieceRow& row, std::ostream* os) { *os << row.name; }
};

class UnitReceiverPieces : public testing::TestWithParam<PieceRow> {};

// Whatever the piece sizes, the units must be the stream cut at multiples of the unit size, with
// the rest kept in the buffer. For TailLeftOver, 16 + 20 = 36 bytes give 36 / 16 = 2 units and
// leave 4 bytes.
TEST_P(UnitReceiverPieces, DeliversEveryWholeUnitOnce) {
    const PieceRow& row = GetParam();
    const std::size_t total = std::accumulate(row.pieces.begin(), row.pieces.end(), std::size_t{0});
    std::vector<std::uint8_t> stream(total);
    // Counting bytes, wrapping after 255, make a shifted or repeated piece visible in the
    // comparison.
    std::iota(stream.begin(), stream.end(), std::uint8_t{0});

    UnitReceiver receiver(row.unit);
    std::vector<std::vector<std::uint8_t>> units;
    std::size_t offset = 0;
    for (std::size_t piece : row.pieces) {
        receiver.Feed(stream.data() + offset, piece, [&](std::span<const std::uint8_t> unit) {
            // The span only views the bytes, so each unit is copied to outlast the call.
            units.emplace_back(unit.begin(), unit.end());
        });
        offset += piece;
    }
    ASSERT_EQ(units.size(), total / row.unit);
    for (std::size_t i = 0; i < units.size(); ++i)
        EXPECT_EQ(units[i], std::vector<std::uint8_t>(stream.begin() + i * row.unit,
                                                      stream.begin() + (i + 1) * row.unit));
    EXPECT_EQ(receiver.buffered(), total % row.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnitReceiverPieces,
    testing::Values(PieceRow{"ThreePieces", {5, 7, 4}, 16},
                    PieceRow{"ByteByByte", std::vector<std::size_t>(48, 1), 16},
                    PieceRow{"SeveralUnitsInOnePiece", {40}, 16},
                    PieceRow{"EmptyPieces", {0, 16, 0}, 16},
                    PieceRow{"LargeUnitAcrossPieces", {3000, 5000, 2000}, 10000},
                    PieceRow{"TailLeftOver", {16, 20}, 16}),
    [](const testing::TestParamInfo<PieceRow>& row) { return row.param.name; });

TEST(UnitReceiver, HandlerChoosesTheNextSizeAndZeroPauses) {
    // A 4-byte header giving the size of the body that follows, then a pause.
    UnitReceiver receiver(4);
    std::vector<std::string> units;
    // The explicit length 4 keeps the zero bytes, at which a plain C string would end.
    const std::string stream = std::string("\x03\0\0\0", 4) + "abc" + "rest";
    receiver.Feed(stream.data(), stream.size(), [&](std::span<const std::uint8_t> unit) {
        units.emplace_back(unit.begin(), unit.end());
        // The first unit's byte 3 asks for a 3-byte body; after "abc" the size 0 stops delivery,
        // so the 4 bytes of "rest" stay buffered though they came in the same Feed.
        receiver.Expect(units.size() == 1 ? unit[0] : 0);
    });
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1], "abc");
    EXPECT_EQ(receiver.buffered(), 4u);
    receiver.Expect(2);
    // Feeding nothing delivers what is already buffered. The size 2 holds until changed, so "rest"
    // comes out as "re" and "st".
    receiver.Feed(nullptr, 0, [&](std::span<const std::uint8_t> unit) {
        units.emplace_back(unit.begin(), unit.end());
    });
    EXPECT_EQ(units, (std::vector<std::string>{std::string("\x03\0\0\0", 4), "abc", "re", "st"}));
}

// A listening socket and a connected client/server pair on loopback.
class SocketTest : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, which LocalPort then reports, so parallel runs
        // do not collide.
        ASSERT_TRUE(listener_.Listen(0));
        ASSERT_NE(listener_.LocalPort(), 0);
        listener_.onAccept = [&] { server_ = listener_.Accept(); };
        client_.onConnect = [&](int error) { connectError_ = error; };
        // Connect only starts the connection; the outcome comes through onConnect while the loop
        // runs.
        ASSERT_TRUE(client_.Connect("127.0.0.1", listener_.LocalPort()));
        ASSERT_TRUE(RunUntil(loop_, [&] { return server_ && connectError_ == 0; }));
    }

    // Declared before the sockets so that it is destroyed after them, as they are built on it.
    PollLoop loop_;
    ScopedEnv listen_{"KESTRO_LISTEN", std::nullopt};
    AsyncSocket listener_{loop_};
    AsyncSocket client_{loop_};
    std::unique_ptr<AsyncSocket> server_;
    // -1 means no outcome yet, so 0 can stand for a finished connection.
    int connectError_ = -1;
};

TEST_F(SocketTest, UnitInThreePiecesArrivesWholeOnce) {
    UnitReceiver receiver(16);
    std::vector<std::string> units;
    server_->onReceive = [&] {
        receiver.Feed(*server_, [&](std::span<const std::uint8_t> unit) {
            units.emplace_back(unit.begin(), unit.end());
        });
    };
    const std::string message = "0123456789ABCDEF";
    // Pairs of offset and size: the pieces end at bytes 5, 12 and 16, so only the last one
    // completes the unit.
    for (auto [from, size] : {std::pair{0, 5}, std::pair{5, 7}, std::pair{12, 4}}) {
        ASSERT_EQ(client_.Send(message.data() + from, size), size);
        // Let each piece arrive on its own.
        for (int i = 0; i < 5; ++i) loop_.RunOnce(2ms);
        if (from + size < 16) {
            EXPECT_TRUE(units.empty());
        }
    }
    ASSERT_TRUE(RunUntil(loop_, [&] { return !units.empty(); }));
    // Further rounds would reveal a unit delivered twice.
    for (int i = 0; i < 5; ++i) loop_.RunOnce(2ms);
    EXPECT_EQ(units, std::vector<std::string>{message});
}

TEST_F(SocketTest, SendQueuesWhatTheKernelDoesNotTake) {
    std::string big(16u << 20, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 4096 makes neighbouring 4096-byte blocks
    // differ, so swapped blocks show up.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    // Send reports the full 8 MiB as accepted although the kernel takes only part of it; the rest
    // waits in the socket and goes out as the loop runs.
    ASSERT_EQ(client_.Send(big.data(), big.size() / 2), static_cast<long>(big.size() / 2));
    ASSERT_EQ(client_.Send(big.data() + big.size() / 2, big.size() / 2),
              static_cast<long>(big.size() / 2));
    EXPECT_GT(client_.pendingSend(), 0u); // nobody has read yet

    std::string received;
    server_->onReceive = [&] {
        char chunk[65536];
        long n;
        while ((n = server_->Receive(chunk, sizeof chunk)) > 0) received.append(chunk, n);
    };
    ASSERT_TRUE(RunUntil(loop_, [&] { return received.size() == big.size(); }));
    // A plain comparison keeps a failure from printing two 16 MiB strings.
    EXPECT_TRUE(received == big);
    EXPECT_EQ(client_.pendingSend(), 0u);
}

TEST_F(SocketTest, PeerCloseIsReportedOnceAndTheHandlerMayDestroyTheSocket) {
    int closes = 0;
    int closeError = -1;
    server_->onClose = [&](int error) {
        ++closes;
        closeError = error;
        // This destroys the socket and with it the handler being run, so it comes last and nothing
        // captured is used afterwards.
        server_.reset();
    };
    client_.Close();
    ASSERT_TRUE(RunUntil(loop_, [&] { return closes > 0; }));
    for (int i = 0; i < 5; ++i) loop_.RunOnce(1ms);
    EXPECT_EQ(closes, 1);
    // Error 0 marks an orderly close by the peer.
    EXPECT_EQ(closeError, 0);
    EXPECT_EQ(client_.Send("x", 1), -1);
}

TEST(AsyncSocketConnect, RefusedConnectionReportsItsError) {
    PollLoop loop;
    std::uint16_t port;
    {
        AsyncSocket probe(loop);
        ASSERT_TRUE(probe.Listen(0));
        // The probe closes at the end of this block, which leaves a port that was just free and
        // has no listener.
        port = probe.LocalPort();
    }
    AsyncSocket client(loop);
    int error = 0;
    client.onConnect = [&](int e) { error = e; };
    // Starting succeeds even here; the refusal arrives later through onConnect, and the socket is
    // closed by then.
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    ASSERT_TRUE(RunUntil(loop, [&] { return error != 0; }));
    EXPECT_EQ(error, ECONNREFUSED);
    EXPECT_FALSE(client.isOpen());
}

TEST(AsyncSocketListen, AddressComesFromTheSetting) {
    PollLoop loop;
    {
        ScopedEnv setting("KESTRO_LISTEN", "not-an-address");
        AsyncSocket listener(loop);
        EXPECT_FALSE(listener.Listen(0));
    }
    ScopedEnv setting("KESTRO_LISTEN", "127.0.0.2");
    AsyncSocket listener(loop);
    ASSERT_TRUE(listener.Listen(0));
    std::unique_ptr<AsyncSocket> accepted;
    listener.onAccept = [&] { accepted = listener.Accept(); };
    AsyncSocket wrong(loop), right(loop);
    // Each starts at a value that its expected outcome must change, so the wait cannot end before
    // both handlers have run.
    int wrongError = 0, rightError = -1;
    wrong.onConnect = [&](int e) { wrongError = e; };
    right.onConnect = [&](int e) { rightError = e; };
    ASSERT_TRUE(wrong.Connect("127.0.0.1", listener.LocalPort()));
    ASSERT_TRUE(right.Connect("127.0.0.2", listener.LocalPort()));
    ASSERT_TRUE(RunUntil(loop, [&] { return wrongError != 0 && rightError == 0 && accepted; }));
    EXPECT_EQ(wrongError, ECONNREFUSED);
}

TEST(AsyncSocketState, OperationsOnClosedSocketsFail) {
    PollLoop loop;
    AsyncSocket socket(loop);
    char c;
    EXPECT_EQ(socket.Send("x", 1), -1);
    EXPECT_EQ(socket.Receive(&c, 1), -1);
    EXPECT_EQ(socket.Accept(), nullptr);
    EXPECT_EQ(socket.LocalPort(), 0);
    // Names under .invalid never resolve, so Connect fails at once instead of reporting through
    // onConnect.
    EXPECT_FALSE(socket.Connect("no-such-host.invalid", 1));
}

TEST(ResolveHostIpv4, DottedAddressesStayNamesAreLookedUpUnknownNamesAreEmpty) {
    EXPECT_EQ(ResolveHostIpv4("10.1.2.3"), "10.1.2.3");
    // rfind with position 0 matches only at the start, so any 127.x address is accepted.
    EXPECT_EQ(ResolveHostIpv4("localhost").rfind("127.", 0), 0u);
    EXPECT_EQ(ResolveHostIpv4("no-such-host.invalid"), "");
    EXPECT_EQ(ResolveHostIpv4(""), "");
}

} // namespace
} // namespace platform
