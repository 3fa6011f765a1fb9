/*
 * Reads the station's text files: the element blocks of a screen, the list of screens and the
 * element descriptions. SplitLines and Words cut the text into views, and BlockReader takes the
 * lines after a block's header one by one, remembering any failure so that ReadBlock accepts a
 * block whole or not at all. ParseZdt sorts the elements by kind, while ZdtTable::Parse keeps them
 * in file order and counts the blocks it skipped. The views point into the source text, which must
 * outlive them; the results hold their own strings.
 */
#include "torq/screens/zdt_file.h"
#include "torq/screens/zdt_table.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/text.h"

namespace kestro::torq {
namespace {

// A final line end adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string_view> SplitLines(const std::string& text) {
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Files written on Windows in text mode end their lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

// A run of blanks and tabs separates like a single one, so "  12\t7 " gives "12" and "7".
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Blanks at the end of the line leave nothing between start and i, and no empty word is
        // added.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// One decimal integer in the whole word (optional sign), within int range.
std::optional<int> ToInt(std::string_view word) {
    if (word.empty() || word.size() > 15) return std::nullopt;
    // strtol needs a terminating zero, which a view into the line does not have.
    std::string s(word);
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The word must be used up entirely: "-5" is accepted, "12a" is not, because end stops at the
    // "a". Numbers too large for long come back as its limits and fail the range test, so the cast
    // to int below cannot overflow.
    if (end == s.c_str() || *end != '\0' || v < -1000000000L || v > 1000000000L) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

// Reads the lines of one block in turn; any failure marks the block as bad.
class BlockReader {
public:
    // Keeps a reference to the lines, so they must live as long as the reader.
    BlockReader(const std::vector<std::string_view>& lines, std::size_t next)
        : lines_(lines), next_(next) {}

    bool ok() const { return ok_; }

    std::vector<std::string_view> Line() {
        if (next_ >= lines_.size()) {
            ok_ = false;
            return {};
        }
        return Words(lines_[next_++]);
    }
    // A line of exactly n integers.
    std::vector<int> Ints(std::size_t n) {
        // The result has n entries even after a failure, so callers can index it at once and ask
        // ok() later. Words after the n-th are not looked at.
        std::vector<int> out(n, 0);
        std::vector<std::string_view> words = Line();
        if (words.size() < n) {
            ok_ = false;
            return out;
        }
        for (std::size_t i = 0; i < n; ++i) {
            std::optional<int> v = ToInt(words[i]);
            // Reading goes on with 0 in place of the bad number, and the block is rejected at the
            // end.
            if (!v) ok_ = false;
            out[i] = v.value_or(0);
        }
        return out;
    }
    // Uses up a whole line for its one number.
    int Int() { return Ints(1)[0]; }
    std::string Word() {
        std::vector<std::string_view> words = Line();
        if (words.empty()) {
            ok_ = false;
            return {};
        }
        return std::string(words[0]);
    }
    // One word, or two joined by a single blank.
    std::string OneOrTwoWords() {
        std::vector<std::string_view> words = Line();
        if (words.empty()) {
            ok_ = false;
            return {};
        }
        std::string out(words[0]);
        if (words.size() > 1) {
            out += ' ';
            out += words[1];
        }
        return out;
    }
    ZdtRect Rect() {
        std::vector<int> v = Ints(4);
        return ZdtRect{v[0], v[1], v[2], v[3]};
    }

private:
    const std::vector<std::string_view>& lines_;
    std::size_t next_;
    // Once false it stays false, so a single test after the last read covers the whole block.
    bool ok_ = true;
};

// Each read takes one line, so the order of the calls is the file's layout and must not be
// changed. After the rectangle come the tag, a line of three numbers, the colour and the font
// flag: five lines below the header in all.
void ReadBody(BlockReader& in, ZdtDigit& e) {
    e.tag = in.Word();
    std::vector<int> v = in.Ints(3);
    e.type = v[0];
    e.width = v[1];
    e.decimals = v[2];
    e.colour = in.Int();
    e.smallFont = in.Int();
}

// The limits share one line and the three colours another, so this block also has five lines below
// its header.
void ReadBody(BlockReader& in, ZdtBar& e) {
    e.tag = in.Word();
    std::vector<int> v = in.Ints(2);
    e.lower = v[0];
    e.upper = v[1];
    std::vector<int> c = in.Ints(3);
    e.marker = c[0];
    e.liquid = c[1];
    e.blank = c[2];
    e.show = in.Int();
}

// The shortest block, with three lines below the header: rectangle, target and flag.
void ReadBody(BlockReader& in, ZdtJump& e) {
    e.target = in.Word();
    e.nonPopup = in.Int();
}

void ReadBody(BlockReader& in, ZdtModifier& e) {
    e.tag = in.Word();
    e.base = in.Int();
    e.inactive = in.Int();
    e.active = in.Int();
    e.blink = in.Int();
}

// Only text1 may consist of two words; for text0 everything after the first word is dropped.
void ReadBody(BlockReader& in, ZdtBianzi& e) {
    e.tag = in.Word();
    e.text0 = in.Word();
    e.text1 = in.OneOrTwoWords();
    e.colour0 = in.Int();
    e.colour1 = in.Int();
}

// The block whose header is lines[at]; nullopt when it is malformed.
template <class Element>
std::optional<Element> ReadBlock(const std::vector<std::string_view>& lines, std::size_t at) {
    // The header itself is skipped. If it is the last line of the file, the first read fails and
    // the block is rejected.
    BlockReader in(lines, at + 1);
    Element e;
    e.rect = in.Rect();
    ReadBody(in, e);
    if (!in.ok()) return std::nullopt;
    return e;
}

template <class Element>
void ReadKind(const std::vector<std::string_view>& lines, std::vector<Element>& out) {
    const std::string header = ZdtHeader(Element::kKind);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The scan goes on at the line after the header and not after the block, so a block that
        // is cut short does not hide the header following it.
        if (lines[i] != header) continue;
        if (std::optional<Element> e = ReadBlock<Element>(lines, i)) out.push_back(std::move(*e));
    }
}

} // namespace

// Compared with whole lines, so it must match the file character for character, including the
// single blank.
std::string ZdtHeader(int kind) {
    return std::to_string(kind) + " *****************";
}

ZdtScreen ParseZdt(const std::string& text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    ZdtScreen s;
    // Set for any text, even an empty one. Only a file that cannot be opened leaves ReadZdt with a
    // default ZdtScreen.
    s.found = true;
    // One pass over all lines per kind: file order is kept within a kind but lost between kinds.
    ReadKind(lines, s.digits);
    ReadKind(lines, s.bars);
    ReadKind(lines, s.jumps);
    ReadKind(lines, s.modifiers);
    ReadKind(lines, s.texts);
    return s;
}

ZdtTable ZdtTable::Parse(const std::string& text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    ZdtTable t;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ZdtElement e;
        // Fills the one member of e that belongs to the block's kind and moves e into the table. A
        // malformed block is only counted, and the loop carries on.
        auto take = [&](auto block, auto& into, int kind) {
            if (!block) {
                ++t.skipped;
                return;
            }
            e.rect = block->rect;
            e.kind = kind;
            into = std::move(*block);
            t.elements.push_back(std::move(e));
        };
        // A line can equal only one of the five headers, so take runs at most once for each e,
        // which it leaves moved from.
        if (lines[i] == ZdtHeader(1)) take(ReadBlock<ZdtDigit>(lines, i), e.digit, 1);
        if (lines[i] == ZdtHeader(2)) take(ReadBlock<ZdtBar>(lines, i), e.bar, 2);
        if (lines[i] == ZdtHeader(3)) take(ReadBlock<ZdtJump>(lines, i), e.jump, 3);
        if (lines[i] == ZdtHeader(4)) take(ReadBlock<ZdtModifier>(lines, i), e.modifier, 4);
        if (lines[i] == ZdtHeader(5)) take(ReadBlock<ZdtBianzi>(lines, i), e.text, 5);
    }
    return t;
}

