// What every unit family must do, checked over one table with a row per built family: an empty
// family, a definition line of an unknown name, the component balances over a long run, a
// steady state that stays steady, the state round trip bit for bit, a step that allocates
// nothing, and finite values after hostile parameter values. A family adds its row here and
// keeps only its own edge cases in its tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/control/manu.h"
#include "engine/control/node.h"
#include "engine/control/reg.h"
#include "engine/control/tests/data/network/tiny_model.h"
#include "engine/control/unit_file.h"
#include "engine/core/families.h"
#include "engine/core/placeholder_family.h"
#include "engine/core/tests/support/allocation_counter.h"
#include "engine/exchangers/ghexc.h"
#include "engine/exchangers/pdist.h"
#include "engine/exchangers/shexc.h"
#include "engine/exchangers/tdist.h"
#include "engine/exchangers/theat.h"
#include "engine/exchangers/treac.h"
#include "engine/vessels/atank.h"
#include "engine/vessels/btank.h"
#include "engine/vessels/cdtank.h"
#include "engine/vessels/ctank.h"
#include "engine/vessels/dtank.h"
#include "engine/vessels/ttank.h"
#include "engine/vessels/type15.h"
#include "engine/vessels/type17.h"
#include "engine/vessels/type19.h"
#include "engine/vessels/wtank.h"
#include "platform/tests/test_support.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::StreamSpec;
using testing_network::TinyModel;

// A stream of the unit's list: an inflow (+1) fed at `flow` kmol/h or an outflow (-1) whose
// valve wants `flow` kmol/h (at most the unit's limit). A service stream (a coolant) passes
// through the unit: its outflow carries its `flow` whatever the others draw, and it takes no
// part in the unit's holdup.
struct StreamUse {
    StreamSpec shape;
    int sign;
    double flow;
    bool service = false;
};

// Component c held by unit 1 of the family, kmol.
using HoldupOf = double (*)(const CUnit& family, int c);

struct FamilyRow {
    const char* keyword;
    std::vector<StreamUse> streams; // the unit's stream list in order
    const char* line;               // the definition line of unit "U1"
    HoldupOf holdup;                // nullptr: the unit holds nothing (outflows = inflows)
    int firstNumber;                // the numeric words of the line (1-based), for hostile values
    int lastNumber;
    int nameWord = 2; // the word of the line that names the unit
    // The console text (its %s the name) with which a family that reports on the console ends
    // the engine for a name that is no unit of it; nullptr: the load error
    // "<KEYWORD> <name> 未在pmpm中定义!".
    const char* unknownNameText = nullptr;
    // The load error (its %s the name) of a family whose message names it otherwise ("TANK %s
    // 未在pmpm中定义!" of TTANK); nullptr: "<KEYWORD> <name> 未在pmpm中定义!".
    const char* unknownLoadText = nullptr;
    const char* dataFile = nullptr; // a data file of the unit in the model folder, and its text
    const char* dataText = nullptr;
    void (*components)(CBasic&) = nullptr; // a component table of its own (2 or more)
};

// Nitrogen, oxygen and water, for the stacks that start full of air.
void AirAndWater(CBasic& basic) {
    testing_network::SetComponents(basic);
    Component water = basic.components[0];
    Component n2, o2;
    std::strcpy(n2.name, "N2");
    n2.Mw = 28.013, n2.v = 0.0347, n2.Tc = 126.2, n2.Pc = 3394, n2.a = 5.59;
    n2.CpL = n2.bL = 57, n2.CpV = n2.bV = 29.1, n2.aV = 7728;
    std::strcpy(o2.name, "O2");
    o2.Mw = 31.999, o2.v = 0.028, o2.Tc = 154.6, o2.Pc = 5046, o2.a = 5.49;
    o2.CpL = o2.bL = 54, o2.CpV = o2.bV = 29.4, o2.aV = 9034;
    basic.components = {n2, o2, water};
    basic.NC = 3;
}

template <class Family> const Family& As(const CUnit& family) {
    return static_cast<const Family&>(family);
}

