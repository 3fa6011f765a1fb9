/*
 * Cuts the menu text into the title, the operator station's entries and the trainee station's
 * fault names in one forward pass. A string_view is the cursor: NextLine takes the front line off
 * it, and ParseFaultMenu hands the rest to MatterNames once it meets the block's line, then stops.
 * Lines stay views into the caller's text until they are copied into the FaultMenu, so the result
 * does not depend on that text afterwards.
 */
#include "link/contract/fault_menu.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/paths.h"

namespace kestro {

namespace {

// Both blanks lie below 0x40, the lowest second byte of a GBK character, so a byte search cannot
// split one.
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kMatterLine = "[MATTER]";

// Splits off the next line, without its LF and the carriage returns before it.
std::string_view NextLine(std::string_view& text) {
    // Without a LF, npos makes substr take the whole rest, so an unterminated last line still
    // counts.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view FromFirstNonBlank(std::string_view line) {
    const std::size_t first = line.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

std::string_view FirstWord(std::string_view line) {
    line = FromFirstNonBlank(line);
    return line.substr(0, line.find_first_of(kBlanks));
}

bool IsMatterLine(std::string_view line) {
    line = FromFirstNonBlank(line);
    const std::size_t last = line.find_last_not_of(kBlanks);
    return line.substr(0, last == std::string_view::npos ? 0 : last + 1) == kMatterLine;
}

// The block's names, `text` starting after its "[MATTER]" line.
std::vector<std::string> MatterNames(std::string_view text) {
    std::vector<std::string> names;
    if (text.empty()) return names;
    // strtol needs a terminating NUL, which a view into the text lacks.
    const std::string countWord(FirstWord(NextLine(text)));
    char* end = nullptr;
    const long count = std::strtol(countWord.c_str(), &end, 10);
    // No digits leave end at the start, as for "many"; "3x" counts as 3.
    if (end == countWord.c_str() || count <= 0) return names;
    // The menus have eight fault items; names beyond them are not read.
    const long wanted = count < kFaultEntries ? count : kFaultEntries;
    for (long i = 0; i < wanted && !text.empty(); ++i)
        names.emplace_back(FirstWord(NextLine(text)));
    return names;
}

} // namespace

FaultMenu ParseFaultMenu(std::string_view text) {
    FaultMenu menu;
    for (bool first = true; !text.empty(); first = false) {
        const std::string_view line = NextLine(text);
        // The first line is also tested as the block's line, so a file starting with "[MATTER]"
        // has that as title and still yields names.
        if (first) menu.title = FromFirstNonBlank(line);
        if (IsMatterLine(line)) {
            menu.matterFaults = MatterNames(text);
            break;
        }
        // Lines past the eighth entry are dropped but still walked, since the block may follow
        // them.
        if (!first && static_cast<int>(menu.entries.size()) < kFaultEntries)
            menu.entries.emplace_back(FromFirstNonBlank(line));
    }
    return menu;
}

std::optional<FaultMenu> ReadFaultMenu(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseFaultMenu(text);
}

std::filesystem::path FaultMenuFile(const std::filesystem::path& stationFolder) {
    return platform::ResolvePath("MAP\\FaultMenu.def", stationFolder);
}

} // namespace kestro
