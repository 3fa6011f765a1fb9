// The station client against the engine itself: the test plant loaded with its station server
// on a poll loop of this thread, the client on the same loop.

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/contract/commands.h"
#include "link/station_client.h"
#include "link/tests/server_test_support.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {
namespace {

using link::StationClient;
using testing_support::ElementCounts;
using testing_support::ServerDocTest;

// Runs the station client against a loaded engine on one poll loop in one thread, so socket
// traffic moves only while a test turns that loop. After LoadWithServer, Join connects a Station,
// whose callbacks count events and keep texts, and returns once the server counts it as joined.
// The tests then compare the client's tables with the engine's, or change something through one
// station and look for the effect in the engine or at another station. RefreshOnce matters for the
// second kind, because a forwarded operation goes out only after the receiving station completes a
// refresh.
template <class T> std::string Bytes(const T* first, int count) {
    return std::string(reinterpret_cast<const char*>(first),
                       static_cast<std::size_t>(count) * sizeof(T));
}

class ClientEngineTest : public ServerDocTest {
protected:
    void TearDown() override {
        // Members of the fixture are destroyed only after TearDown, so without this the clients
        // would still exist when the base tears down. A client that is still connected sends its
        // closing message from its destructor.
        stations.clear(); // before the engine and its loop
        ServerDocTest::TearDown();
    }

    // The callbacks capture this, so a Station must keep its address for as long as its client
    // lives.
    struct Station {
        explicit Station(platform::PollLoop& loop) : client(loop) {
            client.onDownloaded = [this] { ++downloads; };
            client.onRefreshed = [this] { ++refreshes; };
            client.onOperation = [this](const link::StationMessage&) { ++operations; };
            client.onSheet = [this](const std::string& text, bool) { sheet = text; };
            client.onClosed = [this] { closed = true; };
            client.onError = [this](const std::string& text, const std::string&) {
                // Errors arrive as GBK and are kept as UTF-8, the caption being dropped; a test
                // only needs to see whether the list is empty.
                errors.push_back(platform::GbkToUtf8(text));
            };
        }
        StationClient client;
        int downloads = 0;
        int refreshes = 0;
        int operations = 0;
        bool closed = false;
        // No value means that no sheet has arrived yet, which differs from a sheet that arrived
        // empty.
        std::optional<std::string> sheet;
        std::vector<std::string> errors;
    };

    // Asks done before every round and once more at the end, so done must have no side effects.
    // The limit of 10000 rounds makes a condition that never comes true fail the test instead of
    // hanging it.
    bool Turn(const std::function<bool()>& done) {
        for (int round = 0; round < 10000 && !done(); ++round)
            loop.RunOnce(std::chrono::milliseconds(2));
        return done();
    }

    Station& Join() {
        stations.push_back(std::make_unique<Station>(loop));
        Station& s = *stations.back();
        EXPECT_TRUE(s.client.Connect("127.0.0.1", static_cast<std::uint16_t>(port())));
        // An error ends the wait early, so a refused connection is reported at once and not after
        // all rounds.
        EXPECT_TRUE(Turn([&] { return s.downloads == 1 || !s.errors.empty(); }));
        EXPECT_TRUE(s.errors.empty());
        // The join is handled before the test goes on.
        EXPECT_TRUE(Turn([&] {
            for (std::size_t i = 0; i < server().connectionCount(); ++i)
                if (!server().connection(i).joined) return false;
            // The loop above passes when the server has no connection yet, so the count is checked
            // too. It also means that no station joined earlier may have left before the next
            // Join.
            return server().connectionCount() == stations.size();
        }));
        return s;
    }

    bool RefreshOnce(Station& s) {
        // Compares with the count before the request, so it works for any cycle and not just the
        // first. Refresh returns false while another transfer runs, and then nothing is waited
        // for.
        const int before = s.refreshes;
        return s.client.Refresh() && Turn([&] { return s.refreshes > before; });
    }

