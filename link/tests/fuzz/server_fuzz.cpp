// libFuzzer entry of the station server's receive path (see server_fuzz_harness.h).

#include <cstdio>
#include <cstdlib>

#include "link/tests/fuzz/server_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string finding = kestro::server_fuzz::RunInput(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "server fuzz finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
