/*
 * Loads small stream files into a model with two components and two streams, then checks the
 * records, the listing strm.out and the error messages. The stream names are registered before the
 * read, because ReadStreams matches its lines against names already in the table and reports
 * unknown, repeated and undefined ones. Tests that need a file go through Load, which writes it,
 * reads it and returns the error text; a test that looks at values first asserts "(no error)". The
 * last tests cover the end-of-step update and the limits of the name table.
 */
#include "engine/core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/model.h"
#include "engine/core/tests/temp_model.h"
#include "engine/core/tokens.h"
#include "platform/text.h"

namespace kestro {
namespace {

using testing_support::LoadErrorText;
using testing_support::TempModel;

// The expected values below use these parameters directly: liquid enthalpy is bL * T, vapour
// enthalpy is aV + bV * T with T in kelvin, and density is Mw divided by the mole-weighted sum of
// v.
Component MakeComponent(const char* name, double Mw, double v, double Tc, double Pc, double a,
                        double bL, double aV, double bV) {
    Component c;
    std::strcpy(c.name, name);
    c.Mw = Mw;
    c.v = v;
    c.Tc = Tc;
    c.Pc = Pc;
    c.a = a;
    c.bL = bL;
    c.aV = aV;
    c.bV = bV;
    return c;
}

class StreamFileTest : public testing::Test {
protected:
    // The order of the appends fixes the indices used by all tests here: feed is stream 1 and Prod
    // is stream 2. NC must match the two components, since it tells how many fractions a stream
    // line carries.
    void SetUp() override {
        m->sys.modelDir = model.dir();
        CopyName(m->sys.fileNames[kStreamFile].data(), 32, "strm.dat");
        m->basic.components = {
            MakeComponent("WATER", 18, 0.018, 647.3, 22120, 7.22, 75, 40000, 34),
            MakeComponent("ETHANOL", 46, 0.058, 513.9, 6140, 8.84, 110, 38000, 60)};
        m->basic.NC = 2;
        for (const char* name : {"feed", "Prod"}) m->streams.AppendStream(name);
    }
    // A LoadError comes back as UTF-8 text. Any other exception passes through and fails the test.
    std::string Load(const std::string& text) {
        model.Write("strm.dat", text);
        return LoadErrorText([&] { m->streams.ReadStreams(*m); });
    }
    StreamRecord& S(int k) { return m->streams[k]; }
    ValueSet& Set0(int k) { return m->streams[k].set[0]; }

