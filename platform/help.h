// The user manual of a station or an exercise: the compiled Windows help file ("软件使用说明.chm")
// where one is shipped and a reader for it is installed, else the HTML manual beside it, else a
// box that says what is missing.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ManualFiles {
    std::filesystem::path compiled;          // the .chm
    std::vector<std::filesystem::path> html; // HTML manuals, the first one found is shown
};

// The .chm and the HTML manual beside it (same folder and stem, ".html").
ManualFiles ManualBeside(const std::filesystem::path& compiled);

// The manuals in a language first: "NAME.<language>.html" before each "NAME.html".
ManualFiles InLanguage(const ManualFiles& files, std::string_view language);

enum class ManualKind { Compiled, Html, Missing };

struct ManualChoice {
    ManualKind kind = ManualKind::Missing;
    std::filesystem::path file; // empty when missing
};

// hasReader: whether a program is installed that opens the compiled help.
ManualChoice ChooseManual(const ManualFiles& files,
                          const std::function<bool(const std::filesystem::path&)>& hasReader);

// The box shown when no manual can be opened (UTF-8, in the program's language): the files
// looked for, and the reader when the .chm is there but nothing opens it.
std::string MissingManualText(const ManualFiles& files, bool compiledWithoutReader);

} // namespace platform
