// State files: a restored state replays the saved run bit for bit, and a state file that does not
// fit the running model leaves it untouched.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <string>

#include "engine/core/tests/doc_test_support.h"
#include "platform/message_box.h"
#include "platform/tests/test_support.h"

namespace kestro {
namespace {

using testing_support::LoadedDocTest;
using testing_support::ReadText;
using testing_support::WriteText;

class DocStateTest : public LoadedDocTest {
protected:
    // What a replay must reproduce: the streams and the clock.
    struct Snapshot {
        std::string streams;
        std::uint32_t tickCount;
        double simHours;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() { return {StreamBytes(), sys().tickCount, doc().model.clock.simHours}; }
};

TEST_F(DocStateTest, RestoreBetweenStepsReplaysTheRun) {
    Ticks(20);
    doc().TransferState("st11", true);
    const Snapshot atSave = Take();
    Ticks(30);
    const Snapshot saved = Take();
    ASSERT_NE(saved.streams, atSave.streams) << "the test plant must move";

    doc().TransferState("st11", false);
    EXPECT_EQ(sys().tickCount, 20u);
    Ticks(30);
    EXPECT_TRUE(Take() == saved);
}

TEST_F(DocStateTest, CommandsSaveAndRestoreInsideTheStep) {
    Ticks(20);
    Command(3, 2); // taken by the service step of the 21st step
    Ticks(30);
    const Snapshot saved = Take();
    EXPECT_TRUE(std::filesystem::exists(ModelFile("st21")));

    Command(4, 2);
    Ticks(30);
    EXPECT_TRUE(Take() == saved);
}

TEST_F(DocStateTest, StateTakenInsideAStepIsFinishedWhenRestoredWhileFrozen) {
    Ticks(20);
    Command(3, 3); // saved in the middle of step 21
    Ticks(30);
    const Snapshot saved = Take();

    Command(6, 2); // score and pause: frozen from the next tick on
    Ticks(2);
    ASSERT_EQ(sys().frozen, 1);
    Command(4, 3); // restored while frozen: the rest of step 21 is run at once
    Ticks(1);
    EXPECT_EQ(sys().tickCount, 21u);
    EXPECT_EQ(sys().frozen, 0); // the image was taken while running
    Ticks(29);
    EXPECT_TRUE(Take() == saved);
}

TEST_F(DocStateTest, StateTakenBetweenStepsEndsTheRunningStep) {
    Ticks(20);
    Command(6, 2);
    Ticks(1);
    ASSERT_EQ(sys().frozen, 1);
    const std::uint32_t frozenAt = sys().tickCount;
    Command(3, 4); // saved between two steps, while frozen
    Ticks(1);
    Command(6, 3);
    Ticks(1);
    Ticks(29);
    const Snapshot saved = Take();

    Command(4, 4); // restored inside a running step: that step goes no further
    Ticks(1);
    EXPECT_EQ(sys().tickCount, frozenAt);
    EXPECT_EQ(sys().frozen, 1);
    Command(6, 3);
    Ticks(1);
    Ticks(29);
    EXPECT_TRUE(Take() == saved);
}

// Sets the step length of an image (its step in hours and in seconds, the two doubles that
// follow each other in the header) to `seconds`.
void SpoilStep(std::string& image, double seconds) {
    const double hours = 0.5 / 3600;
    const double half = 0.5;
    std::string pattern(reinterpret_cast<const char*>(&hours), sizeof hours);
    pattern.append(reinterpret_cast<const char*>(&half), sizeof half);
    const std::size_t at = image.find(pattern);
    ASSERT_NE(at, std::string::npos);
    const double newHours = seconds / 3600;
    std::memcpy(image.data() + at, &newHours, sizeof newHours);
    std::memcpy(image.data() + at + sizeof hours, &seconds, sizeof seconds);
}

struct BadStateRow {
    const char* name;
    std::function<void(std::string&)> spoil;
};

class DocBadStateTest : public DocStateTest, public ::testing::WithParamInterface<BadStateRow> {};

TEST_P(DocBadStateTest, IsRejectedAndLeavesTheModelUnchanged) {
    Ticks(10);
    doc().TransferState("st51", true);
    std::string image = ReadText(ModelFile("st51"));
    ASSERT_GT(image.size(), 200u);
    GetParam().spoil(image);
    WriteText(ModelFile("st51"), image);

    Ticks(5);
    const std::string before = Image();
    platform::MessageCapture capture;
    doc().TransferState("st51", false);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "状态文件st51错误!");
    EXPECT_EQ(capture.messages()[0].caption, "错误");
    EXPECT_TRUE(Image() == before);
}

// Offsets in the image: title 128 bytes, speed level 4, speed code 1, frozen flag 1, then NC
// (int32 at 134), the unit count (int16 at 138) and the current set index (int16 at 140).
INSTANTIATE_TEST_SUITE_P(
    Files, DocBadStateTest,
    ::testing::Values(BadStateRow{"Truncated", [](std::string& s) { s.pop_back(); }},
                      BadStateRow{"Longer", [](std::string& s) { s.push_back('x'); }},
                      BadStateRow{"Empty", [](std::string& s) { s.clear(); }},
                      BadStateRow{"OtherComponentCount", [](std::string& s) { s[134] = 3; }},
                      BadStateRow{"OtherUnitCount", [](std::string& s) { s[138] = 4; }},
                      BadStateRow{"BrokenSetIndex", [](std::string& s) { s[140] = 7; }},
                      BadStateRow{"UnterminatedTitle",
                                  [](std::string& s) { std::fill_n(s.begin(), 128, 'T'); }},
                      BadStateRow{"StepOfAnHour", [](std::string& s) { SpoilStep(s, 3600); }},
                      BadStateRow{"NoStep", [](std::string& s) { SpoilStep(s, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocStateTest, RejectedRestoreByCommandLetsTheTickGoOn) {
    Ticks(10);
    doc().TransferState("st51", true);
    std::string image = ReadText(ModelFile("st51"));
    image.pop_back();
    WriteText(ModelFile("st51"), image);
    platform::MessageCapture capture;
    Command(4, 5);
    Ticks(1);
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(sys().tickCount, 11u);
}

// A save that cannot be written (the disk is full) keeps the previous state file whole and says
// so; the automatic save as well, from its thread.
TEST_F(DocStateTest, FailedSaveKeepsThePreviousFileAndSaysSo) {
    Ticks(10);
    doc().TransferState("st51", true);
    const std::string first = ReadText(ModelFile("st51"));
    Ticks(5);
    platform::MessageCapture capture;
    {
        platform::testing_support::ScopedFileSizeLimit full(64);
        doc().TransferState("st51", true);
        sys().tickCount = 3601;
        Ticks(1);
        doc().FinishAutoSave();
    }
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_EQ(capture.messages()[0].text, "状态文件st51写入错误!");
    EXPECT_EQ(capture.messages()[1].text, "状态文件st81写入错误!");
    EXPECT_EQ(ReadText(ModelFile("st51")), first);
    EXPECT_FALSE(std::filesystem::exists(ModelFile("st81")));
    // The kept file restores the state it held.
    doc().TransferState("st51", false);
    EXPECT_EQ(sys().tickCount, 10u);
    EXPECT_EQ(capture.messages().size(), 2u);
}

// Only a regular file is a state: a FIFO in its place is refused at once, not waited on.
TEST_F(DocStateTest, FifoAsStateFileIsRefused) {
    ASSERT_EQ(::mkfifo(ModelFile("st61").c_str(), 0600), 0);
    Ticks(5);
    const std::string before = Image();
    platform::MessageCapture capture;
    doc().TransferState("st61", false);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "状态文件st61错误!");
    EXPECT_TRUE(Image() == before);
}

TEST_F(DocStateTest, MissingStateFileDoesNothing) {
    Ticks(5);
    const std::string before = Image();
    platform::MessageCapture capture;
    doc().TransferState("st91", false);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_FALSE(std::filesystem::exists(ModelFile("st91")));
    EXPECT_TRUE(Image() == before);
}

TEST_F(DocStateTest, StateFilesAreNumberedOneToSixteen) {
    Command(3, 16);
    Ticks(1);
    EXPECT_TRUE(std::filesystem::exists(ModelFile("stG1")));
    Command(3, 40); // clamped to 16
    std::filesystem::remove(ModelFile("stG1"));
    Ticks(1);
    EXPECT_TRUE(std::filesystem::exists(ModelFile("stG1")));
    Command(3, 0); // clamped to 1
    Ticks(1);
    EXPECT_TRUE(std::filesystem::exists(ModelFile("st11")));
}

} // namespace
} // namespace kestro
