#pragma once
// "MAP\FaultMenu.def" of the operator station's folder, read by the operator station and the
// trainee station. Line 1 is the plant's title; lines 2 to 9 are the operator station's eight
// fault entries; a "[MATTER]" block (a line "[MATTER]", a line holding a count n, then n lines
// whose first words name the faults) serves the trainee station, which searches the file for
// it. Fault entry k of either station sends fault number k + 1.
//
// One rule for the whole file: a blank is a space or a tab; a line ends at LF, and carriage
// returns before it belong to the line end. The title and the entries run from their first
// non-blank character to the line end; the block's line is "[MATTER]" with nothing but blanks
// around it; a first word runs from the first non-blank to the next blank. The block ends the
// operator station's entries, so that a file with fewer than eight entries does not show the
// block's lines as faults. The file has no comment lines. Texts are GBK bytes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

constexpr int kFaultEntries = 8;

struct FaultMenu {
    std::string title;                // line 1 without its leading blanks
    std::vector<std::string> entries; // lines 2.. up to the block, at most kFaultEntries
    // The first words of the block's lines, at most kFaultEntries: none without a block or
    // when its count is missing, not a number or not positive; fewer when the file ends early.
    // A blank line names no fault ("") but takes its place.
    std::vector<std::string> matterFaults;
};

FaultMenu ParseFaultMenu(std::string_view text);
// Reads the file; nothing when it cannot be opened.
std::optional<FaultMenu> ReadFaultMenu(const std::filesystem::path& file);
// The file of a station folder ("MAP" and "map" are one folder).
std::filesystem::path FaultMenuFile(const std::filesystem::path& stationFolder);

} // namespace kestro
