/*
 * Picks the fault names out of a definition text by cutting it line by line: it skips to the
 * "[MATTER]" line, reads the count and then takes the first word of each following line. NextLine
 * shortens the view it is given, so every step goes on where the last one stopped.
 */
#include "vorlanta/fault_menu.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kestro::vorlanta {

namespace {

// '\r' counts as blank, so "[MATTER]\r" from a file with CRLF line ends still matches.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view FirstWord(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return line.substr(i, end - i);
}

// Splits off the next line (without its '\n').
std::string_view NextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without '\n' empties the text, which ends the loops below.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

} // namespace

std::vector<std::string> ParseMatterFaults(std::string_view text) {
    std::vector<std::string> names;
    bool found = false;
    while (!text.empty()) {
        if (FirstWord(NextLine(text)) == "[MATTER]") {
            found = true;
            break;
        }
    }
    if (!found || text.empty()) return names;

    const std::string countWord(FirstWord(NextLine(text)));
    char* end = nullptr;
    const long count = std::strtol(countWord.c_str(), &end, 10);
    // No digits at all leaves end at the start of the word; "3x" still counts as 3.
    if (end == countWord.c_str() || count <= 0) return names;

    // The menu has eight fault items; names beyond them are not read.
    const long wanted = count < kFaultItems ? count : kFaultItems;
    for (long i = 0; i < wanted && !text.empty(); ++i)
        names.emplace_back(FirstWord(NextLine(text)));
    return names;
}

std::vector<std::string> ReadMatterFaults(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseMatterFaults(text);
}

} // namespace kestro::vorlanta
