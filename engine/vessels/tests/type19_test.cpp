/*
 * Checks the compressor family on a tiny in-memory network: which lines the loader refuses and
 * with what message, and what one step writes to the outlet. The fixture enters the streams and
 * one unit by hand, attaches the family, and turns section text into an error message or a filled
 * record. The step cases then set the inlet, swap the value sets and step, in that order, because
 * the inlet's current set is compared with the outlet's next set.
 */
#include "engine/vessels/type19.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/control/tests/data/network/tiny_model.h"

namespace kestro {
namespace {

using testing_network::Counters;
using testing_network::LoadErrorText;
using testing_network::SectionText;
using testing_network::TinyModel;

struct Compressor {
    // A compressor K1 on the streams `list` (+k inflow, -k outflow of IN = 1, OUT = 2, X = 3).
    explicit Compressor(const std::vector<int>& list = {1, -2}) {
        in = tiny.AddStream({.name = "IN", .T = 310, .Pfr = 150, .x1 = 0.2, .V = 1});
        out = tiny.AddStream({.name = "OUT", .T = 300, .Pfr = 420, .x1 = 0.9, .V = 1});
        tiny.AddStream({.name = "X", .T = 300, .x1 = 0.5});
        const int n = ++tiny.model.sys.unitCount;
        TopologyUnit& u = tiny.model.sys.units[n];
        std::strcpy(u.name, "K1");
        u.type = CType19::kType;
        // The position counts units of this type while n counts units of all types; typeIndex
        // leads from the first back to the second.
        u.position = ++tiny.model.sys.typeCounters[CType19::kType];
        for (int k : list) u.streams[u.streamCount++] = static_cast<std::int16_t>(k);
        tiny.model.sys.typeIndex[CType19::kType][u.position] = static_cast<std::int16_t>(n);
        tiny.Attach(family);
    }

    std::string Read(const std::string& lines) {
        SectionText text(lines + "$END\n");
        // Fresh counters for each read, so a count of 1 means that this text defined the unit
        // once.
        defined = Counters();
        return LoadErrorText([&] { family.ReadParameters(text.reader(), defined.data()); });
    }

    TinyModel tiny;
    // Must stay below tiny: members are built in declaration order, and this one takes tiny.model.
    CType19 family{tiny.model};
    std::vector<std::uint8_t> defined;
    int in = 0, out = 0;
};

struct LoadErrorCase {
    const char* name;
    std::vector<int> streams;
    const char* line;
    const char* message;
};

class Type19LoadErrors : public testing::TestWithParam<LoadErrorCase> {};

TEST_P(Type19LoadErrors, NameTheCompressor) {
    Compressor k(GetParam().streams);
    EXPECT_EQ(k.Read(GetParam().line), GetParam().message);
}

// The streams {1, 3} are the right number, so only the check of their signs can refuse them. The
// word "hot" does not convert and ends in the same message as a missing rise.
const LoadErrorCase kLoadErrors[] = {
    {"UnknownUnit", {1, -2}, "C K2 12\n", "TYPE19 K2 未在pmpm中定义!"},
    {"OneStream", {1}, "C K1 12\n", "压缩机K1的物流个数错误(不等于2)!"},
    {"ThreeStreams", {1, -2, -3}, "C K1 12\n", "压缩机K1的物流个数错误(不等于2)!"},
    {"OutletFirst", {-2, 1}, "C K1 12\n", "压缩机K1的物流顺序错误!"},
    {"TwoInflows", {1, 3}, "C K1 12\n", "压缩机K1的物流顺序错误!"},
    {"NoRise", {1, -2}, "C K1\n", "压缩机K1缺少设备参数!"},
    {"RiseIsNoNumber", {1, -2}, "C K1 hot\n", "压缩机K1缺少设备参数!"},
};

INSTANTIATE_TEST_SUITE_P(Compressor, Type19LoadErrors, testing::ValuesIn(kLoadErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Type19, KeepsItsNameAndRiseInTheCommonRecord) {
    Compressor k;
    ASSERT_EQ(k.Read("/ first name dT\nC K1 12.5\n"), "(no error)");
    EXPECT_EQ(k.defined[1], 1);
    EXPECT_STREQ(k.family.record(1).name, "K1");
    EXPECT_EQ(k.family.record(1).dT, 12.5);
    EXPECT_EQ(k.family.ParameterRecord(1).size(), 512524U);
    // The address of the record's own field is expected, not a copy, so a reader follows later
    // changes.
    EXPECT_EQ(k.family.UnitQuantity(1, "DT"), &k.family.record(1).dT);
    EXPECT_EQ(k.family.UnitQuantity(2, "DT"), nullptr);
}

struct PassCase {
    const char* name;
    double F;  // inlet flow, kmol/h
    double V;  // inlet vapour fraction
    double T1; // outlet temperature, K (inlet 310 K, rise 12 K)
};

class Type19Passes : public testing::TestWithParam<PassCase> {};

TEST_P(Type19Passes, TheInletStateWithTheRiseWhileItFlows) {
    const PassCase& c = GetParam();
    Compressor k;
    ASSERT_EQ(k.Read("C K1 12\n"), "(no error)");
    StreamRecord& in = k.tiny.model.streams[k.in];
    StreamRecord& out = k.tiny.model.streams[k.out];
    in.F = c.F;
    // Both sets get the fraction, so the swap below cannot bring an old one into the inlet's
    // current set.
    in.set[0].V = in.set[1].V = c.V;
    const StreamRecord before = out;
    k.tiny.SwapSets();
    k.family.StepAll();
    const ValueSet& from = k.tiny.model.Current(k.in);
    const ValueSet& to = k.tiny.model.Next(k.out);
    EXPECT_EQ(to.T, c.T1);
    EXPECT_EQ(to.V, c.V);
    EXPECT_EQ(to.P, 420); // the outlet's Pfr, kPa
    EXPECT_EQ(std::memcmp(to.x, from.x, sizeof to.x), 0);
    EXPECT_DOUBLE_EQ(to.E, k.tiny.model.basic.H2(420, c.T1, to.x, c.V));
    // No pressure, no flow, nothing on the inlet.
    EXPECT_EQ(out.Pfr, before.Pfr);
    EXPECT_EQ(out.F, before.F);
    EXPECT_EQ(out.Fmax, before.Fmax);
    EXPECT_EQ(in.Pto, 101.325);
}

// A flow of 0.0001 kmol/h still counts as none and keeps 310 K, while 50 kmol/h gives 310 + 12 =
// 322 K at each of the vapour fractions 1, 0 and 0.4.
const PassCase kPasses[] = {
    {"NoFlow", 0, 1, 310},  {"TraceOfFlow", 0.0001, 1, 310}, {"Gas", 50, 1, 322},
    {"Liquid", 50, 0, 322}, {"TwoPhase", 50, 0.4, 322},
};

INSTANTIATE_TEST_SUITE_P(Compressor, Type19Passes, testing::ValuesIn(kPasses),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestro
