// The engine's side of the board: the three files' layouts, the ring of events in both
// directions, the events carried out, the board period, and a locked event file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/tests/doc_test_support.h"
#include "link/contract/board_files.h"
#include "platform/files.h"

namespace kestro {
namespace {

using testing_support::LoadedDocTest;
using testing_support::ReadText;
namespace fs = std::filesystem;

class BoardTest : public LoadedDocTest {
protected:
    fs::path EventFile() const { return DiskFile("board.dat"); }
    std::int16_t Head() const {
        const std::string bytes = ReadText(EventFile());
        std::int16_t head = -1;
        if (bytes.size() >= 4) std::memcpy(&head, bytes.data() + board::kHeadOffset, 2);
        return head;
    }
    board::Event Slot(int k) const {
        const std::string bytes = ReadText(EventFile());
        board::Event e{};
        std::memcpy(&e, bytes.data() + board::kEventOffset + k * sizeof e, sizeof e);
        return e;
    }
    void Send(std::int16_t code, std::int16_t index, float value) {
        ASSERT_TRUE(board::SendEvent(EventFile(), board::Event{code, index, value}));
    }
};

TEST_F(BoardTest, TheFilesLayoutsAfterTheLoadAndTheFirstExchange) {
    const std::string description = ReadText(DiskFile("updn1_1"));
    const ControlElements& e = doc().elements;
    ASSERT_EQ(description.size(), 8u + 2 * 65 + 3 * 40 + 1 * 16 + 2 * 13);
    std::int16_t counts[4];
    std::memcpy(counts, description.data(), sizeof counts);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 3);
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(counts[3], 2);
    EXPECT_EQ(std::memcmp(description.data() + 8, &e.regulators[1], 65), 0);
    EXPECT_EQ(std::memcmp(description.data() + 8 + 2 * 65, &e.gauges[1], 40), 0);
    EXPECT_EQ(std::memcmp(description.data() + 8 + 2 * 65 + 3 * 40, &e.manuals[1], 16), 0);
    const std::size_t switches = 8 + 2 * 65 + 3 * 40 + 16;
    EXPECT_EQ(description.substr(switches, 3), "XS3");
    EXPECT_EQ(description[switches + 12], 1); // its state
    const auto parsed = board::ParseDescription(description);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->gaugeNames[2], "FQ1");
    EXPECT_FLOAT_EQ(parsed->manualValues[0], 0.3f);

    const std::string values = ReadText(DiskFile("updn2_1"));
    ASSERT_GE(values.size(), 1u);
    EXPECT_EQ(values[0], 0); // a new description

    // The event file: capacity 60, head 0, the ring empty; the first exchange writes the
    // engine's 100 and 102 and moves the head past them.
    EXPECT_EQ(ReadText(EventFile()).size(), static_cast<std::size_t>(board::kEventFileBytes));
    EXPECT_EQ(Head(), 0);
    const float outputBefore = e.regulators[1].MV; // the regulators step after the write
    Ticks(1);
    EXPECT_EQ(Head(), 2);
    EXPECT_EQ(Slot(0).code, 100);
    EXPECT_EQ(Slot(1).code, 102);
    EXPECT_EQ(doc().board.taken(), 2); // its own events are never read back

    // The values: PV and MV of each regulator, then each gauge's PV, from byte 1.
    const std::string after = ReadText(DiskFile("updn2_1"));
    ASSERT_EQ(after.size(), 1u + 4 * (2 * 2 + 3));
    float first[2];
    std::memcpy(first, after.data() + 1, sizeof first);
    EXPECT_EQ(first[0], e.regulators[1].PV);
    EXPECT_EQ(first[1], outputBefore);
}