// The flows of every row balance: the draws of the outflows add up to the feeds.
const FamilyRow kRows[] = {
    {"DTANK",
     {{{.name = "FEED", .T = 350, .Pfr = 300, .Pto = 200, .x1 = 0.6}, +1, 20},
      {{.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1}, -1, 5},
      {{.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7}, -1, 15}},
     "D U1 1.5 3 3 1 0 0 0 1 1",
     [](const CUnit& f, int c) {
         const DtankRecord& r = As<CDtank>(f).records[1];
         return r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
     },
     3,
     11},
    {"ATANK",
     {{{.name = "FEED", .T = 298.15, .x1 = 0.9}, +1, 20},
      {{.name = "OUT", .T = 298.15, .x1 = 0.5}, -1, 20}},
     "A U1 1 3 2.5 0.1 0.5 25 101.325 OUT - 0 - 0 100 0 - 0 100 0 0.1",
     [](const CUnit& f, int c) {
         const AtankRecord& r = As<CAtank>(f).records[1];
         return r.M * r.x[c];
     },
     3,
     21},
    {"BTANK",
     {{{.name = "FEED", .T = 350, .x1 = 0.5}, +1, 20},
      {{.name = "VOUT", .T = 353.15, .x1 = 0.4, .V = 1}, -1, 0},
      {{.name = "LOUT", .T = 353.15, .x1 = 0.6}, -1, 20}},
     "B U1 1 3 2.5 0.1 0.5 80 101.325 LOUT VOUT 0 - 0 100 0 - 0 100 0 0.5 1 1",
     [](const CUnit& f, int c) {
         const BtankRecord& r = As<CBtank>(f).records[1];
         return r.M * r.z[c];
     },
     3,
     23},
    {"GHEXC",
     {{{.name = "H1I", .T = 400, .x1 = 0.7}, +1, 10},
      {{.name = "H1O", .T = 400, .x1 = 0.7}, -1, 10},
      {{.name = "H2I", .T = 300, .x1 = 0.2}, +1, 20},
      {{.name = "H2O", .T = 300, .x1 = 0.2}, -1, 20}},
     "G U1 0 0 100 10 10 20",
     nullptr,
     3,
     8},
    {"SHEXC",
     {{{.name = "IN", .T = 300, .x1 = 0.4}, +1, 10},
      {{.name = "OUT", .T = 300, .x1 = 0.4}, -1, 10}},
     "S U1 - 0 1 1 1 150",
     nullptr,
     4,
     8},
    {"NODE",
     {{{.name = "A", .T = 300, .Pfr = 300, .x1 = 1}, +1, 10},
      {{.name = "B", .T = 310, .Pfr = 300, .x1 = 0.5}, -1, 40},
      {{.name = "C", .T = 350, .Pfr = 300, .x1 = 0}, +1, 30}},
     "N U1 1",
     nullptr,
     3,
     3},
    {"TYPE15",
     {{{.name = "FEED", .T = 400, .Pfr = 300, .Pto = 200, .x1 = 0.6}, +1, 20},
      {{.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1}, -1, 1},
      {{.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7}, -1, 19}},
     "U1 D 0.8 1.5 0.5 0 0 0 1 1",
     [](const CUnit& f, int c) {
         const Type15Record& r = As<CType15>(f).record(1);
         return r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
     },
     3,
     5, // D, H, L: a jacket flag on a unit without jacket streams ends the engine at its step
     1,
     "\nError type12-name %s in file test.unt !\n"},
    {"TYPE16",
     {{{.name = "FEED", .T = 400, .Pfr = 300, .Pto = 200, .x1 = 0.6}, +1, 20},
      {{.name = "VAP", .T = 370, .Pfr = 200, .x1 = 0.3, .V = 1}, -1, 1},
      {{.name = "LIQ", .T = 370, .Pfr = 200, .x1 = 0.7}, -1, 19}},
     "U1 D 0.8 1.5 0.5 0 0 0 1 1 -20 40",
     [](const CUnit& f, int c) {
         const Type15Record& r = As<CType16>(f).record(1);
         return r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
     },
     3,
     5,
     1,
     "\nError type12-name %s in file test.unt !\n"},
    {"TYPE17",
     {{{.name = "FEED", .T = 350, .x1 = 0.5}, +1, 20},
      {{.name = "VOUT", .T = 353.15, .x1 = 0.4, .V = 1}, -1, 0},
      {{.name = "LOUT", .T = 353.15, .x1 = 0.6}, -1, 20}},
     "J U1 1 3 2.5 0.1 0.5 80 101.325 LOUT VOUT 0 - 0 100 0 - 0 100 0 0.5 0 0 0 0 1 1",
     [](const CUnit& f, int c) {
         const BtankRecord& r = As<CType17>(f).record(1).tank;
         return r.M * r.z[c];
     },
     3,
     27},
    {"TYPE19",
     {{{.name = "IN", .T = 310, .x1 = 0.3, .V = 1}, +1, 10},
      {{.name = "OUT", .T = 320, .x1 = 0.3, .V = 1}, -1, 10}},
     "K U1 15",
     nullptr,
     3,
     3},
    {"CTANK",
     {{{.name = "FEED", .T = 323.15, .x1 = 0.6}, +1, 20},
      {{.name = "VAP", .T = 323.15, .x1 = 0.4, .V = 1}, -1, 0},
      {{.name = "LIGHT", .T = 323.15, .x1 = 0.6}, -1, 10},
      {{.name = "HEAVY", .T = 323.15, .x1 = 0.6}, -1, 10}},
     "C U1 1 0.8 1 0.5 1.4 0.1 0.6 50 101.325 HEAVY VAP 0 - 0 100 0 - 0 100 0 0.5 0 -1 0.4 0 1 1 "
     "0.3 0.8",
     [](const CUnit& f, int c) {
         const SteppedTankRecord& r = As<CCtank>(f).records[1];
         return r.M * r.z[c];
     },
     3,
     31},
    {"WTANK", // flash with two liquid layers
     {{{.name = "FEED", .T = 323.15, .x1 = 0.6}, +1, 20},
      {{.name = "VAP", .T = 323.15, .x1 = 0.4, .V = 1}, -1, 0},
      {{.name = "LIGHT", .T = 323.15, .x1 = 0.6}, -1, 10},
      {{.name = "HEAVY", .T = 323.15, .x1 = 0.6}, -1, 10}},
     "W U1 5 0.785 0.5 1 0.5 1.4 0.1 0.6 50 101.325 HEAVY VAP 0 - 0 100 0 - 0 100 0 0.5 0 -1 0.4 "
     "0 1 1 0.3 0.8",
     [](const CUnit& f, int c) {
         const SteppedTankRecord& r = As<CWtank>(f).records[1];
         return r.M * r.z[c];
     },
     3,
     32},
    {"CDTANK",
     {{{.name = "FEED", .T = 370, .Pfr = 150, .x1 = 0.5, .V = 1}, +1, 20},
      {{.name = "COND", .T = 340, .Pfr = 120, .x1 = 0.5}, -1, 15},
      {{.name = "CW", .T = 300, .Pfr = 300, .x1 = 1}, +1, 200, true},
      {{.name = "CWR", .T = 310, .Pfr = 200, .x1 = 1}, -1, 200, true},
      {{.name = "VENT", .T = 345, .Pfr = 110, .x1 = 0.5, .V = 1}, -1, 5}},
     "U1 E101 0 2000 8 1.2 2 20 200 0.5 0",
     [](const CUnit& f, int c) {
         const CondensRecord& r = As<CCondens>(f).records[1];
         return r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
     },
     3,
     11,
     1,
     nullptr,
     "CONDENS %s 未在pmpm中定义!"},
    {"TTANK", // both components light: the lower layer stays empty
     {{{.name = "FEED", .T = 330, .Pfr = 300, .x1 = 0.6}, +1, 20},
      {{.name = "VAP", .T = 330, .Pfr = 150, .x1 = 0.3, .V = 1}, -1, 0},
      {{.name = "UPPER", .T = 330, .Pfr = 150, .x1 = 0.6}, -1, 20},
      {{.name = "LOWER", .T = 330, .Pfr = 150, .x1 = 0.6}, -1, 0}},
     "T U1 1 2 1.6 0.8 0 0 0 1 1 20 20 3",
     [](const CUnit& f, int c) {
         const DtankRecord& r = As<CTtank>(f).records[1].drum;
         return r.vapour.M * r.vapour.x[c] + r.liquid.M * r.liquid.x[c];
     },
     3,
     14,
     2,
     nullptr,
     "TANK %s 未在pmpm中定义!"},
    // Unlit (no burner flag set): the feeds and the flue gas pass the two gas zones; the passes
    // stand without flow.
    {"THEAT",
     {{{.name = "FUEL", .T = 500, .x1 = 0, .V = 1}, +1, 2},
      {{.name = "AIR", .T = 500, .x1 = 1, .V = 1}, +1, 20},
      {{.name = "THIRD", .T = 500, .x1 = 0.5, .V = 1}, +1, 3},
      {{.name = "FLUE", .T = 600, .x1 = 0.9, .V = 1}, -1, 25},
      {{.name = "P1I", .T = 400, .x1 = 1}, +1, 0},
      {{.name = "P1O", .T = 400, .x1 = 1}, -1, 0},
      {{.name = "P2I", .T = 400, .x1 = 1}, +1, 0},
      {{.name = "P2O", .T = 400, .x1 = 1}, -1, 0}},
     "H U1 1 2 0.5 1 2 3 0 0 0.9 0.3 2 10 1000 800 50 50 u1.cmb",
     [](const CUnit& f, int c) {
         const TheatRecord& r = As<CTheat>(f).records[1];
         return r.zone[0].M * r.zone[0].x[c] + r.zone[1].M * r.zone[1].x[c];
     },
     3,
     18,
     2,
     nullptr,
     nullptr,
     "u1.cmb",
     "NAME: U1\nKEY: 0\nBURNERS: 1\nR 1000 -1 -1\n"},
    // No reaction: the feed passes; the reactions have their own tests.
    {"TREAC",
     {{{.name = "IN", .T = 320, .x1 = 0.3}, +1, 10},
      {{.name = "OUT", .T = 320, .x1 = 0.3}, -1, 10}},
     "R U1 u1.rx",
     nullptr,
     3,
     2,
     2,
     nullptr,
     nullptr,
     "u1.rx",
     "U1 1 2 10\n"},
    {"PNODE",
     {{{.name = "IN", .T = 320, .Pfr = 300, .x1 = 0.3}, +1, 20},
      {{.name = "OUT", .T = 320, .Pfr = 250, .Pto = 200, .x1 = 0.8}, -1, 20}},
     "P U1 0 300 5 0.05",
     [](const CUnit& f, int c) {
         const ValueSet& contents = As<CPnode>(f).records[1].contents;
         return contents.M * contents.x[c];
     },
     3,
     6},
    // Without its condenser the column keeps its overhead shut: its top space only fills.
    {"PDIST",
     {{{.name = "REFLUX", .T = 355, .x1 = 0.4}, +1, 20},
      {{.name = "BOTTOM", .T = 370, .x1 = 0.9}, -1, 40},
      {{.name = "REBOIL", .T = 372, .x1 = 0.9, .V = 1}, +1, 20},
      {{.name = "OVHD", .T = 356, .x1 = 0.4, .V = 1}, -1, 0}},
     "U1 c1.dat",
     [](const CUnit& f, int c) { return As<CPlatdist>(f).ComponentHeld(1, c); },
     3,
     2,
     1,
     nullptr,
     nullptr,
     "c1.dat",
     "name C1\ntrays 5\nheight 6\narea 0.5\nweir 0.05\nlength 0.5\nfeeds\n$\n$top 1\n"
     "M T P L V x1 x2\n"
     "1.5 80 101.3 20 20 0.5 0.5\n1.5 85 101.8 20 20 0.6 0.4\n1.5 90 102.3 20 20 0.7 0.3\n"
     "1.5 95 102.8 20 20 0.8 0.2\n3 98 103.3 20 20 0.9 0.1\n"},
    // Air blown up through a dry stack; the top is closed but for the gas draw.
    {"TDIST",
     {{{.name = "FEED", .T = 298.15, .x1 = 0.8, .V = 1}, +1, 2},
      {{.name = "LIQ", .T = 298.15, .x1 = 0.8}, -1, 0},
      {{.name = "GAS", .T = 298.15, .x1 = 0.8, .V = 1}, -1, 2}},
     "U1 d1.dat",
     [](const CUnit& f, int c) { return As<CTdist>(f).ComponentHeld(1, c); },
     3,
     2,
     1,
     nullptr,
     nullptr,
     "d1.dat",
     "name D1\nstages 2\nstream stage\nFEED 2\n$\nLIQ 2\n$\nGAS 1\n$vent 101.325\nventk 0\n"
     "dpmin 0.05\nweirk 50000\nweird 1\ngask 33\ngasd 1\nA h hw\n-\n"
     "1 1 0.2 25 101.325 HC1 500 60 0 1 1 0 0\n1 1 0.2 25 101.325 - 0 60 0 2 1 0 0\n",
     AirAndWater},
};

