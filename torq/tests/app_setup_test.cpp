#include "torq/app/setup_dlg.h"

#include "platform/message_box.h"
#include "torq/app/torq_doc.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using kestro::torq::CheckPort;
using kestro::torq::Endpoint;
using kestro::torq::ParseCommandLine;

constexpr const char* kNotInteger = "请输入一个整数。";
constexpr const char* kOutOfRange = "请输入一个介于 8000 和 9000 之间的整数。";

struct PortCase {
    const char* name;
    const char* text;
    std::optional<int> port;
    const char* box; // nullptr: no box
};

class PortCheck : public testing::TestWithParam<PortCase> {};

TEST_P(PortCheck, AcceptsOnlyIntegersFrom8000To9000) {
    const PortCase& c = GetParam();
    platform::MessageCapture boxes;
    EXPECT_EQ(CheckPort(c.text), c.port);
    if (c.box == nullptr) {
        EXPECT_TRUE(boxes.messages().empty());
    } else {
        ASSERT_EQ(boxes.messages().size(), 1u);
        EXPECT_EQ(boxes.messages()[0].text, c.box);
        EXPECT_EQ(boxes.messages()[0].caption, "TORQ");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PortCheck,
    testing::Values(PortCase{"Lowest", "8000", 8000, nullptr},
                    PortCase{"Highest", "9000", 9000, nullptr},
                    PortCase{"Blanks", " 8500 ", 8500, nullptr},
                    PortCase{"BelowRange", "7999", std::nullopt, kOutOfRange},
                    PortCase{"AboveRange", "9001", std::nullopt, kOutOfRange},
                    PortCase{"Negative", "-8000", std::nullopt, kOutOfRange},
                    PortCase{"Huge", "99999999999999999999", std::nullopt, kNotInteger},
                    PortCase{"Empty", "", std::nullopt, kNotInteger},
                    PortCase{"Letters", "80a0", std::nullopt, kNotInteger},
                    PortCase{"Fraction", "8000.5", std::nullopt, kNotInteger}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

struct LineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<Endpoint> endpoint;
};

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, HostAndPort) {
    const LineCase& c = GetParam();
    const std::optional<Endpoint> got = ParseCommandLine(c.arguments);
    ASSERT_EQ(got.has_value(), c.endpoint.has_value());
    if (got) {
        EXPECT_EQ(got->host, c.endpoint->host);
        EXPECT_EQ(got->port, c.endpoint->port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(LineCase{"TwoArguments", {"localhost", "8000"}, Endpoint{"localhost", 8000}},
                    LineCase{
                        "OneArgumentWithBlank", {"10.0.0.2  8123"}, Endpoint{"10.0.0.2", 8123}},
                    LineCase{"ExtraFieldsIgnored", {"h", "8001", "x"}, Endpoint{"h", 8001}},
                    LineCase{"HostOnly", {"localhost"}, std::nullopt},
                    LineCase{"Nothing", {}, std::nullopt},
                    LineCase{"PortNotANumber", {"localhost", "port"}, std::nullopt},
                    LineCase{"PortZero", {"localhost", "0"}, std::nullopt},
                    LineCase{"PortTooLarge", {"localhost", "65536"}, std::nullopt}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

class SetupDialog : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "app_setup_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }
};

TEST_F(SetupDialog, StartsWithLocalhostAnd8000) {
    kestro::torq::CSetupDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "连接");
    EXPECT_EQ(dialog.hostEdit().text().toStdString(), "localhost");
    EXPECT_EQ(dialog.portEdit().text().toStdString(), "8000");
}

TEST_F(SetupDialog, OutOfRangePortKeepsTheDialogOpenAndAGoodOneCloses) {
    kestro::torq::CSetupDlg dialog;
    dialog.show();
    platform::MessageCapture boxes;
    for (const char* refused : {"7999", "9001"}) {
        dialog.portEdit().setText(refused);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << refused;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << refused;
    }
    EXPECT_EQ(boxes.messages().size(), 2u);
    dialog.hostEdit().setText("engine-host");
    dialog.portEdit().setText("8042");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.endpoint().host, "engine-host");
    EXPECT_EQ(dialog.endpoint().port, 8042);
}

TEST_F(SetupDialog, UpDownStaysInRange) {
    kestro::torq::CSetupDlg dialog;
    dialog.StepPort(-1);
    EXPECT_EQ(dialog.portEdit().text().toStdString(), "8000");
    dialog.StepPort(+1);
    EXPECT_EQ(dialog.portEdit().text().toStdString(), "8001");
    dialog.portEdit().setText("9000");
    dialog.StepPort(+1);
    EXPECT_EQ(dialog.portEdit().text().toStdString(), "9000");
}

} // namespace
