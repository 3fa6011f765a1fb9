#pragma once
// The regulator, gauge and manual operator records. The engine holds them in these layouts, they
// travel unchanged on the station link and every station keeps byte-identical copies, so their
// layout is fixed to the byte: little-endian, IEEE-754 single precision, GBK texts NUL-padded.
// Tables are 1-based; record 0 is a zero-filled spare that is never shown or sent.

#include <cstddef>
#include <cstdint>

namespace kestro {

static_assert(sizeof(float) == 4);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the records are little-endian");

// Regulator record, 88 bytes.
struct RegRecord {
    char name[12];         // tag name, NUL-terminated when shorter than 12
    std::uint8_t auto_;    // 1 automatic (the PID runs), 0 manual
    std::uint8_t cascade;  // 1: the set value follows the master's output
    std::uint8_t aux_flag; // third mode byte of the file line, carried only
    std::uint8_t pad15;
    std::int16_t master; // cascade master regulator, 0 = none
    std::uint8_t pad18[2];
    float PV;                  // process value, engineering units
    float SV;                  // set value, engineering units
    float MV;                  // output, fraction 0..1
    float lo;                  // lower range value
    float hi;                  // upper range value
    float LL;                  // low-low alarm limit
    float HI;                  // high alarm limit
    float LO;                  // low alarm limit
    float HH;                  // high-high alarm limit
    float Kp;                  // proportional gain on the normalised error
    float Ti;                  // integral time, s
    float Td;                  // derivative time, s
    char unit[6];              // engineering unit, at most 5 characters
    char text[10];             // description
    std::int16_t control_type; // 127: no control action, the output is held
    std::uint8_t reverse;      // 1: the deviation is negated
    std::uint8_t pad87;
};

// Only a regulator with a master can follow it: cascade is refused on one without.
inline bool CanCascade(const RegRecord& r) {
    return r.master != 0;
}

// Gauge record, 56 bytes.
struct GaugRecord {
    char name[12];
    float PV; // displayed value
    float lo; // lower range value
    float hi; // upper range value
    float LL;
    float HI;
    float LO;
    float HH;
    char unit[6];  // at most 5 characters
    char text[10]; // description, at most 9 characters
};

// Manual operator record, 16 bytes.
struct ManuRecord {
    char name[12];
    float value; // output 0..1
};

#define KESTRO_CHECK_OFFSET(T, field, offset) static_assert(offsetof(T, field) == (offset))
static_assert(sizeof(RegRecord) == 88);
KESTRO_CHECK_OFFSET(RegRecord, auto_, 12);
KESTRO_CHECK_OFFSET(RegRecord, master, 16);
KESTRO_CHECK_OFFSET(RegRecord, PV, 20);
KESTRO_CHECK_OFFSET(RegRecord, MV, 28);
KESTRO_CHECK_OFFSET(RegRecord, Kp, 56);
KESTRO_CHECK_OFFSET(RegRecord, Td, 64);
KESTRO_CHECK_OFFSET(RegRecord, unit, 68);
KESTRO_CHECK_OFFSET(RegRecord, text, 74);
KESTRO_CHECK_OFFSET(RegRecord, control_type, 84);
KESTRO_CHECK_OFFSET(RegRecord, reverse, 86);
static_assert(sizeof(GaugRecord) == 56);
KESTRO_CHECK_OFFSET(GaugRecord, PV, 12);
KESTRO_CHECK_OFFSET(GaugRecord, HH, 36);
KESTRO_CHECK_OFFSET(GaugRecord, unit, 40);
KESTRO_CHECK_OFFSET(GaugRecord, text, 46);
static_assert(sizeof(ManuRecord) == 16);
KESTRO_CHECK_OFFSET(ManuRecord, value, 12);
#undef KESTRO_CHECK_OFFSET

} // namespace kestro
