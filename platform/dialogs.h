// Start-up dialogs when no window presenter is installed: asked on the terminal when standard
// input is one, else cancelled.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// All texts UTF-8.
struct TextDialog {
    std::string caption;
    std::vector<std::string> lines; // explanation shown above the question
    std::string initial;            // taken when the answer is empty
};

struct IntDialog {
    std::string caption;
    std::string label;
    int initial = 0;
    int min = 0;
    int max = 0;
};

// A windowed program installs one that shows real dialogs; nullopt = Cancel.
struct DialogPresenter {
    std::function<std::optional<std::string>(const TextDialog&)> askText;
    std::function<std::optional<int>(const IntDialog&)> askInt;
};
// An empty DialogPresenter removes it.
void SetDialogPresenter(DialogPresenter presenter);

// Asks for a text: headless -> nullopt; else the presenter when installed; else on the
// terminal when stdin is a terminal (empty answer = initial, "q" or end of input = Cancel);
// else nullopt.
std::optional<std::string> AskText(const TextDialog& dialog);
// Asks for a number in [min, max] the same way; on the terminal, a non-numeric or out-of-range
// answer is asked again.
std::optional<int> AskInt(std::string_view caption, std::string_view label, int initial, int min,
                          int max);

// The terminal dialogue on given streams (used by AskText/AskInt, and by tests).
std::optional<std::string> AskTextOn(const TextDialog& dialog, std::istream& in, std::ostream& out);
std::optional<int> AskIntOn(const IntDialog& dialog, std::istream& in, std::ostream& out);

// True when KESTRO_WINDOW=hidden is in the environment or SetHeadless(true) was called.
bool Headless();
void SetHeadless(bool headless);

} // namespace platform
