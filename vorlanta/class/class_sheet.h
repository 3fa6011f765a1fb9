#pragma once
// What the class table takes from a trainee's score sheet (the engine's text, GBK): the
// exercise, the total score and one deduction per violated rule.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorlanta/class/class_file.h"

namespace kestro::vorlanta {

struct SheetSummary {
    std::string exercise; // the sheet's subject line, UTF-8
    double total = 0;     // points of 100
    // (rule, points deducted) in sheet order; the rule is the line's cause with its "N 次"
    // (times) left out, so the same rule has the same name on every seat's sheet.
    std::vector<std::pair<std::string, double>> deductions;
};

// The summary of a sheet, or nothing when the text has no total score line.
std::optional<SheetSummary> ReadSheet(std::string_view gbkSheet);

struct ClassRow {
    Seat seat;
    SheetSummary sheet;
};

// "class.csv" (UTF-8): seat, trainee, exercise, total score, then one column per rule that
// any sheet names (first seen first) with that seat's deduction, empty where it has none.
std::string ClassTable(const std::vector<ClassRow>& rows);

} // namespace kestro::vorlanta