std::string RowName(const ::testing::TestParamInfo<FamilyRow>& info) {
    return info.param.keyword;
}

// What the row's family says of a name that is no unit of it.
std::string UnknownNameText(const FamilyRow& row, const std::string& name) {
    const char* format = row.unknownNameText ? row.unknownNameText : row.unknownLoadText;
    if (format == nullptr) return std::string(row.keyword) + " " + name + " 未在pmpm中定义!";
    std::string text = format;
    return text.replace(text.find("%s"), 2, name);
}

// Runs `body` in a death test's child with only its standard output reaching the capture.
template <class Body> void OnlyStandardOutput(Body&& body) {
    const int capture = dup(STDERR_FILENO);
    dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
    dup2(capture, STDOUT_FILENO);
    body();
    std::exit(0);
}

// The words of a line with word `i` (1-based) replaced.
std::string ReplaceWord(const std::string& line, int i, const std::string& word) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    if (i >= 1 && i <= static_cast<int>(words.size())) words[i - 1] = word;
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// One unit "U1" of the row's family in a model of its own, with every family of the registry.
class Fixture {
public:
    explicit Fixture(const FamilyRow& row, bool withUnit = true)
        : row_(row), families(tiny.model), family(families[TypeNumber(row.keyword)]) {
        if (row.components) row.components(tiny.model.basic);
        regulators.Allocate({"TIC1"});
        manuals.Allocate({"HC1"});
        std::vector<int> list;
        for (const StreamUse& use : row.streams) {
            StreamSpec shape = use.shape;
            shape.F = use.flow;
            const int k = tiny.AddStream(shape);
            streams_.push_back(k);
            list.push_back(use.sign * k);
        }
        if (withUnit) AddUnit(list);
        tiny.Attach(family, &regulators, &manuals);
        tiny.model.sys.modelDir = folder_.path();
        if (row.dataFile != nullptr)
            platform::testing_support::WriteFile(folder_.path() / row.dataFile, row.dataText);
    }

