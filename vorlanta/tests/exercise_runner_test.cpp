// What the trainee station gives the programs it starts: the engine listens on loopback (or
// where KESTRO_ENGINE_LISTEN says), never on the station's own KESTRO_LISTEN.

#include "vorlanta/exercise_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <optional>
#include <string>

#include "support.h"

namespace kestro::vorlanta {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

Exercise EnvironmentPrinter() {
    // The "engine" writes its environment into a file of its folder.
    Exercise e;
    e.name = "env";
    e.engineProgram = "/bin/sh";
    e.engineFolder = ".";
    e.engineArg1 = "-c";
    e.engineArg2 = "printenv>env.txt";
    return e;
}

TEST(ExerciseLaunch, TheEngineListensOnLoopbackWhateverTheStationWasGiven) {
    ScopedEnv station("KESTRO_LISTEN", "0.0.0.0");
    ScopedEnv engine("KESTRO_ENGINE_LISTEN", std::nullopt);
    TempFolder folder;
    const LaunchPlan plan = PlanLaunch(EnvironmentPrinter(), Program::Engine, folder.path());
    ASSERT_EQ(plan.env.size(), 1u);
    EXPECT_EQ(plan.env[0].first, "KESTRO_LISTEN");
    EXPECT_EQ(plan.env[0].second, "127.0.0.1");
    EXPECT_TRUE(PlanLaunch(EnvironmentPrinter(), Program::Station, folder.path()).env.empty());

    ExerciseRunner runner(folder.path());
    ASSERT_EQ(runner.Start(EnvironmentPrinter(), Program::Engine), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(*runner.pid(Program::Engine), &status, 0), *runner.pid(Program::Engine));
    const std::string env = ReadFile(folder.path() / "env.txt");
    EXPECT_NE(env.find("\nKESTRO_LISTEN=127.0.0.1\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("KESTRO_LISTEN=0.0.0.0"), std::string::npos);
    EXPECT_NE(env.find("KESTRO_WINDOW=hidden"), std::string::npos);
}

TEST(ExerciseLaunch, SeparateSettingsNameTheEngineAndTheTeacherAddresses) {
    struct Case {
        std::optional<std::string> listen, engine, teacher;
        std::string engineAddress, teacherAddress;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "127.0.0.1", "127.0.0.1"},
        {"0.0.0.0", std::nullopt, std::nullopt, "127.0.0.1", "0.0.0.0"},
        {"0.0.0.0", "10.1.2.3", "10.1.2.4", "10.1.2.3", "10.1.2.4"},
        {std::nullopt, std::nullopt, "0.0.0.0", "127.0.0.1", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        ScopedEnv listen("KESTRO_LISTEN", c.listen);
        ScopedEnv engine("KESTRO_ENGINE_LISTEN", c.engine);
        ScopedEnv teacher("KESTRO_TEACHER_LISTEN", c.teacher);
        EXPECT_EQ(EngineListenAddress(), c.engineAddress);
        EXPECT_EQ(TeacherListenAddress(), c.teacherAddress);
    }
}

} // namespace
} // namespace kestro::vorlanta
