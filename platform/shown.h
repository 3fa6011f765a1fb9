// Texts shown to a person pass through the program's translator (the stations install Qt's,
// platform/qt/translation.h); the source texts are the system's own Chinese texts (UTF-8 here).
// What goes into files, onto the wire and into the score sheet never passes here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Marks a shown source text in a table or a format, so the translation's list finds it; the
// text is used as it is.
#define KESTRO_TEXT(text) text

namespace platform {

// Gives the shown text of a UTF-8 source text; an empty function removes it.
using TextTranslator = std::function<std::string(const std::string& utf8Source)>;
void SetTextTranslator(TextTranslator translator);

// The text as shown (UTF-8): the installed translation of it, else the source unchanged.
std::string Shown(std::string_view utf8Source);

} // namespace platform
