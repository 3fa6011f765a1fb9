/*
 * Turns the program, arguments and folder that an exercise names for each of its three programs
 * into a launch plan, starts it and later closes what was started. Start builds on PlanLaunch and
 * keeps the new process id in pids_, one slot per program, where Running and CloseAll look it up.
 * StateFiles starts no process: it resolves the same engine folder and reads the data index there
 * to find the files of the saved states. The listening addresses come from the environment at each
 * call.
 */
#include "vorlanta/exercise_runner.h"

#include <cerrno>
#include <cstdlib>

#include "link/contract/commands.h"
#include "link/contract/data_index.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window_registry.h"

namespace kestro::vorlanta {

namespace {

// A variable that is unset and one that is set but empty both come back as an empty string, so
// callers need a single test before falling back.
std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string EngineListenAddress() {
    const std::string address = Setting("KESTRO_ENGINE_LISTEN");
    return address.empty() ? "127.0.0.1" : address;
}

std::string TeacherListenAddress() {
    std::string address = Setting("KESTRO_TEACHER_LISTEN");
    if (address.empty()) address = Setting("KESTRO_LISTEN");
    return address.empty() ? "127.0.0.1" : address;
}

LaunchPlan PlanLaunch(const Exercise& e, Program program, const std::filesystem::path& base) {
    // Each case has to fill all three pointers, because they are dereferenced below without a
    // test.
    const std::string* fields[3] = {};
    switch (program) {
    case Program::Engine:
        fields[0] = &e.engineProgram, fields[1] = &e.engineArg1, fields[2] = &e.engineArg2;
        break;
    case Program::Station:
        fields[0] = &e.stationProgram, fields[1] = &e.stationArg1, fields[2] = &e.stationArg2;
        break;
    case Program::FieldView:
        fields[0] = &e.fieldProgram, fields[1] = &e.fieldArg1, fields[2] = &e.fieldArg2;
        break;
    }
    const std::string& folder = program == Program::Engine    ? e.engineFolder
                                : program == Program::Station ? e.stationFolder
                                                              : e.fieldFolder;

    LaunchPlan plan;
    // The fields are joined before splitting, so a field that holds several words gives several
    // arguments and an empty one gives none. Only the first word is converted to UTF-8 below; the
    // arguments keep the bytes they have in the exercise.
    plan.argv = platform::SplitCommandLine(*fields[0] + " " + *fields[1] + " " + *fields[2]);
    if (!plan.argv.empty() && plan.argv.front().find_first_of("/\\") != std::string::npos)
        plan.argv.front() = platform::ResolvePath(platform::GbkToUtf8(plan.argv.front()), base);
    plan.folder = platform::ResolvePath(platform::GbkToUtf8(folder), base);
    plan.hidden = program == Program::Engine;
    // A class room opens the teacher port, not every trainee's plant.
    if (program == Program::Engine) plan.env.emplace_back("KESTRO_LISTEN", EngineListenAddress());
    return plan;
}

std::vector<std::filesystem::path> StateFiles(const Exercise& e, const std::filesystem::path& base,
                                              std::string* why) {
    const std::filesystem::path modelDir =
        platform::ResolvePath(platform::GbkToUtf8(e.engineFolder), base) / "user";
    std::vector<std::filesystem::path> files;
    try {
        const DataIndex index = ReadDataIndex(e.engineArg1, modelDir);
        // Slot k ends up at files[k - 1], so slot 1 is files[0].
        for (int k = 1; k <= command::kAutoSavedState; ++k)
            files.push_back(platform::ResolvePath(
                platform::GbkToUtf8(
                    index.fileNames[static_cast<std::size_t>(StateFileEntry(k))].data()),
                modelDir));
    } catch (const DataIndexError& error) {
        if (why) *why = error.what();
        // The list is complete or empty, never cut short; UpdateStateSlots relies on this when it
        // compares the size.
        files.clear();
    }
    return files;
}

int ExerciseRunner::Start(const Exercise& exercise, Program program) {
    const LaunchPlan plan = PlanLaunch(exercise, program, base_);
    platform::SpawnOptions options;
    options.argv = plan.argv;
    options.workingDir = plan.folder;
    options.hidden = plan.hidden;
    options.extraEnv = plan.env;
    if (program == Program::Engine)
        options.extraEnv.insert(options.extraEnv.end(), engineSettings.begin(),
                                engineSettings.end());
    std::error_code ec;
    // The error_code form keeps a missing or unreadable folder from throwing; either way the
    // caller gets ENOENT.
    if (!std::filesystem::is_directory(plan.folder, ec)) return ENOENT;
    // Cleared so that an old errno is not reported as this failure. If Spawn fails without setting
    // it, ENOENT stands in, because 0 would mean success.
    errno = 0;
    const std::optional<pid_t> pid = platform::Spawn(options);
    if (!pid) return errno != 0 ? errno : ENOENT;
    pids_[Index(program)] = pid;
    return 0;
}

void ExerciseRunner::CloseAll() {
    for (const char* cls : {window_class::kEngine, window_class::kStation, window_class::kField})
        platform::SendWindowCommand(cls, "close");
    if (const auto& field = pids_[Index(Program::FieldView)];
        field && platform::ChildRunning(*field))
        platform::Terminate(*field);
    // The ids are dropped only after the field view's was used above. From here Running is false
    // for all three, even while a program is still closing.
    for (auto& pid : pids_) pid.reset();
    platform::ReapChildren();
}

bool ExerciseRunner::Running(Program program) const {
    const auto& pid = pids_[Index(program)];
    return pid && platform::ChildRunning(*pid);
}

} // namespace kestro::vorlanta
