#include "torq/app/setup_dlg.h"

#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "platform/text.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace kestro::torq {

namespace {

void Refuse(const char* utf8Text) {
    platform::MessageBox(platform::Utf8ToGbk(utf8Text), "TORQ", platform::Icon::Warning);
}

} // namespace

std::optional<int> CheckPort(std::string_view text) {
    // An integer with optional blanks around it, as the framework's exchange reads it.
    std::string word(text);
    const std::size_t first = word.find_first_not_of(" \t");
    const std::size_t last = word.find_last_not_of(" \t");
    word = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || end == word.c_str() || *end != '\0' || errno != 0) {
        Refuse("请输入一个整数。");
        return std::nullopt;
    }
    if (value < kMinPort || value > kMaxPort) {
        Refuse("请输入一个介于 8000 和 9000 之间的整数。");
        return std::nullopt;
    }
    return static_cast<int>(value);
}

CSetupDlg::CSetupDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("连接"));
    host_ = new QLineEdit(QStringLiteral("localhost"), this);
    port_ = new QLineEdit(QString::number(kMinPort), this);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { StepPort(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepPort(-1); });

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    portRow->addLayout(arrows);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址"), host_);
    form->addRow(QStringLiteral("端口号"), portRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetupDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CSetupDlg::StepPort(int delta) {
    bool ok = false;
    int value = port_->text().trimmed().toInt(&ok);
    if (!ok) value = kMinPort;
    value = std::clamp(value + delta, kMinPort, kMaxPort);
    port_->setText(QString::number(value));
}

void CSetupDlg::accept() {
    const std::optional<int> port = CheckPort(port_->text().toStdString());
    if (!port) {
        port_->setFocus();
        port_->selectAll();
        return;
    }
    // Host names and addresses are ASCII; the text goes to the resolver as typed.
    endpoint_ = Endpoint{host_->text().trimmed().toStdString(), *port};
    QDialog::accept();
}

std::optional<Endpoint> AskEndpoint(bool window) {
    if (window) {
        CSetupDlg dialog;
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.endpoint();
    }
    platform::TextDialog question;
    question.caption = "连接";
    question.lines = {"服务器地址"};
    question.initial = "localhost";
    const std::optional<std::string> host = platform::AskText(question);
    if (!host) return std::nullopt;
    const std::optional<int> port =
        platform::AskInt("连接", "端口号", kMinPort, kMinPort, kMaxPort);
    if (!port) return std::nullopt;
    return Endpoint{*host, *port};
}

} // namespace kestro::torq
