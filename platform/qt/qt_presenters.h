// Qt presenters of the platform's message boxes and start-up dialogs, and the window class of
// a widget (close, show and title commands through the platform's window registry).
#pragma once

#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/window_registry.h"

#include <memory>
#include <string_view>

class QString;
class QWidget;

namespace platform {

// Every message box is also shown as a modal QMessageBox with its caption and icon; AskText
// and AskInt show Qt input dialogs. Needs a QApplication.
void InstallQtPresenters();
// Back to standard error and the terminal dialogs.
void RemoveQtPresenters();

// Asks before an action that ends or loses something: a modal question with "是" and "否",
// where "否" is the default button and Escape answers it too, so Enter alone never goes on.
// True only for "是".
bool ConfirmDestructive(QWidget* parent, const QString& caption, const QString& text);

// Set to true on a widget by the close command just before it closes the widget: a closeEvent
// that asks a person first lets the program's own close through.
inline constexpr const char* kClosedByCommand = "kestroClosedByCommand";

// Registers `className` for `widget`: "close" closes it (its closeEvent runs), "show" shows,
// restores and raises it, "title <GBK text>" sets its title. nullptr when the class is held
// already. The commands do nothing once the widget is gone.
std::unique_ptr<WindowClassRegistration> RegisterWidgetClass(std::string_view className,
                                                             EventLoop& loop, QWidget& widget);

} // namespace platform
