#pragma once
// CManu: the manual operators (a value 0..1 set by the trainee).

#include <cstdint>

#include "engine/control/element_table.h"
#include "engine/core/state_stream.h"
#include "engine/core/tokens.h"
#include "link/contract/records.h"

namespace kestro {

class CManu : public ElementTable<ManuRecord> {
public:
    // The "MANUAL" section; defined[i] counts the definitions of operator i.
    void ReadParameters(TokenReader& in, std::uint8_t* defined);
    void Transfer(StateStream& s);
};

} // namespace kestro
