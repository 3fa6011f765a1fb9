#pragma once
// Fatal errors of model loading. Loaders throw; the engine's start-up shows the text in the
// "错误" box with a warning icon and ends with a non-zero status. Tests catch and compare texts.

#include <stdexcept>
#include <string>

namespace kestro {

class LoadError : public std::runtime_error {
public:
    // text: GBK bytes, exactly as shown to the user
    explicit LoadError(std::string gbkText) : std::runtime_error(std::move(gbkText)) {}
    // A box with a caption of its own (GBK) instead of "错误".
    LoadError(std::string gbkText, std::string gbkCaption)
        : std::runtime_error(std::move(gbkText)), caption_(std::move(gbkCaption)) {}

    // The box's caption, GBK; empty for the usual "错误".
    const std::string& caption() const { return caption_; }

private:
    std::string caption_;
};

// Formats a message from a UTF-8 printf format (converted to GBK) and GBK arguments, then throws.
[[noreturn]] void ThrowLoadError(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
// The same with the box's caption (UTF-8) given.
[[noreturn]] void ThrowCaptionedLoadError(const char* utf8Caption, const char* utf8Format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace kestro