    std::string Read(const std::string& lines) {
        SectionText text(lines + "\n$END\n");
        defined = Counters(kMaxUnit + 1);
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    // One step of the unit; then the inflows carry their feed and each outflow draws
    // drawFactor times what its valve wants, at most the unit's limit.
    void Step(double drawFactor = 1) {
        family.StepUnit(1);
        tiny.SwapSets();
        for (std::size_t n = 0; n < streams_.size(); ++n) {
            StreamRecord& s = tiny.model.streams[streams_[n]];
            const StreamUse& use = row_.streams[n];
            s.F = use.sign > 0 || use.service ? use.flow : std::min(use.flow * drawFactor, s.Fmax);
        }
    }

    // Net inflow of component c in the coming step, kmol: what the unit reads of its streams.
    double NetInflow(int c) const {
        double net = 0;
        for (std::size_t n = 0; n < streams_.size(); ++n) {
            if (row_.streams[n].service) continue;
            const int k = streams_[n];
            net += row_.streams[n].sign * tiny.model.streams[k].F * tiny.model.Current(k).x[c];
        }
        return tiny.model.clock.stepHours * net;
    }

    // Every number the unit shows: its quantities and its streams' current values and ends.
    std::vector<double> Values() const {
        std::vector<double> values;
        for (const char* q : {"HOLDUP", "HOLDUP_V", "HOLDUP_L", "LEVEL", "P", "PBOTTOM", "T", "PSI",
                              "DUTY", "Q", "INTERFACE", "OVERFLOW", "CONDENSATION"})
            if (const double* v = family.UnitQuantity(1, q)) values.push_back(*v);
        for (int k : streams_) {
            const StreamRecord& s = tiny.model.streams[k];
            const ValueSet& v = tiny.model.Current(k);
            for (double d : {s.Pfr, s.Pto, s.Fmax, v.T, v.P, v.V, v.E, v.x[0], v.x[1]})
                values.push_back(d);
        }
        return values;
    }

    std::string Image() {
        StateStream s = StateStream::Saving();
        family.Transfer(s);
        return s.image();
    }

    TinyModel tiny;
    CReg regulators{tiny.model};
    CManu manuals;
    std::vector<std::uint8_t> defined;

private:
    void AddUnit(const std::vector<int>& list) {
        const int n = ++tiny.model.sys.unitCount;
        TopologyUnit& u = tiny.model.sys.units[n];
        std::strcpy(u.name, "U1");
        u.type = static_cast<std::int16_t>(family.type());
        u.position = static_cast<std::int16_t>(++tiny.model.sys.typeCounters[family.type()]);
        for (int s : list) u.streams[u.streamCount++] = static_cast<std::int16_t>(s);
        tiny.model.sys.typeIndex[family.type()][u.position] = static_cast<std::int16_t>(n);
        for (int s : list) {
            if (s > 0) tiny.model.streams[s].to = static_cast<std::int16_t>(n);
            if (s < 0) tiny.model.streams[-s].from = static_cast<std::int16_t>(n);
        }
    }

    const FamilyRow& row_;
    platform::testing_support::TempFolder folder_; // the model folder of the unit's data file

public:
    UnitFamilies families;
    CUnit& family;

private:
    std::vector<int> streams_;
};

class FamilyConformance : public ::testing::TestWithParam<FamilyRow> {};

TEST_P(FamilyConformance, EmptyFamilyReadsStepsAndTransfersNothing) {
    Fixture f(GetParam(), false);
    EXPECT_EQ(f.family.count, 0);
    EXPECT_EQ(f.Read("// no units"), "(no error)");
    f.family.StepAll();
    EXPECT_TRUE(f.family.ParameterRecord(1).empty());
    EXPECT_EQ(f.family.UnitQuantity(1, "HOLDUP"), nullptr);
    StateStream restore = StateStream::Restoring(f.Image());
    f.family.Transfer(restore);
    EXPECT_TRUE(restore.ok() && restore.AtEnd());
}

TEST_P(FamilyConformance, DefinitionOfAnUnknownNameNamesIt) {
    const FamilyRow& row = GetParam();
    Fixture f(row);
    // Names are exact: the unit's name in another case is no unit of the family.
    for (const char* name : {"U9", "u1"}) {
        const std::string line = ReplaceWord(row.line, row.nameWord, name);
        if (row.unknownNameText == nullptr)
            EXPECT_EQ(f.Read(line), UnknownNameText(row, name));
        else
            EXPECT_EXIT(OnlyStandardOutput([&] { f.Read(line); }), testing::ExitedWithCode(1),
                        testing::Eq(UnknownNameText(row, name)));
    }
    ASSERT_EQ(f.Read(row.line), "(no error)");
    EXPECT_EQ(f.defined[1], 1);
    EXPECT_EQ(f.defined[0], 0);
}

// The unit file of a model: its sections, read the way the load reads them.
std::string ReadUnitFileText(Fixture& f, const std::string& text) {
    char pattern[] = "/tmp/kestro-conformance-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) return "(no folder)";
    std::ofstream(std::filesystem::path(folder) / "test.unt", std::ios::binary) << text;
    // The unit's data files go along.
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(f.tiny.model.sys.modelDir, ignored))
        std::filesystem::copy(entry.path(), std::filesystem::path(folder) / entry.path().filename(),
                              ignored);
    f.tiny.model.sys.modelDir = folder;
    std::strcpy(f.tiny.model.sys.fileNames[kUnitFile].data(), "test.unt");
    ControlElements elements(f.tiny.model);
    const std::string message =
        LoadErrorText([&] { ReadUnitFile(f.tiny.model, elements, f.families.table()); });
    std::filesystem::remove_all(folder);
    return message;
}

