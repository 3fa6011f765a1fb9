#pragma once
// The shared model context: the tables that every family of one engine reads (data index and
// run state, property data, stream table, simulation clock). One per engine, so that several
// engines can live in one process (tests).

#include <cstdint>

#include "engine/core/basic.h"
#include "engine/core/stream.h"
#include "engine/core/sys.h"

namespace kestro {

struct SimClock {
    double stepSeconds = 0.5;        // simulated seconds per model step
    double stepHours = 0.5 / 3600.0; // the step in hours; all integrations use it
    double simHours = 0;             // hours simulated since load
    std::int16_t current = 1;        // value set holding the last completed step
    std::int16_t next = 0;           // value set the running step writes
};

class Model {
public:
    CSys sys;
    CBasic basic;
    CStrm streams;
    SimClock clock;

    // The current and next value set of stream k.
    ValueSet& Current(int k) { return streams.records[k].set[clock.current]; }
    ValueSet& Next(int k) { return streams.records[k].set[clock.next]; }
    const ValueSet& Current(int k) const { return streams.records[k].set[clock.current]; }
};

} // namespace kestro
