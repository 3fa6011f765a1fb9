#pragma once
// The connect dialog of the stations and the field-view library: a host edit and a port edit with
// an up-down control, the port checked on OK the way the framework's range validation does (a text
// that is no integer, or an integer outside the range, gets its box and the dialog stays open).
// Without a window the same two questions are asked on the terminal (AskText / AskInt).

#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace platform {

// All texts UTF-8.
struct ConnectTexts {
    const char* caption = "连接";
    const char* hostLabel = "服务器地址";
    const char* portLabel = "端口号";
    const char* refusalCaption = ""; // caption of the port check's boxes
    int minPort = 8000;
    int maxPort = 9000;
};

struct HostPort {
    std::string host;
    int port = 0;
};

// The port edit's value; nullopt after the box "请输入一个整数。" or
// "请输入一个介于 MIN 和 MAX 之间的整数。" (caption texts.refusalCaption).
std::optional<int> CheckConnectPort(std::string_view text, const ConnectTexts& texts);

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDialog(const ConnectTexts& texts, QWidget* parent = nullptr);

    QLineEdit& hostEdit() const { return *host_; }
    QLineEdit& portEdit() const { return *port_; }
    // Host and port as accepted (after OK).
    HostPort accepted() const { return accepted_; }

    // OK: closes only when the port passes the check.
    void accept() override;
    // The up-down control: one step up (+1) or down (-1), kept within the range.
    void StepPort(int delta);

private:
    ConnectTexts texts_;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    HostPort accepted_;
};

// The dialog (window = true, needs a QApplication), else the terminal's questions. nullopt =
// Cancel.
std::optional<HostPort> AskHostPort(const ConnectTexts& texts, bool window);

} // namespace platform
