/*
 * Routes message boxes to one of two places: the innermost live MessageCapture, or standard error
 * plus the installed presenter. Both are process-wide state reached through accessor functions.
 * The fatal variants print their text and then exit.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/shown.h"
#include "platform/text.h"

namespace platform {
namespace {

Presenter& InstalledPresenter() {
    static Presenter presenter;
    return presenter;
}

// Returns a reference to the pointer, so that captures can install and remove themselves through
// it.
MessageCapture*& InnermostCapture() {
    static MessageCapture* capture = nullptr;
    return capture;
}

} // namespace

// outer_ takes the previous capture before the body replaces it, which is what lets the destructor
// restore it.
MessageCapture::MessageCapture() : outer_(InnermostCapture()) {
    InnermostCapture() = this;
}

MessageCapture::~MessageCapture() {
    // Captures end in reverse order of their start (they live on the stack).
    if (InnermostCapture() == this) InnermostCapture() = outer_;
}

void SetPresenter(Presenter presenter) {
    InstalledPresenter() = std::move(presenter);
}

void MessageBox(std::string_view gbkText, std::string_view gbkCaption, Icon icon) {
    std::string text = GbkToUtf8(gbkText);
    std::string caption = GbkToUtf8(gbkCaption);
    if (MessageCapture* capture = InnermostCapture()) {
        capture->messages_.push_back({std::move(text), std::move(caption), icon});
        return;
    }
    std::string line = caption.empty() ? text : caption + ": " + text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // The person sees the box in the program's language; standard error keeps the source.
    if (const Presenter& presenter = InstalledPresenter())
        presenter(Shown(text), Shown(caption), icon);
}

// The exit happens even while a capture records the box.
void FatalMessageBox(std::string_view gbkText, std::string_view gbkCaption, Icon icon, int status) {
    MessageBox(gbkText, gbkCaption, icon);
    std::exit(status == 0 ? 1 : status);
}

void FatalConsoleText(std::string_view gbkText, int status) {
    const std::string text = GbkToUtf8(gbkText);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    std::exit(status == 0 ? 1 : status);
}

// MessageBox expects GBK, so the UTF-8 constant is converted before it is passed there.
std::string ErrorCaption() {
    return Utf8ToGbk(kErrorCaptionUtf8);
}

} // namespace platform
