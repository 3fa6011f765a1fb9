// Replays the seed corpus of the station client's fuzz target through its harness.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/tests/fuzz/client_fuzz_harness.h"

namespace kestro {
namespace {

TEST(ClientFuzzCorpus, EverySeedRunsWithoutFinding) {
    const std::filesystem::path dir =
        std::filesystem::path(KESTRO_SOURCE_DIR) / "link/tests/fuzz/corpus/client";
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << dir;
    for (const std::filesystem::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(client_fuzz::RunInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size()),
                  "")
            << seed.filename();
    }
}

} // namespace
} // namespace kestro
