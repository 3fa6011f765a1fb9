// Replays every file of the committed seed corpus (corpus/<target>/*) through its fuzz target:
// the seeds, and the reproducers of every fault the fuzzers found, must load or be refused with
// a LoadError, and pass the harness's own checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/tests/fuzz/fuzz_harness.h"

namespace kestro::fuzz {
namespace {

namespace fs = std::filesystem;

struct CorpusFile {
    const FuzzTarget* target = nullptr;
    fs::path file;
};

fs::path CorpusDir() {
    return fs::path(KESTRO_FUZZ_CORPUS_DIR);
}

std::vector<CorpusFile> CorpusFiles() {
    std::vector<CorpusFile> files;
    for (const FuzzTarget& target : Targets()) {
        std::error_code ec;
        std::vector<fs::path> found;
        for (fs::directory_iterator it(CorpusDir() / target.name, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file()) found.push_back(it->path());
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) files.push_back({&target, file});
    }
    return files;
}

std::string TestName(const ::testing::TestParamInfo<CorpusFile>& info) {
    std::string name =
        std::string(info.param.target->name) + "_" + info.param.file.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class FuzzCorpusTest : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(FuzzCorpusTest, ReplaysWithoutFinding) {
    std::ifstream in(GetParam().file, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().file;
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    try {
        GetParam().target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
        FAIL() << GetParam().file << ": " << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzCorpusTest, ::testing::ValuesIn(CorpusFiles()), TestName);

// A corpus folder that is not found would leave the replay above without a case.
TEST(FuzzCorpus, EveryTargetHasSeeds) {
    for (const FuzzTarget& target : Targets()) {
        const fs::path dir = CorpusDir() / target.name;
        EXPECT_TRUE(fs::is_directory(dir) && !fs::is_empty(dir)) << dir;
    }
}

// The layout of a "model" input, which the committed corpus depends on.
TEST(FuzzModelInput, SplitsAtSeparatorLines) {
    using Kind = Part::Kind;
    struct Row {
        const char* name;
        std::string input;
        std::vector<std::pair<Kind, std::string>> parts; // the first parts; the rest are Plant
    };
    const Row rows[] = {
        {"Empty", "", {{Kind::Text, ""}}},
        {"OnePart", "Basic = a\n", {{Kind::Text, "Basic = a\n"}}},
        {"PlantAbsentText",
         "=\n%%%%\n-\n%%%%\nline\n",
         {{Kind::Plant, ""}, {Kind::Absent, ""}, {Kind::Text, "line\n"}}},
        {"CrlfSeparator", "a\r\n%%%%\r\nb", {{Kind::Text, "a\r\n"}, {Kind::Text, "b"}}},
        {"SeparatorAtTheEnd", "a\n%%%%\n", {{Kind::Text, "a\n"}, {Kind::Text, ""}}},
        {"NoMoreThanSix",
         "1\n%%%%\n2\n%%%%\n3\n%%%%\n4\n%%%%\n5\n%%%%\n6\n%%%%\n7\n",
         {{Kind::Text, "1\n"},
          {Kind::Text, "2\n"},
          {Kind::Text, "3\n"},
          {Kind::Text, "4\n"},
          {Kind::Text, "5\n"},
          {Kind::Text, "6\n"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ModelParts parts = SplitModelInput(row.input);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Kind kind = i < row.parts.size() ? row.parts[i].first : Kind::Plant;
            EXPECT_EQ(parts[i].kind, kind) << "part " << i;
            if (kind == Kind::Text) {
                EXPECT_EQ(parts[i].text, row.parts[i].second) << "part " << i;
            }
        }
    }
}

} // namespace
} // namespace kestro::fuzz