    TempModel model;
    std::unique_ptr<Model> m = std::make_unique<Model>();
};

// A second line that completes the file, built from edge values: F 0, T -10.5 °C, Pfr 0, Pto -1, V
// -0.2, At 0, a zero composition and flag 1 for mass fractions. The zero composition becomes
// 0.5/0.5 by mass, which is 0.71875/0.28125 by mole.
constexpr const char* kProd = "Prod 0 -10.5 0 -1 -0.2 0 0 0 1\n";

struct StreamError {
    std::string name;
    std::string text;
    std::string message;
};

class StreamFileErrors : public StreamFileTest, public testing::WithParamInterface<StreamError> {};

TEST_P(StreamFileErrors, EndTheLoadWithTheirMessage) {
    EXPECT_EQ(Load(GetParam().text), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamFileErrors,
    testing::ValuesIn(std::vector<StreamError>{
        {"TooFewWords", "/ c\n\nfeed 10 25 200 150 0 1 0.5 0.5\n",
         "文件strm.dat中(第3行)物流feed缺少参数!"},
        {"NumberMissing", "feed 10 25 abc 150 0 1 0.5 0.5 0\n",
         "文件strm.dat中(第1行)物流feed缺少参数!"},
        {"FlagMissing", "feed 10 25 200 150 0 1 0.5 0.5 x\n",
         "文件strm.dat中(第1行)物流feed缺少参数!"},
        {"UnknownName", "feed2 10 25 200 150 0 1 0.5 0.5 0\n", "文件strm.dat中物流feed2名字错误!"},
        {"DefinedTwice",
         std::string("feed 1 25 200 150 0 1 0.5 0.5 0\n") + kProd + "FEED 1 25 200 150 0 1 1 0 0\n",
         "文件strm.dat中物流FEED被多次定义!"},
        {"NotDefined", "$ a section mark does not end the file\nfeed 1 25 200 150 0 1 0.5 0.5 0\n",
         "文件strm.dat中缺少物流Prod!"},
    }),
    [](const auto& info) { return info.param.name; });

// Load is bypassed here because it would create the file.
TEST_F(StreamFileTest, MissingFileIsReported) {
    EXPECT_EQ(LoadErrorText([&] { m->streams.ReadStreams(*m); }), "无法打开文件strm.dat!");
}

// The words after the flag are ignored, and the fractions 1 and 3 are divided by their sum 4,
// giving 0.25 and 0.75. Mw is then 0.25 * 18 + 0.75 * 46 = 39.
TEST_F(StreamFileTest, ReadsALiquidStream) {
    ASSERT_EQ(Load(std::string("FEED 10 25 200 150 0 1 1 3 0 extra words\n") + kProd),
              "(no error)");
    const StreamRecord& s = S(1);
    const ValueSet& v = Set0(1);
    EXPECT_EQ(s.F, 10);
    EXPECT_EQ(s.Pfr, 200);
    EXPECT_EQ(s.Pto, 150);
    EXPECT_EQ(s.At, 1);
    EXPECT_EQ(s.Fmax, 1e16);
    EXPECT_DOUBLE_EQ(v.T, 298.15);
    EXPECT_EQ(v.P, 200);
    EXPECT_EQ(v.V, 0);
    EXPECT_EQ(v.M, 0);
    EXPECT_DOUBLE_EQ(v.x[0], 0.25);
    EXPECT_DOUBLE_EQ(v.x[1], 0.75);
    EXPECT_DOUBLE_EQ(v.E, 0.25 * 75 * 298.15 + 0.75 * 110 * 298.15);
    EXPECT_DOUBLE_EQ(s.Mw, 39);
    EXPECT_DOUBLE_EQ(s.rho, 39 / (0.25 * 0.018 + 0.75 * 0.058));
    // The byte comparison takes in the whole struct, so the second value set must be a full copy
    // of the first and not just agree in the fields checked above.
    EXPECT_EQ(std::memcmp(&s.set[0], &s.set[1], sizeof(ValueSet)), 0);
}

// Pressures of zero or below become 1e-32, so they stay positive. The feed has Pto 0; Prod has Pfr
// 0 and Pto -1.
TEST_F(StreamFileTest, ClampsVapourFractionAndFloorsPressures) {
    ASSERT_EQ(Load("feed 1 400 100 0 1.5 0 1 1 0\n" + std::string(kProd)), "(no error)");
    // V = 1.5 is read as 1 and flashed: far above the dew point the stream is all vapour.
    EXPECT_EQ(Set0(1).V, 1);
    // 400 °C is 673.15 K, and the fractions 1 and 1 normalise to 0.5 each.
    EXPECT_DOUBLE_EQ(Set0(1).E, 0.5 * (40000 + 34 * 673.15) + 0.5 * (38000 + 60 * 673.15));
    EXPECT_EQ(S(1).Pto, 1e-32);
    // V = -0.2 is read as 0: the liquid enthalpy without a flash.
    const ValueSet& prod = Set0(2);
    EXPECT_EQ(prod.V, 0);
    EXPECT_DOUBLE_EQ(prod.E, m->basic.H(prod.T, prod.x, 0));
    EXPECT_EQ(S(2).Pfr, 1e-32);
    EXPECT_EQ(S(2).Pto, 1e-32);
    EXPECT_EQ(prod.P, 1e-32);
}

// The expected values come from calling Flash with the numbers of the file: 101.325 kPa, 87.5 +
// 273.15 = 360.65 K and V 0.5.
TEST_F(StreamFileTest, TwoPhaseStreamTakesTheFlashResult) {
    // Between bubble and dew point the flash splits the feed.
    ASSERT_EQ(Load("feed 1 87.5 101.325 101.325 0.5 0 0.5 0.5 0\n" + std::string(kProd)),
              "(no error)");
    double x[kMaxComponents] = {}, y[kMaxComponents] = {};
    const double z[kMaxComponents] = {0.5, 0.5};
    const double V = m->basic.Flash(101.325, 360.65, z, 0.5, x, y);
    // These bounds prove that the point really lies between the phases. Outside them the enthalpy
    // check would no longer test the mix of liquid and vapour.
    ASSERT_GT(V, 0);
    ASSERT_LT(V, 1);
    EXPECT_DOUBLE_EQ(Set0(1).V, V);
    EXPECT_DOUBLE_EQ(Set0(1).E, (1 - V) * m->basic.H(360.65, x, 0) + V * m->basic.H(360.65, y, 1));
}

// Negative entries are cut before the sum is taken: -3 and 2 become 0 and 2, then 0 and 1. Summing
// first would give -1 and flip the signs.
TEST_F(StreamFileTest, NormalisesAndConvertsCompositions) {
    ASSERT_EQ(Load("feed 1 25 1 1 0 0 -3 2 0\n"      // negative entries become 0
                   "Prod 1 25 1 1 0 0 0.5 0.5 1\n"), // mass fractions
              "(no error)");
    EXPECT_EQ(Set0(1).x[0], 0);
    EXPECT_EQ(Set0(1).x[1], 1);
    // Equal masses convert to moles by dividing by Mw: (0.5/18) / (0.5/18 + 0.5/46) = 46/64.
    EXPECT_DOUBLE_EQ(Set0(2).x[0], 46.0 / 64);
    EXPECT_DOUBLE_EQ(Set0(2).x[1], 18.0 / 64);
    EXPECT_DOUBLE_EQ(S(2).Mw, 2 * 18.0 * 46 / 64);
}

// A sum of zero cannot be used as a divisor, so each of the two components gets 1/2.
TEST_F(StreamFileTest, ZeroCompositionIsUniform) {
    ASSERT_EQ(Load(std::string("feed 1 25 1 1 0 0 0 0 0\n") + kProd), "(no error)");
    EXPECT_EQ(Set0(1).x[0], 0.5);
    EXPECT_EQ(Set0(1).x[1], 0.5);
}

TEST_F(StreamFileTest, WritesTheListing) {
    ASSERT_EQ(Load(std::string("feed 10 25 200 150 0 1 1 3 0\n") + kProd), "(no error)");
    // The listing is GBK on disk and is converted before the comparison with the UTF-8 literal;
    // the ℃ in the header would differ otherwise. Fractions are printed in mole percent, and the
    // values are those after clamping and conversion, not the words of the input.
    EXPECT_EQ(platform::GbkToUtf8(TempModel::Read(model.dir() / "strm.out")),
              "//Stream_name___ F_kmol/hr T(Pfr)_℃ Pfr___kPa Pto___kPa V___%(mol) At_0or1 "
              "1  WATER      2  ETHANOL     E__kj/kmol Mw_kg/kmol\n"
              "            feed        10        25       200       150          0      1    "
              "25.000000000  "
              "75.000000000    30187.7   39.0000\n"
              "            Prod         0     -10.5     1e-32     1e-32          0      0    "
              "71.875000000  "
              "28.125000000    22284.2   25.8750\n"
              "$END\n");
}

TEST_F(StreamFileTest, ListingRepeatsTheHeaderBeforeStream20And40) {
    std::string text = std::string("feed 1 25 1 1 0 0 1 1 0\n") + kProd;
    for (int k = 3; k <= 41; ++k) {
        m->streams.AppendStream("s" + std::to_string(k));
        text += "S" + std::to_string(k) + " 1 25 1 1 0 0 1 1 0\n";
    }
    ASSERT_EQ(Load(text), "(no error)");
    std::istringstream listing(TempModel::Read(model.dir() / "strm.out"));
    std::vector<int> headers; // line numbers (from 1) of the header lines
    int n = 0;
    for (std::string line; std::getline(listing, line);)
        if (++n, line.rfind("//Stream_name", 0) == 0) headers.push_back(n);
    EXPECT_EQ(headers, (std::vector<int>{1, 21, 42}));
    EXPECT_EQ(n, 1 + 41 + 2 + 1);
}

// Only the next set is changed to pure ethanol, so the two sources can be told apart: Mw becomes
// 46, while the density still divides by the water volume 0.018 of the current set.
TEST_F(StreamFileTest, EndOfStepTakesMwFromTheNextSetAndDensityFromTheCurrent) {
    ASSERT_EQ(Load(std::string("feed 10 25 200 150 0 1 1 0 0\n") + kProd), "(no error)");
    ValueSet& next = S(1).set[m->clock.next];
    next.x[0] = 0;
    next.x[1] = 1;
    m->streams.EndOfStep(*m);
    EXPECT_DOUBLE_EQ(S(1).Mw, 46);
    EXPECT_DOUBLE_EQ(S(1).rho, 46 / 0.018);
}

// Record 0 is a placeholder, so 1200 streams need 1201 records and index 0 can mean "not found".
// Names match across case but only as a whole: "s" does not find "s2".
TEST(StreamTable, NamesRecordZeroAndAppends) {
    auto streams = std::make_unique<CStrm>();
    EXPECT_STREQ(streams->records[0].name, "NONAME");
    EXPECT_EQ(streams->records.size(), 1201u);
    EXPECT_EQ(streams->AppendStream("Feed"), 1);
    EXPECT_EQ(streams->AppendStream("s2"), 2);
    EXPECT_EQ(streams->FindStream("FEED"), 1);
    EXPECT_EQ(streams->FindStream("S2"), 2);
    EXPECT_EQ(streams->FindStream("NONAME"), 0);
    EXPECT_EQ(streams->FindStream("s"), 0);
    EXPECT_EQ(LoadErrorText([&] { streams->AppendStream("ABCDEFGHIJKLMNOP"); }),
              "物流名字ABCDEFGHIJKLMNOP太长(最多15个字符)!");
    // Fills the table to its last record. The rejected 16-character name must not have taken a
    // slot, or this loop would throw before its end.
    for (int k = 3; k <= kMaxStrm; ++k) streams->AppendStream("s" + std::to_string(k));
    EXPECT_EQ(LoadErrorText([&] { streams->AppendStream("one-more"); }),
              "物流数目大于MAX_STRM(1200)!");
}

} // namespace
} // namespace kestro
