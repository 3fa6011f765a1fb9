#pragma once
// The binary records of the control elements. Regulator, gauge and manual records travel
// unchanged on the station link and every station keeps byte-identical copies, so their layout
// is fixed to the byte: little-endian, IEEE-754 single precision, GBK texts NUL-padded.

#include <cstddef>
#include <cstdint>

namespace kestro {

static_assert(sizeof(float) == 4);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the records are little-endian");

// Regulator record, 88 bytes.
struct RegRecord {
    char name[12];             // tag name, NUL-terminated when shorter than 12
    std::uint8_t auto_;        // 1 automatic (the PID runs), 0 manual
    std::uint8_t cascade;      // 1: the set value follows the master's output
    std::uint8_t aux_flag;     // third mode byte of the file line, carried only
    std::uint8_t pad15;
    std::int16_t master;       // cascade master regulator, 0 = none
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

// Gauge record, 56 bytes.
struct GaugRecord {
    char name[12];
    float PV;       // displayed value
    float lo;       // lower range value
    float hi;       // upper range value
    float LL;
    float HI;
    float LO;
    float HH;
    char unit[6];   // at most 5 characters
    char text[10];  // description, at most 9 characters
};

// Manual operator record, 16 bytes.
struct ManuRecord {
    char name[12];
    float value;    // output 0..1
};

// Valve record, 148 bytes.
struct ValveRecord {
    char name[12];
    std::uint8_t type;           // bits 0-2 kind; bit 3: Pup from the inlet; bit 4: Pdown from the outlet
    std::uint8_t phase;          // 0 liquid, 1 gas, 2 two-phase
    std::int16_t inlet;          // inlet stream
    std::int16_t outlet;         // outlet stream (= inlet for a valve on one stream)
    std::uint8_t p[5];           // passage flags p1..p5 (switches write them)
    std::uint8_t characteristic; // 0-4
    std::uint8_t split;          // split-range selection 0-4
    std::uint8_t reverse;        // non-zero: the opening is reversed
    std::uint8_t pad26[2];
    float b;                     // sqrt(1 - X0) k, from the design point
    float a;                     // sqrt(X0) k
    float PA;                    // kind 0: outlet/inlet pressure ratio when > 1; kind 1: opening dP, kPa
    float PB;                    // kind 1: closing dP, kPa
    float DPADD;                 // pressure added to the difference across the valve, kPa
    float TAU;                   // flow-lag time constant, s (0: no lag)
    std::int16_t members[32];    // member valves of a group, ended by 0 (at most 31)
    float G;                     // conductance: mass flow W = sqrt(G dP), (kg/h)^2/kPa
    float R;                     // 1/G
    float Pup;                   // upstream pressure, kPa
    float Pdown;                 // downstream pressure, kPa
    float DP;                    // pressure difference of the last step, kPa
    float spare136;
    float KSCALE;                // conductance scale
    float s;                     // effective opening 0..1 of the last step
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
static_assert(sizeof(ValveRecord) == 148);
KESTRO_CHECK_OFFSET(ValveRecord, type, 12);
KESTRO_CHECK_OFFSET(ValveRecord, inlet, 14);
KESTRO_CHECK_OFFSET(ValveRecord, p, 18);
KESTRO_CHECK_OFFSET(ValveRecord, characteristic, 23);
KESTRO_CHECK_OFFSET(ValveRecord, reverse, 25);
KESTRO_CHECK_OFFSET(ValveRecord, b, 28);
KESTRO_CHECK_OFFSET(ValveRecord, TAU, 48);
KESTRO_CHECK_OFFSET(ValveRecord, members, 52);
KESTRO_CHECK_OFFSET(ValveRecord, G, 116);
KESTRO_CHECK_OFFSET(ValveRecord, DP, 132);
KESTRO_CHECK_OFFSET(ValveRecord, KSCALE, 140);
KESTRO_CHECK_OFFSET(ValveRecord, s, 144);
#undef KESTRO_CHECK_OFFSET

} // namespace kestro
