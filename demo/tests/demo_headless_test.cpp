// The engine program run headless on the demo plant, as "kestro --steps N --model DIR" is run by
// the scripts: it loads the plant, steps it, writes the listings and the automatic state save,
// and ends with status 0.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// A loopback port that was free a moment ago.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0) ::close(s);
    return port;
}

TEST(DemoHeadless, RunsTheStepsAndWritesListingsAndTheAutosave) {
    std::string pattern = (fs::path(testing::TempDir()) / "kestro_headless_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "disk");
    fs::create_directories(root / "run");
    fs::copy(fs::path(KESTRO_SOURCE_DIR) / "demo/plant/user", root / "user",
             fs::copy_options::recursive);
    const int port = FreePort();
    ASSERT_NE(port, 0);

    platform::SpawnOptions options;
    // 3700 ticks pass the first automatic save (every 3600 steps of 0.5 s).
    options.argv = {KESTRO_ENGINE, "--headless",  "--quiet", "--steps",           "3700",
                    "--model",     root.string(), "D1",      std::to_string(port)};
    options.workingDir = root;
    options.extraEnv = {{"KESTRO_DRIVES", "D=" + (root / "disk").string()},
                        {"XDG_RUNTIME_DIR", (root / "run").string()}};
    const std::optional<pid_t> pid = platform::Spawn(options);
    ASSERT_TRUE(pid);
    int status = 0;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char* listing : {"pmpm.out", "strm.out", "st81"})
        EXPECT_GT(fs::file_size(root / "user" / listing), 0u) << listing;

    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