TEST_P(FamilyConformance, SectionOfAFamilyWithoutUnitsIsConsumed) {
    const FamilyRow& row = GetParam();
    // A stored unit file keeps the section of a deleted unit U1; its lines count against entry
    // 0, not against R1, the one unit of the model, which is defined once.
    Fixture f(row, false);
    CUnit& other = f.families[unit_type::TYPE20];
    const int in = f.tiny.AddStream({.name = "RIN"});
    const int out = f.tiny.AddStream({.name = "ROUT"});
    f.tiny.AddUnit(other, "R1", {in, -out});
    f.tiny.Attach(other);
    const std::string section = std::string("$") + row.keyword + "\n" + row.line + "\n" +
                                ReplaceWord(row.line, row.nameWord, "R1") + "\n$\n";
    EXPECT_EQ(ReadUnitFileText(f, section + "$TYPE20\nR1\n$\n"), "(no error)");

    // With its unit, the family names a line it does not know.
    Fixture g(row);
    const std::string withUnit = std::string("$") + row.keyword + "\n" + row.line + "\n" +
                                 ReplaceWord(row.line, row.nameWord, "U9") + "\n$\n";
    if (row.unknownNameText == nullptr)
        EXPECT_EQ(ReadUnitFileText(g, withUnit), UnknownNameText(row, "U9"));
    else
        EXPECT_EXIT(OnlyStandardOutput([&] { ReadUnitFileText(g, withUnit); }),
                    testing::ExitedWithCode(1), testing::Eq(UnknownNameText(row, "U9")));
}

