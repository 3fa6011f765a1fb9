/*
 * Turns the text of a trend groups file into groups of pens, ties the pens to elements of the
 * station's tables and computes the texts and coordinates the trend window shows. Parsing comes
 * first and leaves the pens unbound; BindPens then gives each pen a code and a copy of its
 * element's scale, and PenValue reads the process value through that code at each call. The axis,
 * label and coordinate functions depend on their arguments alone.
 */
#include "torq/trends/trend_def.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/text.h"

namespace kestro::torq {

namespace {

// The words are views into the line and hold only while the parsed text lives, so what a group
// keeps is copied out of them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// The limits count bytes, so a Chinese character in GBK takes two of the eleven.
constexpr std::size_t kNameLimit = 11;
constexpr std::size_t kSuffixLimit = 2;

std::string DataError(std::string_view fileName, int line, std::string_view word) {
    // A view need not end in a zero, which %s relies on, hence the string copies.
    return platform::GbkFormat("文件%s(第%d行)中的数据%s错误!", std::string(fileName).c_str(), line,
                               std::string(word).c_str());
}

} // namespace

TrendFile ParseTrendText(std::string_view text, std::string_view fileName) {
    TrendFile result;
    int lineNumber = 0;
    std::size_t at = 0;
    // With "<=" an empty text, or the end after a final '\n', still passes once as an empty line,
    // which leaves the loop below.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        // Moved on before the first "continue", so that each way out of a line leads to the next
        // one.
        at = end + 1;
        ++lineNumber;
        // Words does not split at '\r'. Left in, it would make the suffix "PV\r" three characters
        // long and the pen would be refused.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty()) {
            if (end == text.size()) break;
            continue;
        }
        if (words[0].size() >= 2 && words[0][1] == '/') continue;
        // This counts the groups kept so far; lines refused earlier do not use up a place.
        if (static_cast<int>(result.groups.size()) == kTrendGroups) {
            result.problems.push_back(DataError(fileName, lineNumber, words[0]));
            continue;
        }
        if (words[0].size() > kNameLimit || words.size() < 2) {
            result.problems.push_back(DataError(fileName, lineNumber, words[0]));
            continue;
        }
        TrendGroup group;
        group.name = std::string(words[0]);
        group.title = std::string(words[1]);
        for (int p = 0; p < kTrendPens; ++p) {
            // The pens start at the third word; words after the tenth are ignored without a
            // problem being reported.
            const std::size_t w = static_cast<std::size_t>(p) + 2;
            if (w >= words.size() || words[w] == "-") continue;
            const std::string_view word = words[w];
            // The first dot divides the word: "A.B.C" has the suffix "B.C" and is refused, while
            // "A." has an empty suffix and is taken.
            const std::size_t dot = word.find('.');
            const std::string_view tag = word.substr(0, dot);
            const std::string_view suffix =
                dot == std::string_view::npos ? std::string_view() : word.substr(dot + 1);
            if (dot == std::string_view::npos || tag.empty() || tag.size() > kNameLimit ||
                suffix.size() > kSuffixLimit) {
                result.problems.push_back(DataError(fileName, lineNumber, word));
                continue;
            }
            TrendPen& pen = group.pens[static_cast<std::size_t>(p)];
            pen.empty = false;
            pen.tag = std::string(tag);
            pen.suffix = std::string(suffix);
        }
        result.groups.push_back(std::move(group));
        if (end == text.size()) break;
    }
    return result;
}

TrendFile ReadTrendFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return ParseTrendText(text, platform::Utf8ToGbk(file.string()));
}

namespace {

template <class Record> int FindExact(std::span<const Record> table, std::string_view name) {
    // Row 0 is skipped so that 0 can mean "not found"; of several equal names the first row wins.
    for (std::size_t i = 1; i < table.size(); ++i)
        if (RecordName(table[i].name) == name) return static_cast<int>(i);
    return 0;
}

// The scale is copied: a pen keeps the range and unit it was bound with until BindPens runs again.
template <class Record> void Take(TrendPen& pen, const Record& r) {
    pen.lo = r.lo;
    pen.hi = r.hi;
    pen.unit = std::string(RecordText(r.unit, sizeof r.unit));
    pen.text = std::string(RecordText(r.text, sizeof r.text));
}

} // namespace

void BindPens(TrendGroup& group, const ElementTables& tables) {
    for (TrendPen& pen : group.pens) {
        pen.code = 0;
        if (pen.empty) continue;
        if (const int g = FindExact(tables.gauges, pen.tag)) {
            pen.code = g;
            Take(pen, tables.gauges[static_cast<std::size_t>(g)]);
        } else if (const int r = FindExact(tables.regulators, pen.tag)) {
            // PenValue tells the two kinds apart by code > 1000, so this numbering holds as long
            // as gauge numbers do not exceed 1000.
            pen.code = 1000 + r;
            Take(pen, tables.regulators[static_cast<std::size_t>(r)]);
        } else {
            // After binding again, nothing of an element found earlier stays in the pen.
            pen.lo = pen.hi = 0;
            pen.unit.clear();
            pen.text.clear();
        }
    }
}

float PenValue(const TrendPen& pen, const ElementTables& tables) {
    if (!pen.plotted()) return 0;
    if (pen.code > 1000) {
        const RegRecord* r = tables.Regulator(pen.code - 1000);
        return r ? r->PV : 0.0f;
    }
    const GaugRecord* g = tables.Gauge(pen.code);
    return g ? g->PV : 0.0f;
}

std::string GroupSelectorText(const TrendGroup& group) {
    return group.name + "         " + group.title;
}

std::string PenLabel(const TrendPen& pen) {
    return pen.empty ? std::string() : pen.tag + "." + pen.suffix;
}

std::array<std::string, 11> AxisLabels(float lo, float hi) {
    std::array<std::string, 11> labels;
    for (int k = 10; k >= 0; --k) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f",
                      static_cast<double>(lo + (hi - lo) * static_cast<float>(k) / 10.0f));
        labels[static_cast<std::size_t>(10 - k)] = text;
    }
    return labels;
}

std::string TrendDateTime(const ClockTime& now) {
    char text[64];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d     %02d:%02d:%02d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    return text;
}

std::array<std::string, 7> TimeAxis(const ClockTime& now) {
    std::array<std::string, 7> axis;
    int hour = now.hour;
    int minute = now.minute;
    for (int k = 0; k < 7; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, now.second);
        axis[static_cast<std::size_t>(k)] = text;
        if (--minute < 0) {
            minute = 59;
            if (--hour < 0) hour = 23;
        }
    }
    return axis;
}

int TrendStep(int plotWidth, int margin) {
    // A plot with less than 360 pixels between its margins gives 0, so callers that divide by the
    // step must allow for that.
    return std::max(0, (plotWidth - 2 * margin) / kTrendPoints);
}

int TrendY(float value, float lo, float hi, int h) {
    const double span = static_cast<double>(hi) - static_cast<double>(lo);
    const double y = h - (static_cast<double>(value) - lo) / span * h;
    // A range of zero width or a value that is not a number puts the point on the bottom line;
    // far outside values are held to a few plot heights (they are clipped anyway).
    if (!std::isfinite(y)) return h;
    // The value is held before the cast because converting a double outside the range of int is
    // undefined. For h = 300 the limits are -1201 and 1501.
    return static_cast<int>(std::clamp(y, -4.0 * h - 1, 5.0 * h + 1));
}

} // namespace kestro::torq
