// GBK <-> UTF-8 conversion and ASCII case folding.
//
// Model files, records and the wire carry GBK bytes; only text shown to a person is converted
// to UTF-8. Conversion goes through glibc iconv ("GBK").
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Converts GBK bytes to UTF-8. A byte that does not start a valid GBK character is shown, not
// dropped: it becomes the four characters "\xNN" (NN = upper-case hex of the byte) and decoding
// goes on with the next byte.
std::string GbkToUtf8(std::string_view gbk);

// Converts UTF-8 to GBK. A character GBK cannot hold, and each byte of an invalid UTF-8
// sequence, becomes '?'.
std::string Utf8ToGbk(std::string_view utf8);

// printf into GBK: the format is UTF-8 source text and is converted to GBK first; the
// arguments are used as they are (strings among them are GBK bytes already, e.g. names read
// from model files). The result has no length limit.
std::string GbkFormat(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
std::string GbkVFormat(const char* utf8Format, va_list args);

// The length of the longest prefix of `gbk` of at most maxBytes bytes that ends on a whole
// character: a lead byte (0x81..0xFE) and the byte after it are one character, never cut apart.
std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes);

// Case-insensitive comparison that folds the ASCII letters A-Z only; every other byte
// (including GBK lead and trail bytes) compares as it is.
bool EqualsNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, with ASCII letters folded to lower case; bytes compare unsigned.
int CompareNoCase(std::string_view a, std::string_view b);

} // namespace platform
