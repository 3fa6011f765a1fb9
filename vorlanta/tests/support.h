#pragma once
// Helpers of the trainee station's tests: those of the platform tests (a temporary folder,
// files, settings) and running a loop until something has happened.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/tests/test_support.h"

namespace kestro::vorlanta::testing_support {

using platform::testing_support::ReadFile;
using platform::testing_support::ScopedEnv;
using platform::testing_support::TempFolder;
using platform::testing_support::WriteFile;

// Runs the loop until `done` holds; gives up after a generous while (a hang, not a speed
// check) and returns whether `done` held.
inline bool RunUntil(platform::EventLoop& loop, const std::function<bool()>& done,
                     std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.RunOnce(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kestro::vorlanta::testing_support
