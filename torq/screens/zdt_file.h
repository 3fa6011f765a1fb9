#pragma once
// The screen files of the operator station: the list "MAP\graph.lst" and the element files
// ".zdt" laid over each screen's picture. Qt-free; texts stay GBK bytes as the files hold them.
//
// A ".zdt" file is a sequence of blocks, each opened by a header line that is exactly the kind's
// digit, one blank and 17 asterisks, followed by the element's rectangle (left top right bottom,
// view pixels) and its kind's lines. Blocks of one kind are found by scanning the whole file for
// their header, so blocks may come in any order and anything else is skipped.

#include <filesystem>
#include <string>
#include <vector>

namespace kestro::torq {

// Rectangle in view pixels; right and bottom are exclusive, as the pictures are copied.
struct ZdtRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Kind 1 "数字": digital read-out.
struct ZdtDigit {
    static constexpr int kKind = 1;
    ZdtRect rect;
    std::string tag;   // GBK
    int type = 0;      // 0 current value, 1 set value, 2 output
    int width = 0;     // printf field width
    int decimals = 0;  // printf precision
    int colour = 1;    // colour number 1..16
    int smallFont = 0; // kept for the editor; the running display ignores it
};

// Kind 2 "棒图": bar.
struct ZdtBar {
    static constexpr int kKind = 2;
    ZdtRect rect;
    std::string tag;
    int lower = 0; // not used for drawing
    int upper = 100;
    int marker = 0; // colour indices 0..15 (number - 1); the marker is not drawn
    int liquid = 0;
    int blank = 0;
    int show = 1; // 1 current value, 2 output
};

// Kind 3 "跳转": jump (faceplate area, screen jump or switch area).
struct ZdtJump {
    static constexpr int kKind = 3;
    ZdtRect rect;
    std::string target; // element name, screen name, "BKPage", "FFPage" or "PageFirst"
    int nonPopup = 0;   // 1: a switch area toggling the named switch
};

// Kind 4 "变色": colour change.
struct ZdtModifier {
    static constexpr int kKind = 4;
    ZdtRect rect;
    std::string tag;
    int base = 3; // colour numbers, kept for the editor only
    int inactive = 4;
    int active = 5;
    int blink = 0; // 1: a blinking area bound to a switch
};

// Kind 5 "变字": changing text.
struct ZdtBianzi {
    static constexpr int kKind = 5;
    ZdtRect rect;
    std::string tag;
    std::string text0; // shown for value 0 (regulator: manual)
    std::string text1; // shown for value > 0; for a regulator "automatic cascade" (two words)
    int colour0 = 1;   // colour numbers 1..16
    int colour1 = 1;
};

// Every block of one element file, each kind in file order.
struct ZdtScreen {
    std::vector<ZdtDigit> digits;
    std::vector<ZdtBar> bars;
    std::vector<ZdtJump> jumps;
    std::vector<ZdtModifier> modifiers;
    std::vector<ZdtBianzi> texts;
    bool found = false; // the file could be opened
};

// The header line of a kind (1..5): "1 *****************".
std::string ZdtHeader(int kind);

// Parses the text of an element file. A block whose lines are missing or malformed is dropped.
ZdtScreen ParseZdt(const std::string& text);
// Reads an element file; a missing file gives a screen without elements (found = false).
ZdtScreen ReadZdt(const std::filesystem::path& file);

// Screen names of "MAP\graph.lst": the first word of every non-empty line (at most 199
// characters), at most kMaxScreens screens, numbered from 1 in file order.
constexpr int kMaxScreens = 199;
constexpr std::size_t kMaxScreenName = 199;
std::vector<std::string> ParseGraphList(const std::string& text);

// "MAP\ElementText.def": descriptions of the elements whose records carry none (manual
// operators and switches), shown by their faceplates. One element a line: its name, then the
// text to the line's end (GBK, blanks around it dropped); a line whose first word begins with
// "/" is a comment. A text longer than kMaxElementText bytes is cut at a whole character.
inline constexpr const char* kElementTextFile = "MAP\\ElementText.def";
constexpr std::size_t kMaxElementText = 63;
struct ElementText {
    std::string name; // GBK
    std::string text; // GBK
};
std::vector<ElementText> ParseElementTexts(const std::string& text);
// Reads the file; a missing file gives no descriptions.
std::vector<ElementText> ReadElementTexts(const std::filesystem::path& file);

} // namespace kestro::torq
