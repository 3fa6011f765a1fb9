/*
 * Holds one process-wide translator, replaced by SetTextTranslator; Shown calls it on a copy of
 * the source, or returns that copy while the translator is empty.
 */
#include "platform/shown.h"

#include <utility>

namespace platform {
namespace {

TextTranslator& InstalledTranslator() {
    static TextTranslator translator;
    return translator;
}

} // namespace

void SetTextTranslator(TextTranslator translator) {
    InstalledTranslator() = std::move(translator);
}

std::string Shown(std::string_view utf8Source) {
    std::string source(utf8Source);
    if (const TextTranslator& translator = InstalledTranslator()) return translator(source);
    return source;
}

} // namespace platform
