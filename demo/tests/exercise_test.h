#pragma once
// A loaded exercise as its tests handle it: its streams by name, simulated minutes stepped or
// waited through the run loop, its scoring rules, and its reference start-up played as
// kestro-ctl plays it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string_view>

#include "ctl/play.h"
#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"

namespace kestro::demo_testing {

// Plays the commands with the executor: no error, no wait that gave up.
inline void ExpectPlayed(const std::vector<play::Command>& commands, play::DocExecutor& executor) {
    const play::PlayResult r = play::Play(commands, executor);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.gaveUp.empty()) << "the wait on line " << r.gaveUp.front() << " gave up";
}

// Plays a reference start-up (an exercise's startup.ctl).
inline void PlayStartUp(const std::filesystem::path& script, play::DocExecutor& executor) {
    ExpectPlayed(play::ParseFile(script), executor);
}

class ExerciseTest : public testing_support::LoadedDocTest {
protected:
    int Stream(const char* name) {
        const int k = doc().model.streams.FindStream(name);
        EXPECT_NE(k, 0) << name;
        return k;
    }
    double F(const char* name) { return doc().model.streams[Stream(name)].F; } // kmol/h
    // The value set the units read in the coming step.
    const ValueSet& Last(const char* name) { return doc().model.Next(Stream(name)); }

    // Simulated minutes, model steps only (unscored).
    void Minutes(double minutes) {
        const long steps = std::lround(minutes / 60 / doc().model.clock.stepHours);
        for (long k = 0; k < steps; ++k) doc().StepModel();
    }
    // Simulated minutes through the run loop, as a station's wait lets them pass (scored).
    void Wait(double minutes) {
        play::DocExecutor executor(doc());
        executor.Advance(minutes);
    }

    bool Violated(const char* rule) {
        for (const RuleRecord& r : doc().mark.rules)
            if (std::string_view(r.name) == rule) return r.violated != 0;
        ADD_FAILURE() << "no rule " << rule;
        return false;
    }

    // The reference start-up: startup.ctl of the model folder.
    void StartUp() {
        play::DocExecutor executor(doc());
        PlayStartUp(ModelSource() / "startup.ctl", executor);
    }
};

} // namespace kestro::demo_testing
