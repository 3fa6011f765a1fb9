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
};

// Formats a message from a UTF-8 printf format (converted to GBK) and GBK arguments, then throws.
[[noreturn]] void ThrowLoadError(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kestro
