#pragma once
// CSetupDlg: the connect dialog "连接" shown when the command line names no host and port:
// "服务器地址" (server address, "localhost") and "端口号" (port, 8000, with an up-down control).
// OK checks the port the way the framework's range validation does: a text that is no integer,
// or an integer outside 8000..9000, gets its box and the dialog stays open.

#include <optional>
#include <string_view>

#include "platform/qt/connect_dialog.h"
#include "torq/app/torq_doc.h"

namespace kestro::torq {

constexpr int kMinPort = 8000;
constexpr int kMaxPort = 9000;

// The operator station's texts of the connect dialog (its boxes have the caption "TORQ").
const platform::ConnectTexts& SetupTexts();

// The port edit's value; nullopt after the box "请输入一个整数。" or
// "请输入一个介于 8000 和 9000 之间的整数。" (caption "TORQ").
std::optional<int> CheckPort(std::string_view text);

class CSetupDlg : public platform::ConnectDialog {
    Q_OBJECT
public:
    explicit CSetupDlg(QWidget* parent = nullptr) : ConnectDialog(SetupTexts(), parent) {}

    // Host and port as accepted (after OK).
    Endpoint endpoint() const { return Endpoint{accepted().host, accepted().port}; }
};

// The engine to connect to when the command line names none: the dialog (window = true), else
// the terminal's questions (platform::AskText / AskInt). nullopt = Cancel.
std::optional<Endpoint> AskEndpoint(bool window);

} // namespace kestro::torq