TEST_P(FamilyConformance, ComponentHoldupChangesByWhatFlowsInAndOut) {
    const FamilyRow& row = GetParam();
    Fixture f(row);
    ASSERT_EQ(f.Read(row.line), "(no error)");
    for (int k = 0; k < 10; ++k) f.Step(); // the outflows carry what the unit holds
    auto held = [&](int c) { return row.holdup ? row.holdup(f.family, c) : 0.0; };
    const double held0[2] = {held(0), held(1)};
    double net[2] = {};        // kmol in minus out
    double throughput[2] = {}; // kmol through the unit's ends
    constexpr int kSteps = 6000;
    for (int k = 0; k < kSteps; ++k) {
        for (int c = 0; c < 2; ++c) {
            net[c] += f.NetInflow(c);
            throughput[c] += std::fabs(f.NetInflow(c));
        }
        // A unit with a holdup fills and empties; one without passes its feed on.
        f.Step(row.holdup == nullptr ? 1.0 : (k < kSteps / 2 ? 0.5 : 1.5));
    }
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("component " + std::to_string(c + 1));
        const double scale = std::max({std::fabs(held0[c]), throughput[c], 1e-12});
        EXPECT_NEAR(held(c) - held0[c], net[c], 1e-6 * scale);
    }
}

TEST_P(FamilyConformance, SteadyStateStaysSteady) {
    const FamilyRow& row = GetParam();
    Fixture f(row);
    ASSERT_EQ(f.Read(row.line), "(no error)");
    for (int k = 0; k < 200000; ++k) f.Step();
    const std::vector<double> settled = f.Values();
    for (int k = 0; k < 4000; ++k) f.Step();
    const std::vector<double> later = f.Values();
    ASSERT_EQ(settled.size(), later.size());
    for (std::size_t n = 0; n < settled.size(); ++n)
        EXPECT_NEAR(later[n], settled[n], 1e-6 * std::max(std::fabs(settled[n]), 1.0))
            << "value " << n;
}

