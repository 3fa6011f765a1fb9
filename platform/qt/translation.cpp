#include "platform/qt/translation.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

#include "platform/shown.h"

namespace platform {
namespace {

constexpr const char* kEnglishFile = ":/i18n/kestro_en.qm";

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// "en", "en_GB", "en-US" ... : English; "zh", "zh_CN" ...: Chinese; anything else: none.
std::optional<Language> LanguageOf(const QString& name) {
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("en"))) return Language::English;
    if (lower.startsWith(QLatin1String("zh"))) return Language::Source;
    return std::nullopt;
}

} // namespace

Language ChosenLanguage() {
    if (const char* setting = std::getenv("KESTRO_LANGUAGE"); setting != nullptr && *setting)
        if (const std::optional<Language> chosen = LanguageOf(QString::fromUtf8(setting)))
            return *chosen;
    for (const QString& name : QLocale().uiLanguages())
        if (const std::optional<Language> chosen = LanguageOf(name)) return *chosen;
    return Language::Source;
}

bool TranslationEmbedded() {
    return QFile::exists(QString::fromLatin1(kEnglishFile));
}

bool InstallTranslation(Language language) {
    RemoveTranslation();
    if (language != Language::English || QCoreApplication::instance() == nullptr) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(kEnglishFile))) return false;
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    SetTextTranslator([](const std::string& source) { return Tr(source).toStdString(); });
    return true;
}

bool EnglishInstalled() {
    return Installed() != nullptr;
}

void RemoveTranslation() {
    SetTextTranslator(nullptr);
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
}

QString Tr(const char* utf8Source) {
    return QCoreApplication::translate(kTextContext, utf8Source);
}

QString Tr(std::string_view utf8Source) {
    return Tr(std::string(utf8Source).c_str());
}

} // namespace platform
