/*
 * Chooses the display language and translates fixed and formatted texts from embedded resources.
 * InstallTranslation gives Qt a translator and the platform a text hook. The hook asks Tr for the
 * exact text first; if that changes nothing, it matches the text against a table of source formats
 * and puts the values found into the English format. The translator and the table are
 * function-local statics shared by the whole process; RemoveTranslation drops the hook and the
 * translator but keeps the table.
 */
#include "platform/qt/translation.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

#include "platform/shown.h"

namespace platform {
namespace {

constexpr const char* kEnglishFile = ":/i18n/kestro_en.qm";
// One pair per line: the source format, a tab, the English format.
constexpr const char* kFormatsFile = ":/i18n/formats.tsv";

// One conversion of a printf format at text[i] ('%' there): its length, and its letter ('%' for
// "%%", 0 when it is none).
std::pair<std::size_t, char> Conversion(const std::string& text, std::size_t i) {
    // Steps over flags, width, precision and length modifiers in printf's order, then looks for
    // the letter. "%-5.2f" gives {6, 'f'}.
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '%') return {2, '%'};
    while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos)
        ++j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    }
    while (j < text.size() && std::string_view("hlL").find(text[j]) != std::string_view::npos) ++j;
    if (j < text.size() &&
        std::string_view("diouxXeEfgGcs").find(text[j]) != std::string_view::npos)
        return {j + 1 - i, text[j]};
    // A lone '%', as at the end of "50%", has length 1 and no letter; the callers then copy it as
    // a plain character.
    return {1, 0};
}

// A box's text formatted from a source format, and the English format it is shown in.
struct FormatText {
    std::regex pattern; // the source format with each value a group
    std::string english;
};

// Turns a format into a pattern for the whole text, with one group per value, so that group
// numbers follow the order of the values. "无法打开文件%s!" becomes "^无法打开文件([\s\S]*?)!$".
std::regex PatternOf(const std::string& format) {
    std::string pattern = "^";
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] == '%') {
            const auto [length, letter] = Conversion(format, i);
            if (letter != 0) {
                switch (letter) {
                case '%':
                    pattern += "%";
                    break;
                case 's':
                    // Takes as little as the rest of the pattern allows. [\s\S] is used because
                    // '.' does not match a line break.
                    pattern += "([\\s\\S]*?)";
                    break;
                case 'c':
                    pattern += "([\\s\\S])";
                    break;
                case 'e':
                case 'E':
                case 'f':
                case 'g':
                case 'G':
                    // The letters let inf and nan through as well as exponents.
                    pattern += "([-+0-9.eEinfaINFA]+)";
                    break;
                case 'x':
                case 'X':
                    pattern += "([0-9a-fA-F]+)";
                    break;
                default: // d, i, o, u
                    pattern += "([-+]?[0-9]+)";
                    break;
                }
                i += length;
                continue;
            }
        }
        // Literal text must not act as regex syntax: the '.' in a file name becomes "\.". The
        // bytes of UTF-8 characters beyond ASCII cannot equal any of these signs.
        if (std::string_view("\\^$.|?*+()[]{}").find(format[i]) != std::string_view::npos)
            pattern += '\\';
        pattern += format[i++];
    }
    return std::regex(pattern + "$");
}

// Tabs and line breaks separate the table's fields and lines, so inside a text they are written as
// \t and \n and turned back here. A backslash before another character, or at the end, stays.
std::string Unescaped(std::string text) {
    for (std::size_t at = 0; (at = text.find('\\', at)) != std::string::npos; ++at) {
        if (at + 1 >= text.size()) break;
        if (text[at + 1] == 't')
            text.replace(at, 2, "\t");
        else if (text[at + 1] == 'n')
            text.replace(at, 2, "\n");
    }
    return text;
}

const std::vector<FormatText>& Formats() {
    // Built on the first call and kept: if the resource cannot be opened then, the list stays
    // empty for the life of the process.
    static const std::vector<FormatText> formats = [] {
        std::vector<FormatText> list;
        QFile file(QString::fromLatin1(kFormatsFile));
        if (!file.open(QIODevice::ReadOnly)) return list;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const int tab = line.indexOf('\t');
            // Skips lines without a tab or with nothing before it, including the empty piece after
            // the final line break.
            if (tab <= 0) continue;
            try {
                // Unescaped only after the split, so a tab inside a text is not taken for the
                // separator.
                list.push_back({PatternOf(Unescaped(line.left(tab).toStdString())),
                                Unescaped(line.mid(tab + 1).toStdString())});
            } catch (const std::regex_error&) {
                // A format the pattern cannot hold is shown untranslated.
            }
        }
        return list;
    }();
    return formats;
}

