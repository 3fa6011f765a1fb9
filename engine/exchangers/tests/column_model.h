#pragma once
// A methanol-water model for the column tests and benches: the component data, a column file
// written from a few numbers, and a PDIST unit with its topology streams placed in a tiny model
// whose model folder is a temporary folder.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/exchangers/pdist.h"

namespace kestro::testing_columns {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

// Methanol (component 1) and water (component 2); with `extra` further components, light
// hydrocarbon-like ones that take small fractions, for the benches of many components.
inline void SetMethanolWater(CBasic& basic, int extra = 0) {
    basic.NC = 2 + extra;
    basic.components.assign(static_cast<std::size_t>(basic.NC), Component{});
    Component& me = basic.components[0];
    std::strcpy(me.name, "METHANOL");
    me.Mw = 32.04; // kg/kmol
    me.v = 0.0407; // m3/kmol
    me.Tc = 512.6; // K
    me.Pc = 8097;  // kPa
    me.a = 8.41;   // 5.373 (1 + acentric factor 0.565)
    me.CpL = me.bL = 81;
    me.CpV = me.bV = 44;
    me.aV = 47776; // kJ/kmol: latent heat 35270 at 338 K
    Component& w = basic.components[1];
    std::strcpy(w.name, "WATER");
    w.Mw = 18.015;
    w.v = 0.018;
    w.Tc = 647.1;
    w.Pc = 22064;
    w.a = 7.227;
    w.CpL = w.bL = 75.3;
    w.CpV = w.bV = 33.6;
    w.aV = 56210;
    for (int c = 2; c < basic.NC; ++c) {
        Component& h = basic.components[static_cast<std::size_t>(c)];
        std::snprintf(h.name, sizeof h.name, "HC%d", c - 1);
        h.Mw = 60 + 14 * c;
        h.v = 0.08 + 0.016 * c;
        h.Tc = 480 + 15 * c;
        h.Pc = 3600 - 120 * c;
        h.a = 7.5 + 0.2 * c;
        h.CpL = h.bL = 150 + 20 * c;
        h.CpV = h.bV = 110 + 15 * c;
        h.aV = 30000 + 2000 * c + (h.bL - h.bV) * 350;
    }
}

// The numbers of a column file; every text field is the file's part as it stands.
struct ColumnSpec {
    int N = 20;
    double M = 3;          // kmol on every tray
    double T = 80;         // C, the start of the bubble point
    double Ptop = 101.325; // kPa
    double dP = 0.6;       // kPa per tray
    double L = 30, V = 30; // kmol/h
    double xMethanol = 0.3;
    double xExtra = 0; // of each further component (the tray's fractions are normalised)
    std::string nameLine = "name C101";
    std::string traysLine; // default "trays N"
    std::string heightLine = "height 10";
    std::string areaLine = "area 0.8";
    std::string weirLine = "weir 0.05";
    std::string lengthLine = "length 0.7";
    std::string feeds;     // side-feed lines
    std::string draws;     // side-draw lines
    std::string trayLines; // default from the numbers above
};

inline std::string ColumnText(const ColumnSpec& s, int NC) {
    std::string text = s.nameLine + "\n" +
                       (s.traysLine.empty() ? "trays " + std::to_string(s.N) : s.traysLine) + "\n" +
                       s.heightLine + "\n" + s.areaLine + "\n" + s.weirLine + "\n" + s.lengthLine +
                       "\nstream tray\n" + s.feeds + "$\n" + s.draws + "$top 1.5\nM T P L V x\n";
    if (!s.trayLines.empty()) return text + s.trayLines;
    for (int j = 1; j <= s.N; ++j) {
        char line[200];
        std::snprintf(line, sizeof line, "%g %g %g %g %g %g %g", s.M, s.T, s.Ptop + s.dP * (j - 1),
                      s.L, s.V, s.xMethanol, 1 - s.xMethanol);
        text += line;
        for (int c = 2; c < NC; ++c) text += " " + std::to_string(s.xExtra);
        text += "\n";
    }
    return text;
}

// A model folder of its own, removed at the end (the benches use it too, without GoogleTest).
class ColumnFolder {
public:
    ColumnFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestro-columns-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ColumnFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ColumnFolder(const ColumnFolder&) = delete;
    ColumnFolder& operator=(const ColumnFolder&) = delete;

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary | std::ios::trunc) << text;
    }

    std::filesystem::path path;
};

