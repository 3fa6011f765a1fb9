/*
 * Turns a printf-style format and its arguments into one finished string, then throws it; va_end
 * must come first, since nothing after the throw runs.
 */
#include "engine/core/load_error.h"

#include <cstdarg>

#include "platform/text.h"

namespace kestro {

void ThrowLoadError(const char* utf8Format, ...) {
    va_list args;
    va_start(args, utf8Format);
    std::string text = platform::GbkVFormat(utf8Format, args);
    va_end(args);
    throw LoadError(std::move(text));
}

void ThrowCaptionedLoadError(const char* utf8Caption, const char* utf8Format, ...) {
    va_list args;
    va_start(args, utf8Format);
    std::string text = platform::GbkVFormat(utf8Format, args);
    va_end(args);
    throw LoadError(std::move(text), platform::Utf8ToGbk(utf8Caption));
}

} // namespace kestro