// The English of a text formatted from one of the formats: its values put into the English
// format in their order; nothing when no format matches.
std::optional<std::string> EnglishOfFormatted(const std::string& shown) {
    std::smatch values;
    for (const FormatText& f : Formats()) {
        // The whole text has to match, and the first format that fits wins, so the table's order
        // decides between overlapping formats.
        if (!std::regex_match(shown, values, f.pattern)) continue;
        std::string english;
        // Group 0 is the whole match; the values start at 1.
        std::size_t next = 1;
        for (std::size_t i = 0; i < f.english.size();) {
            if (f.english[i] == '%') {
                const auto [length, letter] = Conversion(f.english, i);
                if (letter == '%') {
                    english += '%';
                    i += length;
                    continue;
                }
                if (letter != 0) {
                    // The value goes in as already formatted, so the English conversion marks only
                    // its place. For "msg消息发送错误!-----1200" group 1 is "1200", giving "Sending
                    // message 1200 failed!". A conversion with no value left adds nothing.
                    if (next < values.size()) english += values[next++].str();
                    i += length;
                    continue;
                }
            }
            english += f.english[i++];
        }
        return english;
    }
    return std::nullopt;
}

// Owns the translator, because Qt's installTranslator does not take ownership. Null means that
// none is installed.
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// "en", "en_GB", "en-US" ... : English; "zh", "zh_CN" ...: Chinese; anything else: none.
std::optional<Language> LanguageOf(const QString& name) {
    // Only the first two letters count, in either case, so "en_GB.UTF-8" is English.
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("en"))) return Language::English;
    if (lower.startsWith(QLatin1String("zh"))) return Language::Source;
    return std::nullopt;
}

} // namespace

Language ChosenLanguage() {
    // An unset, empty or unknown setting such as "xx" falls through to the locale.
    if (const char* setting = std::getenv("KESTRO_LANGUAGE"); setting != nullptr && *setting)
        if (const std::optional<Language> chosen = LanguageOf(QString::fromUtf8(setting)))
            return *chosen;
    // The languages come in order of preference, and the first that is English or Chinese decides.
    for (const QString& name : QLocale().uiLanguages())
        if (const std::optional<Language> chosen = LanguageOf(name)) return *chosen;
    return Language::Source;
}

bool TranslationEmbedded() {
    return QFile::exists(QString::fromLatin1(kEnglishFile));
}

bool InstallTranslation(Language language) {
    // Comes before the checks, so a call for the source language, or one that fails, also leaves
    // no earlier translation behind.
    RemoveTranslation();
    if (language != Language::English || QCoreApplication::instance() == nullptr) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(kEnglishFile))) return false;
    QCoreApplication::installTranslator(translator.get());
    // Moving the owner keeps the object at its address, so the pointer Qt was given stays valid
    // after this function returns.
    Installed() = std::move(translator);
    SetTextTranslator([](const std::string& source) {
        std::string shown = Tr(source).toStdString();
        // Tr hands back its source when it knows no translation, so an unchanged text means that
        // the formats are still to be tried.
        if (shown != source) return shown;
        // A box's text formatted before it was shown: its format's English with its values.
        if (std::optional<std::string> english = EnglishOfFormatted(source)) return *english;
        return shown;
    });
    return true;
}

bool EnglishInstalled() {
    return Installed() != nullptr;
}

void RemoveTranslation() {
    // The hook goes first, and the translator is taken out of Qt before it is freed, since Qt
    // holds a plain pointer to it. Does no harm when nothing is installed.
    SetTextTranslator(nullptr);
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
}

QString Tr(const char* utf8Source) {
    // Texts are looked up under this one context, so an entry filed under another would not be
    // found.
    return QCoreApplication::translate(kTextContext, utf8Source);
}

QString Tr(std::string_view utf8Source) {
    // A string_view need not end in a NUL, which translate relies on, hence the copy; it lives
    // until the call has returned.
    return Tr(std::string(utf8Source).c_str());
}

} // namespace platform
