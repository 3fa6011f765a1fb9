// kestro-teacher as a teacher runs it: its exit status and reason when the station takes the
// message, refuses the teacher, closes the connection, and for a text that does not fit.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/text.h"
#include "support.h"
#include "vorlanta/teacher_link.h"

namespace kestro::vorlanta {
namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;

struct Outcome {
    int status = -1;
    std::string errors; // the tool's standard error
};

class TeacherTool : public ::testing::Test {
protected:
    // Runs kestro-teacher with `arguments` after the host and port, turning the loop (the
    // station's side) until it has ended.
    Outcome Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{KESTRO_TEACHER_TOOL, "--port", std::to_string(link->port()),
                                      "127.0.0.1"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string errFile = (folder.path() / "stderr.txt").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::dup2(fd, 2);
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        Outcome outcome;
        for (int round = 0; round < 4000; ++round) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (whileRunning) whileRunning();
            loop.RunOnce(std::chrono::milliseconds(5));
        }
        outcome.errors = ReadFile(folder.path() / "stderr.txt");
        return outcome;
    }
    void Listen(std::vector<std::string> allowed = {}) {
        link = std::make_unique<TeacherLink>(loop, std::move(allowed));
        link->onMessage = [this](const TeacherMessage& m) { messages.push_back(m); };
        ASSERT_TRUE(link->Listen(0, "127.0.0.1"));
    }

    TempFolder folder;
    platform::PollLoop loop;
    std::unique_ptr<TeacherLink> link;
    std::vector<TeacherMessage> messages;
    std::function<void()> whileRunning;
};

TEST_F(TeacherTool, MessageTakenIsSuccess) {
    Listen();
    const Outcome out = Run({"130"});
    EXPECT_EQ(out.status, 0) << out.errors;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, kTeacherManualOff);
}

TEST_F(TeacherTool, RefusedTeacherFailsAndSaysSo) {
    Listen({"10.9.8.7"}); // not this machine
    const Outcome out = Run({"111"});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.errors.find("refused"), std::string::npos) << out.errors;
    EXPECT_TRUE(messages.empty());
}

// The station exits while the teacher is connected: its closing message, then its end.
TEST_F(TeacherTool, StationThatClosesTheConnectionFailsAndSaysSo) {
    Listen();
    whileRunning = [this] {
        if (link->connected()) link->SendCloseAndDisconnect();
    };
    const Outcome out = Run({"111"});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.errors.find("closed the connection"), std::string::npos) << out.errors;
}

// The field holds 100 bytes of GBK: a text of 100 goes whole, one of 101 is refused, not cut.
TEST_F(TeacherTool, TextLongerThanTheFieldIsRefused) {
    Listen();
    const std::string hundred = std::string(98, 'a') + "中"; // 98 + 2 bytes in GBK
    Outcome out = Run({"120", hundred});
    EXPECT_EQ(out.status, 0) << out.errors;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(platform::GbkToUtf8(TeacherText(messages[0])), hundred);

    out = Run({"120", hundred + "b"});
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.errors.find("101 bytes"), std::string::npos) << out.errors;
    EXPECT_EQ(messages.size(), 1u); // nothing was sent
}

} // namespace
} // namespace kestro::vorlanta
