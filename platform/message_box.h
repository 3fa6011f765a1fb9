// The message-box service.
//
// Every box is written to standard error as "caption: text" in UTF-8; a windowed program may
// install a presenter that shows a real box as well. Tests capture the boxes with
// MessageCapture.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Icon { None, Information, Warning, Error, Question };

// Shows a box. Text and caption are GBK bytes. With an empty caption the stderr line is
// "text" alone.
void MessageBox(std::string_view gbkText, std::string_view gbkCaption = {}, Icon icon = Icon::None);

// Receives every box, converted to UTF-8 and passed through the program's translator
// (platform/shown.h). Installed by a program with a display; an empty
// function removes it.
using Presenter =
    std::function<void(const std::string& utf8Text, const std::string& utf8Caption, Icon)>;
void SetPresenter(Presenter presenter);

struct ShownMessage {
    std::string text;    // UTF-8
    std::string caption; // UTF-8
    Icon icon = Icon::None;
};

// While alive, boxes are recorded here instead of being written to standard error or given to
// the presenter. Captures nest: the innermost live one records. Not copyable or movable.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<ShownMessage>& messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    friend void MessageBox(std::string_view, std::string_view, Icon);
    std::vector<ShownMessage> messages_;
    MessageCapture* outer_ = nullptr;
};

// Shows the box, then ends the process with `status` (std::exit; a zero status is turned
// into 1, a failure is never reported as success).
[[noreturn]] void FatalMessageBox(std::string_view gbkText, std::string_view gbkCaption,
                                  Icon icon = Icon::Warning, int status = 1);

// Writes a diagnostic to standard output (converted to UTF-8, as it is shown to a person),
// then ends the process with `status` (a zero status is turned into 1). For the model parts
// whose diagnostics go to the console instead of a box.
[[noreturn]] void FatalConsoleText(std::string_view gbkText, int status = 1);

// Caption of the fatal load errors.
inline constexpr const char* kErrorCaptionUtf8 = "错误";
// kErrorCaptionUtf8 in GBK.
std::string ErrorCaption();

} // namespace platform
