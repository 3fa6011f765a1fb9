#include "link/contract/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestro::link {

std::string ClockText(double hours) {
    // A restored clock may hold any number: beyond kMaxClockSeconds it is shown as that, since a
    // larger double does not convert to an integer.
    constexpr double kMaxClockSeconds = 1e18;
    const double seconds = std::floor(hours * 3600 + 1e-6);
    const long long total =
        seconds > 0 ? static_cast<long long>(std::min(seconds, kMaxClockSeconds)) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%hd:%02hd:%02hd", static_cast<short>(total / 3600),
                  static_cast<short>(total % 3600 / 60), static_cast<short>(total % 60));
    return text;
}

} // namespace kestro::link
