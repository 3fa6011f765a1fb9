/*
 * Asks for a host and a port, in a modal Qt dialog or through terminal questions, and returns both
 * or nothing. In the dialog, OK runs the override of accept, which passes the port text to
 * CheckConnectPort; a refused port shows a box and leaves the dialog open. Accepted values are
 * stored before the dialog closes, and AskHostPort reads them once exec has returned.
 */
#include "platform/qt/connect_dialog.h"

#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "platform/qt/translation.h"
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

namespace platform {

namespace {

// Texts are UTF-8 throughout this code and are converted to GBK only here, for the message box.
void Refuse(const std::string& utf8Text, const ConnectTexts& texts) {
    MessageBox(Utf8ToGbk(utf8Text), Utf8ToGbk(texts.refusalCaption), Icon::Warning);
}

} // namespace

std::optional<int> CheckConnectPort(std::string_view text, const ConnectTexts& texts) {
    // An integer with optional blanks around it, as the framework's exchange reads it.
    std::string word(text);
    const std::size_t first = word.find_first_not_of(" \t");
    const std::size_t last = word.find_last_not_of(" \t");
    // Cuts blanks and tabs at both ends, so " 8080 " becomes "8080"; a text of blanks alone
    // becomes empty and is refused below.
    word = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // Each test catches another case: nothing typed, no digits at the start ("abc"), something
    // after the number ("80x"), and a number too large for long.
    if (word.empty() || end == word.c_str() || *end != '\0' || errno != 0) {
        Refuse("请输入一个整数。", texts);
        return std::nullopt;
    }
    if (value < texts.minPort || value > texts.maxPort) {
        Refuse("请输入一个介于 " + std::to_string(texts.minPort) + " 和 " +
                   std::to_string(texts.maxPort) + " 之间的整数。",
               texts);
        return std::nullopt;
    }
    // The value lies between two int bounds by now, so the cast loses nothing.
    return static_cast<int>(value);
}

ConnectDialog::ConnectDialog(const ConnectTexts& texts, QWidget* parent)
    : QDialog(parent), texts_(texts) {
    setWindowTitle(Tr(texts.caption));
    host_ = new QLineEdit(QStringLiteral("localhost"), this);
    port_ = new QLineEdit(QString::number(texts.minPort), this);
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
    form->addRow(Tr(texts.hostLabel), host_);
    form->addRow(Tr(texts.portLabel), portRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK reaches the checking override below, not the plain close of
    // QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ConnectDialog::StepPort(int delta) {
    bool ok = false;
    int value = port_->text().trimmed().toInt(&ok);
    // Text that is no number counts as the lowest port before the step is added. With the range
    // 8000 to 9000, "abc" and +1 give 8001, while 9000 and +1 stay at 9000 through the clamp.
    if (!ok) value = texts_.minPort;
    value = std::clamp(value + delta, texts_.minPort, texts_.maxPort);
    port_->setText(QString::number(value));
}

void ConnectDialog::accept() {
    const std::optional<int> port = CheckConnectPort(port_->text().toStdString(), texts_);
    if (!port) {
        // Returning without QDialog::accept keeps the dialog open; the selected text is replaced
        // by whatever the user types next.
        port_->setFocus();
        port_->selectAll();
        return;
    }
    // Host names and addresses are ASCII; the text goes to the resolver as typed.
    accepted_ = HostPort{host_->text().trimmed().toStdString(), *port};
    // Only the base class call closes the dialog and makes exec return Accepted.
    QDialog::accept();
}

std::optional<HostPort> AskHostPort(const ConnectTexts& texts, bool window) {
    if (window) {
        ConnectDialog dialog(texts);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.accepted();
    }
    TextDialog question;
    question.caption = texts.caption;
    question.lines = {texts.hostLabel};
    question.initial = "localhost";
    const std::optional<std::string> host = AskText(question);
    // Cancel at either question drops the whole request, so a host without a port is not returned.
    if (!host) return std::nullopt;
    const std::optional<int> port =
        AskInt(texts.caption, texts.portLabel, texts.minPort, texts.minPort, texts.maxPort);
    if (!port) return std::nullopt;
    return HostPort{*host, *port};
}

} // namespace platform
