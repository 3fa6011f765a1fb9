/*
 * Checks where message boxes and fatal texts end up. Callers pass GBK text, and the captures, the
 * presenter and the output streams get it as UTF-8. A MessageCapture records boxes while it is in
 * scope; the fatal calls end the process, so they run in death tests that compare the exit status
 * and the output.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/text.h"

namespace platform {
namespace {

TEST(MessageCapture, RecordsExactUtf8Texts) {
    MessageCapture capture;
    MessageBox(Utf8ToGbk("在pmdata01.idx.中缺少Basic"), ErrorCaption(), Icon::Warning);
    // ASCII is the same in GBK and UTF-8; the caption and icon fall back to empty and None.
    MessageBox("plain");
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_EQ(capture.messages()[0].text, "在pmdata01.idx.中缺少Basic");
    EXPECT_EQ(capture.messages()[0].caption, "错误");
    EXPECT_EQ(capture.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(capture.messages()[1].text, "plain");
    EXPECT_EQ(capture.messages()[1].caption, "");
    EXPECT_EQ(capture.messages()[1].icon, Icon::None);
}

TEST(MessageCapture, InnermostCaptureWins) {
    MessageCapture outer;
    {
        MessageCapture inner;
        MessageBox("inside");
        ASSERT_EQ(inner.messages().size(), 1u);
    }
    // The inner capture is gone, so the outer one records again; its single entry shows that
    // "inside" never reached it.
    MessageBox("outside");
    ASSERT_EQ(outer.messages().size(), 1u);
    EXPECT_EQ(outer.messages()[0].text, "outside");
}

TEST(MessageBoxOutput, WritesCaptionAndTextToStderrAndPresenter) {
    std::string shown;
    SetPresenter([&](const std::string& text, const std::string& caption, Icon icon) {
        shown = caption + "|" + text + "|" + std::to_string(static_cast<int>(icon));
    });
    testing::internal::CaptureStderr();
    MessageBox(Utf8ToGbk("缺少文件"), ErrorCaption(), Icon::Error);
    const std::string err = testing::internal::GetCapturedStderr();
    // The presenter refers to the local string shown, so it is removed before the test returns.
    SetPresenter(nullptr);
    EXPECT_EQ(err, "错误: 缺少文件\n");
    EXPECT_EQ(shown, "错误|缺少文件|3");
}

TEST(MessageBoxOutputDeathTest, FatalBoxEndsWithFailureStatus) {
    EXPECT_EXIT(FatalMessageBox(Utf8ToGbk("拓扑文件错误"), ErrorCaption()),
                testing::ExitedWithCode(1), "错误: 拓扑文件错误");
    // A fatal end must not look like success: status 0 becomes 1, while 7 is kept.
    EXPECT_EXIT(FatalMessageBox("x", "c", Icon::Warning, 0), testing::ExitedWithCode(1), "c: x");
    EXPECT_EXIT(FatalMessageBox("x", "c", Icon::Warning, 7), testing::ExitedWithCode(7), "");
}

// The console diagnostic goes to standard output (shown in UTF-8), never to a box or standard
// error, and a zero status still ends in failure.
TEST(MessageBoxOutputDeathTest, FatalConsoleTextWritesStandardOutput) {
    const auto toStandardOutputOnly = [](std::string_view gbk, int status) {
        std::fflush(stderr);
        // Standard output has to take over the captured descriptor before standard error is sent
        // to /dev/null. Text written to standard error is then lost, and the exact match on the
        // output would fail.
        dup2(STDERR_FILENO, STDOUT_FILENO); // the death test captures standard error
        std::freopen("/dev/null", "w", stderr);
        FatalConsoleText(gbk, status);
    };
    EXPECT_EXIT(toStandardOutputOnly(Utf8ToGbk("\nNo output of vapor on 罐1 !\n"), 0),
                testing::ExitedWithCode(1), testing::Eq("\nNo output of vapor on 罐1 !\n"));
    EXPECT_EXIT(toStandardOutputOnly("x", 3), testing::ExitedWithCode(3), testing::Eq("x"));
}

} // namespace
} // namespace platform
