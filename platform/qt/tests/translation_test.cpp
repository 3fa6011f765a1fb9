#include "platform/qt/translation.h"

#include "platform/message_box.h"
#include "platform/shown.h"
#include "platform/text.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using platform::Language;

class TranslationTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "translation_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }
    void SetUp() override {
        if (const char* old = std::getenv("KESTRO_LANGUAGE")) oldSetting_ = old;
        ::unsetenv("KESTRO_LANGUAGE");
    }
    void TearDown() override {
        platform::RemoveTranslation();
        QLocale::setDefault(QLocale::system());
        if (oldSetting_)
            ::setenv("KESTRO_LANGUAGE", oldSetting_->c_str(), 1);
        else
            ::unsetenv("KESTRO_LANGUAGE");
    }
    std::optional<std::string> oldSetting_;
};

// The setting names the language; without it the locale's languages decide, and a locale that
// asks for neither English nor Chinese keeps the system's own texts.
TEST_F(TranslationTest, LanguageComesFromTheSettingElseTheLocale) {
    const struct {
        const char* setting; // nullptr: unset
        const char* locale;
        Language want;
    } rows[] = {
        {nullptr, "en_US", Language::English}, {nullptr, "en_GB", Language::English},
        {nullptr, "zh_CN", Language::Source},  {nullptr, "de_DE", Language::Source},
        {nullptr, "C", Language::Source},      {"en", "zh_CN", Language::English},
        {"zh", "en_US", Language::Source},     {"en_GB.UTF-8", "C", Language::English},
        {"", "en_US", Language::English},      {"xx", "en_US", Language::English},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.setting ? row.setting : "(unset)") + " / " + row.locale);
        if (row.setting)
            ::setenv("KESTRO_LANGUAGE", row.setting, 1);
        else
            ::unsetenv("KESTRO_LANGUAGE");
        QLocale::setDefault(QLocale(QString::fromLatin1(row.locale)));
        EXPECT_EQ(platform::ChosenLanguage(), row.want);
    }
}

TEST_F(TranslationTest, EnglishReachesWidgetsAndMessageBoxesAndGoesAgain) {
    if (!platform::TranslationEmbedded()) GTEST_SKIP() << "built without Qt's linguist tools";
    EXPECT_FALSE(platform::InstallTranslation(Language::Source));
    EXPECT_EQ(platform::Tr("解除事故").toStdString(), "解除事故");

    ASSERT_TRUE(platform::InstallTranslation(Language::English));
    EXPECT_EQ(platform::Tr("解除事故").toStdString(), "Clear faults");
    EXPECT_EQ(platform::Shown("警告"), "Warning");
    EXPECT_EQ(platform::Shown("no such text 未译"), "no such text 未译") << "unknown: unchanged";
    // A presenter shows the box translated.
    std::string shownText, shownCaption;
    platform::SetPresenter(
        [&](const std::string& text, const std::string& caption, platform::Icon) {
            shownText = text;
            shownCaption = caption;
        });
    platform::MessageBox(platform::Utf8ToGbk("必须先运行仿真软件，才能查看对应帮助!"),
                         platform::Utf8ToGbk("警告"), platform::Icon::Warning);
    platform::SetPresenter(nullptr);
    EXPECT_EQ(shownText, "Run the simulation first to see its help!");
    EXPECT_EQ(shownCaption, "Warning");

    platform::RemoveTranslation();
    EXPECT_EQ(platform::Tr("解除事故").toStdString(), "解除事故");
    EXPECT_EQ(platform::Shown("警告"), "警告");
}

// A box formatted before it is shown (a file name, a number, a drive letter in it) is shown in
// the English of its format with the same values; a text that only looks like one, or has
// words around it, stays as it is.
TEST_F(TranslationTest, FormattedBoxesTakeTheEnglishOfTheirFormat) {
    if (!platform::TranslationEmbedded()) GTEST_SKIP() << "built without Qt's linguist tools";
    ASSERT_TRUE(platform::InstallTranslation(Language::English));
    struct Row {
        const char* shown;
        const char* english;
    };
    const Row rows[] = {
        {"无法打开文件D:\\pmdata01.idx!", "Cannot open the file D:\\pmdata01.idx!"},
        {"msg消息发送错误!-----1200", "Sending message 1200 failed!"},
        {"工作盘Q:不能使用：文件夹不存在", "The working drive Q: cannot be used: 文件夹不存在"},
        {"请输入一个介于 8000 和 9000 之间的整数。",
         "Please enter an integer between 8000 and 9000."},
        {"报警 3 次；每10分钟平均 1.5、最多 2；报警泛滥 0 次；",
         "3 alarms; per 10 minutes 1.5 on average, at most 2; 0 alarm floods; "},
        {"前言 无法打开文件x!", "前言 无法打开文件x!"},             // words before it: no match
        {"msg消息发送错误!-----abc!", "msg消息发送错误!-----abc!"}, // not a number
    };
    for (const Row& row : rows) EXPECT_EQ(platform::Shown(row.shown), row.english) << row.shown;
}

} // namespace