TEST_P(FamilyConformance, RestoredStateRunsOnBitForBit) {
    const FamilyRow& row = GetParam();
    Fixture f(row);
    ASSERT_EQ(f.Read(row.line), "(no error)");
    for (int k = 0; k < 30; ++k) f.Step(0.7);
    const std::string image = f.Image();
    const std::vector<StreamRecord> streams = f.tiny.model.streams.records;
    const SimClock clock = f.tiny.model.clock;
    for (int k = 0; k < 40; ++k) f.Step(1.3);
    const std::string ran = f.Image();
    const std::vector<StreamRecord> ranStreams = f.tiny.model.streams.records;

    f.tiny.model.streams.records = streams;
    f.tiny.model.clock = clock;
    std::span<std::uint8_t> record = f.family.ParameterRecord(1);
    std::fill(record.begin(), record.end(), std::uint8_t{0xA5}); // a restore replaces it all
    StateStream restore = StateStream::Restoring(image);
    f.family.Transfer(restore);
    ASSERT_TRUE(restore.ok() && restore.AtEnd());
    EXPECT_EQ(f.Image(), image);
    for (int k = 0; k < 40; ++k) f.Step(1.3);
    EXPECT_EQ(f.Image(), ran);
    EXPECT_EQ(std::memcmp(f.tiny.model.streams.records.data(), ranStreams.data(),
                          ranStreams.size() * sizeof(StreamRecord)),
              0);
}

