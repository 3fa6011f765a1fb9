#pragma once
// The trend groups of "map\TREND_DEF.TAB" and what the trend window computes from them.
// Qt-free: the window draws what these functions give.
//
// The file: words separated by blanks or tabs, one group a line, at most 20 groups. A line whose
// first word has '/' as its second character ("//...") is a comment; empty lines are skipped.
// Word 1 is the group name (at most 11 characters), word 2 its title, words 3..10 the eight pens:
// "-" (no pen) or TAG.SUFFIX (tag at most 11 characters, suffix at most 2), e.g. FIC101.PV.
// A pen plots the element's PV whatever the suffix, which shows only in the label. A pen word
// that breaks these rules, and a group beyond the twentieth, are reported with the file's line
// and left out; the rest of the file still loads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "torq/alarms/alarm_list.h"
#include "torq/screens/screen_binding.h"

namespace kestro::torq {

inline constexpr const char* kTrendFile = "map\\TREND_DEF.TAB";
inline constexpr int kTrendGroups = 20;
inline constexpr int kTrendPens = 8;
// Points a plot width holds: six minutes at one a second.
inline constexpr int kTrendPoints = 360;

struct TrendPen {
    bool empty = true; // "-"
    std::string tag;   // GBK
    std::string suffix;
    // After binding: the gauge number, 1000 + the regulator number, or 0 when the tag names
    // neither (the pen then shows its label and no curve).
    int code = 0;
    float lo = 0, hi = 0;
    std::string unit, text;

    bool plotted() const { return !empty && code != 0; }
};

struct TrendGroup {
    std::string name, title; // GBK
    std::array<TrendPen, kTrendPens> pens;
};

struct TrendFile {
    std::vector<TrendGroup> groups;
    // Load problems, GBK texts naming the file and the line (shown in one box).
    std::vector<std::string> problems;
};

// Reads the groups; a missing file gives no groups and no problem.
TrendFile ReadTrendFile(const std::filesystem::path& file);
TrendFile ParseTrendText(std::string_view text, std::string_view fileName);

// Binds every pen by exact name: a gauge of that name first, else a regulator.
void BindPens(TrendGroup& group, const ElementTables& tables);
// The pen's process value now (0 for a pen without element).
float PenValue(const TrendPen& pen, const ElementTables& tables);

// Pen colours, RGB, pens 1..8.
inline constexpr std::array<std::uint32_t, kTrendPens> kPenColours = {
    0xFF0000, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0xFFC0CB, 0x9ACD32};

// The selector's text of a group: "%s         %s" (name, nine blanks, title).
std::string GroupSelectorText(const TrendGroup& group);
// The pen's label "%s.%s" (tag, suffix); empty for "-".
std::string PenLabel(const TrendPen& pen);
// The eleven labels of the left axis, top to bottom: lo + (hi - lo) k / 10, k = 10..0, "%.1f".
std::array<std::string, 11> AxisLabels(float lo, float hi);
// "%4d-%02d-%02d     %02d:%02d:%02d".
std::string TrendDateTime(const ClockTime& now);
// The time axis, "%02d:%02d:%02d": now, then the six whole minutes before it (right to left).
std::array<std::string, 7> TimeAxis(const ClockTime& now);
// Pixels a point moves the curves: (plot width - 2 margin) / 360, truncated.
int TrendStep(int plotWidth, int margin);
// y of a value in a plot of height h (margins taken off): h - (v - lo) / (hi - lo) h,
// truncated; values above hi give y < 0 (clipped by the plot).
int TrendY(float value, float lo, float hi, int h);

} // namespace kestro::torq
