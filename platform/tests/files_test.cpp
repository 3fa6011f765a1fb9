#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_support.h"

namespace platform {
namespace {

using testing_support::TempFolder;
using testing_support::WriteFile;

class FilesTest : public testing::Test {
protected:
    std::filesystem::path file() const { return folder_.path() / "cmd1"; }
    TempFolder folder_;
};

TEST_F(FilesTest, WritesAndReadsWholeAndAtOffsets) {
    File f = File::Open(file(), kRead | kWrite | kCreate);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f.WriteAll("hello world"));
    EXPECT_TRUE(f.WriteAll("short")); // truncates what was longer
    EXPECT_EQ(f.Size(), 5u);
    EXPECT_TRUE(f.WriteAt(8, "xy", 2)); // past the end: a gap of zero bytes
    std::string all;
    ASSERT_TRUE(f.ReadAll(all));
    EXPECT_EQ(all, std::string("short\0\0\0xy", 10));
    char two[2];
    EXPECT_TRUE(f.ReadAt(3, two, 2));
    EXPECT_EQ(std::string(two, 2), "rt");
    EXPECT_FALSE(f.ReadAt(9, two, 2)); // only one byte left
}

TEST_F(FilesTest, OpenFailuresGiveClosedFiles) {
    EXPECT_FALSE(File::Open(file(), kRead));             // missing, not created
    EXPECT_FALSE(File::Open(file(), kCreate));           // neither read nor write
    EXPECT_FALSE(File::Open(file(), kRead | kTruncate)); // truncating needs write
    File closed;
    EXPECT_FALSE(closed.WriteAll("x"));
    EXPECT_EQ(closed.Size(), 0u);
}

TEST_F(FilesTest, MoveKeepsOneOwner) {
    File a = File::Open(file(), kWrite | kCreate);
    ASSERT_TRUE(a);
    File b = std::move(a);
    EXPECT_FALSE(a.isOpen());
    EXPECT_TRUE(b.WriteAll("k"));
}

TEST_F(FilesTest, ExclusiveOpensConflictInOneProcess) {
    File first = File::Open(file(), kWrite | kCreate, Share::Exclusive);
    ASSERT_TRUE(first);
    EXPECT_FALSE(File::Open(file(), kRead, Share::Exclusive));
    EXPECT_TRUE(File::Open(file(), kRead)); // no restriction asked: a plain open
    first.Close();
    EXPECT_TRUE(File::Open(file(), kRead, Share::Exclusive));
}

TEST_F(FilesTest, ExclusiveOpenOfFileHeldByAnotherProcessFailsAtOnce) {
    WriteFile(file(), "state");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        File held = File::Open(file(), kRead | kWrite, Share::Exclusive);
        const char status = held ? 'y' : 'n';
        (void)!::write(ready[1], &status, 1);
        char c;
        (void)!::read(done[0], &c, 1); // hold the lock until the parent is finished
        ::_exit(0);
    }
    char status = 0;
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ASSERT_EQ(status, 'y');

    File busy = File::Open(file(), kRead | kWrite | kTruncate, Share::Exclusive);
    const int error = errno;
    EXPECT_FALSE(busy);
    EXPECT_EQ(error, EWOULDBLOCK);
    std::string content;
    ASSERT_TRUE(File::Open(file(), kRead).ReadAll(content));
    EXPECT_EQ(content, "state"); // the refused truncating open left the data alone

    (void)!::write(done[1], "x", 1);
    int exitStatus = 0;
    ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);

    File after = File::Open(file(), kRead | kWrite | kTruncate, Share::Exclusive);
    ASSERT_TRUE(after);
    EXPECT_EQ(after.Size(), 0u);
}

} // namespace
} // namespace platform
