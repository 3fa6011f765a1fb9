/*
 * Loads small pm.dat texts through ReadTopology and checks the resulting unit, stream and type
 * tables, the pmpm.out listing and the message of each rejected input. The fixture owns a
 * temporary model folder and a fresh Model; Load writes the text, runs the reader and returns its
 * error text. The last tests pass the loaded topology on to AttachFamilies, which hands each
 * type's units to the family in that type's slot. Units, streams and types are numbered from 1,
 * and 0 stands for the environment or for nothing found.
 */
#include "engine/core/topology.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/tests/temp_model.h"
#include "engine/core/tokens.h"
#include "engine/core/unit.h"

namespace kestro {
namespace {

using testing_support::LoadErrorText;
using testing_support::TempModel;

class TopologyTest : public testing::Test {
protected:
    void SetUp() override {
        // The reader finds its input through the model itself, so folder and file name must be set
        // before ReadTopology runs.
        m->sys.modelDir = model.dir();
        CopyName(m->sys.fileNames[kProcessFile].data(), 32, "pm.dat");
    }
    // Returns the message of the LoadError, or "(no error)" when the load succeeds. Each call
    // replaces pm.dat but keeps the same Model.
    std::string Load(const std::string& text) {
        model.Write("pm.dat", text);
        return LoadErrorText([&] { ReadTopology(*m); });
    }
    const StreamRecord& Stream(const char* name) const {
        return m->streams[m->streams.FindStream(name)];
    }
    // The signed stream numbers of a unit in file order: positive flows in, negative flows out.
    std::vector<int> StreamList(int unit) const {
        const TopologyUnit& u = m->sys.units[unit];
        return {u.streams, u.streams + u.streamCount};
    }

