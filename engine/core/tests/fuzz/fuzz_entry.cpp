// libFuzzer entry of one fuzz target; KESTRO_FUZZ_TARGET names it (see fuzz_harness.cpp).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/tests/fuzz/fuzz_harness.h"

// Passes each input to the target's run and catches nothing, so a HarnessFinding thrown there ends
// the process and libFuzzer reports a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Looked up once, on the first input; an unknown name aborts there, so the pointer is never
    // null below.
    static const kestro::fuzz::FuzzTarget* const target = [] {
        const kestro::fuzz::FuzzTarget* found = kestro::fuzz::FindTarget(KESTRO_FUZZ_TARGET);
        if (found == nullptr) {
            std::fprintf(stderr, "no fuzz target %s\n", KESTRO_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    target->run(data, size);
    return 0;
}
