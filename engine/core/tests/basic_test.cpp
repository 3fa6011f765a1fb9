// The property file reader and the property routines of CBasic.

#include "engine/core/basic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/load_error.h"
#include "engine/core/tests/support/model_text.h"
#include "platform/text.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Component data

// Wilson-form component: a = 5.373 (1 + omega).
Component Wilson(const char* name, double Mw, double v, double Tc, double Pc, double omega,
                 double aL, double bL, double aV, double bV) {
    // Fields not assigned below keep whatever Component itself starts them with; this holds for
    // Constant too.
    Component c;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.Mw = Mw;
    c.v = v;
    c.Tc = Tc;
    c.Pc = Pc; // kPa
    // Ethane with omega 0.099 gets a = 5.373 * 1.099 = 5.905, and heptane with 0.350 gets 7.254.
    c.a = 5.373 * (1 + omega);
    // The heat capacity repeats the enthalpy slope, so Cp agrees with the derivative of H with
    // respect to T in either phase.
    c.CpL = bL;
    c.aL = aL;
    c.bL = bL;
    c.CpV = bV;
    c.aV = aV;
    c.bV = bV;
    return c;
}

// A component whose ratio does not depend on T: a = 0, so K = Pc / P.
Component Constant(const char* name, double Pc) {
    // The exponential factor of the ratio becomes 1 when a is 0, so at P = 100 a Pc of 168.5 gives
    // K = 1.685 at any temperature.
    Component c;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.Mw = 30;
    c.Tc = 300;
    c.Pc = Pc;
    // Liquid enthalpy is 100 T and vapour enthalpy is 20000 + 80 T, so at 300 K they are 30000 and
    // 44000 and the phases stay distinct.
    c.aL = 0;
    c.bL = 100;
    c.aV = 20000;
    c.bV = 80;
    return c;
}

// Builds a property table in memory without a file. NC and the vector length must agree, because
// the routines are driven by NC.
CBasic Table(std::vector<Component> components) {
    CBasic b;
    // The size is taken before the move on the next line, which gives the vector's contents away.
    b.NC = static_cast<int>(components.size());
    b.components = std::move(components);
    return b;
}

// A pair with widely spread ratios: at 100 kPa and 300 K, K is about 43.9 for ethane and 0.082 for
// heptane, so a split exists over a broad range of feeds.
CBasic EthaneHeptane() {
    return Table({Wilson("ETHANE", 30.07, 0.0551, 305.32, 4872, 0.099, -2.0e4, 68, -1.2e4, 53),
                  Wilson("HEPTANE", 100.2, 0.1476, 540.2, 2740, 0.350, -8.0e4, 225, -3.5e4, 166)});
}

// Correlation and Rachford-Rice sum computed here, independently of CBasic.
double Ratio(const Component& c, double P, double T) {
    return c.Pc / P * std::exp(c.a * (1 - c.Tc / T));
}

// The sum equals the total of y - x at vapour fraction V. It falls as V grows, so a root between 0
// and 1 is the equilibrium split.
double RachfordRice(const CBasic& b, const double* z, double P, double T, double V) {
    double f = 0;
    for (int c = 0; c < b.NC; ++c) {
        // An absent component adds nothing. Skipping it also avoids 0 / 0 when its denominator
        // happens to vanish.
        if (z[c] <= 0) continue;
        const double K = Ratio(b.components[c], P, T);
        f += z[c] * (K - 1) / ((K - 1) * V + 1);
    }
    return f;
}

