#pragma once
// CSetupDlg: the connect dialog "连接" shown when the command line names no host and port:
// "服务器地址" (server address, "localhost") and "端口号" (port, 8000, with an up-down control).
// OK checks the port the way the framework's range validation does: a text that is no integer,
// or an integer outside 8000..9000, gets its box and the dialog stays open.

#include <optional>
#include <string_view>

#include <QDialog>

#include "torq/app/torq_doc.h"

class QLineEdit;
class QToolButton;

namespace kestro::torq {

constexpr int kMinPort = 8000;
constexpr int kMaxPort = 9000;

// The port edit's value; nullopt after the box "请输入一个整数。" or
// "请输入一个介于 8000 和 9000 之间的整数。" (caption "TORQ").
std::optional<int> CheckPort(std::string_view text);

class CSetupDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSetupDlg(QWidget* parent = nullptr);

    QLineEdit& hostEdit() const { return *host_; }
    QLineEdit& portEdit() const { return *port_; }
    // Host and port as accepted (after OK).
    Endpoint endpoint() const { return endpoint_; }

    // OK: closes only when the port passes the check.
    void accept() override;
    // The up-down control: one step up (+1) or down (-1), kept within 8000..9000.
    void StepPort(int delta);

private:
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    Endpoint endpoint_;
};

// The engine to connect to when the command line names none: the dialog (window = true), else
// the terminal's questions (platform::AskText / AskInt). nullopt = Cancel.
std::optional<Endpoint> AskEndpoint(bool window);

} // namespace kestro::torq
