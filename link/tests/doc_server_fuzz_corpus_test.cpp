// Replays the seed corpus of the station server's fuzz target through its harness.

#include "link/tests/fuzz/server_fuzz_harness.h"

#include "link/tests/fuzz/corpus_replay.h"

namespace kestro {
namespace {

TEST(ServerFuzzCorpus, EverySeedRunsWithoutFinding) {
    link_fuzz::ReplayCorpus("server", [](const std::uint8_t* data, std::size_t size) {
        return server_fuzz::RunInput(data, size);
    });
}

} // namespace
} // namespace kestro
