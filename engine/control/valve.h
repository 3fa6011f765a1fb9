#pragma once
// CValve: all valves of the model; the only elements that set stream flows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/element_table.h"
#include "engine/core/state_stream.h"
#include "engine/core/tokens.h"

namespace kestro {

// Valve record, 148 bytes.
struct ValveRecord {
    char name[12];
    std::uint8_t type;   // bits 0-2 kind; bit 3: Pup from the inlet; bit 4: Pdown from the outlet
    std::uint8_t phase;  // 0 liquid, 1 gas, 2 two-phase
    std::int16_t inlet;  // inlet stream
    std::int16_t outlet; // outlet stream (= inlet for a valve on one stream)
    std::uint8_t p[5];   // passage flags p1..p5 (switches write them)
    std::uint8_t characteristic; // 0-4
    std::uint8_t split;          // split-range selection 0-4
    std::uint8_t reverse;        // non-zero: the opening is reversed
    std::uint8_t pad26[2];
    float b;     // sqrt(1 - X0) k, from the design point
    float a;     // sqrt(X0) k
    float PA;    // kind 0: outlet/inlet pressure ratio when > 1; kind 1: opening dP, kPa
    float PB;    // kind 1: closing dP, kPa
    float DPADD; // pressure added to the difference across the valve, kPa
    float TAU;   // flow-lag time constant, s (0: no lag)
    std::int16_t members[32]; // member valves of a group, ended by 0 (at most 31)
    float G;                  // conductance: mass flow W = sqrt(G dP), (kg/h)^2/kPa
    float R;                  // 1/G
    float Pup;                // upstream pressure, kPa
    float Pdown;              // downstream pressure, kPa
    float DP;                 // pressure difference of the last step, kPa
    float spare136;
    float KSCALE; // conductance scale
    float s;      // effective opening 0..1 of the last step
};

#define KESTRO_CHECK_OFFSET(T, field, offset) static_assert(offsetof(T, field) == (offset))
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

class Model;
class CReg;
class CManu;

class CValve : public ElementTable<ValveRecord> {
public:
    // count + 1 records, zeroed, passage flags 1, 1, 1, 0, 0; sources at their defaults.
    void Allocate(const std::vector<std::string>& names);
    // The model, regulators and manual operators the valves read. Called before ReadParameters
    // (the design point needs the streams, the sources need the regulators and operators).
    void Link(Model* model, CReg* regulators, CManu* manuals);

    // The "VALVE" section; defined[i] counts the definitions of valve i (entry 0 absorbs lines
    // naming no valve). Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined);
    // One valve step: every valve with type bits 3 and 4 is prepared and its flow computed.
    void Step();

    // Passage flag p1 + offset of valve i (offset 0..4).
    std::uint8_t* PassageFlag(int i, int offset) { return &rec[i].p[offset]; }

    // The count (a restore must find it unchanged), then records 0..count. A restored image whose
    // stream or member numbers do not fit the model leaves s failed.
    void Transfer(StateStream& s);

    // The four opening sources of every valve (pointers at a regulator's MV, a manual value or
    // the constants below), 0..count.
    std::array<std::vector<const float*>, 4> sources;
    static constexpr float kOne = 1.0f;
    static constexpr float kZero = 0.0f;

    // Type bits.
    static constexpr std::uint8_t kKindMask = 7;
    static constexpr std::uint8_t kGroupBit = 4;
    static constexpr std::uint8_t kUpFromInlet = 8;
    static constexpr std::uint8_t kDownFromOutlet = 16;

private:
    void ReadLine(TokenReader& in, std::uint8_t* defined);
    void ReadMembers(TokenReader& in, int j, std::string_view name);
    void ReadControlValve(TokenReader& in, int j, std::string_view name);
    // True when group j reaches itself through the member lists of groups.
    bool ContainsItself(int j) const;
    // Stream and member numbers of records 1..count fit the model (after a restore).
    bool RecordsUsable() const;

    // Conductance of valve j for this step (members of a group first).
    void Prepare(int j);
    void PrepareSingle(int j);
    void PrepareGroup(int j);
    // Mass flow of valve j (kg/h); `assigned` is the flow a group gives its member. Writes the
    // stream pressures and flows and returns the flow after the valve's own limit.
    double Flow(int j, double assigned);

    Model* model_ = nullptr;
    CReg* reg_ = nullptr;
    CManu* manu_ = nullptr;
    std::string unknownKindText_; // GBK, built once so that the step allocates nothing
    std::string errorCaption_;    // GBK
};

} // namespace kestro
