#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace platform {
namespace {

// One converter per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much of *in as it can, appending to out. Returns 0 when all of the input is
    // consumed, else the errno that stopped it (EILSEQ or EINVAL) with *in at the bad byte.
    int Convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr); // reset the shift state
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char chunk[1024];
        int stop = 0;
        while (srcLeft > 0) {
            char* dst = chunk;
            std::size_t dstLeft = sizeof chunk;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk, sizeof chunk - dstLeft);
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            stop = errno;
            break;
        }
        in.remove_prefix(in.size() - srcLeft);
        return stop;
    }

private:
    iconv_t cd_;
};

Converter& GbkDecoder() {
    thread_local Converter converter("UTF-8", "GBK");
    return converter;
}

Converter& GbkEncoder() {
    thread_local Converter converter("GBK", "UTF-8");
    return converter;
}

// Length of the well-formed UTF-8 sequence at the start of s, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    Converter& decoder = GbkDecoder();
    while (!gbk.empty()) {
        if (decoder.Convert(gbk, out) == 0) break;
        // The byte at the front is no GBK character: show it and go on after it.
        static const char kHex[] = "0123456789ABCDEF";
        const auto bad = static_cast<unsigned char>(gbk.front());
        out += "\\x";
        out += kHex[bad >> 4];
        out += kHex[bad & 0xF];
        gbk.remove_prefix(1);
    }
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    Converter& encoder = GbkEncoder();
    while (!utf8.empty()) {
        if (encoder.Convert(utf8, out) == 0) break;
        // Either a character GBK lacks (skip the whole character) or a broken sequence (skip
        // one byte).
        const std::size_t length = Utf8SequenceLength(utf8);
        out += '?';
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

std::string GbkVFormat(const char* utf8Format, va_list args) {
    if (utf8Format == nullptr) return {};
    const std::string format = Utf8ToGbk(utf8Format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format.c_str(), measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    va_list write;
    va_copy(write, args);
    std::vsnprintf(out.data(), out.size(), format.c_str(), write);
    va_end(write);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string GbkFormat(const char* utf8Format, ...) {
    va_list args;
    va_start(args, utf8Format);
    std::string out = GbkVFormat(utf8Format, args);
    va_end(args);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes) {
    std::size_t at = 0;
    while (at < gbk.size()) {
        const auto byte = static_cast<unsigned char>(gbk[at]);
        const std::size_t width = byte >= 0x81 && byte <= 0xFE && at + 1 < gbk.size() ? 2 : 1;
        if (at + width > maxBytes) break;
        at += width;
    }
    return at;
}

} // namespace platform
