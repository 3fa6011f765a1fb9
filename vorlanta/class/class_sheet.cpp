/*
 * Turns trainees' score sheets into one CSV table. ReadSheet converts a sheet to UTF-8, takes it
 * line by line and picks out the subject, the total and the deductions by how each line is
 * written, passing over the rest. ClassTable then matches deductions between seats by the text of
 * their rule alone, so ParseDeduction has to bring that text to the same form on every sheet.
 */
#include "vorlanta/class/class_sheet.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "platform/text.h"

namespace kestro::vorlanta {

namespace {

constexpr std::string_view kSubject = "操作科目：";
constexpr std::string_view kTotal = "总评成绩：";
// One blank before the unit and three after it, as the search is for the exact bytes; other
// spacing makes a line no deduction.
constexpr std::string_view kPoints = " 分   ";

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole word has to be a number: "85.0" passes, "85.0x" and an empty word do not.
bool ParseNumber(std::string_view word, double& out) {
    word = TrimBlanks(word);
    if (word.empty()) return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    return error == std::errc() && end == word.data() + word.size();
}

// "NN:    - 5.0 分   cause": the deduction and the cause.
bool ParseDeduction(std::string_view line, double& points, std::string& cause) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon > 4) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    std::string_view rest = TrimBlanks(line.substr(colon + 1));
    if (rest.empty() || rest.front() != '-') return false;
    rest.remove_prefix(1);
    const std::size_t unit = rest.find(kPoints);
    if (unit == std::string_view::npos || !ParseNumber(rest.substr(0, unit), points)) return false;
    cause = std::string(TrimBlanks(rest.substr(unit + kPoints.size())));
    // Leave out " N 次" so the rule reads the same however often it was broken.
    const std::size_t times = cause.find(" 次");
    // With "valve shut 12 次", `times` is 13, the blank after the digits, and `start` goes back to
    // 11, so the text is cut from the blank at 10 and "valve shut" remains. Without a number set
    // off by a blank the cause stays as it is.
    if (times != std::string::npos) {
        std::size_t start = times;
        while (start > 0 && cause[start - 1] >= '0' && cause[start - 1] <= '9') --start;
        if (start < times && start > 0 && cause[start - 1] == ' ')
            cause.erase(start - 1, times + std::string_view(" 次").size() - (start - 1));
    }
    return true;
}

// The text `a "b", c` becomes `"a ""b"", c"`; text without comma, quote or line break goes out
// bare.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Points(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.1f", value);
    return buffer;
}

} // namespace

std::optional<SheetSummary> ReadSheet(std::string_view gbkSheet) {
    const std::string text = platform::GbkToUtf8(gbkSheet);
    SheetSummary summary;
    bool haveTotal = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = TrimBlanks(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.substr(0, kSubject.size()) == kSubject) {
            summary.exercise = std::string(TrimBlanks(line.substr(kSubject.size())));
        } else if (line.substr(0, kTotal.size()) == kTotal) {
            std::string_view number = line.substr(kTotal.size());
            number = number.substr(0, number.find('('));
            // A total that cannot be read gives up the whole sheet; otherwise the default 0 would
            // pass for a score.
            if (!ParseNumber(number, summary.total)) return std::nullopt;
            haveTotal = true;
        } else {
            double points = 0;
            std::string cause;
            if (ParseDeduction(line, points, cause)) summary.deductions.emplace_back(cause, points);
        }
    }
    if (!haveTotal) return std::nullopt;
    return summary;
}

std::string ClassTable(const std::vector<ClassRow>& rows) {
    std::vector<std::string> rules;
    std::map<std::string, std::size_t> column;
    // The columns are settled over all rows first, so that the header is complete and the lookups
    // in the second pass find each rule.
    for (const ClassRow& row : rows)
        for (const auto& [rule, points] : row.sheet.deductions)
            if (column.emplace(rule, rules.size()).second) rules.push_back(rule);

    std::string out = "seat,trainee,exercise,total score";
    for (const std::string& rule : rules) out += "," + CsvField(rule);
    out += "\n";
    for (const ClassRow& row : rows) {
        // A rule met twice on one sheet is summed, 5.0 and 2.0 giving 7.0. `present` keeps a
        // deduction of 0, printed "0.0", apart from none, left empty.
        std::vector<double> cells(rules.size(), 0);
        std::vector<bool> present(rules.size(), false);
        for (const auto& [rule, points] : row.sheet.deductions) {
            cells[column[rule]] += points;
            present[column[rule]] = true;
        }
        out += CsvField(row.seat.name) + "," + CsvField(row.seat.trainee) + "," +
               CsvField(row.sheet.exercise) + "," + Points(row.sheet.total);
        for (std::size_t i = 0; i < rules.size(); ++i)
            out += "," + (present[i] ? Points(cells[i]) : std::string());
        out += "\n";
    }
    return out;
}

} // namespace kestro::vorlanta
