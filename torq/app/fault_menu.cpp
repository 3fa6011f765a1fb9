/*
 * Reads the fault menu file into a title and its fault texts. The file is split by hand into
 * lines, each trimmed before it is judged, and the bytes stay in GBK for the caller to convert.
 */
#include "torq/app/fault_menu.h"

#include "platform/paths.h"

#include <fstream>
#include <iterator>

namespace kestro::torq {

namespace {

// The line without its end (LF, CR LF) and without its leading blanks and tabs.
std::string Trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

bool IsMatterLine(const std::string& trimmed) {
    // Blanks after the tag are allowed, but "[MATTER] x" is an ordinary line.
    return trimmed.compare(0, 8, "[MATTER]") == 0 &&
           trimmed.find_first_not_of(" \t", 8) == std::string::npos;
}

} // namespace

FaultMenu ParseFaultMenu(const std::string& text) {
    FaultMenu menu;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        if (first) {
            menu.title = line;
            first = false;
            continue;
        }
        if (IsMatterLine(line) || static_cast<int>(menu.entries.size()) == kFaultEntries) break;
        menu.entries.push_back(line);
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

} // namespace kestro::torq
