#pragma once
// Helpers of the element readers: the section loop and a word-by-word scanner that stops at the
// first word that does not convert, as a scanf format does (later fields keep their values).

#include <cstdint>
#include <string_view>

#include "engine/core/tokens.h"

namespace kestro {

// Reads the lines of a section until the "$" line (consumed) or the end of the file, skipping
// comments and lines without words, and calls line() for each other line.
template <class LineHandler> void ForEachSectionLine(TokenReader& in, LineHandler&& line) {
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        if (in.IsSectionMark()) return;
        line();
    }
}

class FieldScanner {
public:
    // Scans the words of the reader's current line from word `first` (1-based) on.
    FieldScanner(const TokenReader& in, int first) : in_(in), next_(first) {}

    // Each returns false, and leaves `out` unchanged, once a word is missing or fails to
    // convert; every later call then fails too.
    bool Word(std::string_view& out) {
        if (!ok_ || next_ > in_.count()) return ok_ = false;
        out = in_.word(next_++);
        return true;
    }
    bool Float(float& out) {
        return ok_ && (ok_ = next_ <= in_.count() && ScanFloat(in_.word(next_++), out));
    }
    bool Short(std::int16_t& out) {
        return ok_ && (ok_ = next_ <= in_.count() && ScanShort(in_.word(next_++), out));
    }
    // A %hd field kept in one byte (its low byte).
    bool Byte(std::uint8_t& out) {
        std::int16_t value = 0;
        if (!Short(value)) return false;
        out = static_cast<std::uint8_t>(value);
        return true;
    }

private:
    const TokenReader& in_;
    int next_;
    bool ok_ = true;
};

} // namespace kestro
