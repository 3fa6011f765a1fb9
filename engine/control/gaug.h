#pragma once
// CGaug: the gauges (display meters).

#include <cstdint>

#include "engine/control/element_table.h"
#include "engine/core/state_stream.h"
#include "engine/core/tokens.h"
#include "link/contract/records.h"

namespace kestro {

class CGaug : public ElementTable<GaugRecord> {
public:
    // The "GAUGE" section; defined[i] counts the definitions of gauge i.
    void ReadParameters(TokenReader& in, std::uint8_t* defined);
    void Transfer(StateStream& s);
};

} // namespace kestro
