// Model loading by the document: the order of the loaders, the state after the load, and the
// load errors that end the engine.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/app.h"
#include "engine/core/load_error.h"
#include "engine/core/tests/doc_test_support.h"

namespace kestro {
namespace {

using testing_support::DocTest;
using testing_support::Patch;
using testing_support::WriteText;

// Loads a small plant through the document and checks what the load leaves behind, when it asks
// for a port, and which message ends it when the model is broken. A test first changes the model
// folder, the environment or the document's fields and only then loads, since the result is judged
// by what the loaders found. Tests that must act between creation and load, or catch the error,
// call MakeDoc and then LoadModel themselves; the others use LoadDoc. The parameterised suites
// take their cases from row tables, and the last test runs the whole program in a child process.
class DocLoadTest : public DocTest {};

TEST_F(DocLoadTest, LoadsTheTestPlant) {
    CKestroDoc& doc = LoadDoc();
    const CSys& sys = doc.model.sys;
    EXPECT_STREQ(sys.title, "Doc test plant");
    // The load leaves the process inside the model folder, so relative file names resolve there
    // from then on.
    EXPECT_EQ(std::filesystem::current_path(), sys.modelDir);
    EXPECT_EQ(sys.modelDir, start_ / "user");
    EXPECT_EQ(doc.model.basic.NC, 2);
    EXPECT_EQ(sys.unitCount, 3);
    // The three units fall into three families, one each, which adds up to the unitCount of 3
    // above.
    EXPECT_EQ(doc.families[UnitFamilies::TypeOf("PNODE")].count, 1);
    EXPECT_EQ(doc.families[UnitFamilies::TypeOf("NODE")].count, 1);
    EXPECT_EQ(doc.families[UnitFamilies::TypeOf("TYPE20")].count, 1);
    EXPECT_EQ(doc.elements.valves.count, 4);
    EXPECT_EQ(doc.elements.regulators.count, 2);
    EXPECT_EQ(doc.elements.gauges.count, 3);
    EXPECT_EQ(doc.measurement.wires().size(), 5u);
    EXPECT_EQ(doc.elements.manuals.count, 1);
    EXPECT_EQ(doc.elements.switches.count, 2);
    ASSERT_EQ(doc.model.streams.count, 5);
    // Stream records count from 1, so the upper bound is inclusive. No flow is set before the
    // first step.
    for (int k = 1; k <= doc.model.streams.count; ++k)
        EXPECT_EQ(doc.model.streams[k].F, 0) << doc.model.streams[k].name;
    EXPECT_EQ(doc.debug.autosaveInterval, 3600);
    EXPECT_EQ(doc.debug.timerInterval, 10);
    EXPECT_EQ(sys.tickCount, 0u);
    EXPECT_EQ(doc.port, 8001);
    EXPECT_EQ(portQuestions, 0);
    // The listings are written into the model folder.
    EXPECT_TRUE(std::filesystem::exists(ModelFile("pmpm.out")));
    EXPECT_TRUE(std::filesystem::exists(ModelFile("strm.out")));
}

TEST_F(DocLoadTest, ModelFolderIsFoundWhateverItsCase) {
    std::filesystem::rename(start_ / "user", start_ / "USER");
    CKestroDoc& doc = LoadDoc();
    // The folder's name as it stands on disk is kept, not the lower-case spelling, so later paths
    // built from modelDir still match.
    EXPECT_EQ(doc.model.sys.modelDir, start_ / "USER");
    EXPECT_STREQ(doc.model.sys.title, "Doc test plant");
}

TEST_F(DocLoadTest, SwitchesAreAttachedBeforeTheUnitFileIsRead) {
    // XS3 sets HV3's first passage flag from its initial value (1); a 0 closes the valve.
    Patch(ModelFile("doc.unt"), "S   XS3  HV3         0      1", "S   XS3  HV3         0      0");
    CKestroDoc& doc = LoadDoc();
    const int hv3 = doc.elements.valves.Find("HV3");
    // ASSERT ends the test here, because a name that was not found must not be used as an index
    // below.
    ASSERT_GT(hv3, 0);
    EXPECT_EQ(doc.elements.valves[hv3].p[0], 0);
    // Reading back through the switch must give the same 0, which shows that both ends refer to
    // one flag.
    EXPECT_EQ(doc.elements.switches.Read(doc.elements.switches.Find("XS3")), 0);
}

struct PortRow {
    const char* name;
    // 0 stands for no port given.
    int commandLinePort;
    // What the dialog returns if it is asked; nullopt is a cancelled dialog.
    std::optional<int> answer;
    int questions;
    int port;
};

// In the "given" row an answer of 8500 is ready but must stay unused: the port remains 8001 with
// no question. In "asked", port 0 leads to one question and 8500. In "cancelled" the load still
// completes, with the port left at 0.
class DocPortTest : public DocTest, public ::testing::WithParamInterface<PortRow> {};

TEST_P(DocPortTest, PortDialogOnlyWithoutPort) {
    const PortRow& row = GetParam();
    CKestroDoc& doc = MakeDoc();
    // The port has to be set between creation and load, as LoadModel decides by it whether to ask.
    doc.port = row.commandLinePort;
    portAnswer = row.answer;
    doc.LoadModel();
    EXPECT_EQ(portQuestions, row.questions);
    EXPECT_EQ(doc.port, row.port);
}

INSTANTIATE_TEST_SUITE_P(Ports, DocPortTest,
                         ::testing::Values(PortRow{"given", 8001, 8500, 0, 8001},
                                           PortRow{"asked", 0, 8500, 1, 8500},
                                           PortRow{"cancelled", 0, std::nullopt, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Declared ahead because the row's function takes the fixture by reference while the fixture needs
// the row as its parameter type.
class DocLoadErrorTest;

// A broken model: what is changed, and the message that ends the load (UTF-8).
struct LoadErrorRow {
    const char* name;
    std::function<void(DocLoadErrorTest&)> breakModel;
    const char* message;
};

// The helpers are public because the rows' lambdas call them from outside the class.
class DocLoadErrorTest : public DocTest, public ::testing::WithParamInterface<LoadErrorRow> {
public:
    void Break(const std::string& file, const std::string& from, const std::string& to) {
        Patch(ModelFile(file), from, to);
    }
    void Replace(const std::string& file, const std::string& text) {
        WriteText(ModelFile(file), text);
    }
    void RemoveModelFolder() { std::filesystem::remove_all(start_ / "user"); }
    // Something that is no regular file in the place of a model file.
    void MakeFifo(const std::string& file) {
        // The regular file has to go first: mkfifo fails on a path that exists.
        std::filesystem::remove(ModelFile(file));
        ASSERT_EQ(::mkfifo(ModelFile(file).c_str(), 0600), 0);
    }
    void MakeFolder(const std::string& file) {
        std::filesystem::remove(ModelFile(file));
        std::filesystem::create_directory(ModelFile(file));
    }
    void MakeLink(const std::string& file, const std::string& target) {
        // The target is stored as given, so it may lie outside the model folder, as /dev/zero
        // does.
        std::filesystem::remove(ModelFile(file));
        std::filesystem::create_symlink(target, ModelFile(file));
    }
};

TEST_P(DocLoadErrorTest, EndsWithTheMessage) {
    const LoadErrorRow& row = GetParam();
    row.breakModel(*this);
    CKestroDoc& doc = MakeDoc();
    try {
        doc.LoadModel();
        // FAIL records the failure and returns without throwing, so the handler below sees only
        // errors from the load.
        FAIL() << "the load went through";
    } catch (const LoadError& e) {
        // The error text is GBK and the rows are UTF-8, so it is converted before the whole text
        // is compared.
        EXPECT_EQ(platform::GbkToUtf8(e.what()), row.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, DocLoadErrorTest,
    ::testing::Values(
        LoadErrorRow{"NoModelFolder", [](DocLoadErrorTest& t) { t.RemoveModelFolder(); },
                     "在pmdata01.idx.中缺少Basic"},
        LoadErrorRow{"IndexBeforeEverything",
                     [](DocLoadErrorTest& t) {
                         // The order rows plant two faults, one in each of two loading stages. The
                         // message must be that of the earlier stage, so swapping two loaders
                         // changes the text and fails the row. Here the missing index entry wins
                         // over the cut-down doc.bas.
                         t.Break("pmdata01.idx", "Stream   = doc.str", "");
                         t.Replace("doc.bas", "1\n");
                     },
                     "在pmdata01.idx.中缺少Stream"},
        LoadErrorRow{"PropertiesBeforeTopology",
                     [](DocLoadErrorTest& t) {
                         // The changed count gives the 3 in the message, against the plant's 2
                         // components; the bad type name in doc.prc must not be reached.
                         t.Break("doc.bas", "2\n", "3\n");
                         t.Break("doc.prc", "NODE   MX1", "NODX   MX1");
                     },
                     "文件doc.bas中组分数目不匹配(3 或 2)!"},
        LoadErrorRow{"TopologyBeforeStreams",
                     [](DocLoadErrorTest& t) {
                         t.Break("doc.prc", "NODE   MX1", "NODX   MX1");
                         t.Break("doc.str", "OUT   80", "XOUT  80");
                     },
                     "文件doc.prc中种类名称错误:NODX(第4行)!"},
        LoadErrorRow{"StreamsBeforeUnitFile",
                     [](DocLoadErrorTest& t) {
                         t.Break("doc.str", "OUT   80", "XOUT  80");
                         t.Break("doc.unt", "V   V2 ", "V   W2 ");
                     },
                     "文件doc.str中物流XOUT名字错误!"},
        LoadErrorRow{"UnitFile",
                     [](DocLoadErrorTest& t) { t.Break("doc.unt", "N   MX1  1\n", ""); },
                     "设备[2] MX1 未在文件doc.unt中定义"},
        // Only regular files are read, never through a link: the rest is refused at once
        // instead of hanging or reading for ever.
        LoadErrorRow{"FifoAsTopology", [](DocLoadErrorTest& t) { t.MakeFifo("doc.prc"); },
                     "无法打开文件doc.prc!"},
        LoadErrorRow{"FifoAsIndex", [](DocLoadErrorTest& t) { t.MakeFifo("pmdata01.idx"); },
                     "无法打开文件pmdata01.idx!"},
        LoadErrorRow{"EndlessDeviceAsIndex",
                     [](DocLoadErrorTest& t) { t.MakeLink("pmdata01.idx", "/dev/zero"); },
                     "无法打开文件pmdata01.idx!"},
        LoadErrorRow{"FolderAsUnitFile", [](DocLoadErrorTest& t) { t.MakeFolder("doc.unt"); },
                     "无法打开文件doc.unt!"},
        // An optional file that is there but cannot be read is no absent file.
        LoadErrorRow{"FolderAsWiring", [](DocLoadErrorTest& t) { t.MakeFolder("wiring.dat"); },
                     "无法打开文件wiring.dat!"},
        LoadErrorRow{"FifoAsFaults", [](DocLoadErrorTest& t) { t.MakeFifo("faults.dat"); },
                     "无法打开文件faults.dat!"},
        LoadErrorRow{"FifoAsRuleFile", [](DocLoadErrorTest& t) { t.MakeFifo("doc.tab"); },
                     "无法打开文件doc.tab!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A working disk whose folder does not exist would drop every command and the score sheet
// without a word: the load ends naming it.
TEST_F(DocLoadTest, MissingWorkingDiskEndsTheLoad) {
    // Nothing creates this folder, and the variable naming it is set before the document is made.
    const std::string missing = (root_ / "no-such-disk").string();
    ::setenv("KESTRO_DRIVES", ("D=" + missing).c_str(), 1);
    CKestroDoc& doc = MakeDoc();
    try {
        doc.LoadModel();
        FAIL() << "the load went through";
    } catch (const LoadError& e) {
        const std::string text = platform::GbkToUtf8(e.what());
        // The path differs with the test's root folder, so the parts are searched for instead of
        // comparing the whole text.
        EXPECT_NE(text.find("工作盘D:"), std::string::npos) << text;
        EXPECT_NE(text.find(missing), std::string::npos) << text;
    }
}

// The real program: a load error shows its box and ends with status 1.
TEST_F(DocLoadTest, ProgramEndsWithStatusOneOnALoadError) {
    Patch(ModelFile("pmdata01.idx"), "Basic    = doc.bas", "");
    std::vector<std::string> words = {"kestro",        "--headless", "--quiet", "--model",
                                      start_.string(), "D1",         "8001"};
    // These pointers refer into the strings of words, which must therefore stay alive and
    // unchanged until the run ends.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const auto run = [&argv] { return RunKestro(static_cast<int>(argv.size()), argv.data()); };
    // A normal return becomes status 0 or 3, never 1, so the test passes only if the program
    // itself exits with 1 during the load. The text is matched against the child's error output.
    EXPECT_EXIT(std::exit(run() == 0 ? 0 : 3), ::testing::ExitedWithCode(1),
                "错误: 在pmdata01.idx.中缺少Basic");
}

} // namespace
} // namespace kestro