    TempModel model;
    std::unique_ptr<Model> m = std::make_unique<Model>();
};

// n unit lines of `keyword` with one fresh stream each, named from `prefix`.
std::string Units(const std::string& keyword, int n, const std::string& prefix) {
    std::string text;
    // Units("DTANK", 2, "d") gives the lines "DTANK d1 +ds1" and "DTANK d2 +ds2". Calls with
    // different prefixes share no names, so no duplicate error comes before the one under test.
    for (int i = 1; i <= n; ++i)
        text += keyword + " " + prefix + std::to_string(i) + " +" + prefix + "s" +
                std::to_string(i) + "\n";
    return text;
}

// StreamWords("s", 2) gives " +s1 +s2", inflows only, with a leading blank so that it can follow a
// unit name directly.
std::string StreamWords(const std::string& prefix, int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += " +" + prefix + std::to_string(i);
    return text;
}

// One rejected input: the test name, the text of pm.dat and the complete expected message.
struct TopologyError {
    std::string name;
    std::string text;
    std::string message;
};

class TopologyErrors : public TopologyTest, public testing::WithParamInterface<TopologyError> {};

TEST_P(TopologyErrors, EndTheLoadWithTheirMessage) {
    EXPECT_EQ(Load(GetParam().text), GetParam().message);
}

// The limit cases go just past their limits: 65 streams on one unit against 64, and 250 + 251 =
// 501 units against 500. Line numbers in the messages count title, comment and empty lines too.
// Names match without regard to case, and the message quotes the later spelling, as in the case
// with -a and -A.
INSTANTIATE_TEST_SUITE_P(
    Topology, TopologyErrors,
    testing::ValuesIn(std::vector<TopologyError>{
        {"UnknownKeyword", "/ c\ntitle\n\nnode N1 +a -b\n",
         "文件pm.dat中种类名称错误:node(第4行)!"},
        {"TooManyStreams", "t\nDTANK D1" + StreamWords("s", 65) + "\n",
         "文件pm.dat(第2行)中D1(DTANK)的物流数目大于UNIT_STRM(64)"},
        {"NodeOutflowFirst", "t\nNODE N1 -a +b\n",
         "文件pm.dat(第2行)中N1的物流顺序错误!\n正确顺序应当是: NODE N1 +流入物流 -流出物流 ..."},
        {"NodeSingleStream", "t\n/ x\nNODE N1 +a\n",
         "文件pm.dat(第3行)中N1的物流顺序错误!\n正确顺序应当是: NODE N1 +流入物流 -流出物流 ..."},
        {"NameTwiceAcrossCase", "t\nDTANK D1 +a\nATANK d1 -b\n",
         "文件pm.dat(第3行)中对d1进行了多次定义!"},
        {"TooManyUnits", "t\n" + Units("DTANK", 250, "d") + Units("ATANK", 251, "a"),
         "文件pm.dat中设备种类数目大于>MAX_UNIT(500)!"},
        {"TooManyStreamsInAll",
         [] {
             // 19 units of 64 streams make 1216, over the total of 1200, while 18 units would make
             // only 1152. Each line stays at the per-unit limit, so that error cannot come first.
             std::string text = "t\n";
             for (int u = 1; u <= 19; ++u)
                 text += "DTANK D" + std::to_string(u) +
                         StreamWords("u" + std::to_string(u) + "_", 64) + "\n";
             return text;
         }(),
         "物流数目大于MAX_STRM(1200)!"},
        {"StreamWithoutSign", "t\nDTANK D1 +a xb\n", "文件pm.dat中的物流(xb)前没有'+/-'!"},
        {"OutOfTwoUnits", "t\nDTANK D1 -a\nATANK A1 +b -A\n", "文件pm.dat中的物流A来自两个设备!"},
        {"OutTwiceOnOneLine", "t\nDTANK D1 -a -a\n", "文件pm.dat中的物流a来自两个设备!"},
        {"IntoTwoUnits", "t\nDTANK D1 +a\nATANK A1 +a\n", "文件pm.dat中的物流a进入两个设备!"},
        {"UnitNameTooLong", "t\nDTANK ABCDEFGHIJKLM +a\n",
         "文件pm.dat(第2行)中的名字ABCDEFGHIJKLM太长(最多12个字符)!"},
        {"StreamNameTooLong", "t\nDTANK D1 +a -ABCDEFGHIJKLMNOP\n",
         "文件pm.dat(第2行)中的名字ABCDEFGHIJKLMNOP太长(最多15个字符)!"},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(TopologyTest, MissingFileIsReported) {
    // Calls the reader directly, since Load would create the file.
    EXPECT_EQ(LoadErrorText([&] { ReadTopology(*m); }), "无法打开文件pm.dat!");
}

TEST_F(TopologyTest, LongestNamesFit) {
    // 12 characters for a unit and 15 for a stream are the longest accepted; the error cases above
    // use one more.
    ASSERT_EQ(Load("t\nDTANK ABCDEFGHIJKL +a -ABCDEFGHIJKLMNO\n"), "(no error)");
    EXPECT_STREQ(m->sys.units[1].name, "ABCDEFGHIJKL");
    EXPECT_STREQ(m->streams[2].name, "ABCDEFGHIJKLMNO");
}

TEST_F(TopologyTest, BuildsUnitsStreamsAndTypeLists) {
    // Comment lines before the title are skipped, and the first other line is the title, inner
    // blanks kept. Reading stops at $END, so the unit named after does not count. Units are
    // numbered N1 = 1, Drum-1 = 2, N2 = 3, since the one without streams takes no number.
    ASSERT_EQ(Load("/ plant\n"
                   "Demo plant  title\n"
                   "NODE N1 +feed -s1\n"
                   "DTANK Drum-1 +S1 -prod\t-vap +REC -rec\n"
                   "ATANK empty\n" // no streams: skipped, the unit does not exist
                   "/ comment\n"
                   "NODE N2 +x -y\n"
                   "$END\n"
                   "DTANK after +z\n"),
              "(no error)");
    const CSys& sys = m->sys;
    EXPECT_STREQ(sys.title, "Demo plant  title");
    ASSERT_EQ(sys.unitCount, 3);
    EXPECT_STREQ(sys.units[2].name, "Drum-1");
    EXPECT_EQ(sys.units[2].type, 7);
    // The position counts within the type: N2 is unit 3 of the plant but the second NODE.
    // typeIndex leads back from type and position to the unit number, so typeIndex[1][2] is 3.
    EXPECT_EQ(sys.units[3].position, 2);
    EXPECT_EQ(sys.typeCounters[1], 2);
    EXPECT_EQ(sys.typeCounters[7], 1);
    EXPECT_EQ(sys.typeCounters[11], 0);
    EXPECT_EQ(sys.typeIndex[1][1], 1);
    EXPECT_EQ(sys.typeIndex[1][2], 3);
    EXPECT_EQ(sys.typeIndex[7][1], 2);
    EXPECT_EQ(sys.FindUnit("empty"), 0);

    ASSERT_EQ(m->streams.count, 7);
    // Streams are numbered at first mention: feed 1, s1 2, prod 3, vap 4, REC 5. +S1 finds stream
    // 2 again despite its case, and +REC -rec is one stream that leaves and re-enters the same
    // unit.
    EXPECT_EQ(StreamList(2), (std::vector<int>{2, -3, -4, 5, -5}));
    EXPECT_STREQ(m->streams[2].name, "s1"); // named at its first mention
    const struct {
        const char* name;
        int from, to;
    } expected[] = {{"feed", 0, 1}, {"s1", 1, 2}, {"prod", 2, 0}, {"vap", 2, 0},
                    {"rec", 2, 2},  {"x", 0, 3},  {"y", 3, 0}};
    // The lookup ignores case as well: "rec" finds the stream stored as REC. A 0 in from or to is
    // the environment.
    for (const auto& e : expected) {
        EXPECT_EQ(Stream(e.name).from, e.from) << e.name;
        EXPECT_EQ(Stream(e.name).to, e.to) << e.name;
    }
}

TEST_F(TopologyTest, WritesTheListing) {
    ASSERT_EQ(Load("Demo plant  title\n"
                   "NODE N1 +feed -s1\n"
                   "DTANK Drum-1 +s1 -prod -vap +REC -rec\n"),
              "(no error)");
    // The listing prints stored names, so -rec appears as -REC, and shows the environment as
    // ENVIRO. The comparison is byte for byte, including padding blanks and the missing newline
    // after $END.
    EXPECT_EQ(TempModel::Read(model.dir() / "pmpm.out"),
              "\nDemo plant  title\n\n"
              "  NODE N1            +feed       -s1        \n"
              " DTANK Drum-1        +s1         -prod       -vap        +REC        -REC       \n"
              "$STREAM\n"
              "   1             feed      from        ENVIRO   to             N1\n"
              "   2               s1      from            N1   to         Drum-1\n"
              "   3             prod      from        Drum-1   to         ENVIRO\n"
              "   4              vap      from        Drum-1   to         ENVIRO\n"
              "   5              REC      from        Drum-1   to         Drum-1\n"
              "$END");
}

// Records the attach calls it gets.
class RecordingFamily : public CUnit {
public:
    RecordingFamily(Model& model, int type, std::vector<int>& order)
        : CUnit(model, type), order_(order) {}
    void ReadParameters(TokenReader&, std::uint8_t*) override {}
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex, CReg* r,
                CManu* mo, CGaug* g) override {
        // Records the call first, then lets the base class do the real attach, so counts and names
        // can be checked too.
        order_.push_back(type());
        CUnit::Attach(topology, unitIndex, r, mo, g);
    }
    using CUnit::units;

private:
    // Shared by all families of the test, so the order across families is visible; the vector must
    // outlive them.
    std::vector<int>& order_;
};

TEST_F(TopologyTest, AttachFamiliesInTypeOrder) {
    // The SHEXC unit comes first in the file although its type, 33, is higher than DTANK's 7, so
    // file order and type order differ.
    ASSERT_EQ(Load("t\nSHEXC H1 +a -b\nDTANK D1 +b -c\nDTANK D2 +c\n"), "(no error)");
    std::vector<int> order;
    // Owns the families; the array below only holds plain pointers to them, with slot 0 left null
    // because types start at 1.
    std::vector<std::unique_ptr<RecordingFamily>> owned;
    std::array<CUnit*, kTypeCount + 1> families{};
    for (int type = 1; type <= kTypeCount; ++type) {
        owned.push_back(std::make_unique<RecordingFamily>(*m, type, order));
        families[type] = owned.back().get();
    }
    AttachFamilies(*m, families, nullptr, nullptr, nullptr);

    // Types without units are attached as well, so the expected order is simply 1 to kTypeCount.
    std::vector<int> expected;
    for (int type = 1; type <= kTypeCount; ++type) expected.push_back(type);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(families[7]->count, 2);
    EXPECT_EQ(families[7]->unitName(2), "D2");
    // H1 is unit 1 and D1 unit 2, so the second DTANK has topology number 3.
    EXPECT_EQ(families[7]->topologyNumber(2), 3);
    EXPECT_EQ(families[33]->count, 1);
    EXPECT_EQ(families[1]->count, 0);
}

TEST_F(TopologyTest, AttachWithoutAFamilyForAUsedTypeIsAnError) {
    ASSERT_EQ(Load("t\nDTANK D1 +b -c\n"), "(no error)");
    // All slots are null, yet only the type that has a unit leads to the error, which names that
    // unit.
    std::array<CUnit*, kTypeCount + 1> families{};
    EXPECT_EQ(LoadErrorText([&] { AttachFamilies(*m, families, nullptr, nullptr, nullptr); }),
              "设备D1的种类DTANK尚无模型!");
}

} // namespace
} // namespace kestro
