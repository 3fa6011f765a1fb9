/*
 * Starts child processes with posix_spawn, keeps track of them, and captures the output of short
 * helper programs. Spawn builds the argument and environment arrays and records the new pid in one
 * process-wide set; ReapChildren and ChildRunning wait only for pids in that set. ProgramOutput
 * works apart from it: it reads its child through a pipe and waits for it before returning. The
 * viewer functions are built on these two paths. The set has no lock, so the functions that use it
 * must not run at the same time on different threads.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

extern char** environ;

namespace platform {
namespace {

// Children started by Spawn and not yet collected.
std::set<pid_t>& SpawnedChildren() {
    static std::set<pid_t> children;
    return children;
}

// The caller's environment with `overrides` applied (a name given there replaces the old entry).
std::vector<std::string>
ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An entry without '=' gives npos here, and the whole entry counts as its name.
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [overrideName, value] : overrides)
            if (overrideName == name) replaced = true;
        if (!replaced) env.emplace_back(text);
    }
    for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
    return env;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged until the spawn call has returned. The closing null pointer is how exec finds the end
// of the array.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Walks PATH from left to right. An empty entry means the current folder, so "/usr/bin::/opt"
// tries /usr/bin, then ".", then /opt.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? std::string_view(".") : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

std::optional<pid_t> Spawn(const SpawnOptions& options) {
    if (options.argv.empty() || options.argv.front().empty()) return std::nullopt;
    // Arguments reach the child as C strings; one with a NUL inside would arrive cut short, so the
    // start is refused.
    for (const std::string& arg : options.argv)
        if (arg.find('\0') != std::string::npos) return std::nullopt;

    // A copy, because the argument array needs writable char pointers and `options` is const.
    std::vector<std::string> args = options.argv;
    const bool bareName = args.front().find('/') == std::string::npos;
    std::string program = args.front();
    // A bare name is left as it is for posix_spawnp to look up. With the caller in /home/a and
    // workingDir /tmp, "bin/x" becomes /home/a/bin/x; argv[0] still reads "bin/x".
    if (!bareName && program.front() != '/' && !options.workingDir.empty()) {
        // The child changes folder before exec; keep a relative program path the caller's.
        std::error_code ec;
        program = std::filesystem::absolute(program, ec).string();
    }

    auto overrides = options.extraEnv;
    if (options.hidden) overrides.emplace_back("KESTRO_WINDOW", "hidden");
    std::vector<std::string> env = ChildEnvironment(overrides);
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(env);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The folder change runs in the child, so the caller's own working folder is not touched.
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
    // The child starts with default signal handling and nothing blocked, whatever the caller
    // ignores (SIGPIPE, SIGCHLD ...).
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    // The two sets above take effect only through these flags. Ignored signals and the blocked
    // mask survive exec, so the child would otherwise inherit them.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc =
        bareName
            ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data())
            : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number rather than setting errno. It is copied after the
    // destroy calls, so that the caller finds the reason for the failure there.
    if (rc != 0) {
        errno = rc;
        return std::nullopt;
    }
    SpawnedChildren().insert(pid);
    return pid;
}

bool Terminate(pid_t pid) {
    // 0 and negative ids address whole process groups: never.
    if (pid <= 0) return false;
    // The signal only asks the process to end. A child from Spawn stays in the set until
    // ReapChildren or ChildRunning collects it.
    return ::kill(pid, SIGTERM) == 0;
}

void ReapChildren() {
    auto& children = SpawnedChildren();
    for (auto it = children.begin(); it != children.end();) {
        // Waits pid by pid instead of with -1, which would also take the exit status of children
        // that other code waits for. A result of 0 means still running.
        const pid_t rc = ::waitpid(*it, nullptr, WNOHANG);
        // ECHILD means that the child was already collected elsewhere; its entry goes too, since
        // the system may give the pid to another process.
        if (rc == *it || (rc < 0 && errno == ECHILD))
            it = children.erase(it);
        else
            ++it;
    }
}

bool ChildRunning(pid_t pid) {
    auto& children = SpawnedChildren();
    // A pid that Spawn did not record, or that was already collected, counts as not running, even
    // if such a process exists.
    if (pid <= 0 || children.count(pid) == 0) return false;
    const pid_t rc = ::waitpid(pid, nullptr, WNOHANG);
    if (rc == 0) return true;
    // Reached when the child has just been collected and also when waitpid failed; later calls
    // then answer false from the set alone.
    children.erase(pid);
    return false;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // Quotes and backslashes have no special meaning: the text view "a b" with its quotes gives
    // three words, view, "a and b".
    while (i < commandLine.size()) {
        while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < commandLine.size() && commandLine[i] != ' ' && commandLine[i] != '\t') ++i;
        // After trailing blanks both loops stop at the end with i equal to start, and no word is
        // added.
        if (i > start) words.emplace_back(commandLine.substr(start, i - start));
    }
    return words;
}

bool OpenWithDefaultViewer(const std::filesystem::path& document) {
    if (!OnPath("xdg-open")) return false;
    SpawnOptions options;
    options.argv = {"xdg-open", document.string()};
    // True means that xdg-open was started, not that it found a viewer or showed the document.
    return Spawn(options).has_value();
}

bool HasDefaultViewer(const std::filesystem::path& document) {
    if (!OnPath("xdg-mime")) return false;
    // The limit holds for each of the two queries, so a slow desktop can keep the caller waiting
    // for about six seconds.
    constexpr std::chrono::milliseconds kLimit{3000};
    const std::optional<std::string> type =
        ProgramOutput({"xdg-mime", "query", "filetype", document.string()}, kLimit);
    if (!type) return false;
    // Keeps the bare type without parameters or line end: "text/html; charset=utf-8" becomes
    // "text/html". With neither character present the whole text is kept.
    const std::string mime = type->substr(0, type->find_first_of(";\n"));
    if (mime.empty()) return false;
    const std::optional<std::string> application =
        ProgramOutput({"xdg-mime", "query", "default", mime}, kLimit);
    return application && application->find(".desktop") != std::string::npos;
}

std::optional<std::string> ProgramOutput(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds limit) {
    if (argv.empty() || argv.front().empty()) return std::nullopt;
    for (const std::string& arg : argv)
        if (arg.find('\0') != std::string::npos) return std::nullopt;
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
    // write end would hold back the end of file. The child's standard output, made by dup2, does
    // not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment({});
    std::vector<char*> childArgv = CStrings(args);
    std::vector<char*> envp = CStrings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // With /dev/null as input the program reads end of file at once instead of waiting for the
    // user.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const bool bareName = args.front().find('/') == std::string::npos;
    const int rc = bareName ? posix_spawnp(&pid, args.front().c_str(), &actions, nullptr,
                                           childArgv.data(), envp.data())
                            : posix_spawn(&pid, args.front().c_str(), &actions, nullptr,
                                          childArgv.data(), envp.data());
    // The parent gives up its write end next. While it held one, the read loop could not see end
    // of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended) {
        // Worked out anew on each pass, so interruptions and small pieces of output do not extend
        // the limit. Less than one millisecond left rounds down to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop. Once 1 MiB is stored, further output is
        // still read but dropped, so the child does not block on a full pipe.
        if (n <= 0)
            ended = true;
        else if (output.size() < (1u << 20))
            output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // Without an end of file the child may still be running; killing it first keeps the wait below
    // from lasting as long as the program does.
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output gathered before a timeout or a failure status is discarded, so callers do not get
    // partial text.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

bool OpenTextViewer(const std::filesystem::path& textFile) {
    const char* viewer = std::getenv("KESTRO_VIEWER");
    if (viewer == nullptr) return false;
    // The path is added after the split, so blanks in it are harmless: "less -R" and "/tmp/a
    // b.txt" give three arguments.
    std::vector<std::string> argv = SplitCommandLine(viewer);
    if (argv.empty()) return false;
    argv.push_back(textFile.string());
    SpawnOptions options;
    options.argv = std::move(argv);
    return Spawn(options).has_value();
}

} // namespace platform
