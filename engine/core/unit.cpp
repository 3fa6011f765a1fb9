/*
 * Copies a family's units out of the topology into records of its own and finds them again by name
 * or number.
 */
#include "engine/core/unit.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace kestro {

void CUnit::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                   CReg* regulators, CManu* manuals, CGaug* gauges) {
    // Entry 0 stays empty, so a unit's number is its index.
    units.assign(static_cast<std::size_t>(count) + 1, UnitRecord{});
    // A family that is no unit type (the regulators) may have no unit index: its records stay
    // empty.
    for (int i = 1; unitIndex != nullptr && i <= count; ++i) {
        const int t = unitIndex[i];
        if (t < 0 || static_cast<std::size_t>(t) >= topology.size())
            throw std::out_of_range("unit index " + std::to_string(t) + " of " + keyword() +
                                    " outside the topology");
        const TopologyUnit& from = topology[t];
        UnitRecord& to = units[i];
        std::memcpy(to.name, from.name, sizeof to.name);
        // The terminator lets FindUnit and unitName read the field as a C string.
        to.name[sizeof to.name - 1] = '\0';
        to.streamCount = from.streamCount;
        std::memcpy(to.streams, from.streams, sizeof to.streams);
    }
    // Kept as a pointer for topologyNumber, so the list must stay valid while the family is used.
    unitIndex_ = unitIndex;
    reg = regulators;
    manu = manuals;
    gaug = gauges;
}

int CUnit::FindUnit(std::string_view name) const {
    // count is set before Attach builds the records, so both bounds are tested.
    for (int i = 1; i <= count && i < static_cast<int>(units.size()); ++i)
        if (name == units[i].name) return i;
    return 0;
}

std::string_view CUnit::unitName(int i) const {
    if (i < 0 || i >= static_cast<int>(units.size())) return {};
    return units[i].name;
}

} // namespace kestro
