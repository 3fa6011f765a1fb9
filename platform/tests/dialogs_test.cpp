/*
 * Checks how text and number questions get their answers. The stream versions run on string
 * streams, so prompts and replies can be compared exactly, while the DialogRouting tests call
 * AskText and AskInt and look at who answers: an installed presenter, or nobody when headless or
 * without a terminal. The presenter and the headless flag outlive a call, so the fixture resets
 * them after each test.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "test_support.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

const TextDialog kDisk{"工作盘", {"没有找到虚拟盘"}, "R:\\1"};

struct TextRow {
    const char* name;
    std::string input;
    std::optional<std::string> answer;
    friend void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }
};

class AskTextTable : public testing::TestWithParam<TextRow> {};

TEST_P(AskTextTable, AnswersFromTheTerminal) {
    std::istringstream in(GetParam().input);
    std::ostringstream out;
    EXPECT_EQ(AskTextOn(kDisk, in, out), GetParam().answer);
    EXPECT_EQ(out.str(), "工作盘\n没有找到虚拟盘\n[R:\\1] (q = cancel): ");
}

// Blanks and the carriage return around an answer are trimmed, an empty line takes the initial
// text, and end of input cancels just as q does.
INSTANTIATE_TEST_SUITE_P(Rows, AskTextTable,
                         testing::Values(TextRow{"EmptyTakesInitial", "\n", "R:\\1"},
                                         TextRow{"Answer", "  D:\\2 \r\n", "D:\\2"},
                                         TextRow{"QuitCancels", "q\n", std::nullopt},
                                         TextRow{"EndOfInputCancels", "", std::nullopt}),
                         [](const testing::TestParamInfo<TextRow>& row) { return row.param.name; });

// Each bad line costs one retry: abc and 12x are not whole numbers, 70000 is above 65535, and 8001
// is returned.
TEST(AskInt, ReasksUntilTheAnswerIsANumberInRange) {
    std::istringstream in("abc\n70000\n12x\n8001\n");
    std::ostringstream out;
    EXPECT_EQ(AskIntOn({"端口", "port", 8000, 1, 65535}, in, out), 8001);
    EXPECT_NE(out.str().find("Not a number: abc"), std::string::npos);
    EXPECT_NE(out.str().find("70000 is outside 1-65535"), std::string::npos);
    EXPECT_NE(out.str().find("Not a number: 12x"), std::string::npos);
}

TEST(AskInt, EmptyTakesInitialAndEndCancels) {
    std::istringstream empty("\n");
    std::ostringstream out;
    EXPECT_EQ(AskIntOn({"", "port", 8000, 1, 65535}, empty, out), 8000);
    // After the rejected line the input ends, which must cancel rather than ask forever.
    std::istringstream end("abc\n");
    EXPECT_EQ(AskIntOn({"", "port", 8000, 1, 65535}, end, out), std::nullopt);
}

class DialogRouting : public testing::Test {
protected:
    void TearDown() override {
        SetDialogPresenter({});
        SetHeadless(false);
    }
    ScopedEnv window_{"KESTRO_WINDOW", std::nullopt};
};

TEST_F(DialogRouting, PresenterIsAskedWhenInstalled) {
    // Answers unlike the initial values (R:\1! and 9000, not 8000) prove that the presenter gave
    // them.
    SetDialogPresenter(
        {[](const TextDialog& d) { return std::optional<std::string>(d.initial + "!"); },
         [](const IntDialog& d) { return std::optional<int>(d.max); }});
    EXPECT_EQ(AskText(kDisk), "R:\\1!");
    EXPECT_EQ(AskInt("端口", "port", 8000, 1, 9000), 9000);
}

TEST_F(DialogRouting, HeadlessNeverAsks) {
    // Both presenters would answer, so an empty result shows they were not asked.
    SetDialogPresenter({[](const TextDialog&) { return std::optional<std::string>("x"); },
                        [](const IntDialog&) { return std::optional<int>(1); }});
    SetHeadless(true);
    EXPECT_TRUE(Headless());
    EXPECT_EQ(AskText(kDisk), std::nullopt);
    EXPECT_EQ(AskInt("", "", 1, 0, 2), std::nullopt);
    // With the flag off, only the variable can make the program headless.
    SetHeadless(false);
    ScopedEnv hidden("KESTRO_WINDOW", "hidden");
    EXPECT_TRUE(Headless());
    EXPECT_EQ(AskText(kDisk), std::nullopt);
}

TEST_F(DialogRouting, WithoutTerminalOrPresenterTheDialogIsCancelled) {
    // On a terminal AskText would wait for a person's reply.
    if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal";
    EXPECT_FALSE(Headless());
    EXPECT_EQ(AskText(kDisk), std::nullopt);
    EXPECT_EQ(AskInt("", "", 1, 0, 2), std::nullopt);
}

} // namespace
} // namespace platform
