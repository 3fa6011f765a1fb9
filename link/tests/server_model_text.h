#pragma once
// The test plant's unit file with element tables of any size (the server tests and the
// 35-station bench), free of the engine so that a station-side program can write it too.

#include <cstdio>
#include <string>

namespace kestro::testing_support {

// Counts of the element tables of a generated unit file.
struct ElementCounts {
    int regulators = 0;
    int gauges = 0;
    int manuals = 0;
    int switches = 0;
};

// The test plant's unit file with `counts` elements of each kind (R001.., G001.., M0001..,
// S0001..; switches on their own bytes) and valves that no element drives.
inline std::string GeneratedUnitFile(const ElementCounts& counts) {
    std::string text = "/ Generated test plant\n$VALVE\n"
                       "V FV1 24 0 FEED - - - - - 1 0 0 100 500 0 0 0 0 0 1\n"
                       "V V2  24 0 MID  - - - - - 1 0 0 40  50  0 0 0 0 0 1\n"
                       "V HV3 24 0 BYP  - - - - - 0 0 0 40  50  0 0 0 0 2 1\n"
                       "V PV5 24 0 OUT  - - - - - 1 0 0 80  100 0 0 0 0 0 1\n$END\n";
    char line[200];
    text += "$REGULATOR\n";
    for (int i = 1; i <= counts.regulators; ++i) {
        std::snprintf(line, sizeof line,
                      "R R%03d 1 0 0 - %d 80 0.5 0 200 10 150 20 180 0.5 20 0 kmolh FEED 0 1\n", i,
                      i);
        text += line;
    }
    text += "$END\n$GAUGE\n";
    for (int i = 1; i <= counts.gauges; ++i) {
        std::snprintf(line, sizeof line, "G G%03d %d 0 100 5 80 10 90 C FEED\n", i, i);
        text += line;
    }
    text += "$END\n$MANUAL\n";
    for (int i = 1; i <= counts.manuals; ++i) {
        std::snprintf(line, sizeof line, "M M%04d %g\n", i, i / 4096.0);
        text += line;
    }
    text += "$END\n$TSWITCH\n";
    for (int i = 1; i <= counts.switches; ++i) {
        std::snprintf(line, sizeof line, "S S%04d - 0 %d\n", i, i % 2);
        text += line;
    }
    text += "$END\n$PNODE\nP PN1 0 300 0.2 0.05\n$END\n$NODE\nN MX1 1\n$END\n$TYPE20\nX20\n$END\n";
    return text;
}

} // namespace kestro::testing_support
