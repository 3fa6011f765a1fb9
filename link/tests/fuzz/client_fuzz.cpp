// libFuzzer entry of the station client's receive states (see client_fuzz_harness.h).

#include <cstdio>
#include <cstdlib>

#include "link/tests/fuzz/client_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string finding = kestro::client_fuzz::RunInput(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "client fuzz finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
