#pragma once
// CValve: all valves of the model; the only elements that set stream flows.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/element_table.h"
#include "engine/control/records.h"
#include "engine/core/state_stream.h"
#include "engine/core/tokens.h"

namespace kestro {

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
