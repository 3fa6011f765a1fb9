#include "platform/help.h"

#include <system_error>

namespace platform {

namespace {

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

ManualChoice ChooseManual(const ManualFiles& files,
                          const std::function<bool(const std::filesystem::path&)>& hasReader) {
    if (IsFile(files.compiled) && hasReader && hasReader(files.compiled))
        return {ManualKind::Compiled, files.compiled};
    for (const std::filesystem::path& html : files.html)
        if (IsFile(html)) return {ManualKind::Html, html};
    return {};
}

std::string MissingManualText(const ManualFiles& files, bool compiledWithoutReader) {
    std::string text = "找不到软件使用说明：";
    if (compiledWithoutReader)
        text += "没有安装打开 " + files.compiled.string() + " 的 CHM 阅读器";
    else
        text += files.compiled.string() + " 不存在";
    for (const std::filesystem::path& html : files.html) text += "，" + html.string() + " 不存在";
    return text + "。";
}

} // namespace platform
