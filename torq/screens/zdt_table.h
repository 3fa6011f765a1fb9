#pragma once
// The element table of configuration mode: every block of a screen's ".zdt" file in file
// order, edited in place and written back. Qt-free; the editing window builds on it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "torq/screens/zdt_file.h"

namespace kestro::torq {

// One rectangle of the table: kind 0 (not yet configured) or 1..5 with that kind's parameters.
struct ZdtElement {
    ZdtRect rect;
    int kind = 0;
    ZdtDigit digit;
    ZdtBar bar;
    ZdtJump jump;
    ZdtModifier modifier;
    ZdtBianzi text;
};

class ZdtTable {
public:
    static constexpr std::size_t kMaxElements = 1000;

    // Every block of every kind in file order (the second text of a changing text keeps one
    // word, or two joined by one blank); malformed blocks are skipped and counted. A file holds
    // more than kMaxElements blocks only when written by hand: they are all kept, so that a
    // save loses none of them, and only drawing new rectangles stops at the limit.
    static ZdtTable Parse(const std::string& text);
    // Parse of a file; a missing file gives an empty table (found = false).
    static ZdtTable Read(const std::filesystem::path& file);

    // A rectangle spanning two points, normalised, as a new element of kind 0; an empty
    // rectangle or a table of kMaxElements or more adds nothing (false).
    bool Add(int x0, int y0, int x1, int y1);
    // The last element takes the removed one's place; false for an index outside the table.
    bool Remove(std::size_t index);
    // The first element in table order that contains the point.
    std::optional<std::size_t> At(int x, int y) const;
    // The first element of kind 0, which keeps the table from being saved.
    std::optional<std::size_t> FirstUnconfigured() const;
    // The file text: one block per element in table order ("%d" numbers, "%s" words, flags
    // "1"/"0"). Elements of kind 0 are not written (the caller refuses to save them).
    std::string Write() const;
    // Writes Write() as the file anew. The text goes to a file beside it first, which then
    // replaces the file, so a failed save leaves the old file whole. On failure: false and a
    // UTF-8 reason in `error`.
    bool Save(const std::filesystem::path& file, std::string& error) const;

    std::vector<ZdtElement> elements;
    // Header lines whose block was malformed, found by Parse.
    std::size_t skipped = 0;
    bool found = false; // Read could open the file
};

} // namespace kestro::torq