TEST_F(BoardTest, EveryEventCodeActsOnItsElement) {
    Ticks(1);
    struct Case {
        std::int16_t code, index;
        float value;
        std::function<bool(const ControlElements&)> check;
    };
    const Case cases[] = {
        {200, 1, 0, [](auto& e) { return e.regulators[1].auto_ == 0; }},
        {210, 1, 0.25f, [](auto& e) { return e.regulators[1].MV == 0.25f; }},
        {201, 2, 0, [](auto& e) { return e.regulators[2].auto_ == 1 && !e.regulators[2].cascade; }},
        {202, 2, 0, [](auto& e) { return e.regulators[2].cascade == 1; }},
        {203, 2, 1, [](auto& e) { return e.regulators[2].reverse == 1; }},
        {204, 2, 0, [](auto& e) { return e.regulators[2].aux_flag == 1; }},
        {211, 1, 42, [](auto& e) { return e.regulators[1].SV == 42; }},
        {212, 1, 7, [](auto& e) { return e.regulators[1].PV == 7; }},
        {220, 1, 190, [](auto& e) { return e.regulators[1].HH == 190; }},
        {221, 1, 160, [](auto& e) { return e.regulators[1].HI == 160; }},
        {222, 1, 5, [](auto& e) { return e.regulators[1].LL == 5; }},
        {223, 1, 15, [](auto& e) { return e.regulators[1].LO == 15; }},
        {230, 1, 2, [](auto& e) { return e.regulators[1].Kp == 2; }},
        {231, 1, 30, [](auto& e) { return e.regulators[1].Ti == 30; }},
        {232, 1, 3, [](auto& e) { return e.regulators[1].Td == 3; }},
        {300, 1, 0.75f, [](auto& e) { return e.manuals[1].value == 0.75f; }},
        {401, 2, 0, [](auto& e) { return e.switches.Read(2) == 0; }},
        {400, 2, 0, [](auto& e) { return e.switches.Read(2) == 1; }},
        {500, 3, 123, [](auto& e) { return e.gauges[3].PV == 123; }},
        {510, 1, 95, [](auto& e) { return e.gauges[1].HH == 95; }},
        {511, 1, 85, [](auto& e) { return e.gauges[1].HI == 85; }},
        {512, 1, 1, [](auto& e) { return e.gauges[1].LL == 1; }},
        {513, 1, 2, [](auto& e) { return e.gauges[1].LO == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Send(c.code, c.index, c.value);
        doc().ServiceStep(); // one exchange, whatever the model does
        EXPECT_TRUE(c.check(doc().elements));
    }
    // Unknown codes, numbers outside the tables and values that are not numbers do nothing.
    const RegRecord before = doc().elements.regulators[1];
    Send(999, 1, 5);
    Send(211, 3, 5);
    Send(211, -1, 5);
    Send(211, 1, NAN);
    Send(212, 1, INFINITY);
    doc().ServiceStep();
    EXPECT_EQ(std::memcmp(&before, &doc().elements.regulators[1], sizeof before), 0);
}

TEST_F(BoardTest, MoreThanARingBetweenTwoExchangesOverwritesTheOldest) {
    Ticks(1);
    Send(400, 2, 0); // the oldest: lost under the 64 that follow
    Send(401, 2, 0);
    for (int k = 1; k <= 63; ++k) Send(300, 1, static_cast<float>(k));
    doc().ServiceStep();
    // 65 events since the last exchange: the engine sees the last 5 slots' worth.
    EXPECT_FLOAT_EQ(doc().elements.manuals[1].value, 63);
    EXPECT_EQ(doc().elements.switches.Read(2), 1); // neither switch event reached the engine
    EXPECT_EQ(doc().board.taken(), Head());
}

TEST_F(BoardTest, EventHundredRewritesTheDescriptionAndKeepsTheHeadDuringARun) {
    Ticks(3);
    Send(300, 1, 0.5f);
    doc().ServiceStep();
    std::string values = ReadText(DiskFile("updn2_1"));
    values[0] = 1; // the other side has read the description
    { std::ofstream(DiskFile("updn2_1"), std::ios::binary) << values; }
    const std::int16_t head = Head();
    Send(100, 0, 0);
    doc().ServiceStep(); // carries out 100: new description, ring slots reset, 102 queued
    EXPECT_EQ(Head(), head + 1);
    for (int k = 0; k < board::kCapacity; ++k) ASSERT_EQ(Slot(k).code, 0) << k;
    EXPECT_EQ(ReadText(DiskFile("updn2_1"))[0], 0);
    const auto description = board::ParseDescription(ReadText(DiskFile("updn1_1")));
    ASSERT_TRUE(description);
    EXPECT_FLOAT_EQ(description->manualValues[0], 0.5f);
    doc().ServiceStep();
    EXPECT_EQ(Slot(head + 1).code, 102);
    EXPECT_EQ(Head(), head + 2);
}

TEST_F(BoardTest, ARestartBeginsTheRingAtZero) {
    Ticks(2);
    Send(300, 1, 0.1f);
    ASSERT_NE(Head(), 0);
    LoadDoc(); // a new engine: tick count 0
    EXPECT_EQ(Head(), 0);
    EXPECT_EQ(doc().board.taken(), 0);
}

TEST_F(BoardTest, ALockedEventFileSkipsTheTickAndLosesNothing) {
    Ticks(1);
    Send(300, 1, 0.9f);
    {
        platform::File lock = platform::File::Open(EventFile(), platform::kRead | platform::kWrite,
                                                   platform::Share::Exclusive);
        ASSERT_TRUE(lock);
        doc().board.Queue(102, 0, 0);
        doc().ServiceStep();
        EXPECT_FLOAT_EQ(doc().elements.manuals[1].value, 0.3f); // not taken yet
        EXPECT_EQ(doc().board.queued(), 1);
    }
    doc().ServiceStep();
    EXPECT_FLOAT_EQ(doc().elements.manuals[1].value, 0.9f);
    EXPECT_EQ(doc().board.queued(), 0);
    EXPECT_EQ(Slot(Head() - 1).code, 102);
}

TEST_F(BoardTest, TheBoardPeriodSetsHowOftenTheValuesAreWritten) {
    Command(2, 4); // every 4 steps
    Ticks(1);
    ASSERT_EQ(sys().boardPeriod, 4);
    int writes = 0;
    std::string last = ReadText(DiskFile("updn2_1"));
    for (int i = 0; i < 16; ++i) {
        // A value the measurement does not touch: written only when the values are written.
        doc().elements.regulators[1].MV = static_cast<float>(i + 1) / 100;
        Ticks(1);
        const std::string now = ReadText(DiskFile("updn2_1"));
        writes += now != last;
        last = now;
    }
    EXPECT_EQ(writes, 4);
}

} // namespace
} // namespace kestro
