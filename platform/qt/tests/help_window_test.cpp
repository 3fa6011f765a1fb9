/*
 * Tests which form of the manual ShowManual opens and that repeated calls share one window. The
 * fixture gives each test its own temporary directory, and lambdas stand in for the reader, so the
 * outcome does not depend on what is installed. window_ carries the help window from one call to
 * the next until TearDown deletes it.
 */
#include "platform/qt/help_window.h"

#include "platform/message_box.h"

#include <QApplication>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class HelpWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "help_window_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Made after the variable is set, since QApplication picks its platform on construction.
        // The 0 above keeps a value already in the environment.
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }
    void SetUp() override {
        std::string pattern = (fs::path(testing::TempDir()) / "help_XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so afterwards pattern holds the real
        // directory name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "MAP" / "help");
        // No manual exists yet at these paths; the tests write the files they need.
        files_ = platform::ManualBeside(root_ / "MAP" / "软件使用说明.chm");
    }
    void TearDown() override {
        delete window_;
        fs::remove_all(root_);
    }
    static void Write(const fs::path& file, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when the caller goes on.
        std::ofstream(file, std::ios::binary) << text;
    }
    void WriteHtml() {
        // The title differs from both the file name and the heading, so the window title check
        // shows which of them was used.
        Write(files_.html[0],
              "<html><head><meta charset=\"utf-8\"><title>闪蒸罐 使用说明</title>"
              "</head><body><h1>开车步骤</h1><img src=\"help/a.png\"></body></html>");
    }

    fs::path root_;
    platform::ManualFiles files_;
    platform::CHelpWindow* window_ = nullptr;
};

// What the help command opens, by what is shipped and installed.
TEST_F(HelpWindowTest, OpensTheCompiledHelpWithAReaderElseTheHtmlElseSaysWhatIsMissing) {
    struct Case {
        const char* what;
        // The first two say which files exist, reader is the answer of hasReader, and readerStarts
        // is the result of openCompiled.
        bool chm, html, reader, readerStarts;
        const char* opened;   // "chm", "html" or "box"
        const char* boxNames; // a part of the box's text
    } cases[] = {
        {"chm and reader", true, true, true, true, "chm", ""},
        {"reader will not start", true, true, true, false, "html", ""},
        {"chm without reader", true, true, false, false, "html", ""},
        {"only the html", false, true, false, false, "html", ""},
        {"chm without reader, no html", true, false, false, false, "box", "CHM 阅读器"},
        {"nothing shipped", false, false, true, true, "box", "软件使用说明.html 不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one directory, so files of the previous case must go first; removing a
        // missing file is no error.
        fs::remove(files_.compiled);
        fs::remove(files_.html[0]);
        if (c.chm) Write(files_.compiled, "ITSF");
        if (c.html) WriteHtml();
        std::vector<fs::path> compiledOpened;
        platform::ManualOpeners openers;
        openers.hasReader = [&](const fs::path&) { return c.reader; };
        openers.openCompiled = [&](const fs::path& file) {
            // Recorded even when the reader then fails to start.
            compiledOpened.push_back(file);
            return c.readerStarts;
        };
        platform::MessageCapture boxes;
        platform::CHelpWindow* shown =
            platform::ShowManual(files_, window_, nullptr, "TORQ", openers);
        // The order matters: in "reader will not start" compiledOpened has an entry too, but the
        // HTML window is the result. So the window is looked at first and the compiled file last.
        const std::string opened = shown != nullptr            ? "html"
                                   : !boxes.messages().empty() ? "box"
                                   : !compiledOpened.empty()   ? "chm"
                                                               : "?";
        EXPECT_EQ(opened, c.opened);
        if (opened == "html") {
            EXPECT_EQ(shown->documentTitle().toStdString(), "闪蒸罐 使用说明");
            EXPECT_EQ(shown->windowTitle().toStdString(), "闪蒸罐 使用说明");
            EXPECT_TRUE(shown->browser()->toPlainText().contains(QStringLiteral("开车步骤")));
            EXPECT_TRUE(shown->isVisible());
        }
        if (opened == "box") {
            ASSERT_EQ(boxes.messages().size(), 1u);
            EXPECT_EQ(boxes.messages()[0].caption, "TORQ");
            EXPECT_NE(boxes.messages()[0].text.find(c.boxNames), std::string::npos)
                << boxes.messages()[0].text;
        }
        // Hidden so that isVisible in a later case proves that ShowManual showed the reused window
        // again.
        if (window_ != nullptr) window_->hide();
    }
}

TEST_F(HelpWindowTest, OneWindowServesEveryCommand) {
    WriteHtml();
    platform::ManualOpeners openers;
    // Without a reader both calls take the HTML path, the second while the first window is still
    // open.
    openers.hasReader = [](const fs::path&) { return false; };
    platform::CHelpWindow* first = platform::ShowManual(files_, window_, nullptr, "", openers);
    platform::CHelpWindow* second = platform::ShowManual(files_, window_, nullptr, "", openers);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

} // namespace