TEST_P(FamilyConformance, StepAllocatesNothing) {
    const FamilyRow& row = GetParam();
    Fixture f(row);
    ASSERT_EQ(f.Read(row.line), "(no error)");
    testing_support::AllocationCounter counter;
    for (int k = 0; k < 100; ++k) f.Step();
    EXPECT_EQ(counter.count(), 0);
}

TEST_P(FamilyConformance, HostileParameterValuesLeaveEveryValueFinite) {
    const FamilyRow& row = GetParam();
    for (int word = row.firstNumber; word <= row.lastNumber; ++word) {
        for (const char* value : {"0", "-1", "1e-9", "1e9", "-1e9"}) {
            const std::string line = ReplaceWord(row.line, word, value);
            Fixture f(row);
            if (f.Read(line) != "(no error)") continue; // refused with its message: fine
            int k = 0;
            for (bool finite = true; finite && k < 300; ++k) {
                f.Step(k < 150 ? 0.5 : 2);
                for (double v : f.Values()) finite = finite && std::isfinite(v);
            }
            EXPECT_EQ(k, 300) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FamilyConformance, ::testing::ValuesIn(kRows), RowName);

// Every family of the registry that has a model of its own has its row above.
TEST(FamilyRegistry, EveryBuiltFamilyHasAConformanceRow) {
    TinyModel tiny;
    UnitFamilies families(tiny.model);
    for (int type = 1; type <= kTypeCount; ++type) {
        CUnit& family = families[type];
        SCOPED_TRACE(kTypeKeywords[type]);
        EXPECT_EQ(family.type(), type);
        EXPECT_STREQ(family.keyword(), kTypeKeywords[type]);
        EXPECT_EQ(TypeNumber(kTypeKeywords[type]), type);
        const bool modelled = dynamic_cast<CPlaceholderFamily*>(&family) == nullptr &&
                              dynamic_cast<CUnbuiltFamily*>(&family) == nullptr;
        const bool hasRow =
            std::any_of(std::begin(kRows), std::end(kRows), [&](const FamilyRow& r) {
                return std::string_view(r.keyword) == kTypeKeywords[type];
            });
        EXPECT_EQ(modelled, hasRow);
    }
}

// The registration-only types: their units must be defined, a name that is no unit of theirs
// counts against entry 0, and their records travel in the state image.
TEST(FamilyRegistry, RegistrationOnlyFamiliesCountTheirDefinitions) {
    for (int type = 1; type <= kTypeCount; ++type) {
        TinyModel tiny;
        UnitFamilies families(tiny.model);
        CUnit& family = families[type];
        if (dynamic_cast<CPlaceholderFamily*>(&family) == nullptr) continue;
        SCOPED_TRACE(kTypeKeywords[type]);
        const int in = tiny.AddStream({.name = "IN"});
        const int out = tiny.AddStream({.name = "OUT"});
        tiny.AddUnit(family, "R1", {in, -out});
        tiny.Attach(family);
        SectionText text("R1 1 2 3\nR9 1 2 3\nr1\n$END\n");
        std::vector<std::uint8_t> defined = Counters(kMaxUnit + 1);
        EXPECT_EQ(LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); }),
                  "(no error)");
        EXPECT_EQ(defined[1], 1);
        EXPECT_EQ(defined[0], 2);

        std::span<std::uint8_t> record = family.ParameterRecord(1);
        ASSERT_EQ(record.size(), CPlaceholderFamily::kRecordBytes);
        record[12] = 7;
        StateStream save = StateStream::Saving();
        family.Transfer(save);
        record[12] = 0;
        StateStream restore = StateStream::Restoring(save.image());
        family.Transfer(restore);
        EXPECT_TRUE(restore.ok() && restore.AtEnd());
        EXPECT_EQ(record[12], 7);
        testing_support::AllocationCounter counter;
        family.StepAll();
        EXPECT_EQ(counter.count(), 0);
    }
}

} // namespace
} // namespace kestro
