#pragma once
// CTswitch: named on/off bytes attached at load time to one byte of the model (a valve's passage
// flag, a byte of a unit's parameter record, or the switch's own byte).

#include <array>
#include <cstdint>
#include <vector>

#include "engine/control/element_table.h"
#include "engine/core/state_stream.h"
#include "engine/core/sys.h"
#include "engine/core/tokens.h"

namespace kestro {

class CUnit;
class CValve;

struct SwitchRecord {
    char name[12];
    std::uint8_t* target; // the attached byte
};

class CTswitch : public ElementTable<SwitchRecord> {
public:
    void Allocate(const std::vector<std::string>& names);
    // Entry 0 is unused here (the valves are passed separately), entries 1..33 the unit families
    // by type number.
    void Link(const CSys* sys, CValve* valves, const std::array<CUnit*, kTypeCount + 1>& families);

    // The "TSWITCH" section; defined[i] counts the definitions of switch i. Throws LoadError for
    // an attachment that is neither a valve, a unit nor "-"-prefixed.
    void ReadParameters(TokenReader& in, std::uint8_t* defined);

    std::uint8_t Read(int i) const { return *rec[i].target; }
    void Write(int i, std::uint8_t value) { *rec[i].target = value; }

    std::vector<std::uint8_t> ownBytes; // one per switch, 0..count

private:
    const CSys* sys_ = nullptr;
    CValve* valves_ = nullptr;
    std::array<CUnit*, kTypeCount + 1> families_{};
};

} // namespace kestro