    // Held by pointer so that a reference returned by Join stays valid when a later Join makes the
    // vector grow.
    std::vector<std::unique_ptr<Station>> stations;
};

struct CountsRow {
    const char* name;
    ElementCounts counts;
};

class ClientEngineDownloadTest : public ClientEngineTest,
                                 public ::testing::WithParamInterface<CountsRow> {};

TEST_P(ClientEngineDownloadTest, TablesEqualTheEnginesAndRefreshFollowsTheModel) {
    UseCounts(GetParam().counts);
    LoadWithServer();
    Station& s = Join();
    const ControlElements& e = doc().elements;
    StationClient& c = s.client;
    ASSERT_EQ(c.regCount(), e.regulators.table.count);
    ASSERT_EQ(c.gaugeCount(), e.gauges.count);
    ASSERT_EQ(c.manualCount(), e.manuals.count);
    ASSERT_EQ(c.switchCount(), e.switches.count);
    // Both tables are 1-based, so the comparison starts behind the spare record 0.
    EXPECT_EQ(Bytes(c.regulators.data() + 1, c.regCount()),
              Bytes(e.regulators.table.rec.data() + 1, c.regCount()));
    EXPECT_EQ(Bytes(c.gauges.data() + 1, c.gaugeCount()),
              Bytes(e.gauges.rec.data() + 1, c.gaugeCount()));
    EXPECT_EQ(Bytes(c.manuals.data() + 1, c.manualCount()),
              Bytes(e.manuals.rec.data() + 1, c.manualCount()));
    for (int i = 1; i <= c.switchCount(); ++i) {
        const link::LinkSwitchRecord& r = c.switches[i];
        // The name is measured with a bound because it may fill its array without a terminating
        // null.
        EXPECT_EQ(std::string(r.name, strnlen(r.name, sizeof r.name)), e.switches.NameOf(i));
        EXPECT_EQ(r.state, e.switches.Read(i));
    }

    Ticks(3);
    ASSERT_TRUE(RefreshOnce(s));
    for (int i = 1; i <= c.regCount(); ++i) {
        EXPECT_EQ(c.regulators[i].PV, e.regulators.table.rec[i].PV);
        if (c.regulators[i].auto_ != 0) {
            EXPECT_EQ(c.regulators[i].MV, e.regulators.table.rec[i].MV);
        }
    }
    for (int i = 1; i <= c.gaugeCount(); ++i) EXPECT_EQ(c.gauges[i].PV, e.gauges.rec[i].PV);
    for (int i = 1; i <= c.manualCount(); ++i)
        EXPECT_EQ(c.manuals[i].value, e.manuals.rec[i].value);
}

// RefreshOf257 gives 2 x 100 regulator values (PV and MV) + 50 gauges + 6 manuals + 1 switch =
// 257, one more than the 256 values of a chunk, so the client has to ask for a second chunk.
INSTANTIATE_TEST_SUITE_P(Counts, ClientEngineDownloadTest,
                         ::testing::Values(CountsRow{"AllCountsZero", {0, 0, 0, 0}},
                                           CountsRow{"TwelveRegulators", {12, 19, 65, 79}},
                                           CountsRow{"TwentyTwoRegulators", {22, 18, 64, 78}},
                                           CountsRow{"RefreshOf257", {100, 50, 6, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientEngineTest, OperationOfOneStationReachesTheOtherAfterItsRefresh) {
    UseCounts({3, 1, 2, 2});
    LoadWithServer();
    Station& a = Join();
    Station& b = Join();
    ASSERT_TRUE(a.client.SetRegSV(2, 42.0f));
    ASSERT_TRUE(a.client.SetManual(1, 0.3f));
    // Both messages travel on one connection and arrive in order, so once the second has taken
    // effect the first has too.
    ASSERT_TRUE(Turn([&] { return doc().elements.manuals.rec[1].value == 0.3f; }));
    EXPECT_EQ(doc().elements.regulators.table.rec[2].SV, 42.0f);
    // One forwarded operation per completed refresh of b.
    ASSERT_TRUE(RefreshOnce(b));
    // The forwarded message follows the refresh block, so it may still be under way when
    // RefreshOnce returns.
    ASSERT_TRUE(Turn([&] { return b.operations == 1; }));
    // The refresh block carries no SV, so 42 can have reached b only through the forwarded
    // operation.
    EXPECT_EQ(b.client.regulators[2].SV, 42.0f);
    ASSERT_TRUE(RefreshOnce(b));
    ASSERT_TRUE(Turn([&] { return b.operations == 2; }));
    EXPECT_EQ(b.client.manuals[1].value, 0.3f);
    EXPECT_EQ(a.operations, 0);
}

// What one station changes, another one sees in the engine's run state: speed, pause, time.
TEST_F(ClientEngineTest, RunStateShowsWhatAnotherStationChanged) {
    LoadWithServer();
    Station& a = Join();
    Station& b = Join();
    std::optional<link::RunStateRecord> seen;
    b.client.onRunState = [&](const link::RunStateRecord& r) { seen = r; };
    const auto carryOut = [&](int kind, float argument) {
        ASSERT_TRUE(a.client.SendCommand(kind, argument));
        ASSERT_TRUE(Turn([&] { return a.client.pendingSend() == 0; }));
        // An empty send buffer only means that the kernel has the bytes; these rounds let the
        // server read them before ReadCommand looks for the command.
        for (int i = 0; i < 10; ++i) loop.RunOnce(std::chrono::milliseconds(1));
        doc().ReadCommand(); // what the next tick does first
    };
    carryOut(command::kSpeed, 4.0f);
    carryOut(command::kScoring, command::kScoreAndPause);
    // 1.5 simulated hours x 3600 = the 5400 seconds expected below.
    doc().model.clock.simHours = 1.5;
    ASSERT_TRUE(b.client.RequestRunState());
    ASSERT_TRUE(Turn([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->simSeconds, 5400.0);
    EXPECT_EQ(seen->speedLevel, 4);
    EXPECT_EQ(seen->frozen, 1);
    EXPECT_EQ(seen->paused, 1);
    EXPECT_EQ(seen->scored, 1);
    EXPECT_EQ(seen->faults, 0u);

    carryOut(command::kScoring, command::kResume);
    // Without the reset the wait below would be satisfied by the first answer.
    seen.reset();
    ASSERT_TRUE(b.client.RequestRunState());
    ASSERT_TRUE(Turn([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->frozen, 0);
    EXPECT_EQ(seen->paused, 0);
    EXPECT_EQ(seen->scored, 1); // stays for the engine's life
    // Nothing of it was queued for the joined stations.
    EXPECT_TRUE(RefreshOnce(a));
    EXPECT_TRUE(RefreshOnce(b));
    EXPECT_EQ(a.operations + b.operations, 0);
    EXPECT_TRUE(a.errors.empty() && b.errors.empty());
}

TEST_F(ClientEngineTest, ScoreSheetAfterScoreAndPauseArrivesWhole) {
    LoadWithServer();
    Station& s = Join();
    ASSERT_TRUE(s.client.SendCommand(6, 2.0f));
    ASSERT_TRUE(Turn([&] { return s.client.pendingSend() == 0; }));
    for (int i = 0; i < 10; ++i) loop.RunOnce(std::chrono::milliseconds(1));
    doc().OnTick(); // the command is carried out by the next tick
    ASSERT_EQ(doc().debug.scored, 1);
    const auto sheetFile = doc().model.sys.Resolve(doc().model.sys.FileName(kMarkFile));
    std::string text;
    for (int i = 0; i < 2048; ++i) text += static_cast<char>('a' + i % 26);
    // Written after the tick, so that the scoring cannot replace the known text.
    testing_support::WriteText(sheetFile, text);
    ASSERT_TRUE(s.client.RequestScoreSheet());
    ASSERT_TRUE(Turn([&] { return s.sheet.has_value(); }));
    // 2048 bytes are exactly two full chunks, and only a shorter one ends the text, so the engine
    // adds a newline as the short last chunk.
    EXPECT_EQ(*s.sheet, text + "\n");
    EXPECT_TRUE(RefreshOnce(s)); // the link goes on
}

TEST_F(ClientEngineTest, ScoreAndQuitGivesTheFinalSheetThenTheEngineCloses) {
    LoadWithServer();
    Station& s = Join();
    const auto sheetFile = doc().model.sys.Resolve(doc().model.sys.FileName(kMarkFile));
    testing_support::WriteText(sheetFile, "score sheet\n");
    ASSERT_TRUE(s.client.ScoreAndQuit());
    ASSERT_TRUE(Turn([&] { return s.sheet.has_value(); }));
    // Read only after the sheet has arrived, because the final scoring may have rewritten the
    // file.
    std::string expected = testing_support::ReadText(sheetFile);
    if (expected.size() % link::kSheetChunk == 0) expected += "\n";
    EXPECT_EQ(*s.sheet, expected);
    ASSERT_TRUE(Turn([&] { return closeRequests == 1; }));
    // The engine has only asked for the close so far; the test carries it out itself.
    doc().OnClose(); // the window's close tells every station
    ASSERT_TRUE(Turn([&] { return s.closed; }));
    EXPECT_FALSE(s.client.connected());
}

TEST_F(ClientEngineTest, ScoreAndQuitWithoutASheetFileGivesAnEmptyTextAndTheLinkGoesOn) {
    LoadWithServer();
    platform::MessageCapture boxes;
    Station& s = Join();
    const auto sheetFile = doc().model.sys.Resolve(doc().model.sys.FileName(kMarkFile));
    // The file has to go first, since no folder can be created where a file stands.
    std::filesystem::remove(sheetFile);
    std::filesystem::create_directories(sheetFile); // a folder: no sheet can be read
    ASSERT_TRUE(s.client.ScoreAndQuit());
    ASSERT_TRUE(Turn([&] { return s.sheet.has_value(); }));
    // Nothing follows the answer, so the client ends the text as empty after kSheetQuietMs without
    // a byte.
    EXPECT_EQ(*s.sheet, "");
    EXPECT_TRUE(RefreshOnce(s));
    EXPECT_FALSE(s.closed);
}

TEST_F(ClientEngineTest, ClosingStationLeavesTheOthersConnected) {
    LoadWithServer();
    Station& a = Join();
    Station& b = Join();
    a.client.Close();
    ASSERT_TRUE(WaitForConnections(1));
    EXPECT_TRUE(RefreshOnce(b));
}

} // namespace
} // namespace kestro
