// The station server inside a loaded engine, driven by stations on real loopback sockets.

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/core/tests/support/model_text.h"
#include "link/contract/commands.h"
#include "link/tests/server_test_support.h"
#include "platform/message_box.h"

namespace kestro {
namespace {

using link::StationMessage;
using testing_support::Download;
using testing_support::ElementCounts;
using testing_support::RawStation;
using testing_support::RunDownload;
using testing_support::RunRefresh;
using testing_support::ServerDocTest;

// Drives the station server of a loaded engine with RawStation, which sends plain messages over
// loopback sockets and reads the answers piece by piece. A typical test sets the element counts,
// loads the engine, connects, lets RunDownload fetch the tables and join, then sends messages and
// checks the engine's elements and what each station receives. NothingPending serves as the point
// of synchronisation: after it the messages sent have been handled and no answer is left over.
// Operations act on arrival, while commands wait for the next OnTick, and forwarded operations
// wait for the receiver's next completed refresh. The send-failure tests feed bytes to test
// connections instead.
bool SameMessage(const StationMessage& a, const StationMessage& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Copies the elements from..to-1 as raw bytes, so that whole records compare at once. On a 1-based
// table the range 1..count+1 skips the spare record.
template <class T> std::string Bytes(const std::vector<T>& v, int from, int to) {
    return std::string(reinterpret_cast<const char*>(v.data() + from),
                       static_cast<std::size_t>(to - from) * sizeof(T));
}

// Every element value a station can change, byte for byte.
std::string ElementImage(const CKestroDoc& doc) {
    const ControlElements& e = doc.elements;
    // The ranges start at 0 to take in the spare records, so a message with index 0 that wrote
    // into one would show as a change.
    std::string image = Bytes(e.regulators.table.rec, 0, e.regulators.table.count + 1) +
                        Bytes(e.gauges.rec, 0, e.gauges.count + 1) +
                        Bytes(e.manuals.rec, 0, e.manuals.count + 1);
    // The switches are read one by one through Read, each adding one byte to the image.
    for (int i = 1; i <= e.switches.count; ++i) image += static_cast<char>(e.switches.Read(i));
    return image;
}

// --- download -----------------------------------------------------------------------------

struct DownloadRow {
    const char* name;
    ElementCounts counts;
};

class DownloadTest : public ServerDocTest, public ::testing::WithParamInterface<DownloadRow> {};

TEST_P(DownloadTest, StationGetsEveryRecordInWholeChunks) {
    UseCounts(GetParam().counts);
    LoadWithServer();
    auto station = Connect();
    const Download d = RunDownload(*station);
    ASSERT_TRUE(d.ok);
    const ControlElements& e = doc().elements;
    EXPECT_EQ(d.counts.regulators, e.regulators.table.count);
    EXPECT_EQ(d.counts.gauges, e.gauges.count);
    EXPECT_EQ(d.counts.manuals, e.manuals.count);
    EXPECT_EQ(d.counts.switches, e.switches.count);
    // The station's copy starts at 0 and the engine's table at 1, hence the shifted ranges.
    EXPECT_EQ(Bytes(d.regulators, 0, d.counts.regulators),
              Bytes(e.regulators.table.rec, 1, e.regulators.table.count + 1));
    EXPECT_EQ(Bytes(d.gauges, 0, d.counts.gauges), Bytes(e.gauges.rec, 1, e.gauges.count + 1));
    EXPECT_EQ(Bytes(d.manuals, 0, d.counts.manuals), Bytes(e.manuals.rec, 1, e.manuals.count + 1));
    for (int i = 1; i <= d.counts.switches; ++i) {
        const link::LinkSwitchRecord& r = d.switches[i - 1];
        // Switches are compared field by field, because the engine offers them through NameOf and
        // Read and not as link records.
        EXPECT_EQ(std::string(r.name, strnlen(r.name, sizeof r.name)), e.switches.NameOf(i));
        EXPECT_EQ(r.state, e.switches.Read(i)) << i;
    }
    // Not a byte more than the chunks: the next thing the station reads is a fresh answer.
    EXPECT_TRUE(station->NothingPending());
    // RunDownload ends with the join, and the wait makes sure that connection(0) exists before it
    // is looked at.
    ASSERT_TRUE(WaitForConnections(1));
    EXPECT_TRUE(server().connection(0).joined);
}

// The counts sit around the chunk sizes. A chunk holds 11 regulators or 78 switches, so 12 and 79
// leave a single record for a second chunk, while 22 and 78 fill the last chunk exactly and
// nothing may follow it.
INSTANTIATE_TEST_SUITE_P(
    Counts, DownloadTest,
    ::testing::Values(DownloadRow{"NoRegulators", {0, 3, 2, 2}},
                      DownloadRow{"ElevenRegulatorsOneChunk", {11, 1, 1, 1}},
                      DownloadRow{"TwelveRegulatorsTwoChunks", {12, 19, 65, 79}},
                      DownloadRow{"TwentyTwoRegulatorsTwoFullChunks", {22, 18, 64, 78}},
                      DownloadRow{"AllCountsZero", {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no elements the refresh block has length 0, so no chunk may follow the answer message.
TEST_F(ServerDocTest, AllCountsZeroRefreshIsTheAnswerAlone) {
    UseCounts({0, 0, 0, 0});
    LoadWithServer();
    auto station = Connect();
    ASSERT_TRUE(RunDownload(*station).ok);
    station->Send(link::MSG_REFRESH);
    EXPECT_EQ(station->ReadMessage().code, link::MSG_REFRESH);
    EXPECT_TRUE(station->NothingPending());
}

// --- refresh ------------------------------------------------------------------------------

struct RefreshRow {
    const char* name;
    ElementCounts counts;
};

class RefreshTest : public ServerDocTest, public ::testing::WithParamInterface<RefreshRow> {};

TEST_P(RefreshTest, BlockHoldsTheLiveValuesInItsOrder) {
    UseCounts(GetParam().counts);
    LoadWithServer();
    ControlElements& e = doc().elements;
    for (int i = 1; i <= e.regulators.table.count; ++i) {
        // Each kind gets its own range of values and each index its own value, for example PV 101
        // and MV 0.01 for regulator 1 and PV 201 for gauge 1, so a value in the wrong slot cannot
        // match by chance.
        e.regulators[i].PV = 100.0f + i;
        e.regulators[i].MV = 0.01f * i;
    }
    for (int i = 1; i <= e.gauges.count; ++i) e.gauges[i].PV = 200.0f + i;
    for (int i = 1; i <= e.manuals.count; ++i) e.manuals[i].value = 0.001f * i;
    auto station = Connect();
    ASSERT_TRUE(RunDownload(*station).ok);
    const link::RefreshLayout& l = server().layout();
    const std::vector<float> block = RunRefresh(*station, l.length());
    ASSERT_EQ(static_cast<int>(block.size()), l.length());
    for (int i = 1; i <= l.nR; ++i) {
        EXPECT_EQ(block[l.RegPV(i)], e.regulators[i].PV);
        EXPECT_EQ(block[l.RegMV(i)], e.regulators[i].MV);
    }
    for (int i = 1; i <= l.nG; ++i) EXPECT_EQ(block[l.GaugePV(i)], e.gauges[i].PV);
    for (int i = 1; i <= l.nM; ++i) EXPECT_EQ(block[l.ManualValue(i)], e.manuals[i].value);
    for (int i = 1; i <= l.nS; ++i)
        EXPECT_EQ(block[l.SwitchState(i)], static_cast<float>(e.switches.Read(i)));
    EXPECT_TRUE(station->NothingPending());
    // The next cycle starts with an answer again.
    EXPECT_EQ(static_cast<int>(RunRefresh(*station, l.length()).size()), l.length());
}

// A chunk holds 256 floats: 256 manuals fill one exactly and 257 need a second for one value.
// EveryKind gives 2 x 3 + 2 + 300 + 5 = 313 values, also two chunks, with the regulators counting
// twice for PV and MV.
INSTANTIATE_TEST_SUITE_P(Lengths, RefreshTest,
                         ::testing::Values(RefreshRow{"Values256OneChunk", {0, 0, 256, 0}},
                                           RefreshRow{"Values257TwoChunks", {0, 0, 257, 0}},
                                           RefreshRow{"EveryKind", {3, 2, 300, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- operations ---------------------------------------------------------------------------

// What an operation row looks at after the message.
enum class Field { RegAuto, RegCascade, RegMV, RegSV, Manual, Switch };

// Reads the chosen field as a float so that one expected value serves every kind of row. The index
// is not checked here, so it is called only for rows whose message has a valid index.
float Observe(const CKestroDoc& doc, Field field, int index) {
    const ControlElements& e = doc.elements;
    switch (field) {
    case Field::RegAuto:
        return e.regulators[index].auto_;
    case Field::RegCascade:
        return e.regulators[index].cascade;
    case Field::RegMV:
        return e.regulators[index].MV;
    case Field::RegSV:
        return e.regulators[index].SV;
    case Field::Manual:
        return e.manuals[index].value;
    case Field::Switch:
        return e.switches.Read(index);
    }
    return 0;
}

struct OperationRow {
    const char* name;
    unsigned setup; // kInManual, kSwitchesOff, kInCascade before the message
    StationMessage message;
    Field field; // for the refused rows: the field a valid index would have changed
    // Compared only when forwarded is true; refused rows are checked against the image of all
    // elements instead, so their 0 has no meaning.
    float expected;
    bool forwarded; // false: refused, nothing written anywhere
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// The setup values are separate bits, so a row can ask for several at once.
constexpr unsigned kInManual = 1;    // regulator 1 in manual
constexpr unsigned kSwitchesOff = 2; // every switch off
constexpr unsigned kInCascade = 4;   // regulator 1 in cascade

class OperationTest : public ServerDocTest, public ::testing::WithParamInterface<OperationRow> {};

TEST_P(OperationTest, AppliedOnceAndForwardedToJoinedStations) {
    const OperationRow& row = GetParam();
    LoadWithServer();
    // The setup writes straight into the tables before any station connects, so none of it is
    // queued as an operation.
    if (row.setup & kInManual) doc().elements.regulators[1].auto_ = 0;
    if (row.setup & kInCascade) doc().elements.regulators[1].cascade = 1;
    if (row.setup & kSwitchesOff)
        for (int i = 1; i <= doc().elements.switches.count; ++i)
            doc().elements.switches.Write(i, 0);
    auto a = Connect();
    auto b = Connect();
    auto c = Connect(); // never joins
    ASSERT_TRUE(RunDownload(*a).ok);
    ASSERT_TRUE(RunDownload(*b).ok);
    ASSERT_TRUE(RunDownload(*c, false).ok);
    // Taken after the setup and the downloads, so any difference later comes from the message
    // alone.
    const std::string before = ElementImage(doc());

    a->Send(row.message);
    ASSERT_TRUE(a->NothingPending()); // handled, and nothing sent back to the sender
    if (row.forwarded) {
        EXPECT_EQ(Observe(doc(), row.field, row.message.index), row.expected);
    } else {
        EXPECT_EQ(ElementImage(doc()), before);
    }

    const int length = RefreshLength();
    // An empty block is acceptable only when the layout has no values at all.
    ASSERT_FALSE(RunRefresh(*b, length).empty() && length > 0);
    if (row.forwarded) {
        // The forwarded message must equal the sent one in every byte, and it comes after the
        // refresh block.
        EXPECT_TRUE(SameMessage(b->ReadMessage(), row.message));
    }
    // Nothing more may follow, so the operation is forwarded once and a refused one not at all.
    EXPECT_TRUE(b->NothingPending());
    // c gets its refresh like the others, but without a join it has no share in the forwarded
    // operations.
    RunRefresh(*c, length);
    EXPECT_TRUE(c->NothingPending());
    // The sender has joined too, yet its own operation must not come back to it.
    RunRefresh(*a, length);
    EXPECT_TRUE(a->NothingPending());
}

// The model loaded here has two regulators and two switches, so index 2 is the last valid one and
// 3 is refused. OutputInAutomaticChangesNothing sends 0.25 to a regulator in automatic: the MV
// stays at 0.5, but the message is still forwarded, so being without effect is not the same as
// being refused. Setting manual also clears cascade, which ManualLeavesCascade checks.
INSTANTIATE_TEST_SUITE_P(
    Messages, OperationTest,
    ::testing::Values(
        OperationRow{"Manual", 0, {0, link::MSG_REG_MAN, 1, 0}, Field::RegAuto, 0, true},
        OperationRow{"ManualLeavesCascade",
                     kInCascade,
                     {0, link::MSG_REG_MAN, 1, 0},
                     Field::RegCascade,
                     0,
                     true},
        OperationRow{"Automatic", kInManual, {0, link::MSG_REG_AUT, 1, 0}, Field::RegAuto, 1, true},
        OperationRow{"Cascade", 0, {0, link::MSG_REG_CAS, 2, 0}, Field::RegCascade, 1, true},
        OperationRow{"OutputInManual",
                     kInManual,
                     {0, link::MSG_REG_MV, 1, 0.25f},
                     Field::RegMV,
                     0.25f,
                     true},
        OperationRow{"OutputInAutomaticChangesNothing",
                     0,
                     {0, link::MSG_REG_MV, 1, 0.25f},
                     Field::RegMV,
                     0.5f,
                     true},
        OperationRow{"SetValue", 0, {0, link::MSG_REG_SV, 2, 321.5f}, Field::RegSV, 321.5f, true},
        OperationRow{
            "ManualOperator", 0, {0, link::MSG_MAN_VALUE, 1, 0.9f}, Field::Manual, 0.9f, true},
        OperationRow{"SwitchOff", 0, {0, link::MSG_TSW_OFF, 2, 0}, Field::Switch, 0, true},
        OperationRow{"SwitchOn", kSwitchesOff, {0, link::MSG_TSW_ON, 1, 0}, Field::Switch, 1, true},
        // Refused: indexes outside 1..count and values that are not numbers.
        OperationRow{"IndexZero", 0, {0, link::MSG_REG_SV, 0, 1}, Field::RegSV, 0, false},
        OperationRow{"IndexPastTheEnd", 0, {0, link::MSG_REG_SV, 3, 1}, Field::RegSV, 0, false},
        OperationRow{"IndexNegative", 0, {0, link::MSG_REG_MAN, -1, 0}, Field::RegAuto, 0, false},
        OperationRow{"IndexHuge", 0, {0, link::MSG_MAN_VALUE, kIntMax, 1}, Field::Manual, 0, false},
        OperationRow{
            "IndexMostNegative", 0, {0, link::MSG_TSW_ON, kIntMin, 0}, Field::Switch, 0, false},
        OperationRow{"SwitchPastTheEnd", 0, {0, link::MSG_TSW_OFF, 3, 0}, Field::Switch, 0, false},
        OperationRow{"SetValueNaN", 0, {0, link::MSG_REG_SV, 1, kNaN}, Field::RegSV, 0, false},
        OperationRow{
            "OutputInfinite", kInManual, {0, link::MSG_REG_MV, 1, kInf}, Field::RegMV, 0, false},
        OperationRow{
            "ManualMinusInfinity", 0, {0, link::MSG_MAN_VALUE, 1, -kInf}, Field::Manual, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerDocTest, OperationReachesAnotherStationAfterItsNextRefresh) {
    LoadWithServer();
    auto a = Connect();
    auto b = Connect();
    ASSERT_TRUE(RunDownload(*a).ok);
    ASSERT_TRUE(RunDownload(*b).ok);
    // Three operations at once travel one per completed cycle of B, oldest first.
    const StationMessage ops[3] = {{0, link::MSG_REG_SV, 1, 11},
                                   {0, link::MSG_MAN_VALUE, 1, 0.5f},
                                   {0, link::MSG_TSW_OFF, 1, 0}};
    for (const StationMessage& m : ops) a->Send(m);
    // One wait covers all three messages, because the server handles them in the order sent.
    ASSERT_TRUE(a->NothingPending());
    EXPECT_EQ(doc().elements.regulators[1].SV, 11);
    EXPECT_EQ(doc().elements.manuals[1].value, 0.5f);
    EXPECT_EQ(doc().elements.switches.Read(1), 0);
    for (const StationMessage& m : ops) {
        const std::vector<float> block = RunRefresh(*b, RefreshLength());
        ASSERT_EQ(static_cast<int>(block.size()), RefreshLength());
        EXPECT_TRUE(SameMessage(b->ReadMessage(), m));
    }
    // A fourth cycle brings the block alone, which shows that the queue is empty after three.
    RunRefresh(*b, RefreshLength());
    EXPECT_TRUE(b->NothingPending());
}

TEST_F(ServerDocTest, MessageArrivingInPiecesIsActedOnWhole) {
    LoadWithServer();
    auto a = Connect();
    ASSERT_TRUE(RunDownload(*a).ok);
    const StationMessage m{0, link::MSG_REG_SV, 1, 77};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&m);
    // Sends all bytes but the last, one at a time, and turns the loop after each, so that the
    // server has the chance to read them as separate pieces.
    for (std::size_t i = 0; i + 1 < sizeof m; ++i) {
        a->SendBytes(bytes + i, 1);
        for (int k = 0; k < 3; ++k) loop.RunOnce(std::chrono::milliseconds(1));
    }
    // With one byte still missing the message must have had no effect, even though its code and
    // index are already there.
    EXPECT_NE(doc().elements.regulators[1].SV, 77);
    a->SendBytes(bytes + sizeof m - 1, 1);
    ASSERT_TRUE(a->NothingPending());
    EXPECT_EQ(doc().elements.regulators[1].SV, 77);
}

TEST_F(ServerDocTest, FloodOfOperationsKeepsTheNewestInABoundedQueue) {
    LoadWithServer();
    auto a = Connect();
    auto b = Connect();
    ASSERT_TRUE(RunDownload(*a).ok);
    ASSERT_TRUE(RunDownload(*b).ok);
    constexpr int kFlood = 10000;
    std::vector<StationMessage> flood;
    for (int i = 0; i < kFlood; ++i) flood.push_back({0, link::MSG_REG_SV, 1, float(i)});
    a->SendBytes(flood.data(), flood.size() * sizeof(StationMessage));
    ASSERT_TRUE(a->NothingPending());
    // Every message is applied to the engine, in order, so the last value 9999 stays. The limit
    // concerns only what waits for other stations.
    EXPECT_EQ(doc().elements.regulators[1].SV, float(kFlood - 1));
    ASSERT_TRUE(WaitForConnections(2));
    // b connected second, so its connection has index 1.
    const link::CClientSocket& queueOfB = server().connection(1);
    // b has joined but not refreshed since, so nothing has left its queue and it stands exactly at
    // the limit.
    ASSERT_EQ(queueOfB.groupQueue.size(), link::CStationServer::kGroupQueueLimit);
    // The oldest were dropped: B's next cycle brings the first of the newest 1024.
    RunRefresh(*b, RefreshLength());
    // 10000 - 1024 = 8976 is the oldest value still queued; the values 0 to 8975 were dropped.
    EXPECT_EQ(b->ReadMessage().value,
              float(kFlood - static_cast<int>(link::CStationServer::kGroupQueueLimit)));
    doc().OnTick(); // the engine runs on
    EXPECT_EQ(doc().model.sys.tickCount, 1u);
}

// --- malformed input ----------------------------------------------------------------------

struct HostileRow {
    // Describes input that must leave the elements and the command file alone, and whether the
    // sender keeps its connection afterwards.
    const char* name;
    std::vector<StationMessage> messages;
    std::size_t cutTo;    // send only this many bytes of the messages (0: all)
    bool connectionStays; // else the engine forgets the connection
};

class HostileTest : public ServerDocTest, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileTest, EngineRunsOnWithItsTablesUnchanged) {
    const HostileRow& row = GetParam();
    LoadWithServer();
    const std::filesystem::path commands =
        doc().model.sys.Resolve(doc().model.sys.FileName(kCommandFile));
    // Removed first, so that anything found in it later was written because of the messages below.
    std::filesystem::remove(commands);
    auto a = Connect();
    auto b = Connect();
    ASSERT_TRUE(RunDownload(*a).ok);
    ASSERT_TRUE(RunDownload(*b).ok);
    const std::string before = ElementImage(doc());
    platform::MessageCapture boxes;

    std::size_t size = row.messages.size() * sizeof(StationMessage);
    if (row.cutTo > 0) size = row.cutTo;
    a->SendBytes(row.messages.data(), size);
    // A cut message is never completed: the station leaves, and the engine has to discard the
    // partial bytes it holds.
    if (row.cutTo > 0) a->CloseSocket();
    if (row.connectionStays) {
        EXPECT_TRUE(a->NothingPending());
        EXPECT_EQ(server().connectionCount(), 2u);
    } else {
        // In the cut rows the test has closed the socket itself, so there is nothing left to read
        // the engine's close from.
        if (row.cutTo == 0) {
            EXPECT_TRUE(a->ClosedByEngine());
        }
        EXPECT_TRUE(WaitForConnections(1));
    }
    EXPECT_EQ(ElementImage(doc()), before);
    // Holds for an empty text as well as for one of zero bytes only; any other byte would mean
    // that a command was accepted.
    EXPECT_TRUE(testing_support::ReadText(commands).find_first_not_of('\0') == std::string::npos);
    EXPECT_TRUE(b->NothingPending());
    // A forwarded operation would arrive only after a completed cycle, so b has to refresh before
    // its silence says anything.
    RunRefresh(*b, RefreshLength());
    EXPECT_TRUE(b->NothingPending()); // nothing was forwarded
    EXPECT_TRUE(boxes.messages().empty());
    doc().OnTick();
    EXPECT_EQ(doc().model.sys.tickCount, 1u);
}

// 65537 is 65536 + 1 and would become the valid kind 1 if it were cut to 16 bits. 3e9 lies above
// 2147483647, the largest 32-bit integer. Any close value other than 0 ends the connection, -7 as
// well as 1, and the operation in the same message is not carried out. In WholeThenTruncated the
// first message names regulator 5, which the model does not have, and the second never becomes
// complete.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileTest,
    ::testing::Values(
        HostileRow{"UnknownCode", {{0, 999, 1, 5}}, 0, true},
        HostileRow{"NegativeCode", {{0, -300, 1, 5}}, 0, true},
        HostileRow{"EngineAnswerFromAStation", {{0, link::MSG_PREPARED, 0, 0}}, 0, true},
        HostileRow{"ChunksAskedPastTheEnd",
                   {{0, link::MSG_REG_PMAR, 0, 0}, {0, link::MSG_REG_PMAR, 0, 0}},
                   0,
                   true},
        HostileRow{"CommandKindBeyond16Bits", {{0, link::MSG_COMMAND, 65537, 1}}, 0, true},
        HostileRow{"CommandArgumentNaN", {{0, link::MSG_COMMAND, 1, kNaN}}, 0, true},
        HostileRow{"CommandArgumentBeyondInt32", {{0, link::MSG_COMMAND, 1, 3e9f}}, 0, true},
        HostileRow{"CloseFlag", {{1, link::MSG_REG_SV, 1, 99}}, 0, false},
        HostileRow{"CloseFlagWithAnyValue", {{-7, link::MSG_REFRESH, 0, 0}}, 0, false},
        HostileRow{"TruncatedUnitThenGone", {{0, link::MSG_REG_SV, 1, 99}}, 10, false},
        HostileRow{"WholeThenTruncated",
                   {{0, link::MSG_REG_MAN, 5, 0}, {0, link::MSG_REG_SV, 1, 99}},
                   20,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerDocTest, PeerThatVanishesIsDroppedWithoutBoxes) {
    LoadWithServer();
    platform::MessageCapture boxes;
    auto a = Connect();
    auto b = Connect();
    ASSERT_TRUE(RunDownload(*a).ok);
    ASSERT_TRUE(RunDownload(*b).ok);
    // The socket goes without a closing message, so the server learns of it only from the
    // connection itself.
    b->CloseSocket();
    ASSERT_TRUE(WaitForConnections(1));
    // An operation sent now would have been queued for b; with b forgotten it must pass without an
    // error box.
    a->Send(link::MSG_REG_SV, 1, 5);
    EXPECT_TRUE(a->NothingPending());
    EXPECT_TRUE(boxes.messages().empty());
}

TEST_F(ServerDocTest, DocumentCloseTellsEveryStation) {
    LoadWithServer();
    auto a = Connect();
    auto b = Connect();
    ASSERT_TRUE(WaitForConnections(2));
    // Neither station has downloaded or joined, so the closing message has to go to every
    // connection and not just to the joined ones.
    doc().OnClose();
    // Checked without turning the loop: OnClose itself drops the connections.
    EXPECT_EQ(server().connectionCount(), 0u);
    for (RawStation* s : {a.get(), b.get()}) {
        EXPECT_EQ(s->ReadMessage().close, 1);
        EXPECT_TRUE(s->ClosedByEngine());
    }
}

// --- send failures ------------------------------------------------------------------------

struct SendFailureRow {
    const char* name;
    std::int32_t code;
    // How many sends to this connection still succeed: 0 makes the first one fail, 1 the second.
    int sendsBeforeFailure;
    bool queued; // an operation of another station waits for this connection
    const char* text;
    const char* caption;
};

class SendFailureTest : public ServerDocTest,
                        public ::testing::WithParamInterface<SendFailureRow> {};

TEST_P(SendFailureTest, OneBoxThenTheConnectionIsDropped) {
    const SendFailureRow& row = GetParam();
    LoadWithServer();
    // Test connections take their input through FeedForTest, so the point at which a send fails
    // can be set exactly.
    const int id = server().AddTestConnection();
    const int other = server().AddTestConnection();
    const StationMessage join{0, link::MSG_JOIN, 0, 0};
    // Only a joined connection gets the operations of others, which the QueuedOperation row
    // depends on.
    server().FeedForTest(id, &join, sizeof join);
    if (row.queued) {
        const StationMessage op{0, link::MSG_REG_SV, 1, 7};
        server().FeedForTest(other, &op, sizeof op);
    }
    platform::MessageCapture boxes;
    // Set after the join and the queued operation, so the count covers just the sends that the
    // request causes.
    server().FindConnection(id)->sendsBeforeFailureForTest = row.sendsBeforeFailure;
    const StationMessage request{0, row.code, 0, 0};
    server().FeedForTest(id, &request, sizeof request);
    // The second request must not raise another box, which the size of 1 below confirms.
    server().FeedForTest(id, &request, sizeof request); // nothing more goes to it
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, row.text);
    EXPECT_EQ(boxes.messages()[0].caption, row.caption);
    EXPECT_EQ(boxes.messages()[0].icon, platform::Icon::Error);
    EXPECT_EQ(server().FindConnection(id), nullptr);
    EXPECT_NE(server().FindConnection(other), nullptr);
}

// A request is answered first by its message and then by its data. 0 therefore fails the answer
// itself, 1 the count or chunk behind it, and 2 the queued operation that follows the answer and
// the single refresh chunk. Text and caption differ from send to send, so each row carries its own
// pair.
INSTANTIATE_TEST_SUITE_P(
    Sends, SendFailureTest,
    ::testing::Values(
        SendFailureRow{"Answer", link::MSG_REFRESH, 0, false, "msg消息发送错误!-----1000", "ORVS"},
        SendFailureRow{"Prepared", link::MSG_PREPARE, 0, false, "msg消息发送错误!-----101", "ORVS"},
        SendFailureRow{"RegulatorCount", link::MSG_REG_NUM, 1, false, "reg.num消息发送错误!",
                       "错误"},
        SendFailureRow{"SwitchCount", link::MSG_TSW_NUM, 1, false, "tsw.num消息发送错误!", "错误"},
        SendFailureRow{"GaugeChunk", link::MSG_GAU_PMAG, 1, false, "gau.pmag消息发送错误!", "ORVS"},
        SendFailureRow{"SwitchChunk", link::MSG_PMTS1, 1, false, "pmts1消息发送错误!", "ORVS"},
        SendFailureRow{"RefreshChunk", link::MSG_REFRESH, 1, false, "刷新消息发送错误!", "ORVS"},
        SendFailureRow{"QueuedOperation", link::MSG_REFRESH, 2, true, "群消息发送错误!", "ORVS"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- commands -----------------------------------------------------------------------------

TEST_F(ServerDocTest, TwoCommandsWithinOneStepOnlyTheSecondRuns) {
    LoadWithServer();
    auto a = Connect();
    // Both commands arrive before any tick, and the later one takes the place of the earlier, so
    // level 3 is never set.
    a->Send(link::MSG_COMMAND, 1, 3.0f);
    a->Send(link::MSG_COMMAND, 1, 5.9f); // truncated to 5
    ASSERT_TRUE(a->NothingPending());
    doc().OnTick();
    // Exactly one timer reset shows that the first command was not carried out as well.
    ASSERT_EQ(timerResets.size(), 1u);
    EXPECT_EQ(timerResets[0], *SpeedLevelInterval(5, doc().model.clock.stepSeconds));
}

TEST_F(ServerDocTest, RestoreTellsEveryJoinedStationInPlaceOfItsQueue) {
    LoadWithServer();
    auto a = Connect();
    auto b = Connect();
    auto watcher = Connect(); // never joins
    ASSERT_TRUE(RunDownload(*a).ok);
    ASSERT_TRUE(RunDownload(*b).ok);
    a->Send(link::MSG_COMMAND, command::kSaveState, 1.0f);
    ASSERT_TRUE(a->NothingPending());
    // The save has to be carried out before the restore is sent; otherwise the later command would
    // replace it and there would be no state to restore.
    doc().OnTick();
    a->Send(StationMessage{0, link::MSG_REG_SV, 1, 11}); // queued for b, older than the restore
    a->Send(link::MSG_COMMAND, command::kRestoreState, 1.0f);
    ASSERT_TRUE(a->NothingPending());
    doc().OnTick();
    const StationMessage restored{0, link::MSG_STATE_RESTORED, 0, 0};
    for (RawStation* s : {a.get(), b.get()}) {
        ASSERT_EQ(static_cast<int>(RunRefresh(*s, RefreshLength()).size()), RefreshLength());
        // Both joined stations get the notice, including a, which sent the command itself.
        EXPECT_TRUE(SameMessage(s->ReadMessage(), restored));
        // Another cycle would bring b the older SV operation if it were still queued. It must be
        // gone, because it belongs to the state before the restore.
        RunRefresh(*s, RefreshLength());
        EXPECT_TRUE(s->NothingPending());
    }
    EXPECT_TRUE(watcher->NothingPending());
}

// A restore that fails (no such state file) tells nobody.
TEST_F(ServerDocTest, RestoreOfAMissingStateTellsNobody) {
    LoadWithServer();
    auto a = Connect();
    ASSERT_TRUE(RunDownload(*a).ok);
    a->Send(link::MSG_COMMAND, command::kRestoreState, 5.0f);
    ASSERT_TRUE(a->NothingPending());
    doc().OnTick();
    // A notice would wait in the queue until a cycle completes, so without this refresh the check
    // below could not find it.
    RunRefresh(*a, RefreshLength());
    EXPECT_TRUE(a->NothingPending());
}

// --- score sheet --------------------------------------------------------------------------

class ScoreSheetTest : public ServerDocTest {
protected:
    std::filesystem::path SheetPath() {
        return doc().model.sys.Resolve(doc().model.sys.FileName(kMarkFile));
    }
    // Score and pause through a station's command, carried out by the next tick.
    void ScoreAndPause(RawStation& s) {
        s.Send(link::MSG_COMMAND, 6, 2.0f);
        ASSERT_TRUE(s.NothingPending());
        doc().OnTick();
        ASSERT_EQ(doc().debug.scored, 1);
    }
    // Gives the bytes a station should receive for a sheet. A chunk shorter than kSheetChunk marks
    // the end, so a text that is a multiple of 1024 gets a newline to make one: 1024 bytes become
    // 1025, 0 bytes become 1, and 1500 stay as they are.
    static std::string Framed(std::string text) {
        if (text.size() % link::kSheetChunk == 0) text += "\n";
        return text;
    }
};

TEST_F(ScoreSheetTest, NoAnswerBeforeScoreAndPause) {
    LoadWithServer();
    auto a = Connect();
    a->Send(link::MSG_SCORE_SHEET);
    EXPECT_TRUE(a->NothingPending());
}

class ScoreSheetLengthTest : public ScoreSheetTest,
                             public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ScoreSheetLengthTest, SheetAfterScoreAndPauseEndsWithAShortChunk) {
    LoadWithServer();
    platform::MessageCapture boxes;
    auto a = Connect();
    // Scoring comes before the file is written, so that it cannot overwrite the text under test.
    ScoreAndPause(*a);
    std::string text;
    for (std::size_t i = 0; i < GetParam(); ++i) text += static_cast<char>('A' + i % 26);
    testing_support::WriteText(SheetPath(), text);
    a->Send(link::MSG_SCORE_SHEET);
    EXPECT_EQ(a->ReadMessage().code, link::MSG_SCORE_SHEET);
    const std::string framed = Framed(text);
    EXPECT_EQ(a->Read(framed.size()), framed);
    EXPECT_TRUE(a->NothingPending());
}

// The lengths cover both sides of the chunk limit: 1023 is one short chunk, 1024 and 2048 need the
// extra newline, 1500 is a full chunk and 476 bytes, and 0 is the newline alone.
INSTANTIATE_TEST_SUITE_P(Lengths, ScoreSheetLengthTest,
                         ::testing::Values(0, 5, 1023, 1024, 1500, 2048),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

TEST_F(ScoreSheetTest, ScoreAndQuitSendsTheSheetThenClosesTheWindow) {
    LoadWithServer();
    platform::MessageCapture boxes;
    auto a = Connect();
    testing_support::WriteText(SheetPath(), "score sheet\n");
    a->Send(link::MSG_SCORE_AND_QUIT);
    EXPECT_EQ(a->ReadMessage().code, link::MSG_SCORE_AND_QUIT);
    // Model and document are already stopped by the time the answer can be read, before the sheet
    // has been taken.
    EXPECT_EQ(doc().model.sys.frozen, 1);
    EXPECT_EQ(doc().closing, 1);
    // The final scoring may have rewritten the sheet: it is sent as it is now.
    const std::string framed = Framed(testing_support::ReadText(SheetPath()));
    EXPECT_EQ(a->Read(framed.size()), framed);
    // The close does not happen together with the answer: a timer delays it, and the sheet has
    // already been received here.
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(loop.HasTimer(link::CStationServer::kCloseTimerId));
    // Bounded at 5000 rounds of 5 ms, about 25 seconds, so a timer that never fires fails the test
    // and does not hang it.
    for (int round = 0; round < 5000 && closeRequests == 0; ++round)
        loop.RunOnce(std::chrono::milliseconds(5));
    EXPECT_EQ(closeRequests, 1);
    // The timer must be gone after firing, or it would ask for the close again and again.
    EXPECT_FALSE(loop.HasTimer(link::CStationServer::kCloseTimerId));
}

TEST_F(ScoreSheetTest, ScoreAndQuitWithoutASheetFileStaysOpen) {
    LoadWithServer();
    platform::MessageCapture boxes;
    std::filesystem::remove(SheetPath());
    std::filesystem::create_directories(SheetPath()); // a folder: no sheet can be read
    auto a = Connect();
    a->Send(link::MSG_SCORE_AND_QUIT);
    EXPECT_EQ(a->ReadMessage().code, link::MSG_SCORE_AND_QUIT);
    // The answer comes without a single sheet byte, not even the newline that an empty file would
    // get.
    EXPECT_TRUE(a->NothingPending());
    EXPECT_EQ(doc().model.sys.frozen, 1);
    // The model is frozen all the same, but with no sheet sent no close is scheduled and the
    // engine stays up.
    EXPECT_FALSE(loop.HasTimer(link::CStationServer::kCloseTimerId));
    EXPECT_EQ(closeRequests, 0);
}

// --- two stations at once -----------------------------------------------------------------

TEST_F(ServerDocTest, TwoStationsDownloadingInterleavedKeepTheirOwnPositions) {
    UseCounts({22, 0, 300, 100});
    LoadWithServer();
    ControlElements& e = doc().elements;
    auto a = Connect();
    auto b = Connect();
    for (RawStation* s : {a.get(), b.get()}) {
        s->Send(link::MSG_REG_NUM);
        ASSERT_EQ(s->ReadMessage().code, link::MSG_REG_NUM);
        ASSERT_EQ(s->ReadInt(), 22);
    }
    // Elements 1 to 22, the upper bound 23 being excluded.
    const std::string engineRegs = Bytes(e.regulators.table.rec, 1, 23);
    std::string regsOf[2];
    RawStation* both[2] = {a.get(), b.get()};
    // The requests alternate, a then b, for two chunks of 11 records. With a shared position b
    // would get records 12 to 22 as its first chunk.
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 2; ++i) {
            both[i]->Send(link::MSG_REG_PMAR);
            // The answer message comes only before the first chunk of a table; later chunks follow
            // their request without one.
            if (k == 0) {
                ASSERT_EQ(both[i]->ReadMessage().code, link::MSG_REG_PMAR);
            }
            regsOf[i] += both[i]->Read(11 * sizeof(RegRecord));
        }
    }
    EXPECT_EQ(regsOf[0], engineRegs);
    EXPECT_EQ(regsOf[1], engineRegs);

    // Each station's switch table is its own snapshot of its MSG_PREPARE.
    const std::uint8_t first = e.switches.Read(1);
    a->Send(link::MSG_PREPARE);
    ASSERT_EQ(a->ReadMessage().code, link::MSG_PREPARED);
    // The switch is flipped between the two requests, so the stations' snapshots must differ in
    // the first record.
    e.switches.Write(1, first ? 0 : 1);
    b->Send(link::MSG_PREPARE);
    ASSERT_EQ(b->ReadMessage().code, link::MSG_PREPARED);
    for (int i = 0; i < 2; ++i) {
        both[i]->Send(link::MSG_TSW_NUM);
        ASSERT_EQ(both[i]->ReadMessage().code, link::MSG_TSW_NUM);
        ASSERT_EQ(both[i]->ReadInt(), 100);
        both[i]->Send(link::MSG_PMTS1);
        ASSERT_EQ(both[i]->ReadMessage().code, link::MSG_PMTS1);
        // Of the 100 switches the first chunk brings 78.
        const std::string chunk = both[i]->Read(78 * sizeof(link::LinkSwitchRecord));
        ASSERT_EQ(chunk.size(), 78 * sizeof(link::LinkSwitchRecord));
        // Byte 12 of the chunk is compared as the first switch's state: a must still have the
        // value from before the flip and b the flipped one.
        EXPECT_EQ(static_cast<std::uint8_t>(chunk[12]), i == 0 ? first : (first ? 0 : 1));
    }

    // A's refresh cycle comes from the snapshot of its first request, whatever B does between.
    const link::RefreshLayout& l = server().layout();
    // 2 x 22 + 0 + 300 + 100 = 444 values, sent as chunks of 256 and 188.
    ASSERT_EQ(l.length(), 444);
    const int lastManual = l.ManualValue(300); // in the second chunk
    // The manual chosen must lie beyond the first chunk; otherwise a would already have it before
    // the change and the check would show nothing.
    ASSERT_GE(lastManual, 256);
    const float old = e.manuals[300].value;
    a->Send(link::MSG_REFRESH);
    ASSERT_EQ(a->ReadMessage().code, link::MSG_REFRESH);
    ASSERT_EQ(a->ReadFloats(256).size(), 256u);
    // Changed in the middle of a's cycle: b starts its own cycle afterwards and must see 0.75.
    e.manuals[300].value = 0.75f;
    const std::vector<float> blockB = RunRefresh(*b, l.length());
    ASSERT_EQ(static_cast<int>(blockB.size()), l.length());
    EXPECT_EQ(blockB[lastManual], 0.75f);
    a->Send(link::MSG_REFRESH);
    // The second request of a running cycle brings the remaining 188 floats directly, so no answer
    // message is read first.
    const std::vector<float> restA = a->ReadFloats(l.length() - 256);
    ASSERT_EQ(static_cast<int>(restA.size()), l.length() - 256);
    // The first chunk was read separately, so the slot is shifted by its 256 values; the old
    // number shows that both chunks come from one snapshot.
    EXPECT_EQ(restA[lastManual - 256], old);
}

// --- start-up -----------------------------------------------------------------------------

struct PortRow {
    const char* name;
    int commandLinePort;       // -1: a port that another socket holds
    // Only whether there is an answer counts; the test puts in a free port in place of the number.
    std::optional<int> answer; // of the port dialog
    const char* error;         // nullptr: the server listens
};

class ServerPortTest : public ServerDocTest, public ::testing::WithParamInterface<PortRow> {};

TEST_P(ServerPortTest, PortFromCommandLineOrDialog) {
    const PortRow& row = GetParam();
    int held = -1;
    int port = row.commandLinePort;
    if (port == -1) {
        // The address leaves the port at 0, so the system picks one and getsockname tells which.
        // The socket listens on it, so that the server cannot.
        held = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(held, 1), 0);
        socklen_t length = sizeof a;
        ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    const int asked = testing_support::FreePort();
    portAnswer = row.answer ? std::optional<int>(asked) : std::nullopt;
    // The document is set up by hand here, because the event loop and the port under test must be
    // in place before LoadModel.
    CKestroDoc& d = MakeDoc();
    d.eventLoop = &loop;
    d.port = port;
    const std::string error = testing_support::LoadErrorText([&] { d.LoadModel(); });
    // Closed only after the load, since the port has to be taken while the server tries to listen.
    if (held >= 0) ::close(held);
    if (row.error != nullptr) {
        EXPECT_EQ(error, row.error);
        return;
    }
    ASSERT_EQ(error, "(no error)");
    ASSERT_NE(d.server, nullptr);
    // Port 0 on the command line leads to the dialog, so then the dialog's answer is the port in
    // use.
    EXPECT_EQ(d.server->port(), port == 0 ? asked : port);
    // Connecting a real station shows that the server accepts connections on the port and does not
    // just report it.
    RawStation s(loop, d.server->port());
    EXPECT_TRUE(s.NothingPending());
}

// 70000 exceeds 65535, the highest port number, and with no answer from the dialog it ends with
// the same text as a cancelled dialog. InUse fails later, at listening, and so has another text.
INSTANTIATE_TEST_SUITE_P(Ports, ServerPortTest,
                         ::testing::Values(PortRow{"Asked", 0, 1, nullptr},
                                           PortRow{"DialogCancelled", 0, std::nullopt,
                                                   "没有输入有效的端口号，程序将退出！"},
                                           PortRow{"OutOfRange", 70000, std::nullopt,
                                                   "没有输入有效的端口号，程序将退出！"},
                                           PortRow{"InUse", -1, std::nullopt, "侦听失败!"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
