// The station client against a scripted engine on 127.0.0.1: download, refresh, operations,
// forwarded operations, the score sheet, closing, unknown codes and bad data from the wire.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "link/station_client.h"
#include "link/tests/fake_engine.h"
#include "platform/text.h"

namespace kestro::link {
namespace {

using testing::FakeEngine;
using testing::RunUntil;

// The client hands out its texts as GBK bytes while the expected strings in this source are UTF-8,
// so texts are converted before they are compared.
std::string Utf8(const std::string& gbk) {
    return platform::GbkToUtf8(gbk);
}

// Compares two tables byte by byte from element 1 on, because the tables count their elements from
// 1 and slot 0 carries nothing of interest. The sizes, slot 0 included, must match. Being a byte
// comparison, it also sees fields no test names. The test for size() <= 1 comes first because
// size() - 1 would wrap round to a huge length for an empty vector.
template <class Record>
bool SameRecords(const std::vector<Record>& a, const std::vector<Record>& b) {
    return a.size() == b.size() &&
           (a.size() <= 1 ||
            std::memcmp(a.data() + 1, b.data() + 1, (a.size() - 1) * sizeof(Record)) == 0);
}

struct Errors {
    std::vector<std::pair<std::string, std::string>> seen; // UTF-8 text, caption
    // The handler keeps a pointer to this object, so the object has to stay in place for as long
    // as the client may report an error. It takes the client's single onError slot; setting
    // another handler later ends the recording.
    void Attach(StationClient& c) {
        c.onError = [this](const std::string& text, const std::string& caption) {
            seen.emplace_back(Utf8(text), Utf8(caption));
        };
    }
};

class ClientTest : public ::testing::Test {
protected:
    // The engine and the client are both built on this loop, so it is declared first: members are
    // built in order of declaration and destroyed in reverse, which lets the loop outlive both.
    platform::PollLoop loop;
    FakeEngine engine{loop};
    StationClient client{loop};
    Errors errors;
    int downloads = 0;
    int refreshes = 0;

