#pragma once
// The trainee station's fault names: the "[MATTER]" block of the operator station's
// "MAP\FaultMenu.def" — a line "[MATTER]", a line holding a count n, then n lines whose first
// words name the faults.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::vorlanta {

inline constexpr int kFaultItems = 8;

// The fault names of the block, at most kFaultItems (GBK bytes). Nothing when the file has no
// block, when its count is missing or not a number; fewer when the file ends early. A blank
// line inside the block names no fault but still takes its place.
std::vector<std::string> ParseMatterFaults(std::string_view text);
// Reads `file`; nothing when it cannot be read.
std::vector<std::string> ReadMatterFaults(const std::filesystem::path& file);

} // namespace kestro::vorlanta
