/*
 * Builds plant records in memory so that screens can be bound and drawn without a running station.
 * Small builders zero a record and fill in its name and values; Plant gathers such records into
 * element tables for direct binding, while FillDemoTables puts a larger set into a StationClient.
 * Record 0 of each table is an empty spare, so elements count from 1, and tests address them by
 * position, which makes the order of the entries part of the contract. App has to be called before
 * anything that creates a widget or measures text. The station folders are found through the
 * source path fixed at build time.
 */
#pragma once
// Shared pieces of the screen and faceplate tests: the Qt application (offscreen), element
// tables filled by hand and the fixture station folder.

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "link/station_client.h"
#include "platform/text.h"
#include "torq/screens/screen_binding.h"

namespace kestro::torq::testing {

// Creates the application on the first call and returns the same one afterwards, since Qt allows
// only one per process. QApplication keeps references to argc and argv, so both are static; the
// object itself is left alive until the process ends.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "torq_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // This must precede the constructor, which picks the platform plugin. The final 0 keeps a
        // value already set in the environment, so a test can still be run on a real display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Copies at most N - 1 bytes into a zeroed field, so the result is always terminated: a field of 8
// keeps the first 7 bytes of a longer name. The cut counts bytes, not characters.
template <std::size_t N> void SetName(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

inline RegRecord Reg(const char* name, const char* unit, float pv, float sv, float mv,
                     int automatic = 0, int cascade = 0, float lo = 0, float hi = 100) {
    RegRecord r{};
    SetName(r.name, name);
    SetName(r.unit, unit);
    r.PV = pv;
    r.SV = sv;
    r.MV = mv;
    // The flags are narrowed to one byte, so pass 0 or 1; 256 would arrive as 0.
    r.auto_ = static_cast<std::uint8_t>(automatic);
    r.cascade = static_cast<std::uint8_t>(cascade);
    r.lo = lo;
    r.hi = hi;
    return r;
}

inline GaugRecord Gauge(const char* name, const char* unit, float pv) {
    GaugRecord g{};
    SetName(g.name, name);
    SetName(g.unit, unit);
    g.PV = pv;
    return g;
}

inline ManuRecord Manual(const char* name, float value) {
    ManuRecord m{};
    SetName(m.name, name);
    m.value = value;
    return m;
}

inline link::LinkSwitchRecord Switch(const char* name, int state) {
    link::LinkSwitchRecord s{};
    SetName(s.name, name);
    s.state = static_cast<std::uint8_t>(state);
    return s;
}

// The fixture plant: regulators FIC101 (t/h) and PIC102 (kPa), gauges TI101 (C) and LI101 (%),
// the manual operator HC103 and the switches XS103 and P101; record 0 is the spare.
struct Plant {
    // Tests change these records by index, for instance regulators[2] for PIC102 and switches[2]
    // for P101, so a new record belongs at the end.
    std::vector<RegRecord> regulators{RegRecord{}, Reg("FIC101", "t/h", 12.5f, 12.0f, 0.45f, 1),
                                      Reg("PIC102", "kPa", 101.3f, 100.0f, 0.0f, 1, 0, 0, 200)};
    std::vector<GaugRecord> gauges{GaugRecord{}, Gauge("TI101", "C", 25.0f),
                                   Gauge("LI101", "%", 50.0f)};
    std::vector<ManuRecord> manuals{ManuRecord{}, Manual("HC103", 0.0f)};
    std::vector<link::LinkSwitchRecord> switches{link::LinkSwitchRecord{}, Switch("XS103", 0),
                                                 Switch("P101", 1)};

    // Tests call this again for each Compose after changing a record, rather than keeping an
    // earlier result.
    ElementTables tables() const { return {regulators, gauges, manuals, switches}; }
};

// The demo plant's tags near its steady state, in the order of its unit parameter file.
inline void FillDemoTables(link::StationClient& client) {
    // The records hold units in GBK, so the sign is converted first. SetName copies the bytes, so
    // this string need not outlive the function.
    const std::string degC = platform::Utf8ToGbk("℃");
    // Each assignment replaces the whole table. FIC104 is the only regulator here in cascade, and
    // PIC108 the only one away from its set point, with its output at zero.
    client.regulators = {RegRecord{},
                         Reg("FIC101", "kmolh", 50.0f, 50.0f, 0.62f, 1, 0, 0, 100),
                         Reg("PIC102", "kPa", 150.0f, 150.0f, 0.41f, 1, 0, 0, 300),
                         Reg("LIC103", "%", 50.0f, 50.0f, 0.41f, 1, 0, 0, 100),
                         Reg("FIC104", "kmolh", 40.6f, 40.6f, 0.52f, 1, 1, 0, 100),
                         Reg("TIC105", degC.c_str(), 98.0f, 98.0f, 0.35f, 1, 0, 0, 150),
                         Reg("LIC100", "%", 50.0f, 50.0f, 0.24f, 1, 0, 0, 100),
                         Reg("TIC106", degC.c_str(), 70.0f, 70.0f, 0.55f, 1, 0, 0, 150),
                         Reg("PIC108", "kPa", 64.0f, 120.0f, 0.0f, 1, 0, 0, 300),
                         Reg("LIC109", "%", 50.0f, 50.0f, 0.62f, 1, 0, 0, 100)};
    client.gauges = {GaugRecord{},
                     Gauge("TI101", degC.c_str(), 40.0f),
                     Gauge("PI101", "kPa", 530.6f),
                     Gauge("FQ101", "kmol", 125.0f),
                     Gauge("FI102", "kmolh", 9.4f),
                     Gauge("LI103", "m", 0.8f),
                     Gauge("AI102", "mol%", 51.7f),
                     Gauge("AI104", "mol%", 25.0f),
                     Gauge("FI105", "kmolh", 13.9f),
                     Gauge("TI105", degC.c_str(), 118.7f),
                     Gauge("QI105", "kW", 160.0f),
                     Gauge("LI100", "-", 0.5f),
                     Gauge("QI106", "kW", 34.0f),
                     Gauge("QI107", "kW", 54.0f),
                     Gauge("TI107", degC.c_str(), 35.9f),
                     Gauge("TI108", degC.c_str(), 41.0f),
                     Gauge("QI108", "kW", 196.7f),
                     Gauge("FI109", "kmolh", 18.2f),
                     Gauge("TI109", degC.c_str(), 77.2f),
                     Gauge("FI110", "kmolh", 430.7f),
                     Gauge("TI110", degC.c_str(), 41.8f)};
    client.manuals = {ManuRecord{},          Manual("HC101", 1.0f), Manual("HC103", 0.0f),
                      Manual("HC107", 1.0f), Manual("HC108", 1.0f), Manual("HC109", 1.0f)};
    client.switches = {link::LinkSwitchRecord{}, Switch("XS101", 1), Switch("XS105", 1),
                       Switch("XS106", 1),       Switch("stop", 0),  Switch("ILK101", 1),
                       Switch("XZ101", 0)};
}

inline std::filesystem::path DemoStation() {
    return std::filesystem::path(KESTRO_SOURCE_DIR) / "demo/station";
}

// This folder lies in the source tree; a test that changes files works on a copy, as StationFolder
// does.
inline std::filesystem::path FixtureStation() {
    return std::filesystem::path(KESTRO_SOURCE_DIR) / "torq/tests/data/station";
}

} // namespace kestro::torq::testing
