#pragma once
// The teacher's message on port 8001: 116 bytes, little-endian, both directions.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kestro::vorlanta {

inline constexpr std::uint16_t kTeacherPort = 8001;

enum TeacherCode : std::int32_t {
    kTeacherStart = 110,       // start exercise `exercise` (from 0)
    kTeacherStop = 111,        // stop the running exercise
    kTeacherText = 120,        // show `text` in the information window
    kTeacherShutdown = 121,    // shut the computer down (only where a setting allows it)
    kTeacherManualOff = 130,   // grey the user-manual item
    kTeacherManualOn = 131,    // enable it again
    kTeacherFetchSheet = 3000, // send "mark.txt" in pieces of up to 1024 bytes
};

inline constexpr std::size_t kTeacherTextBytes = 100;

struct TeacherMessage {
    std::int32_t close = 0; // non-zero: the connection ends
    std::int32_t code = 0;
    std::int32_t exercise = 0; // for kTeacherStart
    std::uint8_t unused[4] = {};
    char text[kTeacherTextBytes] = {}; // GBK, for kTeacherText
};
static_assert(sizeof(TeacherMessage) == 116);
inline constexpr std::size_t kTeacherMessageBytes = sizeof(TeacherMessage);

inline TeacherMessage DecodeTeacherMessage(std::span<const std::uint8_t> bytes) {
    TeacherMessage m;
    std::memcpy(&m, bytes.data(), kTeacherMessageBytes); // callers pass a whole unit
    return m;
}

// The text field up to its first NUL, never beyond the field (a teacher may fill all 100 bytes).
inline std::string TeacherText(const TeacherMessage& m) {
    const void* nul = std::memchr(m.text, '\0', kTeacherTextBytes);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - m.text) : kTeacherTextBytes;
    return std::string(m.text, length);
}

// Puts GBK text into the field, cut at a character boundary so that a NUL always follows.
inline void SetTeacherText(TeacherMessage& m, std::string_view gbk) {
    std::size_t length = 0;
    while (length < gbk.size()) {
        const std::size_t width = static_cast<unsigned char>(gbk[length]) >= 0x81 ? 2 : 1;
        if (length + width > kTeacherTextBytes - 1 || length + width > gbk.size()) break;
        length += width;
    }
    std::memset(m.text, 0, kTeacherTextBytes);
    std::memcpy(m.text, gbk.data(), length);
}

// Puts the whole GBK text into the field (the station reads up to the field's end when no NUL
// comes first); false, leaving the field alone, when it is longer than the field.
inline bool PutTeacherText(TeacherMessage& m, std::string_view gbk) {
    if (gbk.size() > kTeacherTextBytes) return false;
    std::memset(m.text, 0, kTeacherTextBytes);
    std::memcpy(m.text, gbk.data(), gbk.size());
    return true;
}

} // namespace kestro::vorlanta
