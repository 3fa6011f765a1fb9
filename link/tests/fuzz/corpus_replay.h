#pragma once
// Replays a committed seed corpus of the link's fuzz targets through a harness's RunInput, which
// returns "" for an input without finding and the finding otherwise.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestro::link_fuzz {

template <class RunInput> void ReplayCorpus(const char* target, RunInput&& runInput) {
    const std::filesystem::path dir =
        std::filesystem::path(KESTRO_SOURCE_DIR) / "link/tests/fuzz/corpus" / target;
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << dir;
    for (const std::filesystem::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(runInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
            << seed.filename();
    }
}

} // namespace kestro::link_fuzz