// The caller must supply an interval over which f changes sign; without a change the result drifts
// to hi. f is evaluated at the lower end and at midpoints, not at the original hi, so a pole
// exactly there does no harm.
double Bisect(const std::function<double(double)>& f, double lo, double hi) {
    // Halving an interval of length 1 this often goes far beyond double precision, so no stopping
    // test is needed.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if ((f(mid) > 0) == (f(lo) > 0))
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// The start value 0.0 makes accumulate add in double; an integer 0 would truncate each partial
// sum.
double Sum(const double* x, int n) {
    return std::accumulate(x, x + n, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Reading the property file

class ReadBasicTest : public testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so dir_ can be set only after the call. Each
    // test gets its own folder, which TearDown removes with all its files.
    void SetUp() override {
        std::string pattern = testing::TempDir() + "basicXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps the line endings exactly as a test spells them. The temporary stream
    // closes at the end of its statement, so the text is on disk before the path is returned, and
    // a later call replaces the earlier file.
    fs::path Write(const std::string& text) {
        const fs::path path = dir_ / "basic.dat";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The message of the load error ReadBasic throws, in UTF-8; "(no error)" when it reads
    // the file.
    std::string ReadError(const std::string& text) {
        // The load goes into basic_, so a test can inspect the components or NC after checking the
        // message. The short name is passed apart from the path, and it is the one the messages
        // show.
        return testing_support::LoadErrorText([&] { basic_.ReadBasic(Write(text), "basic.dat"); });
    }

    CBasic basic_;
    fs::path dir_;
};

// The name counts as word 1 and word w has the value w + 0.5, so the default line carries 2.5 to
// 19.5. Passing 18 or 20 makes a line one word short or one word long.
std::string ComponentLine(const std::string& name, int words = 19) {
    std::string line = name;
    for (int w = 2; w <= words; ++w) line += " " + std::to_string(w) + ".5";
    return line + "\n";
}

// The declared count and the number of lines are separate arguments, so File(3, 2) announces three
// components and supplies C1 and C2.
std::string File(int given, int components) {
    std::string text = std::to_string(given) + "\n";
    for (int c = 1; c <= components; ++c) text += ComponentLine("C" + std::to_string(c));
    return text;
}

// The text mixes both line endings, indentation, tabs and a blank line made of spaces. The line
// after $END would break the component count if it were read.
TEST_F(ReadBasicTest, ReadsFieldsInFileOrderAndSkipsCommentsAndBlankLines) {
    const std::string text = "/ property data\r\n"
                             "\n"
                             "  2\r\n"
                             "/ name Mw ...\n"
                             "Ethane 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5 10.5 11.5 12.5 13.5 14.5 "
                             "15.5 16.5 17.5 18.5 19.5\n"
                             "   \t \n"
                             "n-HEPTANE\t100.2 0 0.1476 540.2 2740 0 0 7.25 225 0 -80000 225 0 166 "
                             "0 -35000 166 0\n"
                             "$END\n"
                             "this line is not read\n";
    ASSERT_EQ(ReadError(text), "(no error)");
    ASSERT_EQ(basic_.NC, 2);
    ASSERT_EQ(basic_.components.size(), 2u);

    const Component& e = basic_.components[0];
    EXPECT_STREQ(e.name, "Ethane");
    // The fields are listed in file order, so index w holds word w + 2. Two swapped fields in the
    // reader show up as two wrong values.
    const double got[18] = {e.Mw,     e.word3, e.v,      e.Tc,     e.Pc, e.word7,
                            e.word8,  e.a,     e.CpL,    e.word11, e.aL, e.bL,
                            e.word14, e.CpV,   e.word16, e.aV,     e.bV, e.word19};
    // Halves are exact in binary, so plain equality is correct here: got[0] must be 2.5 and
    // got[17] must be 19.5.
    for (int w = 0; w < 18; ++w) EXPECT_EQ(got[w], w + 2.5) << "word " << w + 2;

    // The second line has tabs, zeros and negative numbers, and its name must keep its hyphen and
    // its case.
    const Component& h = basic_.components[1];
    EXPECT_STREQ(h.name, "n-HEPTANE");
    EXPECT_EQ(h.Tc, 540.2);
    EXPECT_EQ(h.aL, -80000);
    EXPECT_EQ(h.bV, 166);
}

// These are the largest accepted sizes, 100 components and a 23-character name. RejectsBadFiles
// holds their counterparts, 101 and 24.
TEST_F(ReadBasicTest, AcceptsLimits) {
    ASSERT_EQ(ReadError(File(100, 100)), "(no error)");
    EXPECT_EQ(basic_.NC, 100);
    // The same object is loaded again, so the new name must appear at index 0 and not after the
    // hundred components of the first load.
    ASSERT_EQ(ReadError("1\n" + ComponentLine(std::string(23, 'N'))), "(no error)");
    EXPECT_EQ(basic_.components[0].name, std::string(23, 'N'));
}

// One faulty file with the complete message it must produce; title identifies the row when a check
// fails.
struct BadFile {
    const char* title;
    std::string text;
    std::string message;
};

TEST_F(ReadBasicTest, RejectsBadFiles) {
    const BadFile rows[] = {
        {"empty", "", "文件basic.dat中数据错误!"},
        {"only the count", "/ none\n0\n$\n", "文件basic.dat中数据错误!"},
        {"count larger", File(3, 2), "文件basic.dat中组分数目不匹配(3 或 2)!"},
        {"count smaller", File(1, 2), "文件basic.dat中组分数目不匹配(1 或 2)!"},
        {"dollar ends the data", "2\n" + ComponentLine("A") + "$\n" + ComponentLine("B"),
         "文件basic.dat中组分数目不匹配(2 或 1)!"},
        {"more than 100", File(101, 101), "组分数目必须小于< 100 !"},
        {"mismatch before the limit", File(5, 101), "文件basic.dat中组分数目不匹配(5 或 101)!"},
        {"count not a number", "two\n" + ComponentLine("A"), "文件basic.dat中数据错误(第1行)!"},
        {"18 words", "/ c\n\n1\n" + ComponentLine("A", 18), "文件basic.dat中数据错误(第4行)!"},
        {"20 words", "2\n" + ComponentLine("A") + "/\n" + ComponentLine("B", 20),
         "文件basic.dat中数据错误(第4行)!"},
        {"word not a number", "1\nA 1 2 3 4 5 6 7 8 9 10 11 x 13 14 15 16 17 18\n",
         "文件basic.dat中缺少数据!"},
        {"name too long", "1\n" + ComponentLine(std::string(24, 'N')),
         "文件basic.dat(第2行)中的名字" + std::string(24, 'N') + "太长(最多23个字符)!"},
    };
    for (const BadFile& row : rows) {
        // Starting from a fresh object makes the NC check below speak for this row alone: a
        // refused file must leave the count at 0.
        basic_ = CBasic();
        EXPECT_EQ(ReadError(row.text), row.message) << row.title;
        EXPECT_EQ(basic_.NC, 0) << row.title;
    }
}

// Property data beyond reason: each property the routines use has a range, and a value outside
// it ends the load naming the line, the component and the property; the edges themselves and
// anything in the kept words are read.
TEST_F(ReadBasicTest, RefusesPropertiesOutOfRange) {
    // Water on line 3 (word 1 the name; words 2..19 in file order).
    const auto file = [](int word, const std::string& value) {
        // Every value here lies within its range, so replacing one word leaves that word as the
        // sole possible reason for a refusal.
        std::string words[19] = {"WATER", "18.015", "0",     "0.018", "647.1", "22064", "0",
                                 "0",     "7.255",  "75.3",  "0",     "0",     "75.3",  "0",
                                 "33.6",  "0",      "43990", "33.6",  "0"};
        // Words are numbered from 1, so word 5 replaces words[4], the critical temperature 647.1.
        words[word - 1] = value;
        std::string line;
        for (const std::string& w : words) line += w + " ";
        return "/ name Mw - v Tc Pc - - a CpL - aL bL - CpV - aV bV -\n1\n" + line + "\n";
    };
    // One replacement for a word of the water line, with the property the refusal must name.
    struct Row {
        int word;
        const char* value;
        const char* property; // empty: the value is read
    };
    // Several limits are probed from both sides, such as a molar mass of 5000 that is read and
    // 5000.1 that is refused. Values like 1e-300 are positive yet refused, so testing the sign
    // alone would not satisfy the table.
    const Row rows[] = {
        {2, "0", "分子量Mw"},
        {2, "0.5", "分子量Mw"},
        {2, "1.008", ""},
        {2, "-18", "分子量Mw"},
        {2, "5000.1", "分子量Mw"},
        {2, "5000", ""},
        {4, "0", "液相摩尔体积v"},
        {4, "1e-300", "液相摩尔体积v"},
        {4, "100", ""},
        {4, "1e30", "液相摩尔体积v"},
        {5, "0", "临界温度Tc"},
        {5, "5.2", ""},
        {5, "-1e30", "临界温度Tc"},
        {5, "10001", "临界温度Tc"},
        {6, "0", "临界压力Pc"},
        {6, "1", "临界压力Pc"},
        {6, "2e6", "临界压力Pc"},
        {9, "0", "平衡常数系数a"},
        {9, "-7", "平衡常数系数a"},
        {9, "1e30", "平衡常数系数a"},
        {10, "0", "液相热容CpL"},
        {10, "1e-300", "液相热容CpL"},
        {10, "1e30", "液相热容CpL"},
        {12, "-1e30", "液相焓常数aL"},
        {12, "1.1e9", "液相焓常数aL"},
        {12, "-9.99e8", ""},
        {13, "0", "液相焓斜率bL"},
        {13, "0.9", "液相焓斜率bL"},
        {13, "-75.3", "液相焓斜率bL"},
        {15, "1e30", "气相热容CpV"},
        {15, "-33.6", "气相热容CpV"},
        {15, "1e5", ""},
        {17, "1e30", "气相焓常数aV"},
        {18, "0", "气相焓斜率bV"},
        {18, "1e30", "气相焓斜率bV"},
        // Kept words are not used by any routine.
        {3, "1e30", ""},
        {19, "-1e30", ""},
    };
    for (const Row& row : rows) {
        basic_ = CBasic();
        // A refusal must name the line, the component and the property together; a value in range
        // must give no error at all.
        const std::string expected =
            *row.property == 0 ? "(no error)"
                               : std::string("文件basic.dat中数据错误(第3行, 组分WATER的") +
                                     row.property + "超出范围)!";
        EXPECT_EQ(ReadError(file(row.word, row.value)), expected)
            << "word " << row.word << " = " << row.value;
        // An accepted file holds one component, and a refused one must leave none behind.
        EXPECT_EQ(basic_.NC, *row.property == 0 ? 1 : 0) << "word " << row.word;
    }
}

// The activity model's file: a line a pair, its coefficients within reason; a bad line names
// the file and the line, and no coefficient of the file is kept.
TEST_F(ReadBasicTest, ReadsActivityPairsAndRefusesBadLines) {
    // The components have to be loaded first, because a pair refers to them by name. That is why
    // the row with C fails later: the table holds A and B.
    ASSERT_EQ(ReadError("2\n" + ComponentLine("A") + ComponentLine("B")), "(no error)");
    // Replaces activity.dat with the given text and loads it into the same basic_, so each call
    // also shows what happens to the pairs of the call before.
    const auto read = [&](const std::string& text) {
        const fs::path path = dir_ / "activity.dat";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return testing_support::LoadErrorText([&] { basic_.ReadActivity(path, "activity.dat"); });
    };
    struct Row {
        const char* line;
        bool read;
    };
    // The good rows show that names match in any case and order and that 1e5 is still accepted.
    // The bad ones cover a wrong word count, another model word, an unknown name, a component
    // paired with itself, text, nan, a number too large for double and values beyond the range.
    const Row rows[] = {
        {"WILSON A B 44 270", true},     {"WILSON b a -1000 1e5", true},
        {"WILSON A B 44", false},        {"WILSON A B 44 270 1", false},
        {"NRTL A B 44 270", false},      {"WILSON A C 44 270", false},
        {"WILSON A A 44 270", false},    {"WILSON A B x 270", false},
        {"WILSON A B nan 270", false},   {"WILSON A B 44 1e309", false},
        {"WILSON A B -1e30 270", false}, {"WILSON A B 44 1.1e5", false},
    };
    for (const Row& row : rows) {
        // The comment line in front makes the tested line number 2, which the message must report.
        EXPECT_EQ(read(std::string("/ pairs\n") + row.line + "\n"),
                  row.read ? "(no error)" : "文件activity.dat中数据错误(第2行)!")
            << row.line;
        // The first two rows load a pair, so the first refused row also shows that a failed load
        // drops the pairs already held.
        EXPECT_EQ(basic_.hasActivity(), row.read) << row.line;
    }
    // The coefficients stay finite at any temperature the routines try.
    ASSERT_EQ(read("WILSON A B -1e5 1e5\n"), "(no error)");
    const double x[2] = {0.5, 0.5};
    // At 1e-32 K a coefficient of 1e5 divided by T would be 1e37, far beyond what an exponential
    // can represent, so the lowest temperature is the hardest case for a finite and positive
    // result.
    for (double T : {1e-32, 0.5, 150.0, 1e4}) {
        double gamma[2];
        basic_.Gamma(T, x, gamma);
        EXPECT_TRUE(std::isfinite(gamma[0]) && std::isfinite(gamma[1]) && gamma[0] > 0 &&
                    gamma[1] > 0)
            << T;
    }
    // A file that is not there is no activity model.
    fs::remove(dir_ / "activity.dat");
    EXPECT_EQ(read(""), "(no error)"); // an empty file: no pairs
    fs::remove(dir_ / "activity.dat");
    // The loader is called directly here, since the read helper would create the file again.
    EXPECT_EQ(testing_support::LoadErrorText(
                  [&] { basic_.ReadActivity(dir_ / "activity.dat", "activity.dat"); }),
              "(no error)");
    // The pair loaded for the Gamma check must be gone by now, as neither an empty nor an absent
    // file supplies one.
    EXPECT_FALSE(basic_.hasActivity());
}

// ReadError cannot be used because it writes the file first. The error text is held in GBK and is
// converted before it is compared with the UTF-8 literal.
TEST_F(ReadBasicTest, MissingFileNamesTheFile) {
    try {
        basic_.ReadBasic(dir_ / "absent.dat", "absent.dat");
        // Reached when ReadBasic returns normally, so a silent success counts as a failure.
        FAIL() << "no error";
    } catch (const LoadError& e) {
        EXPECT_EQ(platform::GbkToUtf8(e.what()), "无法打开文件absent.dat!");
    }
}

// ---------------------------------------------------------------------------------------------
// Mixture properties

TEST(BasicProperties, MolarMassAndConversions) {
    CBasic b = EthaneHeptane();
    double x[2] = {0.25, 0.75};
    // The mean molar mass is 7.5175 + 75.15 = 82.6675.
    EXPECT_DOUBLE_EQ(b.Mw(x), 0.25 * 30.07 + 0.75 * 100.2);

    // With the second argument 1, the mole fractions in x are overwritten by mass fractions:
    // ethane becomes 7.5175 / 82.6675, about 0.091.
    const double mw = b.Mw(x, 1);
    EXPECT_DOUBLE_EQ(x[0], 0.25 * 30.07 / mw);
    EXPECT_DOUBLE_EQ(x[0] + x[1], 1);
    // The return value is the moles in a unit mass, the reciprocal of the mean molar mass, about
    // 0.0121.
    const double moles = b.MoleFromMass(x, 1); // back to mole fractions
    EXPECT_DOUBLE_EQ(moles, 1 / mw);
    EXPECT_DOUBLE_EQ(x[0], 0.25);
    EXPECT_DOUBLE_EQ(x[1], 0.75);

    // An empty composition has no mean. The result is 1, which a caller can divide by, and the
    // fractions stay 0 instead of turning into nan.
    double empty[2] = {0, 0};
    EXPECT_EQ(b.Mw(empty), 1);
    EXPECT_EQ(b.Mw(empty, 1), 1);
    EXPECT_EQ(b.MoleFromMass(empty, 1), 1);
    EXPECT_EQ(empty[0], 0);
}

// Dividing by a molar mass of 0 would give infinity. The component is dropped instead: its
// fraction becomes 0, the other is scaled up to 1, and the returned moles come from heptane alone.
TEST(BasicProperties, MoleFromMassSkipsComponentWithoutMolarMass) {
    CBasic b = EthaneHeptane();
    b.components[0].Mw = 0;
    double w[2] = {0.5, 0.5};
    EXPECT_DOUBLE_EQ(b.MoleFromMass(w, 1), 0.5 / 100.2);
    EXPECT_EQ(w[0], 0);
    EXPECT_DOUBLE_EQ(w[1], 1);
}

// Phase 0 is the liquid and phase 1 the vapour. At 350 K the liquid mixture has 1520 - 750 = 770
// and the vapour 2620 + 13860 = 16480, so the latent heat is 15710.
TEST(BasicProperties, EnthalpyHeatCapacityAndVolume) {
    const CBasic b = EthaneHeptane();
    const double x[2] = {0.4, 0.6};
    const double T = 350; // K
    EXPECT_DOUBLE_EQ(b.H(T, x, 0), 0.4 * (-2.0e4 + 68 * T) + 0.6 * (-8.0e4 + 225 * T));
    EXPECT_DOUBLE_EQ(b.H(T, x, 1), 0.4 * (-1.2e4 + 53 * T) + 0.6 * (-3.5e4 + 166 * T));
    EXPECT_DOUBLE_EQ(b.Latent(T, x), b.H(T, x, 1) - b.H(T, x, 0));
    EXPECT_DOUBLE_EQ(b.Cp(x, 0), 0.4 * 68 + 0.6 * 225);
    EXPECT_DOUBLE_EQ(b.Cp(x, 1), 0.4 * 53 + 0.6 * 166);
    EXPECT_DOUBLE_EQ(b.vL(x), 0.4 * 0.0551 + 0.6 * 0.1476);
    // Enthalpy is linear in T and can be inverted exactly: for the liquid, (770 + 56000) / 162.2 =
    // 350.
    for (int phase : {0, 1}) EXPECT_DOUBLE_EQ(b.TfromH(b.H(T, x, phase), x, phase), T);

    // An empty composition has a total slope of 0, so the inversion has nothing to divide by and
    // must still return a finite number.
    const double empty[2] = {0, 0};
    EXPECT_TRUE(std::isfinite(b.TfromH(-5000, empty, 0)));
}

TEST(BasicProperties, RatioCorrelation) {
    const CBasic b = EthaneHeptane();
    const Component& h = b.components[1];
    EXPECT_DOUBLE_EQ(b.K(1, 200, 400), h.Pc / 200 * std::exp(h.a * (1 - h.Tc / 400)));
    // At the critical temperature the exponent is 0 and the ratio reduces to Pc / P = 27.4.
    EXPECT_DOUBLE_EQ(b.K(1, 100, h.Tc), h.Pc / 100);
    // K counts components from 0, so index 2 lies just past the two in the table.
    EXPECT_EQ(b.K(2, 100, 300), 0); // no such component
    // Pressure and temperature are both divisors in the correlation, so a zero in either must not
    // give infinity or nan.
    EXPECT_TRUE(std::isfinite(b.K(0, 0, 300)));
    EXPECT_TRUE(std::isfinite(b.K(0, 100, 0)));

    // Ratios looks at the feed: a component with z = 0 gets the ratio 0, even though K itself
    // would return a positive number for it.
    const double z[2] = {0, 1};
    double K[2];
    b.Ratios(100, 300, z, K);
    EXPECT_EQ(K[0], 0);
    EXPECT_DOUBLE_EQ(K[1], b.K(1, 100, 300));
}

TEST(BasicProperties, Normalise) {
    const CBasic b = Table({Constant("A", 1), Constant("B", 1), Constant("C", 1)});
    double x[3] = {2, -1, 6};
    // The negative entry counts as 0, so the sum is 2 + 6 = 8 and the fractions become 0.25, 0 and
    // 0.75.
    EXPECT_EQ(b.Normalise(x), 8);
    EXPECT_EQ(x[0], 0.25);
    EXPECT_EQ(x[1], 0);
    EXPECT_EQ(x[2], 0.75);

    double zeros[3] = {0, -2, 0};
    // With no positive entry there is nothing to scale by. The result 0 reports that, and the
    // composition becomes equal shares so that later routines still get fractions adding to 1.
    EXPECT_EQ(b.Normalise(zeros), 0);
    for (double v : zeros) EXPECT_DOUBLE_EQ(v, 1.0 / 3);
}

// The result counts from 1, unlike the index K takes, and 0 means not found. A mere beginning of a
// name, such as HEPTAN, must not match.
TEST(BasicProperties, FindComponentIgnoresCase) {
    const CBasic b = EthaneHeptane();
    EXPECT_EQ(b.FindComponent("ethane"), 1);
    EXPECT_EQ(b.FindComponent("Heptane"), 2);
    EXPECT_EQ(b.FindComponent("HEPTAN"), 0);
    EXPECT_EQ(b.FindComponent(""), 0);
}

// ---------------------------------------------------------------------------------------------
// Flashes

TEST(BasicFlash, RachfordRiceOnGivenRatios) {
    const double P = 100; // kPa
    // At 100 kPa the ratios are 1.685, 0.742 and 0.532, and the temperature passed to Flash has no
    // influence on them.
    const CBasic b = Table({Constant("A", 168.5), Constant("B", 74.2), Constant("C", 53.2)});
    const double z[3] = {0.5, 0.3, 0.2};
    // The start is merely a first guess for the vapour fraction, so values on the edges and even
    // below 0 must lead to the same root.
    for (double start : {0.5, 0.0, -1.0, 1.0, 0.99}) {
        double x[3], y[3];
        const double V = b.Flash(P, 350, z, start, x, y);
        EXPECT_NEAR(V, 0.69073026, 1e-8) << "start " << start;
        EXPECT_NEAR(Sum(x, 3), 1, 1e-9);
        EXPECT_NEAR(Sum(y, 3), 1, 1e-9);
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(y[c], b.K(c, P, 350) * x[c]);
    }

    // The phases may be written over the feed.
    double feed[3] = {0.5, 0.3, 0.2}, y[3];
    // Feed and liquid share one array here, so Flash must not depend on a feed value after
    // overwriting it. Afterwards feed holds the liquid, which the next check uses.
    EXPECT_NEAR(b.Flash(P, 350, feed, 0.5, feed, y), 0.69073026, 1e-8);
    EXPECT_NEAR(y[0], 1.685 * feed[0], 1e-12);
}

// One feed for the Rachford-Rice solver; start is the vapour fraction from which the iteration
// begins.
struct PoleCase {
    const char* title;
    std::vector<double> K; // equilibrium ratios, given as Pc / P with a = 0
    std::vector<double> z;
    double start;
};

// A term has its pole where (K - 1) V + 1 = 0. For K = 1e8 that is V = -1e-8, right beside the
// start at 0, while the root of that row is close to 0.6. For K = 0 the pole is exactly at V = 1.
TEST(BasicFlash, FeedsNearAPoleFindTheRoot) {
    // Very small or very large ratios put a pole of the Rachford-Rice sum just outside 0..1,
    // where the plain iteration stalls on tiny steps or divides by zero.
    const PoleCase rows[] = {
        {"heavy trace", {604.042, 0.853208, 3.30578e-15}, {0.415047, 0.55458, 0.030373}, 0.138},
        {"non-volatile", {3.43726, 0.0104027, 0}, {0.430981, 0.0336069, 0.535412}, 0.999994},
        {"non-volatile from liquid", {290.578, 0.00394275, 0}, {0.864, 0.025, 0.111}, 0},
        {"very light from liquid", {1e8, 0.5}, {0.3, 0.7}, 0},
    };
    const double P = 100;
    for (const PoleCase& row : rows) {
        std::vector<Component> components;
        // Multiplying by P undoes the division in the correlation, so the table returns the ratios
        // of the row.
        for (double K : row.K) components.push_back(Constant("C", K * P));
        const CBasic b = Table(components);
        const int n = b.NC;
        // The reference root uses the ratios of the row directly, so an error in CBasic cannot
        // cancel out of the comparison.
        const double root = Bisect(
            [&](double V) {
                double f = 0;
                for (int c = 0; c < n; ++c)
                    f += row.z[c] * (row.K[c] - 1) / ((row.K[c] - 1) * V + 1);
                return f;
            },
            0, 1);
        double x[3], y[3];
        EXPECT_NEAR(b.Flash(P, 300, row.z.data(), row.start, x, y), root, 1e-7) << row.title;
        EXPECT_NEAR(Sum(x, n), 1, 1e-6) << row.title;
        EXPECT_NEAR(Sum(y, n), 1, 1e-6) << row.title;
    }
}

TEST(BasicFlash, EthaneHeptaneAgainstBisection) {
    const CBasic b = EthaneHeptane();
    const double P = 100, T = 300; // kPa, K
    // Bisect needs a root inside 0..1. The leanest feed has sum z K of about 2.27 and the richest
    // has sum z / K of about 1.24; both exceed 1, so the feeds split into two phases.
    for (double z0 : {0.05, 0.3, 0.6, 0.9}) {
        const double z[2] = {z0, 1 - z0};
        const double expected = Bisect([&](double V) { return RachfordRice(b, z, P, T, V); }, 0, 1);
        double x[2], y[2];
        EXPECT_NEAR(b.Flash(P, T, z, 0.5, x, y), expected, 1e-9) << "z0 " << z0;
        EXPECT_NEAR(x[0] + x[1], 1, 1e-9);
        EXPECT_NEAR(y[0] + y[1], 1, 1e-9);
    }
}

TEST(BasicFlash, SinglePhaseBoundariesAndAbsentComponents) {
    const double P = 100;
    // K = (1.5, 0.5) and K = (1.5, 0.5) with other feeds: sums that are exactly 1.
    const CBasic b = Table({Constant("A", 150), Constant("B", 50), Constant("HEAVY", 1e6)});
    double x[3], y[3];

    // 0.5 * 1.5 + 0.5 * 0.5 = 1 puts the feed exactly at its bubble point. The liquid is the feed
    // itself and the first vapour holds 0.75 of A.
    const double bubble[3] = {0.5, 0.5, 0}; // sum z K = 1
    EXPECT_EQ(b.Flash(P, 300, bubble, 0.5, x, y), 0);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(y[0], 0.75);
    EXPECT_EQ(y[2], 0);

    // 0.75 / 1.5 + 0.25 / 0.5 = 1 is the dew point. V must be exactly 1 here, with the vapour
    // equal to the feed and 0.5 of A in the first liquid.
    const double dew[3] = {0.75, 0.25, 0}; // sum z / K = 1
    EXPECT_EQ(b.Flash(P, 300, dew, 0.5, x, y), 1);
    EXPECT_EQ(y[1], 0.25);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(x[2], 0);

    // A component absent from the feed changes nothing, however volatile.
    const CBasic two = Table({Constant("A", 168.5), Constant("B", 53.2)});
    // X stands in the middle, so B moves from index 1 to index 2. Exact equality below requires
    // that the absent component leaves even the rounding unchanged.
    const CBasic three = Table({Constant("A", 168.5), Constant("X", 1e6), Constant("B", 53.2)});
    const double z2[2] = {0.5, 0.5}, z3[3] = {0.5, 0, 0.5};
    double x2[2], y2[2];
    const double V = two.Flash(P, 300, z2, 0.5, x2, y2);
    EXPECT_EQ(three.Flash(P, 300, z3, 0.5, x, y), V);
    EXPECT_EQ(x[1], 0);
    EXPECT_EQ(y[1], 0);
    EXPECT_EQ(y[2], y2[1]);
    EXPECT_EQ(three.H2(P, 300, z3, V), two.H2(P, 300, z2, V));
}

TEST(BasicFlash, TwoPhaseEnthalpy) {
    const CBasic b = EthaneHeptane();
    const double z[2] = {0.3, 0.7}, P = 100, T = 300;
    // A vapour fraction of 0 or below gives the enthalpy of the feed as liquid, and 1 gives it as
    // vapour.
    EXPECT_EQ(b.H2(P, T, z, 0), b.H(T, z, 0));
    EXPECT_EQ(b.H2(P, T, z, -0.5), b.H(T, z, 0));
    EXPECT_EQ(b.H2(P, T, z, 1), b.H(T, z, 1));
    double x[2], y[2];
    // This feed is split with V near 0.31, so the weighted sum below really mixes a liquid and a
    // vapour part.
    const double V = b.Flash(P, T, z, 0.5, x, y);
    ASSERT_GT(V, 0);
    ASSERT_LT(V, 1);
    EXPECT_NEAR(b.H2(P, T, z, V), (1 - V) * b.H(T, x, 0) + V * b.H(T, y, 1), 1e-6);
}

// One saturation point to recover; dew is 0 for the bubble point and 1 for the dew point, and it
// is passed on to BubbleDew.
struct PointCase {
    const char* title;
    int dew;
    double z0;
    double T;     // K, the point the pressure is computed for
    double start; // K, start of BubbleDew
};

// K is inversely proportional to P, so the saturation pressure at a chosen T has a closed form
// from ratios taken at P = 1. BubbleDew gets that pressure and must find T again, also from starts
// far away.
TEST(BasicFlash, BubbleAndDewPointsMatchClosedForms) {
    const CBasic b = EthaneHeptane();
    const PointCase rows[] = {
        {"bubble", 0, 0.3, 320, 300},
        {"bubble, start out of range", 0, 0.3, 320, 5},
        {"bubble lean", 0, 0.02, 450, 2000},
        {"dew", 1, 0.3, 420, 300},
        {"dew, start out of range", 1, 0.3, 420, 1500},
        {"dew rich", 1, 0.9, 280, 400},
    };
    for (const PointCase& row : rows) {
        const double z[2] = {row.z0, 1 - row.z0};
        double P = 0;
        if (row.dew == 0) {
            // The bubble pressure makes sum z K equal to 1.
            for (int c = 0; c < 2; ++c) P += z[c] * Ratio(b.components[c], 1, row.T);
        } else {
            // The dew pressure makes sum z / K equal to 1.
            double inverse = 0;
            for (int c = 0; c < 2; ++c) inverse += z[c] / Ratio(b.components[c], 1, row.T);
            P = 1 / inverse;
        }
        double out[2];
        EXPECT_NEAR(b.BubbleDew(P, z, row.start, out, row.dew), row.T, 1e-3) << row.title;
        // out receives the composition of the phase that is just appearing: vapour at a bubble
        // point, liquid at a dew point.
        EXPECT_NEAR(out[0] + out[1], 1, 1e-5) << row.title;
    }
}

TEST(BasicFlash, BubbleDewEndsWithNormalisedCompositionWithoutSolution) {
    // a = 0: no temperature dependence, so nothing converges; the 50 steps end normalised.
    const CBasic b = Table({Constant("A", 300), Constant("B", 100), Constant("C", 1)});
    const double z[3] = {0.5, 0.5, 0};
    double out[3];
    const double T = b.BubbleDew(100, z, 350, out, 0);
    EXPECT_TRUE(std::isfinite(T));
    // The ratios are 3 and 1, so z K gives 1.5 and 0.5. Their sum is 2 at any temperature, and
    // dividing by it leaves 0.75 and 0.25.
    EXPECT_DOUBLE_EQ(out[0], 0.75);
    EXPECT_DOUBLE_EQ(out[1], 0.25);
    EXPECT_EQ(out[2], 0);
}

// The last argument selects the phase asked about. The result is 2 when the state lies wholly in
// that phase, 1 on its boundary and 0 otherwise.
TEST(BasicFlash, SinglePhaseClassifiesStates) {
    const CBasic b = EthaneHeptane();
    const double z[2] = {0.3, 0.7}, P = 100;
    EXPECT_EQ(b.SinglePhase(P, b.H(180, z, 0), z, 0), 2); // subcooled liquid
    EXPECT_EQ(b.SinglePhase(P, b.H(180, z, 0), z, 1), 0);
    EXPECT_EQ(b.SinglePhase(P, b.H(600, z, 1), z, 1), 2); // superheated vapour
    EXPECT_EQ(b.SinglePhase(P, b.H(600, z, 1), z, 0), 0);
    // An enthalpy with half the feed evaporated belongs to neither single phase.
    EXPECT_EQ(b.SinglePhase(P, b.H2(P, 330, z, 0.5), z, 0), 0);
    EXPECT_EQ(b.SinglePhase(P, b.H2(P, 330, z, 0.5), z, 1), 0);

    const CBasic flat = Table({Constant("A", 150), Constant("B", 50)});
    const double bubble[2] = {0.5, 0.5}; // sum z K = 1 at any T
    EXPECT_EQ(flat.SinglePhase(100, 1000, bubble, 0), 1);
}

// A round trip: Flash and H2 turn a known temperature into an enthalpy, and PHFlash must recover
// both the temperature and the vapour fraction from it.
TEST(BasicFlash, PHFlashInvertsTwoPhaseEnthalpy) {
    const CBasic b = EthaneHeptane();
    const double P = 100;
    for (double z0 : {0.3, 0.6}) {
        const double z[2] = {z0, 1 - z0};
        for (double T0 : {290.0, 310.0, 330.0}) {
            double x[2], y[2];
            const double V0 = b.Flash(P, T0, z, 0.5, x, y);
            // The feed has to be split at T0, because in a single phase the recovered V would show
            // nothing about the two-phase solution.
            ASSERT_GT(V0, 0);
            ASSERT_LT(V0, 1);
            const double H = b.H2(P, T0, z, V0);
            for (double Vstart : {0.2, 0.8}) {
                // V is both the start value and a result, so each run needs its own copy.
                double V = Vstart;
                const double T = b.PHFlash(P, H, z, 500, V, x, y);
                EXPECT_NEAR(T, T0, 1e-6) << z0 << " " << T0 << " " << Vstart;
                EXPECT_NEAR(V, V0, 1e-8) << z0 << " " << T0 << " " << Vstart;
                EXPECT_NEAR(x[0] + x[1], 1, 1e-9);
                EXPECT_NEAR(y[0] + y[1], 1, 1e-9);
            }
        }
    }
}

TEST(BasicFlash, PHFlashSinglePhase) {
    const CBasic b = EthaneHeptane();
    const double z[2] = {0.3, 0.7}, P = 100;
    // phase selects the enthalpy line and is also the V expected at the end: 0 for the cold
    // liquid, 1 for the hot vapour.
    for (const auto& [phase, T0] : {std::pair{0, 180.0}, std::pair{1, 650.0}}) {
        for (double Vstart : {0.1, 0.9}) {
            double V = Vstart, x[2], y[2];
            EXPECT_DOUBLE_EQ(b.PHFlash(P, b.H(T0, z, phase), z, 300, V, x, y), T0);
            EXPECT_EQ(V, phase);
            // In a single phase the composition is that of the feed, and this is checked on an
            // element of x and of y whichever phase is present.
            EXPECT_EQ(x[0], z[0]);
            EXPECT_EQ(y[1], z[1]);
        }
    }
}

// TatV takes the vapour fraction and returns the temperature, with V = 0 the bubble point and V =
// 1 the dew point. The result is checked by putting it back into the independent sum; the starts
// include 0, which is no usable temperature.
TEST(BasicFlash, TatVSolvesRachfordRice) {
    const CBasic b = EthaneHeptane();
    const double P = 100;
    for (double z0 : {0.05, 0.5, 0.95}) {
        const double z[2] = {z0, 1 - z0};
        for (double V : {0.0, 1e-6, 0.3, 0.7, 0.999999, 1.0}) {
            for (double start : {150.0, 300.0, 900.0, 0.0}) {
                double x[2], y[2];
                const double T = b.TatV(P, V, z, start, x, y);
                EXPECT_NEAR(RachfordRice(b, z, P, T, V), 0, 1e-10)
                    << z0 << " V " << V << " from " << start;
                EXPECT_NEAR(x[0] + x[1], 1, 1e-9);
                EXPECT_NEAR(y[0] + y[1], 1, 1e-9);
            }
        }
    }
}

TEST(BasicFlash, TatVStaysFiniteWithoutSolution) {
    // Hydrogen with a heavy oil splits over a very wide range; far above every critical
    // pressure no split exists at any temperature.
    const CBasic b = Table({Wilson("H2", 2, 0.028, 33.2, 1297, -0.22, 0, 30, 900, 29),
                            Wilson("OIL", 400, 0.5, 850, 1200, 1.1, -3e5, 600, -2e5, 450)});
    const double z[2] = {0.01, 0.99};
    for (double P : {10.0, 1000.0, 1e7}) {
        for (double V : {0.0, 0.5, 1.0}) {
            double x[2], y[2];
            const double T = b.TatV(P, V, z, 300, x, y);
            // No root is compared here; the temperature must stay within 1 to 10000 K whether or
            // not the iteration converges.
            EXPECT_TRUE(std::isfinite(T) && T >= 1 && T <= 1e4) << P << " " << V;
            EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(y[1])) << P << " " << V;
        }
    }
}

} // namespace
} // namespace kestro
