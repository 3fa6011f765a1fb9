#pragma once
// CValve: all valves of the model; the only elements that set stream flows.

#include <array>
#include <cstdint>
#include <string>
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
    // The model, regulators and manual operators the valves read.
    void Link(Model* model, CReg* regulators, CManu* manuals);

    // The "VALVE" section; defined[i] counts the definitions of valve i. Throws LoadError.
    void ReadParameters(TokenReader& in, std::uint8_t* defined);
    // One valve step: every valve with type bits 3 and 4 is prepared and its flow computed.
    void Step();

    // Passage flag p1 + offset of valve i (offset 0..4).
    std::uint8_t* PassageFlag(int i, int offset) { return &rec[i].p[offset]; }

    void Transfer(StateStream& s);

    // The four opening sources of every valve (pointers at a regulator's MV, a manual value or
    // the constants below), 0..count.
    std::array<std::vector<const float*>, 4> sources;
    static constexpr float kOne = 1.0f;
    static constexpr float kZero = 0.0f;

private:
    Model* model_ = nullptr;
    CReg* reg_ = nullptr;
    CManu* manu_ = nullptr;
};

} // namespace kestro
