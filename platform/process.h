// Starting programs with an argument vector (posix_spawn), never through a shell.
#pragma once

#include <sys/types.h>

#include <chrono>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct SpawnOptions {
    // argv[0] is the program: a bare name is searched on PATH; a relative path with '/' is taken
    // from the caller's working folder (not from workingDir).
    std::vector<std::string> argv;
    // The child's working folder; empty = the caller's.
    std::filesystem::path workingDir;
    // Adds KESTRO_WINDOW=hidden to the child's environment.
    bool hidden = false;
    // Added to (or replacing in) the child's environment.
    std::vector<std::pair<std::string, std::string>> extraEnv;
};

// Starts the program; nullopt when it cannot be started (empty argv, missing program or
// folder). The child is not waited for: call ReapChildren() now and then, or waitpid yourself.
std::optional<pid_t> Spawn(const SpawnOptions& options);

// Sends SIGTERM; false when there is no such process.
bool Terminate(pid_t pid);

// Collects every child started by Spawn that has ended (waitpid WNOHANG), so none stays a
// zombie. Children started otherwise are left to their own waiters.
void ReapChildren();

// True while a child started by Spawn runs; collects it when it has ended.
bool ChildRunning(pid_t pid);

// Splits a command line at blanks and tabs; empty words are dropped.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Opens a document with the desktop's default viewer (xdg-open when it is on PATH); false when
// there is none or it cannot be started.
bool OpenWithDefaultViewer(const std::filesystem::path& document);

// Whether the desktop has a default program for the document's type (xdg-mime asks the
// desktop's associations); false when it has none or cannot tell (no xdg-mime).
bool HasDefaultViewer(const std::filesystem::path& document);

// Runs a program (argument vector, no shell) and returns what it wrote to standard output, at
// most `limit` later (then it is ended); nullopt when it cannot be started or ends with a
// failure status.
std::optional<std::string> ProgramOutput(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds limit);

// Opens a text file with the viewer named by KESTRO_VIEWER (split into words, the path added
// as the last argument); false when no viewer is set or it cannot be started, so the caller
// can show its own window.
bool OpenTextViewer(const std::filesystem::path& textFile);

} // namespace platform
