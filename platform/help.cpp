/*
 * Picks which user manual to open and words the message for when there is none. ManualBeside
 * builds the candidate list from the compiled file's path, InLanguage puts translated pages ahead
 * of it, and ChooseManual takes the first candidate that can be used. MissingManualText names the
 * same candidates.
 */
#include "platform/help.h"

#include <system_error>

#include "platform/shown.h"

namespace platform {

namespace {

// The error_code overload turns an unreadable or missing path into false instead of an exception.
bool IsFile(const std::filesystem::path& file) {
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

} // namespace

ManualFiles ManualBeside(const std::filesystem::path& compiled) {
    std::filesystem::path html = compiled;
    html.replace_extension(".html");
    return ManualFiles{compiled, {html}};
}

ManualFiles InLanguage(const ManualFiles& files, std::string_view language) {
    ManualFiles out{files.compiled, {}};
    for (const std::filesystem::path& html : files.html) {
        std::filesystem::path translated = html;
        // With "en", "a.html" becomes "a.en.html"; the list {a.html, b.html} becomes a.en.html,
        // a.html, b.en.html, b.html.
        translated.replace_extension("." + std::string(language) + html.extension().string());
        out.html.push_back(translated);
        out.html.push_back(html);
    }
    return out;
}

ManualChoice ChooseManual(const ManualFiles& files,
                          const std::function<bool(const std::filesystem::path&)>& hasReader) {
    // The reader is asked about only when the file exists, and an empty hasReader counts as no
    // reader; both cases fall through to the HTML pages.
    if (IsFile(files.compiled) && hasReader && hasReader(files.compiled))
        return {ManualKind::Compiled, files.compiled};
    for (const std::filesystem::path& html : files.html)
        if (IsFile(html)) return {ManualKind::Html, html};
    return {};
}

std::string MissingManualText(const ManualFiles& files, bool compiledWithoutReader) {
    // Each piece is shown in the program's language; the paths stay as they are.
    const auto fill = [](const char* format, const std::filesystem::path& file) {
        std::string text = Shown(format);
        // The placeholder is looked up after translation, since a translation may move it.
        const std::size_t at = text.find("%s");
        return at == std::string::npos ? text : text.replace(at, 2, file.string());
    };
    std::string details = compiledWithoutReader
                              ? fill(KESTRO_TEXT("没有安装打开 %s 的 CHM 阅读器"), files.compiled)
                              : fill(KESTRO_TEXT("%s 不存在"), files.compiled);
    for (const std::filesystem::path& html : files.html)
        details += Shown("，") + fill(KESTRO_TEXT("%s 不存在"), html);
    std::string text = Shown(KESTRO_TEXT("找不到软件使用说明：%s"));
    // Found before the details go in, so a "%s" inside a path is not replaced.
    const std::size_t at = text.find("%s");
    return at == std::string::npos ? text + details : text.replace(at, 2, details) + Shown("。");
}

} // namespace platform