// One PDIST column "T1" on its four topology streams, optionally with the two gas streams of
// the top space and side streams FEED (+), DRAWL (-), DRAWV (-).
class Column {
public:
    explicit Column(bool gasStreams = false, int extraComponents = 0, const char* name = "T1") {
        SetMethanolWater(tiny.model.basic, extraComponents);
        tiny.model.sys.modelDir = folder.path;
        reflux = tiny.AddStream({.name = "REFLUX", .T = 338, .F = 30, .x1 = 0.9});
        bottom = tiny.AddStream({.name = "BOTTOM", .T = 370, .F = 30, .x1 = 0.05});
        reboil = tiny.AddStream({.name = "REBOIL", .T = 372, .F = 30, .x1 = 0.05, .V = 1});
        overhead = tiny.AddStream({.name = "OVHD", .T = 340, .F = 30, .x1 = 0.9, .V = 1});
        std::vector<int> list = {reflux, -bottom, reboil, -overhead};
        if (gasStreams) {
            gasIn = tiny.AddStream({.name = "GASIN", .T = 300, .F = 0, .x1 = 0.5, .V = 1});
            gasOut = tiny.AddStream({.name = "GASOUT", .T = 300, .F = 0, .x1 = 0.5, .V = 1});
            list.push_back(gasIn);
            list.push_back(-gasOut);
        }
        feed = tiny.AddStream({.name = "FEED", .T = 340, .F = 0, .x1 = 0.3});
        drawL = tiny.AddStream({.name = "DRAWL", .T = 340, .F = 0, .x1 = 0.3});
        drawV = tiny.AddStream({.name = "DRAWV", .T = 340, .F = 0, .x1 = 0.3, .V = 1});
        list.push_back(feed);
        list.push_back(-drawL);
        list.push_back(-drawV);
        AddUnit(name, list);
        tiny.Attach(family);
    }

    // Adds the unit before the family is attached (the constructor attaches once).
    void AddUnit(const char* name, const std::vector<int>& list) {
        const int n = ++tiny.model.sys.unitCount;
        TopologyUnit& u = tiny.model.sys.units[n];
        std::strcpy(u.name, name);
        u.type = static_cast<std::int16_t>(family.type());
        u.position = static_cast<std::int16_t>(++tiny.model.sys.typeCounters[family.type()]);
        for (int s : list) u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
        tiny.model.sys.typeIndex[family.type()][u.position] = static_cast<std::int16_t>(n);
        unit = u.position;
    }

    // Writes the column file and reads the unit line; the error text or "(no error)".
    std::string Load(const ColumnSpec& shape, const std::string& unitLine = "T1 c101.dat") {
        folder.Write("c101.dat", ColumnText(shape, tiny.model.basic.NC));
        return ReadLines(unitLine + "\n");
    }
    std::string ReadLines(const std::string& lines) {
        SectionText text(lines + "$END\n");
        defined = Counters(kMaxUnit + 1);
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    void Step(int n = 1) {
        for (int k = 0; k < n; ++k) {
            family.StepUnit(unit);
            tiny.SwapSets();
        }
    }

    PdistRecord& rec() { return family.records[unit]; }
    PdistTray& tray(int j) { return family.tray(unit, j); }
    ValueSet& now(int stream) { return tiny.model.Current(stream); }
    StreamRecord& stream(int k) { return tiny.model.streams[k]; }
    const CBasic& basic() const { return tiny.model.basic; }

    ColumnFolder folder;
    TinyModel tiny;
    CPlatdist family{tiny.model};
    std::vector<std::uint8_t> defined;
    int reflux = 0, bottom = 0, reboil = 0, overhead = 0, gasIn = 0, gasOut = 0;
    int feed = 0, drawL = 0, drawV = 0, unit = 0;
};

} // namespace kestro::testing_columns

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/exchangers/tdist.h"