    void SetUp() override {
        errors.Attach(client);
        client.onDownloaded = [this] { ++downloads; };
        client.onRefreshed = [this] { ++refreshes; };
    }
    // Brings the client to the state most tests start from: connected, tables loaded, joined. The
    // first wait also ends on an error, so that a failed download shows its text at once instead
    // of running into the wait's limit. A failed ASSERT here leaves only this helper, not the test
    // that called it.
    void Connect() {
        ASSERT_TRUE(client.Connect("127.0.0.1", engine.port()));
        ASSERT_TRUE(RunUntil(loop, [&] { return downloads > 0 || !errors.seen.empty(); }));
        ASSERT_TRUE(errors.seen.empty()) << errors.seen[0].first;
        // The client reports the download while its join may still be on the way. Waiting for the
        // join at the engine makes engine.received complete, so tests can count or compare
        // requests from here on.
        ASSERT_TRUE(RunUntil(loop, [&] { return engine.CountOf(MSG_JOIN) == 1; }));
    }
    // Runs one whole cycle and compares against the count before it, so it can be used any number
    // of times. Many tests end with it as a check that the stream is still in step: bytes left
    // over or missing from an earlier answer would spoil this one.
    void RefreshOnce() {
        const int before = refreshes;
        ASSERT_TRUE(client.Refresh());
        ASSERT_TRUE(RunUntil(loop, [&] { return refreshes > before; }));
    }
    void ExpectTablesOfEngine() {
        EXPECT_TRUE(SameRecords(client.regulators, engine.regs));
        EXPECT_TRUE(SameRecords(client.gauges, engine.gauges));
        EXPECT_TRUE(SameRecords(client.manuals, engine.manuals));
        EXPECT_TRUE(SameRecords(client.switches, engine.switches));
    }
    // The codes in order of arrival at the engine, which is also the order in which the client
    // sent them, since they share one TCP stream.
    std::vector<int> RequestCodes() const {
        std::vector<int> codes;
        for (const StationMessage& m : engine.received) codes.push_back(m.code);
        return codes;
    }
};

// ----- download -----

struct DownloadRow {
    const char* name;
    int nR, nG, nM, nS;
};

class DownloadTest : public ClientTest, public ::testing::WithParamInterface<DownloadRow> {};

TEST_P(DownloadTest, FillsTablesAndAsksForEveryChunkOfNonEmptyKinds) {
    const DownloadRow& row = GetParam();
    engine.SetCounts(row.nR, row.nG, row.nM, row.nS);
    Connect();
    EXPECT_TRUE(client.downloaded());
    ExpectTablesOfEngine();

    // Counts, then per non-empty kind one request per chunk, then the join.
    std::vector<int> expected{MSG_PREPARE, MSG_REG_NUM, MSG_GAU_NUM, MSG_MAN_NUM, MSG_TSW_NUM};
    const int counts[4] = {row.nR, row.nG, row.nM, row.nS};
    // Records per chunk, written as plain numbers so that a changed chunk size in the client makes
    // this test fail instead of moving the expectation along with it.
    const int perChunk[4] = {11, 18, 64, 78};
    // The division rounds up: 12 regulators give (12 + 10) / 11 = 2 requests, 11 give 1, and 0
    // give 10 / 11 = 0, so an empty kind is not asked for. MSG_REG_PMAR + k relies on the four
    // record codes being consecutive in the order regulators, gauges, manuals, switches.
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < (counts[k] + perChunk[k] - 1) / perChunk[k]; ++c)
            expected.push_back(MSG_REG_PMAR + k);
    expected.push_back(MSG_JOIN);
    EXPECT_EQ(RequestCodes(), expected);
}

// The rows sit on the chunk borders: 11 regulators fill one chunk, 12 put a single record into a
// second, 22 fill two. 19, 65 and 79 are each one past a full chunk of their kind. Maxima takes 73
// + 45 + 32 + 16 = 166 record requests and holds the largest counts the client accepts.
INSTANTIATE_TEST_SUITE_P(Counts, DownloadTest,
                         ::testing::Values(DownloadRow{"AllEmpty", 0, 0, 0, 0},
                                           DownloadRow{"ElevenRegulators", 11, 2, 3, 4},
                                           DownloadRow{"TwelveRegulators", 12, 2, 3, 4},
                                           DownloadRow{"TwentyTwoRegulators", 22, 18, 64, 78},
                                           DownloadRow{"NoRegulators", 0, 19, 65, 79},
                                           DownloadRow{"Maxima", 800, 800, 2000, 1200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, RedownloadReplacesTablesOnlyWhenComplete) {
    engine.SetCounts(3, 2, 1, 1);
    Connect();
    // Gauges and switches drop to zero, so the second download must also empty tables that were
    // filled before, not only overwrite records.
    engine.SetCounts(5, 0, 2, 0);
    client.Download();
    // The loop has not turned since Download was called, so this shows that starting a download
    // does not clear what the station displays.
    EXPECT_EQ(client.regCount(), 3); // the old tables until the new ones are whole
    ASSERT_TRUE(RunUntil(loop, [&] { return downloads == 2; }));
    ExpectTablesOfEngine();
}

struct BadCountRow {
    const char* name;
    // Position of the kind in the order the counts are asked for: 0 regulators, 1 gauges, 2
    // manuals, 3 switches.
    int kind;
    int count;
    const char* text;
};

class BadCountTest : public ClientTest, public ::testing::WithParamInterface<BadCountRow> {};

// The engine keeps its tables of two but announces another count for one kind. The client must
// refuse that number before sizing anything by it, and reports it with the same text as a failed
// receive of that count. The client's own Connect is used because the fixture's would fail on the
// expected error.
TEST_P(BadCountTest, IsRefusedWithTheCountsReceiveError) {
    engine.SetCounts(2, 2, 2, 2);
    engine.countOverride[GetParam().kind] = GetParam().count;
    ASSERT_TRUE(client.Connect("127.0.0.1", engine.port()));
    ASSERT_TRUE(RunUntil(loop, [&] { return !errors.seen.empty(); }));
    EXPECT_EQ(errors.seen[0].first, GetParam().text);
    EXPECT_EQ(errors.seen[0].second, "错误");
    EXPECT_FALSE(client.downloaded());
    // Counts that arrived correctly before the bad one must not show either. With 1201 switches,
    // three good counts of 2 have already been received, and the sum is still 0.
    EXPECT_EQ(client.regCount() + client.gaugeCount() + client.manualCount() + client.switchCount(),
              0);
    EXPECT_FALSE(client.busy()); // the link stays usable
}

// Each of the first four rows is one past the maximum of its kind, whose largest accepted values
// are in the Maxima row of the download test. The last row covers a count below zero.
INSTANTIATE_TEST_SUITE_P(
    Counts, BadCountTest,
    ::testing::Values(BadCountRow{"Regulators801", 0, 801, "usys.nar信息接收错误！"},
                      BadCountRow{"Gauges801", 1, 801, "usys.nag信息接收错误！"},
                      BadCountRow{"Manuals2001", 2, 2001, "usys.nmr信息接收错误！"},
                      BadCountRow{"Switches1201", 3, 1201, "usys.nts信息接收错误！"},
                      BadCountRow{"Negative", 0, -1, "usys.nar信息接收错误！"}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- refresh -----

struct RefreshRow {
    const char* name;
    int nR, nG, nM, nS;
    int requests; // MSG_REFRESH sent for one cycle
};

class RefreshTest : public ClientTest, public ::testing::WithParamInterface<RefreshRow> {};

// The engine's values are changed after the download, so a match can only come from the refresh.
// Gauges get a different value for each index, which shows a block copied with an offset.
TEST_P(RefreshTest, CopiesTheBlockIntoTheTables) {
    const RefreshRow& row = GetParam();
    engine.SetCounts(row.nR, row.nG, row.nM, row.nS);
    Connect();
    for (int i = 1; i <= row.nR; ++i) engine.regs[i].PV += 1000.0f;
    for (int i = 1; i <= row.nG; ++i) engine.gauges[i].PV = -static_cast<float>(i);
    for (int i = 1; i <= row.nM; ++i) engine.manuals[i].value = 0.5f;
    // Flipping each state makes every switch differ from what was downloaded, whatever it was
    // before.
    for (int i = 1; i <= row.nS; ++i) engine.switches[i].state ^= 1;
    RefreshOnce();
    EXPECT_EQ(engine.CountOf(MSG_REFRESH), row.requests);
    for (int i = 1; i <= row.nR; ++i) EXPECT_EQ(client.regulators[i].PV, engine.regs[i].PV);
    for (int i = 1; i <= row.nG; ++i) EXPECT_EQ(client.gauges[i].PV, engine.gauges[i].PV);
    for (int i = 1; i <= row.nM; ++i) EXPECT_EQ(client.manuals[i].value, 0.5f);
    for (int i = 1; i <= row.nS; ++i) EXPECT_EQ(client.switches[i].state, engine.switches[i].state);
    EXPECT_EQ(client.state(), StationClient::kIdle);
    RefreshOnce(); // a second cycle starts from chunk 0 again
    EXPECT_EQ(engine.CountOf(MSG_REFRESH), 2 * row.requests);
}

// A regulator takes two places in the block and every other element one: 100 * 2 + 50 + 6 = 256
// values fit one chunk, and one switch more needs a second. 513 switches need 256 + 256 + 1. A
// plant without elements still costs one request, and the cycle must still end with its
// notification.
INSTANTIATE_TEST_SUITE_P(Sizes, RefreshTest,
                         ::testing::Values(RefreshRow{"Values256", 100, 50, 6, 0, 1},
                                           RefreshRow{"Values257", 100, 50, 6, 1, 2},
                                           RefreshRow{"NoValues", 0, 0, 0, 0, 1},
                                           RefreshRow{"Values513", 0, 0, 0, 513, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// In manual the output belongs to the operator. If a refresh copied it, an older value from the
// engine could undo what the station has just set.
TEST_F(ClientTest, RefreshCopiesTheOutputOnlyOfRegulatorsInAutomatic) {
    engine.SetCounts(2, 0, 0, 0); // 1 automatic, 2 manual
    Connect();
    ASSERT_EQ(client.regulators[1].auto_, 1);
    ASSERT_EQ(client.regulators[2].auto_, 0);
    engine.regs[1].MV = 0.75f;
    engine.regs[2].MV = 0.75f;
    client.regulators[2].MV = 0.4f; // what this station set itself
    RefreshOnce();
    EXPECT_EQ(client.regulators[1].MV, 0.75f);
    EXPECT_EQ(client.regulators[2].MV, 0.4f);
}

TEST_F(ClientTest, RefreshIsRefusedWhileAnotherTransferRuns) {
    engine.SetCounts(1, 1, 1, 1);
    EXPECT_FALSE(client.Refresh()); // not connected
    Connect();
    ASSERT_TRUE(client.Refresh());
    EXPECT_FALSE(client.Refresh());
    ASSERT_TRUE(RunUntil(loop, [&] { return refreshes == 1; }));
    // The second call was refused and not kept for later, otherwise the engine would have seen two
    // requests.
    EXPECT_EQ(engine.CountOf(MSG_REFRESH), 1);
}

// Unlike a second refresh, a run state request made during a transfer is accepted and held back
// until the transfer ends.
TEST_F(ClientTest, RunStateAskedForDuringARefreshFollowsItInPieces) {
    engine.SetCounts(2, 1, 1, 1);
    RunStateRecord state;
    state.simSeconds = 3725.5;
    state.speedLevel = 3;
    state.frozen = 1;
    state.paused = 1;
    // Fault n is kept in bit n - 1: the set bit 2 makes FaultRunning(3) true, while
    // FaultRunning(2) looks at bit 1 and is false.
    state.faults = std::uint64_t{1} << 2; // fault 3
    engine.runState = state;
    // Everything the engine sends is cut into pieces of five bytes, so neither a message nor the
    // run state record arrives whole and the client has to collect them.
    engine.pieceSize = [] { return std::size_t{5}; };
    Connect();
    std::vector<RunStateRecord> seen;
    client.onRunState = [&](const RunStateRecord& r) { seen.push_back(r); };
    ASSERT_TRUE(client.Refresh());
    ASSERT_TRUE(client.RequestRunState()); // waits for the refresh
    ASSERT_TRUE(RunUntil(loop, [&] { return !seen.empty(); }));
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(client.runState().has_value());
    EXPECT_EQ(std::memcmp(&*client.runState(), &state, sizeof state), 0);
    EXPECT_TRUE(seen[0].FaultRunning(3));
    EXPECT_FALSE(seen[0].FaultRunning(2));
    const std::vector<int> codes = RequestCodes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.back(), MSG_RUN_STATE); // not sent before the refresh had ended
    RefreshOnce();
    EXPECT_TRUE(errors.seen.empty());
}

// An engine that does not know the request drains it: the station shows no run state, stops
// asking, and the link goes on.
TEST_F(ClientTest, UnansweredRunStateIsNotAskedForAgain) {
    engine.SetCounts(1, 1, 1, 1);
    Connect();
    int answers = 0;
    client.onRunState = [&](const RunStateRecord&) { ++answers; };
    ASSERT_TRUE(client.RequestRunState());
    EXPECT_TRUE(client.busy());
    // No answer will come, so this waits for the client to stop waiting by itself. Until then the
    // link counts as busy.
    ASSERT_TRUE(RunUntil(loop, [&] { return !client.busy(); }));
    EXPECT_FALSE(client.runState().has_value());
    // Refused without sending anything, which the engine's count of 1 confirms after the next
    // refresh.
    EXPECT_FALSE(client.RequestRunState());
    RefreshOnce();
    EXPECT_EQ(engine.CountOf(MSG_RUN_STATE), 1);
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(errors.seen.empty());
}

// A record no engine sends (a speed level beyond 8, a flag of 2, a time that is no number) is
// dropped; the last good one stays and the stream stays in step.
TEST_F(ClientTest, ImplausibleRunStateIsDropped) {
    engine.SetCounts(1, 1, 1, 1);
    RunStateRecord good;
    good.simSeconds = 10;
    good.speedLevel = 7;
    engine.runState = good;
    Connect();
    ASSERT_TRUE(client.RequestRunState());
    ASSERT_TRUE(RunUntil(loop, [&] { return client.runState().has_value(); }));
    RunStateRecord level = good, flag = good, time = good;
    level.speedLevel = 9;
    flag.frozen = 2;
    time.simSeconds = std::nan("");
    for (const RunStateRecord& bad : {level, flag, time}) {
        engine.runState = bad;
        const int before = engine.CountOf(MSG_RUN_STATE);
        // A dropped record still counts as an answer, so the client goes on accepting requests.
        // Only silence stops it from asking.
        ASSERT_TRUE(client.RequestRunState());
        // Both conditions are needed: the count shows that the engine has received this request,
        // and the end of busy shows that the client has finished with its answer.
        ASSERT_TRUE(RunUntil(
            loop, [&] { return engine.CountOf(MSG_RUN_STATE) > before && !client.busy(); }));
        ASSERT_TRUE(client.runState().has_value());
        EXPECT_EQ(client.runState()->speedLevel, 7);
        RefreshOnce();
    }
    EXPECT_TRUE(errors.seen.empty());
}

// The wire carries switch states as floats. 1.9 is cut to 1, while the NaN and -3 become 0.
// Converting a NaN to an integer is undefined in C++, so the value has to be checked before it is
// cast.
TEST_F(ClientTest, SwitchStateIsTheTruncatedValueAndBadValuesAreOff) {
    engine.SetCounts(0, 0, 0, 4);
    Connect();
    // A refresh answer and a chunk of four switch values, fed as the socket would.
    StationMessage answer{0, MSG_REFRESH, 0, 0.0f};
    std::uint8_t bytes[kMessageBytes];
    Encode(answer, bytes);
    const float values[4] = {1.9f, 0.0f, std::nanf(""), -3.0f};
    // The client is idle and has asked for nothing; the answer alone takes it into the refresh.
    // With four switches as the only elements, the block is exactly the four floats fed next.
    client.FeedForTest(bytes, sizeof bytes);
    client.FeedForTest(values, sizeof values);
    EXPECT_EQ(client.switches[1].state, 1);
    EXPECT_EQ(client.switches[2].state, 0);
    EXPECT_EQ(client.switches[3].state, 0);
    EXPECT_EQ(client.switches[4].state, 0);
}

// ----- pieces -----

struct PieceRow {
    const char* name;
    int mode; // 1: one byte a piece; 2: random pieces of 1..40 bytes
};

class PiecesTest : public ClientTest, public ::testing::WithParamInterface<PieceRow> {};

// 12, 19 and 65 records need two chunks each, so cuts fall inside messages, inside records and
// across chunk borders. The fixed seed repeats the same random cuts in each run.
TEST_P(PiecesTest, GiveTheSameTablesAsWholeUnits) {
    engine.SetCounts(12, 19, 65, 3);
    std::mt19937 random(7);
    if (GetParam().mode == 1)
        engine.pieceSize = [] { return std::size_t{1}; };
    else
        engine.pieceSize = [&random] { return std::size_t{1} + random() % 40; };
    Connect();
    ExpectTablesOfEngine();
    engine.regs[3].PV = 77.0f;
    // The forwarded operation waits at the engine until a refresh has been answered, so it has to
    // be queued before RefreshOnce for it to arrive behind that answer.
    engine.Forward(StationMessage{0, MSG_REG_SV, 4, 55.0f});
    RefreshOnce();
    ASSERT_TRUE(RunUntil(loop, [&] { return client.regulators[4].SV == 55.0f; }));
    EXPECT_EQ(client.regulators[3].PV, 77.0f);

    // The whole stream fed again to a client without a socket, cut the other way.
    platform::PollLoop otherLoop;
    // This client sends to nobody: the recorded answers alone must carry it through download,
    // refresh and the forwarded operation, so its states depend on the bytes received and not on
    // when they came.
    StationClient replay(otherLoop);
    std::size_t at = 0;
    while (at < engine.sent.size()) {
        // Pieces of 3 bytes where the socket had 1, or random pieces of 1 to 97 bytes, the last
        // one limited to what is left of the recording.
        const std::size_t n = std::min<std::size_t>(GetParam().mode == 1 ? 3 : 1 + random() % 97,
                                                    engine.sent.size() - at);
        replay.FeedForTest(engine.sent.data() + at, n);
        at += n;
    }
    EXPECT_TRUE(replay.downloaded());
    EXPECT_TRUE(SameRecords(replay.regulators, client.regulators));
    EXPECT_TRUE(SameRecords(replay.gauges, client.gauges));
    EXPECT_TRUE(SameRecords(replay.manuals, client.manuals));
    EXPECT_TRUE(SameRecords(replay.switches, client.switches));
}

INSTANTIATE_TEST_SUITE_P(Cuts, PiecesTest,
                         ::testing::Values(PieceRow{"OneByte", 1}, PieceRow{"Random", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- operations -----

TEST_F(ClientTest, OperationsChangeTheLocalCopyThenReachTheEngine) {
    engine.SetCounts(2, 1, 2, 2);
    Connect();
    // Cascade is automatic with a further flag, so this one call has to set both fields.
    ASSERT_TRUE(client.SetRegMode(2, RegMode::Cascade));
    EXPECT_EQ(client.regulators[2].auto_, 1);
    EXPECT_EQ(client.regulators[2].cascade, 1);
    ASSERT_TRUE(client.SetRegSV(2, 42.0f));
    EXPECT_EQ(client.regulators[2].SV, 42.0f);
    // Regulator 1 starts in automatic, where a new output is not taken over. It must go to manual
    // first or the MV below would have no effect.
    ASSERT_TRUE(client.SetRegMode(1, RegMode::Manual));
    ASSERT_TRUE(client.SetRegMV(1, 0.6f));
    EXPECT_EQ(client.regulators[1].MV, 0.6f);
    ASSERT_TRUE(client.SetManual(2, 0.9f));
    ASSERT_TRUE(client.SetSwitch(1, true));
    ASSERT_TRUE(client.SendCommand(1, 7.0f));
    // The command was sent last and TCP keeps the order, so once it has arrived the engine has
    // received all the operations before it.
    ASSERT_TRUE(RunUntil(loop, [&] { return engine.CountOf(MSG_COMMAND) == 1; }));
    EXPECT_EQ(engine.regs[2].cascade, 1);
    EXPECT_EQ(engine.regs[2].SV, 42.0f);
    EXPECT_EQ(engine.regs[1].MV, 0.6f);
    EXPECT_EQ(engine.manuals[2].value, 0.9f);
    EXPECT_EQ(engine.switches[1].state, 1);
    EXPECT_EQ(engine.received.back().index, 1);
    EXPECT_EQ(engine.received.back().value, 7.0f);
}

TEST_F(ClientTest, MVOfARegulatorInAutomaticLeavesTheLocalOutput) {
    engine.SetCounts(1, 0, 0, 0); // regulator 1 is automatic
    Connect();
    const float before = client.regulators[1].MV;
    ASSERT_TRUE(client.SetRegMV(1, 0.9f)); // still sent: the engine applies the same rule
    EXPECT_EQ(client.regulators[1].MV, before);
    // True says that the operation was valid for the table, not that a value changed: the output
    // stays as it was because the regulator is in automatic.
    EXPECT_TRUE(client.ApplyOperation(StationMessage{0, MSG_REG_MV, 1, 0.1f}));
    EXPECT_EQ(client.regulators[1].MV, before);
}

struct OutOfRangeRow {
    const char* name;
    int code;
    int index;
};

class OutOfRangeTest : public ClientTest, public ::testing::WithParamInterface<OutOfRangeRow> {};

// Runs the same bad index through both ways in, the direct call and the wire. A valid operation is
// queued behind it on the wire; its arrival shows that the bad message has been read and passed
// over.
TEST_P(OutOfRangeTest, IndexOutsideTheTableDoesNothing) {
    engine.SetCounts(2, 2, 2, 2);
    Connect();
    const auto regs = client.regulators;
    const auto manuals = client.manuals;
    const auto switches = client.switches;
    const StationMessage m{0, GetParam().code, GetParam().index, 0.5f};
    EXPECT_FALSE(client.ApplyOperation(m));
    // The same message forwarded from the wire: ignored, not announced.
    int announced = 0;
    client.onOperation = [&](const StationMessage&) { ++announced; };
    engine.Forward(m);
    engine.Forward(StationMessage{0, MSG_TSW_ON, 2, 0.0f});
    // One refresh for each forwarded message, since the engine hands them over behind refresh
    // answers.
    RefreshOnce();
    RefreshOnce();
    ASSERT_TRUE(RunUntil(loop, [&] { return announced == 1; }));
    EXPECT_EQ(client.switches[2].state, 1);
    // The valid operation was meant to change this switch. Its old state is put back so that the
    // whole table can be compared with the copy.
    client.switches[2].state = switches[2].state;
    EXPECT_TRUE(SameRecords(client.manuals, manuals));
    EXPECT_TRUE(SameRecords(client.switches, switches));
    // SV and auto_ are the fields that the two regulator codes among the rows would have changed.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(client.regulators[i].SV, regs[i].SV);
        EXPECT_EQ(client.regulators[i].auto_, regs[i].auto_);
    }
}

// With two elements of each kind, 0 and 3 are the nearest indexes outside the table on either
// side. The last row is the largest 32-bit integer, which would overflow in a check that adds to
// the index before comparing.
INSTANTIATE_TEST_SUITE_P(Indexes, OutOfRangeTest,
                         ::testing::Values(OutOfRangeRow{"RegZero", MSG_REG_SV, 0},
                                           OutOfRangeRow{"RegPastEnd", MSG_REG_MAN, 3},
                                           OutOfRangeRow{"ManualNegative", MSG_MAN_VALUE, -1},
                                           OutOfRangeRow{"SwitchHuge", MSG_TSW_ON, 0x7FFFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, LocalOperationsOutsideTheTablesOrNotFiniteSendNothing) {
    engine.SetCounts(1, 1, 1, 1);
    Connect();
    const std::size_t before = engine.received.size();
    EXPECT_FALSE(client.SetRegSV(2, 1.0f));
    EXPECT_FALSE(client.SetRegMode(0, RegMode::Automatic));
    EXPECT_FALSE(client.SetManual(2, 1.0f));
    EXPECT_FALSE(client.SetSwitch(-1, true));
    EXPECT_FALSE(client.SetRegSV(1, std::nanf("")));
    EXPECT_FALSE(client.SetManual(1, INFINITY));
    EXPECT_EQ(client.manuals[1].value, engine.manuals[1].value);
    RefreshOnce();
    // The refresh doubles as a marker: anything sent by the refused calls would have reached the
    // engine ahead of it. Five values fit one chunk, so it adds exactly one message.
    EXPECT_EQ(engine.received.size(), before + 1); // the refresh only
}

// Two operations are queued but each refresh brings only one of them, in the order they were
// forwarded.
TEST_F(ClientTest, ForwardedOperationArrivesBehindARefreshAndIsAnnounced) {
    engine.SetCounts(2, 0, 1, 1);
    Connect();
    std::vector<StationMessage> announced;
    client.onOperation = [&](const StationMessage& m) { announced.push_back(m); };
    engine.Forward(StationMessage{0, MSG_REG_AUT, 2, 0.0f});
    engine.Forward(StationMessage{0, MSG_MAN_VALUE, 1, 0.3f});
    RefreshOnce();
    ASSERT_TRUE(RunUntil(loop, [&] { return announced.size() == 1; }));
    EXPECT_EQ(client.regulators[2].auto_, 1);
    RefreshOnce();
    ASSERT_TRUE(RunUntil(loop, [&] { return announced.size() == 2; }));
    EXPECT_EQ(client.manuals[1].value, 0.3f);
}

// ----- unknown codes, closing -----

struct UnknownCodeRow {
    const char* name;
    std::int32_t code;
    bool discards; // what waits behind it is thrown away
};

class UnknownCodeTest : public ClientTest, public ::testing::WithParamInterface<UnknownCodeRow> {};

// Behind the unknown message waits a valid one that would turn switch 1 on, so the switch tells
// whether the client threw the waiting bytes away or went on with the next message.
TEST_P(UnknownCodeTest, DiscardsWhatIsWaitingUnlessInTheOperationsRange) {
    engine.SetCounts(1, 1, 1, 1);
    Connect();
    std::uint8_t bytes[kMessageBytes];
    Encode(StationMessage{0, GetParam().code, 1, 0.0f}, bytes);
    std::string junk(reinterpret_cast<const char*>(bytes), sizeof bytes);
    Encode(StationMessage{0, MSG_TSW_ON, 1, 0.0f}, bytes); // waiting behind it
    junk.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    // 37 bytes are no whole number of 16-byte messages. If the client kept them, the next answer
    // would be read out of step and the closing refresh would fail.
    if (GetParam().discards) junk.append(37, 'x');
    client.switches[1].state = 0;
    engine.SendRaw(junk);
    if (GetParam().discards) {
        // When the bytes are discarded there is no event to wait for, so the loop gets a fixed
        // number of turns in which the switch could have changed.
        for (int i = 0; i < 20; ++i) loop.RunOnce(std::chrono::milliseconds(5));
        EXPECT_EQ(client.switches[1].state, 0);
    } else {
        EXPECT_TRUE(RunUntil(loop, [&] { return client.switches[1].state == 1; }));
    }
    RefreshOnce(); // whole units again afterwards
    EXPECT_TRUE(errors.seen.empty());
}

// 199 and 402 lie just outside the operations range of 200 to 401, and 250 lies inside it.
INSTANTIATE_TEST_SUITE_P(Codes, UnknownCodeTest,
                         ::testing::Values(UnknownCodeRow{"Code999", 999, true},
                                           UnknownCodeRow{"Code199", 199, true},
                                           UnknownCodeRow{"Code250", 250, false},
                                           UnknownCodeRow{"Code402", 402, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ClientTest, ClosingMessageOfTheEngineEndsTheConnection) {
    engine.SetCounts(1, 0, 0, 0);
    Connect();
    bool closed = false;
    client.onClosed = [&] { closed = true; };
    engine.SendClose();
    ASSERT_TRUE(RunUntil(loop, [&] { return closed; }));
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.regCount(), 1); // the last tables stay
    EXPECT_FALSE(client.Refresh());
}

TEST_F(ClientTest, CloseSendsTheClosingMessage) {
    engine.SetCounts(0, 0, 0, 0);
    Connect();
    client.Close();
    EXPECT_FALSE(client.connected());
    // The closing message was sent before the socket was closed, so the engine has read it by the
    // time it sees the end of the stream.
    ASSERT_TRUE(RunUntil(loop, [&] { return engine.peerClosed; }));
    ASSERT_FALSE(engine.received.empty());
    EXPECT_EQ(engine.received.back().close, 1);
}

TEST_F(ClientTest, DestroyingTheClientInsideANotificationIsSafe) {
    engine.SetCounts(1, 1, 1, 1);
    auto owned = std::make_unique<StationClient>(loop);
    // The handler is stored in the client it destroys, so after the call neither the handler nor
    // the client's receive code may touch a member again. This is the same situation as a window
    // that closes its link when notified.
    owned->onDownloaded = [&] { owned.reset(); };
    ASSERT_TRUE(owned->Connect("127.0.0.1", engine.port()));
    ASSERT_TRUE(RunUntil(loop, [&] { return owned == nullptr; }));
    // The engine seeing the end shows that the destructor also released the socket.
    ASSERT_TRUE(RunUntil(loop, [&] { return engine.peerClosed; }));
}

struct ReceiveErrorRow {
    const char* name;
    std::optional<std::int32_t> stallOn; // the request whose data never comes
    bool afterDownload;                  // the stalled request is a refresh
    int state;                           // the client's state when the receive fails
    const char* text;
    const char* caption;
};

class ReceiveErrorTest : public ClientTest,
                         public ::testing::WithParamInterface<ReceiveErrorRow> {};

// Holds the client in a chosen receive state by withholding the engine's data, then breaks the
// connection. The user must get exactly one message, worded for that state, followed by the closed
// notification.
TEST_P(ReceiveErrorTest, FailedReceiveShowsTheTextOfTheState) {
    const ReceiveErrorRow& row = GetParam();
    engine.SetCounts(1, 1, 1, 1);
    bool closed = false;
    client.onClosed = [&] { closed = true; };
    if (row.afterDownload) {
        Connect();
        // For a refresh the stall is set only after Connect, so the download runs through first.
        // The download rows set it before connecting, and the row without a stalled request simply
        // stays idle.
        engine.stallOn = row.stallOn;
        if (row.stallOn) {
            ASSERT_TRUE(client.Refresh());
        }
    } else {
        engine.stallOn = row.stallOn;
        ASSERT_TRUE(client.Connect("127.0.0.1", engine.port()));
    }
    ASSERT_TRUE(RunUntil(loop, [&] { return client.state() == row.state && engine.connected(); }));
    // A few more turns let anything still on the way arrive. The state is then checked again, to
    // be sure that the client is really held there and was not just passing through.
    for (int i = 0; i < 10; ++i) loop.RunOnce(std::chrono::milliseconds(1));
    ASSERT_EQ(client.state(), row.state);
    engine.Abort();
    ASSERT_TRUE(RunUntil(loop, [&] { return closed; }));
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0].first, row.text);
    EXPECT_EQ(errors.seen[0].second, row.caption);
    EXPECT_FALSE(client.connected());
}

// States 1 to 4 wait for the counts and 5 to 8 for the records, each in the order regulators,
// gauges, manuals, switches. The captions are not uniform, so each row names its own.
INSTANTIATE_TEST_SUITE_P(
    States, ReceiveErrorTest,
    ::testing::Values(
        ReceiveErrorRow{"Idle", std::nullopt, true, 0, "信息接收错误！", "TORQ"},
        ReceiveErrorRow{"RegulatorCount", MSG_REG_NUM, false, 1, "usys.nar信息接收错误！", "错误"},
        ReceiveErrorRow{"SwitchCount", MSG_TSW_NUM, false, 4, "usys.nts信息接收错误！", "错误"},
        ReceiveErrorRow{"RegulatorChunk", MSG_REG_PMAR, false, 5, "usar信息接收错误！", "错误"},
        ReceiveErrorRow{"GaugeChunk", MSG_GAU_PMAG, false, 6, "usag信息接收错误！", "TORQ"},
        ReceiveErrorRow{"ManualChunk", MSG_MAN_PMMR, false, 7, "usmr信息接收错误！", "错误"},
        ReceiveErrorRow{"SwitchChunk", MSG_PMTS1, false, 8, "usts信息接收错误！", "错误"},
        ReceiveErrorRow{"Refresh", MSG_REFRESH, true, StationClient::kRefreshing,
                        "刷新信息接收错误！", "错误"}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- connecting -----

TEST_F(ClientTest, RefusedConnectionIsReportedWithItsText) {
    std::uint16_t port = 0;
    {
        platform::AsyncSocket probe(loop);
        // Port 0 lets the kernel choose a free port. It is read while the probe still listens, and
        // the probe is closed at the end of the block.
        ASSERT_TRUE(probe.Listen(0, "127.0.0.1"));
        port = probe.LocalPort();
    } // closed again: nothing listens there
    int outcome = -1;
    client.onConnected = [&](int error) { outcome = error; };
    // A refusal can be known within the call or only after the loop has turned. In the first case
    // Connect returns false and reports a text; in the second, the error number comes through
    // onConnected. -1 marks that nothing has been reported, as 0 means success and errors are
    // positive.
    if (client.Connect("127.0.0.1", port)) {
        ASSERT_TRUE(RunUntil(loop, [&] { return outcome != -1; }));
        EXPECT_EQ(outcome, ECONNREFUSED);
    } else {
        ASSERT_EQ(errors.seen.size(), 1u);
        EXPECT_EQ(errors.seen[0].first, "The attempt to connect was rejected");
        EXPECT_EQ(errors.seen[0].second, "连接失败");
    }
    EXPECT_FALSE(client.connected());
}

// EINVAL and EHOSTUNREACH share one text, ENFILE has a text of its own, and EPERM stands for
// errors without one, which give an empty string.
TEST(ConnectErrorText, NamesTheErrorsOfTheConnectCall) {
    const struct {
        int error;
        const char* text;
    } rows[] = {
        {ECONNREFUSED, "The attempt to connect was rejected"},
        {ETIMEDOUT, "Attempt to connect timed out without establishing a connection"},
        {ENETUNREACH, "The network cannot be reached from this host at this time"},
        {EADDRINUSE, "The specified address is already in use"},
        {EADDRNOTAVAIL, "The specified address is not available from the local machine"},
        {EAFNOSUPPORT, "Addresses in the specified family cannot be used with this socket"},
        {EINVAL, "Invalid host address"},
        {EHOSTUNREACH, "Invalid host address"},
        {EMFILE, "No more file descriptors are available"},
        {ENOBUFS, "No buffer space is available. The socket cannot be connected"},
        {EISCONN, "The socket is already connected"},
        {ENFILE, "套接字创建错误！"},
        {EPERM, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Utf8(ConnectErrorText(row.error)), row.text) << row.error;
    EXPECT_EQ(Utf8(ConnectErrorCaption()), "连接失败");
}

TEST_F(ClientTest, UnresolvableHostIsAnInvalidAddress) {
    // Names under .invalid are reserved never to exist, so the lookup fails on any network. The
    // failure is reported within the call.
    EXPECT_FALSE(client.Connect("no-such-host.invalid", 8000));
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0].first, "Invalid host address");
}

TEST_F(ClientTest, WithoutDownloadOnConnectOnlyCommandsAreSent) {
    client.downloadOnConnect = false;
    int outcome = -1;
    client.onConnected = [&](int error) {
        outcome = error;
        // Sending from inside the notification shows that the link is already usable at that
        // moment. The command is then the only message the engine receives, with no request for
        // tables and no join.
        client.SendCommand(6, 2.0f);
    };
    ASSERT_TRUE(client.Connect("127.0.0.1", engine.port()));
    ASSERT_TRUE(RunUntil(loop, [&] { return engine.CountOf(MSG_COMMAND) == 1; }));
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(engine.received.size(), 1u);
    EXPECT_FALSE(client.downloaded());
}

// ----- score sheet -----

std::string SheetText(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text.push_back(i % 61 == 60 ? '\n' : 'a' + i % 26);
    return text;
}

struct SheetRow {
    const char* name;
    std::size_t size;
    bool quit;
    bool pieces;
};

class SheetTest : public ClientTest, public ::testing::WithParamInterface<SheetRow> {};

TEST_P(SheetTest, ArrivesWhole) {
    const SheetRow& row = GetParam();
    engine.SetCounts(1, 1, 1, 1);
    engine.sheet = SheetText(row.size);
    // Two GBK characters take four bytes and replace four letters, so the sheet keeps the size its
    // row asks for. They also show that bytes above 127 are handed over unchanged.
    if (row.size > 0) engine.sheet.replace(0, 4, platform::Utf8ToGbk("成绩")); // GBK bytes
    std::mt19937 random(3);
    if (row.pieces) engine.pieceSize = [&random] { return std::size_t{1} + random() % 700; };
    Connect();
    std::string got;
    bool done = false;
    bool quit = false;
    bool closed = false;
    client.onSheet = [&](const std::string& text, bool q) {
        got = text;
        quit = q;
        done = true;
    };
    client.onClosed = [&] { closed = true; };
    ASSERT_TRUE(row.quit ? client.ScoreAndQuit() : client.RequestScoreSheet());
    ASSERT_TRUE(RunUntil(loop, [&] { return done; }));
    std::string expected = engine.sheet;
    // A sheet that fills its last chunk exactly arrives with one more line end. The empty sheet
    // falls under this too, since 0 % kSheetChunk is 0, and arrives as a single line end.
    if (expected.size() % kSheetChunk == 0) expected += "\n";
    EXPECT_EQ(got, expected);
    EXPECT_EQ(quit, row.quit);
    if (row.quit) {
        ASSERT_TRUE(RunUntil(loop, [&] { return closed; }));
    } else {
        RefreshOnce(); // back in the idle state
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SheetTest,
    ::testing::Values(SheetRow{"Empty", 0, false, false}, SheetRow{"Bytes1023", 1023, false, false},
                      SheetRow{"Bytes1024", 1024, false, false},
                      SheetRow{"Bytes2058", 2058, false, false},
                      SheetRow{"Bytes2058InPieces", 2058, false, true},
                      SheetRow{"Bytes2048InPieces", 2048, false, true},
                      SheetRow{"QuitWithClosingMessageAtOnce", 700, true, false},
                      SheetRow{"QuitBytes1024InPieces", 1024, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, SheetAskedForDuringARefreshIsSentAfterIt) {
    // 300 switches make 256 + 44 values, so the client still has a second chunk to ask for when
    // the sheet is requested. Sent at once, the sheet request would fall between the two.
    engine.SetCounts(0, 0, 0, 300); // two refresh chunks
    engine.sheet = "total 90\n";
    Connect();
    std::string got;
    client.onSheet = [&](const std::string& text, bool) { got = text; };
    ASSERT_TRUE(client.Refresh());
    ASSERT_TRUE(client.RequestScoreSheet());
    ASSERT_TRUE(RunUntil(loop, [&] { return !got.empty(); }));
    EXPECT_EQ(got, "total 90\n");
    EXPECT_EQ(refreshes, 1);
}

// A message begins with its close field, whose first byte is 0 or 1, values that do not occur in
// sheet text. The zero byte of the refresh answer therefore ends the sheet, and must itself be
// kept as the start of the next message.
TEST_F(ClientTest, SheetFollowedAtOnceByAnAnswerEndsAtTheAnswer) {
    engine.SetCounts(0, 0, 0, 1);
    Connect();
    std::string got;
    client.onSheet = [&](const std::string& text, bool) { got = text; };
    // The answer, a short text and a refresh answer with its chunk, in one piece.
    std::uint8_t bytes[kMessageBytes];
    Encode(StationMessage{0, MSG_SCORE_SHEET, 0, 0.0f}, bytes);
    std::string stream(reinterpret_cast<const char*>(bytes), sizeof bytes);
    stream += "score 75\n";
    Encode(StationMessage{0, MSG_REFRESH, 0, 0.0f}, bytes);
    stream.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    // One switch is the whole table, so these four bytes are the complete refresh block and turn
    // it on.
    const float on = 1.0f;
    stream.append(reinterpret_cast<const char*>(&on), sizeof on);
    client.FeedForTest(stream.data(), stream.size());
    EXPECT_EQ(got, "score 75\n");
    EXPECT_EQ(client.switches[1].state, 1);
}

TEST(WriteSheetFile, ReplacesTheFileWithTheText) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / "kestro-client-mark.txt";
    {
        std::ofstream old(file);
        // The old content is much longer than the new text, so a tail left behind by writing over
        // it would show in the comparison.
        old << std::string(5000, 'o');
    }
    ASSERT_TRUE(WriteSheetFile(file, "line 1\nline 2\n"));
    std::ifstream in(file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text, "line 1\nline 2\n");
    std::filesystem::remove(file);
    // The folder does not exist and is not created: the write fails and says so through its
    // result.
    EXPECT_FALSE(WriteSheetFile(file / "no-folder" / "mark.txt", "x"));
}

} // namespace
} // namespace kestro::link
