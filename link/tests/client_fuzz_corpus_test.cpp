// Replays the seed corpus of the station client's fuzz target through its harness.

#include "link/tests/fuzz/client_fuzz_harness.h"

#include "link/tests/fuzz/corpus_replay.h"

namespace kestro {
namespace {

TEST(ClientFuzzCorpus, EverySeedRunsWithoutFinding) {
    link_fuzz::ReplayCorpus("client", [](const std::uint8_t* data, std::size_t size) {
        return client_fuzz::RunInput(data, size);
    });
}

} // namespace
} // namespace kestro
