#pragma once
// The common line splitter of the model-file readers, and scanf-like conversions of single words.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kestro {

// Reads a model file one line at a time and finds the starts of its words (blank- or tab-
// separated). Words are not cut apart: rest(i) is the line from word i on, word(i) the word alone.
// Lines longer than kMaxLine characters are a load error naming the file and line.
class TokenReader {
public:
    static constexpr int kMaxLine = 1023;
    static constexpr int kMaxWords = 255;

    // file is not owned; fileName (GBK) is used in messages.
    TokenReader(std::FILE* file, std::string fileName);

    // Reads the next line; false at end of file (then count() is 0 and line() empty).
    bool Next();

    int count() const { return count_; }
    // Word i (1..count) up to the next blank or tab; empty for i out of range.
    std::string_view word(int i) const;
    // The line from the start of word i (1..count) to its end; "" for i out of range.
    const char* rest(int i) const;
    const std::string& line() const { return line_; }
    // Number of lines read so far, counting every line (comments and blank lines too) from 1.
    int lineNumber() const { return lineNumber_; }
    const std::string& fileName() const { return fileName_; }

    // First word begins with "/".
    bool IsComment() const { return count_ > 0 && word(1).front() == '/'; }
    // First word begins with "$".
    bool IsSectionMark() const { return count_ > 0 && word(1).front() == '$'; }

private:
    std::FILE* file_;
    std::string fileName_;
    std::string line_;
    int count_ = 0;
    int lineNumber_ = 0;
    std::array<std::uint16_t, kMaxWords + 1> start_{};
};

// Conversions with the semantics of the scanf directives (leading prefix of the word; false when
// nothing converts): %lf, %f, %d, %hd (wraps like scanf into 16 bits).
bool ScanInt(std::string_view word, int& out);
bool ScanShort(std::string_view word, std::int16_t& out);

// What the %lf or %f conversion of a word found: a number, none, or a value that is no finite
// number ("nan", "inf", or beyond the type's range, as "1e309" for %lf and "1e39" for %f).
enum class NumberScan { Converted, NoNumber, NotFinite };
// The conversion of a word; `out` is set only when it is Converted.
NumberScan ScanNumber(std::string_view word, double& out);
NumberScan ScanNumber(std::string_view word, float& out);
// %lf and %f: true when a finite number converts (a value that is no finite number is refused).
inline bool ScanDouble(std::string_view word, double& out) {
    return ScanNumber(word, out) == NumberScan::Converted;
}
inline bool ScanFloat(std::string_view word, float& out) {
    return ScanNumber(word, out) == NumberScan::Converted;
}
// A %lf or %f field of a model file: word i (1-based) of the reader's line. False, `out`
// unchanged, when no number starts the word (or there is no word i); a value that is no finite
// number ends the load with "文件%s(第%d行)中的数据%s错误!" (file, line, word).
bool ScanField(const TokenReader& in, int i, double& out);
bool ScanField(const TokenReader& in, int i, float& out);

// A finite number (std::from_chars) that is the whole word.
bool ParseFiniteNumber(std::string_view word, double& out);
// An integer that is the whole word.
bool ParseWholeInt(std::string_view word, int& out);

// Base of the readers of the plant's line-based data files (faults, procedure checks): the words
// of the current line with the load errors that name the file and the line.
class DataLineParser {
public:
    explicit DataLineParser(const TokenReader& in) : in_(in) {}

protected:
    // Word i (1-based); "文件%s(第%d行)中缺少数据!" when the line is shorter.
    std::string_view Need(int i) const;
    // Word i as a finite number; "文件%s(第%d行)中的数据%s错误!" otherwise.
    double Number(int i) const;
    // Ends the load with a message of the form "文件%s(第%d行)中的…%s…" (file, line, word).
    [[noreturn]] void Fail(const char* utf8Format, std::string_view word) const;

    const TokenReader& in_;
};

// Copies a word into a fixed text field of `size` bytes (NUL-padded). Returns false when the word
// does not fit (more than size - 1 characters): the caller reports it; nothing is cut silently.
bool CopyName(char* field, std::size_t size, std::string_view word);

} // namespace kestro

namespace kestro {
// Copies at most size - 1 bytes of a word into a fixed text field (NUL-padded): for fields whose
// rule is to keep only the first characters (engineering units, descriptions). A GBK character
// that would not fit whole is left out, never cut in half.
void CopyText(char* field, std::size_t size, std::string_view word);
} // namespace kestro