namespace {

// An empty file gives an empty string and not nullopt, so callers can tell it from one that cannot
// be opened. Binary mode leaves CR LF in the text for SplitLines to handle.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    return text;
}

} // namespace

ZdtScreen ReadZdt(const std::filesystem::path& file) {
    const std::optional<std::string> text = ReadWholeFile(file);
    return text ? ParseZdt(*text) : ZdtScreen{};
}

ZdtTable ZdtTable::Read(const std::filesystem::path& file) {
    const std::optional<std::string> text = ReadWholeFile(file);
    if (!text) return ZdtTable{};
    ZdtTable t = Parse(*text);
    // Parse does not set this itself, as it knows nothing of a file.
    t.found = true;
    return t;
}

std::vector<std::string> ParseGraphList(const std::string& text) {
    std::vector<std::string> names;
    for (std::string_view line : SplitLines(text)) {
        std::vector<std::string_view> words = Words(line);
        if (words.empty()) continue;
        if (names.size() >= static_cast<std::size_t>(kMaxScreens)) break;
        // The position in the list is the screen's number, starting at 1, and blank lines do not
        // count. Only the first word is taken, cut to kMaxScreenName bytes.
        names.emplace_back(words[0].substr(0, kMaxScreenName));
    }
    return names;
}

std::vector<ElementText> ParseElementTexts(const std::string& text) {
    std::vector<ElementText> texts;
    for (std::string_view line : SplitLines(text)) {
        std::vector<std::string_view> words = Words(line);
        // An entry needs a name and a text. Lines whose first word starts with a slash are
        // skipped.
        if (words.size() < 2 || words[0].front() == '/') continue;
        // The words are views into the line, so the pointer difference is the second word's
        // offset. Taking the rest of the line from there keeps the spacing inside the text: "HV1
        // Feed  valve " gives "Feed  valve" once the end is trimmed.
        std::string_view rest =
            line.substr(static_cast<std::size_t>(words[1].data() - line.data()));
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        // GBK has two-byte characters, and a plain cut at a byte count could split one, so the
        // length comes from GbkPrefixLength.
        rest = rest.substr(0, platform::GbkPrefixLength(rest, kMaxElementText));
        texts.push_back({std::string(words[0]), std::string(rest)});
    }
    return texts;
}

std::vector<ElementText> ReadElementTexts(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    // A file that cannot be opened gives an empty list, the same as a file without entries.
    if (f == nullptr) return {};
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    return ParseElementTexts(text);
}

} // namespace kestro::torq
