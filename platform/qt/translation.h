// The stations' second language. The source texts are the system's own Chinese texts; the
// English translation (translations/kestro_en.ts, compiled to a .qm and embedded at build time,
// resource ":/i18n/kestro_en.qm") is chosen by the setting KESTRO_LANGUAGE ("en" or "zh") or,
// without it, by the locale's languages. Every shown text is looked up in one context, "kestro",
// by its source text, so a table of texts, a message box and a widget's label share one list.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace platform {

inline constexpr const char* kTextContext = "kestro";

enum class Language { Source, English };

// KESTRO_LANGUAGE when it names a language, else the first of the locale's UI languages that is
// English or Chinese; the source texts when there is none.
Language ChosenLanguage();

// Loads and installs the English translation when `language` asks for it, and makes it the
// platform's text translator (message boxes, platform::Shown); returns whether English is
// installed. A program calls it once its QApplication exists.
bool InstallTranslation(Language language = ChosenLanguage());
// Whether the English translation is installed.
bool EnglishInstalled();
// Back to the source texts.
void RemoveTranslation();
// Whether the build embeds the English translation.
bool TranslationEmbedded();

// The shown text of a source text (UTF-8), through the installed translation.
QString Tr(const char* utf8Source);
QString Tr(std::string_view utf8Source);

} // namespace platform
