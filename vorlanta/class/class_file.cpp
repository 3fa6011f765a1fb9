/*
 * Turns the text of a class list into Seat records, one line a seat, skipping blank lines and
 * those starting with '#'. ReadClassFile loads the whole file and hands it to ParseClassFile,
 * which checks each field through the helpers above it. The first bad line throws a ClassFileError
 * naming file and line, so a caller gets the full list or none.
 */
#include "vorlanta/class/class_file.h"

#include <fstream>
#include <iterator>
#include <set>

#include "vorlanta/tray_ini.h"

namespace kestro::vorlanta {

namespace {

constexpr std::size_t kMaxSeatName = 64;
constexpr std::size_t kMaxHost = 255;

// The lead byte tells how many continuation bytes (10xxxxxx) must follow: C3 A9 passes, while a C3
// at the end of the line fails. C0 and C1 could only begin overlong forms, and F5 upwards lies
// beyond Unicode.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        if (i + extra >= text.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// WriteCollection makes a file name of this, so path separators and a leading dot are kept out.
bool ValidSeatName(std::string_view name) {
    if (name.empty() || name.size() > kMaxSeatName || name.front() == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool ParsePort(std::string_view word, std::uint16_t& port) {
    // Five digits at most keep the value at 99999 or less, so it cannot overflow; 70000 gets
    // through here and fails the range test. `port` is left alone on failure.
    if (word.empty() || word.size() > 5) return false;
    long value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

std::string TrimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

std::vector<Seat> ParseClassFile(std::string_view text, std::string_view fileName) {
    std::vector<Seat> seats;
    std::set<std::string> names;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Without a final newline the rest of the text is the last line; with one, no empty line
        // is added after it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        const auto fail = [&](const std::string& what) {
            throw ClassFileError(std::string(fileName) + ":" + std::to_string(lineNumber) + ": " +
                                 what);
        };
        // Tested before comments are skipped, so a comment in another encoding is an error too.
        if (!ValidUtf8(line)) fail("not UTF-8 text");
        const std::vector<std::string_view> words = BlankWords(line);
        if (words.empty() || words.front().front() == '#') continue;
        if (words.size() < 4) fail("needs host, teacher port, seat and trainee name");
        Seat seat;
        if (words[0].size() > kMaxHost) fail("host name too long");
        seat.host = std::string(words[0]);
        if (!ParsePort(words[1], seat.port))
            fail("teacher port \"" + std::string(words[1]) + "\" is not 1..65535");
        if (!ValidSeatName(words[2]))
            fail("seat name \"" + std::string(words[2]) +
                 "\" must be 1 to 64 letters, digits, '-', '_' or '.' (not first)");
        seat.name = std::string(words[2]);
        if (!names.insert(seat.name).second) fail("seat \"" + seat.name + "\" appears twice");
        // The name runs from the fourth word to the end of the line and may hold blanks: in "pc1
        // 4000 seat1 Trainee One" it starts at offset 15. The subtraction needs words that point
        // into `line`. TrimEnd also drops the '\r' of a CRLF file.
        seat.trainee =
            TrimEnd(line.substr(static_cast<std::size_t>(words[3].data() - line.data())));
        seats.push_back(std::move(seat));
    }
    return seats;
}

// An empty file gives an empty list, not an error; only a failed open throws here.
std::vector<Seat> ReadClassFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ClassFileError(file.string() + ": cannot be read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseClassFile(text, file.string());
}

} // namespace kestro::vorlanta
