#pragma once
// The element table of configuration mode: every block of a screen's ".zdt" file in file
// order, edited in place and written back. Qt-free; the editing window builds on it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "torq/screens/zdt_file.h"

namespace kestro::torq {

// One rectangle of the table: kind 0 (not yet configured) or 1..5 with that kind's parameters.
struct ZdtElement {
    ZdtRect rect;
    int kind = 0;
    CZutaiDigit digit;
    CZutaiBar bar;
    CZutaiJump jump;
    CZutaiModifier modifier;
    CZutaiBianzi text;
};

class ZdtTable {
public:
    static constexpr std::size_t kMaxElements = 1000;

    // Every block of every kind in file order (the second text of a changing text keeps one
    // word, or two joined by one blank); malformed blocks are skipped.
    static ZdtTable Parse(const std::string& text);

    // A rectangle spanning two points, normalised, as a new element of kind 0; an empty
    // rectangle or a full table adds nothing (false).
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

    std::vector<ZdtElement> elements;
};

} // namespace kestro::torq
