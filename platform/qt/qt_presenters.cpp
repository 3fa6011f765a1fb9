/*
 * Connects the platform's message boxes, start-up dialogs and window commands to Qt widgets.
 * InstallQtPresenters hands the platform callbacks that open a modal Qt dialog and return its
 * answer; RemoveQtPresenters puts empty ones in their place. RegisterWidgetClass wraps a widget in
 * close, show and title handlers that hold a guarded pointer, so the registration may outlive the
 * widget.
 */
#include "platform/qt/qt_presenters.h"

#include "platform/dialogs.h"
#include "platform/qt/translation.h"
#include "platform/text.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace platform {

namespace {

QMessageBox::Icon QtIcon(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Passes the length along, so a NUL inside the text does not cut it short.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void InstallQtPresenters() {
    SetPresenter([](const std::string& text, const std::string& caption, Icon icon) {
        QMessageBox box(QtIcon(icon), FromUtf8(caption), FromUtf8(text), QMessageBox::Ok);
        // exec runs a nested event loop: the caller waits here while the application's other
        // events are still served.
        box.exec();
    });
    DialogPresenter dialogs;
    dialogs.askText = [](const TextDialog& dialog) -> std::optional<std::string> {
        QStringList lines;
        for (const std::string& line : dialog.lines) lines << FromUtf8(line);
        bool ok = false;
        const QString answer =
            QInputDialog::getText(nullptr, FromUtf8(dialog.caption), lines.join('\n'),
                                  QLineEdit::Normal, FromUtf8(dialog.initial), &ok);
        if (!ok) return std::nullopt;
        // OK on an emptied field means the default: with "8000" as the initial text, clearing it
        // gives "8000", not an empty string.
        return answer.isEmpty() ? dialog.initial : answer.toStdString();
    };
    dialogs.askInt = [](const IntDialog& dialog) -> std::optional<int> {
        bool ok = false;
        const int answer =
            QInputDialog::getInt(nullptr, FromUtf8(dialog.caption), FromUtf8(dialog.label),
                                 dialog.initial, dialog.min, dialog.max, 1, &ok);
        // On cancel getInt returns the initial value, so only ok tells a cancel from an accepted
        // default.
        if (!ok) return std::nullopt;
        return answer;
    };
    SetDialogPresenter(std::move(dialogs));
}

void RemoveQtPresenters() {
    SetPresenter({});
    SetDialogPresenter({});
}

bool ConfirmDestructive(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(Tr("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Tr("否"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Closing the box by its frame counts as the escape button, so that too gives false.
    return box.clickedButton() == yes;
}

std::unique_ptr<WindowClassRegistration> RegisterWidgetClass(std::string_view className,
                                                             EventLoop& loop, QWidget& widget) {
    QPointer<QWidget> target(&widget);
    WindowHandlers handlers;
    handlers.onClose = [target] {
        if (!target) return;
        // Set first, because close() runs the widget's closeEvent before it returns.
        target->setProperty(kClosedByCommand, true);
        target->close();
    };
    handlers.onShow = [target] {
        if (!target) return;
        // showNormal brings a minimized window back but may leave it behind others, hence raise
        // and activateWindow.
        target->showNormal();
        target->raise();
        target->activateWindow();
    };
    handlers.onTitle = [target](const std::string& gbkTitle) {
        if (target) target->setWindowTitle(QString::fromStdString(GbkToUtf8(gbkTitle)));
    };
    return WindowClassRegistration::Register(className, loop, std::move(handlers));
}

} // namespace platform
