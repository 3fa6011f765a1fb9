#pragma once
// "MAP\FaultMenu.def" of the operator station's folder: line 1 is the plant's title, lines 2 to
// 9 the texts of the station's eight fault entries (each from its first non-blank character to
// the end of the line). A "[MATTER]" block (a count and that many names) serves the trainee
// station; here it ends the fault entries, so that a file with fewer than eight entries does not
// show the block's lines as faults.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestro::torq {

constexpr int kFaultEntries = 8;

struct FaultMenu {
    std::string title;                // GBK, the first line without its leading blanks and tabs
    std::vector<std::string> entries; // GBK, at most kFaultEntries, in file order
};

// Reads the file (text, GBK); nullopt when it cannot be opened.
std::optional<FaultMenu> ReadFaultMenu(const std::filesystem::path& file);
// The same on the file's text (tests).
FaultMenu ParseFaultMenu(const std::string& text);

// The file of a station folder ("MAP" and "map" are one folder).
std::filesystem::path FaultMenuFile(const std::filesystem::path& stationFolder);

} // namespace kestro::torq