namespace kestro::testing_columns {

// Nitrogen, oxygen and water, under the names given (an empty name leaves the component out).
inline void SetAirWater(CBasic& basic, const char* nitrogen = "N2", const char* oxygen = "O2") {
    basic.components.clear();
    if (*nitrogen != '\0') {
        Component n2;
        std::strcpy(n2.name, nitrogen);
        n2.Mw = 28.013, n2.v = 0.0347, n2.Tc = 126.2, n2.Pc = 3394, n2.a = 5.59;
        n2.CpL = n2.bL = 57, n2.CpV = n2.bV = 29.1, n2.aV = 7728;
        basic.components.push_back(n2);
    }
    if (*oxygen != '\0') {
        Component o2;
        std::strcpy(o2.name, oxygen);
        o2.Mw = 31.999, o2.v = 0.028, o2.Tc = 154.6, o2.Pc = 5046, o2.a = 5.49;
        o2.CpL = o2.bL = 54, o2.CpV = o2.bV = 29.4, o2.aV = 9034;
        basic.components.push_back(o2);
    }
    Component w;
    std::strcpy(w.name, "WATER");
    w.Mw = 18.015, w.v = 0.018, w.Tc = 647.1, w.Pc = 22064, w.a = 7.227;
    w.CpL = w.bL = 75.3, w.CpV = w.bV = 33.6, w.aV = 56210;
    basic.components.push_back(w);
    basic.NC = static_cast<int>(basic.components.size());
}

// The numbers of a stage file: every stage alike.
struct StageSpec {
    int N = 4;
    double A = 1, h = 1, hw = 0.2; // m2, m, m
    double T = 25, P = 101.325;    // C, kPa
    std::string driver = "-";
    double UA = 0, Th = 150, Uloss = 0;
    double vent = 101.325, ventK = 0, dpMin = 0.05;
    double weirK = 50000, gasK = 33;
    std::string lists[3] = {"FEED 1\n", "LIQ 4\n", "GAS 1\n"};
    std::string stageLines; // default from the numbers above
};

inline std::string StageText(const StageSpec& s, int NC) {
    std::string text = "name D201\nstages " + std::to_string(s.N) + "\nstream stage\n";
    for (const std::string& list : s.lists) text += list + "$\n";
    text.pop_back();
    text.pop_back();
    char line[400];
    std::snprintf(line, sizeof line,
                  "$vent %g\nventk %g\ndpmin %g\nweirk %g\nweird 2\ngask %g\ngasd 2\nA h hw\n-\n",
                  s.vent, s.ventK, s.dpMin, 2 * s.weirK, 2 * s.gasK);
    text += line;
    if (!s.stageLines.empty()) return text + s.stageLines;
    for (int j = 1; j <= s.N; ++j) {
        std::snprintf(line, sizeof line, "%g %g %g %g %g %s %g %g %g %d", s.A, s.h, s.hw, s.T, s.P,
                      s.driver.c_str(), s.UA, s.Th, s.Uloss, j);
        text += line;
        for (int c = 0; c < NC; ++c) text += c + 1 == NC ? " 1" : " 0";
        text += "\n";
    }
    return text;
}

// One TDIST unit "D1" with a feed FEED (+), a liquid draw LIQ (-) and a gas draw GAS (-), and a
// manual operator HC1 for the heaters.
class StageColumn {
public:
    explicit StageColumn(const char* nitrogen = "N2", const char* oxygen = "O2") {
        SetAirWater(tiny.model.basic, nitrogen, oxygen);
        tiny.model.sys.modelDir = folder.path;
        manuals.Allocate({"HC1"});
        feed = tiny.AddStream({.name = "FEED", .T = 298.15, .F = 0});
        liquid = tiny.AddStream({.name = "LIQ", .T = 298.15, .F = 0});
        gas = tiny.AddStream({.name = "GAS", .T = 298.15, .F = 0, .V = 1});
        for (int k : {feed, liquid, gas}) {
            ValueSet& v = tiny.model.streams[k].set[0];
            std::fill(std::begin(v.x), std::end(v.x), 0.0);
            v.x[tiny.model.basic.NC - 1] = 1; // water
            v.E = tiny.model.basic.H(v.T, v.x, 0);
            tiny.model.streams[k].set[1] = v;
        }
        unit = tiny.AddUnit(family, "D1", {feed, -liquid, -gas});
        tiny.Attach(family, &regulators, &manuals);
    }

    std::string Load(const StageSpec& shape) {
        folder.Write("d201.dat", StageText(shape, tiny.model.basic.NC));
        SectionText text("D1 d201.dat\n$END\n");
        defined = Counters(kMaxUnit + 1);
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    void Step(int n = 1) {
        for (int k = 0; k < n; ++k) {
            family.StepUnit(unit);
            tiny.SwapSets();
        }
    }

    // Adds liquid water (kmol) at the stage's temperature to stage j.
    void Pour(int j, double kmol) {
        TdistStage& s = stage(j);
        const int w = tiny.model.basic.NC - 1;
        double water[kMaxComponents] = {};
        water[w] = 1;
        for (int c = 0; c < tiny.model.basic.NC; ++c) s.z[c] *= s.n;
        s.z[w] += kmol;
        s.n += kmol;
        for (int c = 0; c < tiny.model.basic.NC; ++c) s.z[c] /= s.n;
        s.energy += kmol * tiny.model.basic.H(s.T, water, 0);
    }

    // The amounts of every component held by the stages, kmol.
    std::vector<double> Inventory() {
        std::vector<double> held(static_cast<std::size_t>(tiny.model.basic.NC), 0.0);
        for (int j = 1; j <= family.records[unit].N; ++j)
            for (int c = 0; c < tiny.model.basic.NC; ++c) held[c] += stage(j).n * stage(j).z[c];
        return held;
    }

    TdistStage& stage(int j) { return family.stage(unit, j); }
    TdistRecord& rec() { return family.records[unit]; }
    ValueSet& now(int k) { return tiny.model.Current(k); }
    StreamRecord& stream(int k) { return tiny.model.streams[k]; }

    ColumnFolder folder;
    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    CTdist family{tiny.model};
    std::vector<std::uint8_t> defined;
    int feed = 0, liquid = 0, gas = 0, unit = 0;
};

} // namespace kestro::testing_columns
