/*
 * Splits a model file into lines and words, and turns single words into numbers or fixed text
 * fields. TokenReader::Next fills one line buffer and a table of word starts; word() and rest()
 * point into that buffer, so their results last only until the following Next. The Scan functions
 * accept a leading prefix through the C conversions, while the Parse functions demand the whole
 * word through std::from_chars. DataLineParser combines a reader with the strict kind and turns a
 * missing or bad word into a load error.
 */
#include "engine/core/tokens.h"

#include "platform/text.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "engine/core/load_error.h"

namespace kestro {

TokenReader::TokenReader(std::FILE* file, std::string fileName)
    : file_(file), fileName_(std::move(fileName)) {
    line_.reserve(kMaxLine + 2);
}

bool TokenReader::Next() {
    line_.clear();
    count_ = 0;
    if (file_ == nullptr) return false;

    // Tells an empty line, which has consumed its '\n', from the end of the file; a last line
    // without '\n' still counts.
    bool any = false;
    for (;;) {
        int c = std::getc(file_);
        if (c == EOF) break;
        any = true;
        if (c == '\n') break;
        line_.push_back(static_cast<char>(c));
        // One character more than the limit may still be the '\r' of a CRLF end.
        if (line_.size() > static_cast<std::size_t>(kMaxLine) + 1) break;
    }
    if (!any) return false;
    ++lineNumber_;

    // 1023 characters and a '\r' make 1024 and pass once the '\r' is gone. At 1025 the loop
    // stopped in mid-line, so a '\r' there is kept and the check below refuses the line.
    if (!line_.empty() && line_.back() == '\r' &&
        line_.size() <= static_cast<std::size_t>(kMaxLine) + 1)
        line_.pop_back();
    if (line_.size() > static_cast<std::size_t>(kMaxLine))
        ThrowLoadError("文件%s(第%d行)超过%d个字符!", fileName_.c_str(), lineNumber_, kMaxLine);

    // Starting as if after a blank lets a word begin in column 0. For " a\tbc" the starts are 1
    // and 3. Words past kMaxWords get no entry but stay in line_, where rest() still shows them.
    bool previousBlank = true;
    for (std::size_t i = 0; i < line_.size(); ++i) {
        const bool blank = line_[i] == ' ' || line_[i] == '\t';
        if (!blank && previousBlank && count_ < kMaxWords)
            start_[++count_] = static_cast<std::uint16_t>(i);
        previousBlank = blank;
    }
    return true;
}

std::string_view TokenReader::word(int i) const {
    if (i < 1 || i > count_) return {};
    std::string_view from(line_.data() + start_[i], line_.size() - start_[i]);
    const std::size_t end = from.find_first_of(" \t");
    return end == std::string_view::npos ? from : from.substr(0, end);
}

const char* TokenReader::rest(int i) const {
    if (i < 1 || i > count_) return "";
    return line_.c_str() + start_[i];
}

namespace {

// Numbers in model files always use '.', whatever locale the application has set.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// A NUL-terminated copy of a word for the C conversions; words longer than a line are cut.
struct WordBuffer {
    // The C conversions need a terminator, which a string_view does not carry. text holds kMaxLine
    // characters and the NUL, so a word from TokenReader always fits.
    explicit WordBuffer(std::string_view word) {
        const std::size_t n = word.size() < text.size() - 1 ? word.size() : text.size() - 1;
        if (n > 0) std::memcpy(text.data(), word.data(), n); // an absent word has no data
        text[n] = '\0';
    }
    std::array<char, TokenReader::kMaxLine + 1> text{};
};

bool ScanInteger(std::string_view word, long long& out) {
    WordBuffer buffer(word);
    char* end = nullptr;
    out = strtoll_l(buffer.text.data(), &end, 10, CLocale());
    // strtoll_l leaves end at the start when no digits convert. Trailing characters are accepted:
    // "12abc" gives 12.
    return end != buffer.text.data();
}

} // namespace

NumberScan ScanNumber(std::string_view word, double& out) {
    WordBuffer buffer(word);
    char* end = nullptr;
    const double value = strtod_l(buffer.text.data(), &end, CLocale());
    if (end == buffer.text.data()) return NumberScan::NoNumber;
    if (!std::isfinite(value)) return NumberScan::NotFinite; // an overflow gives HUGE_VAL
    out = value;
    return NumberScan::Converted;
}

NumberScan ScanNumber(std::string_view word, float& out) {
    WordBuffer buffer(word);
    char* end = nullptr;
    const float value = strtof_l(buffer.text.data(), &end, CLocale());
    if (end == buffer.text.data()) return NumberScan::NoNumber;
    if (!std::isfinite(value)) return NumberScan::NotFinite;
    out = value;
    return NumberScan::Converted;
}

namespace {

// Number selects the ScanNumber overload, so the range is that of the field's own type: "1e39"
// converts for a double and ends the load for a float.
template <class Number> bool ScanFieldOf(const TokenReader& in, int i, Number& out) {
    if (i < 1 || i > in.count()) return false;
    const std::string_view word = in.word(i);
    const NumberScan found = ScanNumber(word, out);
    if (found == NumberScan::NotFinite)
        ThrowLoadError("文件%s(第%d行)中的数据%s错误!", in.fileName().c_str(), in.lineNumber(),
                       std::string(word).c_str());
    return found == NumberScan::Converted;
}

} // namespace

bool ScanField(const TokenReader& in, int i, double& out) {
    return ScanFieldOf(in, i, out);
}

bool ScanField(const TokenReader& in, int i, float& out) {
    return ScanFieldOf(in, i, out);
}

bool ScanInt(std::string_view word, int& out) {
    long long value = 0;
    if (!ScanInteger(word, value)) return false;
    out = static_cast<int>(value); // wraps into 32 bits like scanf's %d
    return true;
}

bool ScanShort(std::string_view word, std::int16_t& out) {
    long long value = 0;
    if (!ScanInteger(word, value)) return false;
    // "70000" is stored as 70000 - 65536 = 4464 and still counts as a success.
    out = static_cast<std::int16_t>(value); // wraps into 16 bits like scanf's %hd
    return true;
}

bool CopyName(char* field, std::size_t size, std::string_view word) {
    // Size 0 is tested first because size - 1 would wrap to a huge value. A 12-character word fits
    // a 13-byte field; a refused word leaves the field as it was.
    if (size == 0 || word.size() > size - 1) return false;
    std::memset(field, 0, size);
    if (!word.empty()) std::memcpy(field, word.data(), word.size());
    return true;
}

void CopyText(char* field, std::size_t size, std::string_view word) {
    if (size == 0) return;
    // Only whole characters: a GBK character is never cut in half at the field's end.
    const std::size_t n = platform::GbkPrefixLength(word, size - 1);
    std::memset(field, 0, size);
    if (n > 0) std::memcpy(field, word.data(), n);
}

bool ParseFiniteNumber(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, out);
    // from_chars accepts "inf" and "nan" and stops quietly at the first character it cannot use,
    // so all three tests are needed. A false result may still have changed out: "1.5x" sets it to
    // 1.5.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool ParseWholeInt(std::string_view word, int& out) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, out);
    // Unlike ScanInt, this refuses a value beyond int's range instead of wrapping it, and also
    // "12.0" and "+5".
    return ec == std::errc() && ptr == end;
}

std::string_view DataLineParser::Need(int i) const {
    if (i > in_.count())
        ThrowLoadError("文件%s(第%d行)中缺少数据!", in_.fileName().c_str(), in_.lineNumber());
    return in_.word(i);
}

double DataLineParser::Number(int i) const {
    const std::string_view word = Need(i);
    double value = 0;
    if (!ParseFiniteNumber(word, value)) Fail("文件%s(第%d行)中的数据%s错误!", word);
    return value;
}

void DataLineParser::Fail(const char* utf8Format, std::string_view word) const {
    ThrowLoadError(utf8Format, in_.fileName().c_str(), in_.lineNumber(), std::string(word).c_str());
}

} // namespace kestro
