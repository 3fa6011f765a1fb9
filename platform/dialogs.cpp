#include "platform/dialogs.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

namespace platform {
namespace {

DialogPresenter& InstalledDialogPresenter() {
    static DialogPresenter presenter;
    return presenter;
}

bool& HeadlessOverride() {
    static bool headless = false;
    return headless;
}

std::string Trim(std::string s) {
    const char* blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// One answer line; nullopt at end of input or for "q".
std::optional<std::string> ReadAnswer(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    line = Trim(std::move(line));
    if (line == "q" || line == "Q") return std::nullopt;
    return line;
}

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

} // namespace

void SetDialogPresenter(DialogPresenter presenter) {
    InstalledDialogPresenter() = std::move(presenter);
}

bool Headless() {
    if (HeadlessOverride()) return true;
    const char* window = std::getenv("KESTRO_WINDOW");
    return window != nullptr && std::strcmp(window, "hidden") == 0;
}

void SetHeadless(bool headless) {
    HeadlessOverride() = headless;
}

std::optional<std::string> AskTextOn(const TextDialog& dialog, std::istream& in,
                                     std::ostream& out) {
    if (!dialog.caption.empty()) out << dialog.caption << '\n';
    for (const std::string& line : dialog.lines) out << line << '\n';
    out << '[' << dialog.initial << "] (q = cancel): " << std::flush;
    const auto answer = ReadAnswer(in);
    if (!answer) return std::nullopt;
    return answer->empty() ? dialog.initial : *answer;
}

std::optional<int> AskIntOn(const IntDialog& dialog, std::istream& in, std::ostream& out) {
    if (!dialog.caption.empty()) out << dialog.caption << '\n';
    for (;;) {
        out << dialog.label << " [" << dialog.initial << "] (" << dialog.min << '-' << dialog.max
            << ", q = cancel): " << std::flush;
        const auto answer = ReadAnswer(in);
        if (!answer) return std::nullopt;
        int value = dialog.initial;
        if (!answer->empty()) {
            const char* first = answer->data();
            const char* last = first + answer->size();
            const auto [end, error] = std::from_chars(first, last, value);
            if (error != std::errc() || end != last) {
                out << "Not a number: " << *answer << '\n';
                continue;
            }
        }
        if (value < dialog.min || value > dialog.max) {
            out << value << " is outside " << dialog.min << '-' << dialog.max << '\n';
            continue;
        }
        return value;
    }
}

std::optional<std::string> AskText(const TextDialog& dialog) {
    if (Headless()) return std::nullopt;
    if (const auto& presenter = InstalledDialogPresenter(); presenter.askText)
        return presenter.askText(dialog);
    if (!StdinIsTerminal()) return std::nullopt;
    return AskTextOn(dialog, std::cin, std::cout);
}

std::optional<int> AskInt(std::string_view caption, std::string_view label, int initial, int min,
                          int max) {
    if (Headless()) return std::nullopt;
    const IntDialog dialog{std::string(caption), std::string(label), initial, min, max};
    if (const auto& presenter = InstalledDialogPresenter(); presenter.askInt)
        return presenter.askInt(dialog);
    if (!StdinIsTerminal()) return std::nullopt;
    return AskIntOn(dialog, std::cin, std::cout);
}

} // namespace platform
