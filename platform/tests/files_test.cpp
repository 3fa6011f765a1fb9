#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_support.h"

namespace platform {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedFileSizeLimit;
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

// Only regular files open with kRegular, at once and without following a link: a FIFO nobody
// writes, a device that never ends, a folder and a link are each refused with their errno.
TEST_F(FilesTest, RegularOnlyRefusesWhatIsNoFile) {
    const std::filesystem::path plain = folder_.path() / "plain";
    WriteFile(plain, "text");
    const std::filesystem::path fifo = folder_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path link = folder_.path() / "link";
    std::filesystem::create_symlink(plain, link);
    struct Case {
        std::filesystem::path path;
        int error; // 0: opens
    };
    const Case cases[] = {
        {plain, 0}, {fifo, EINVAL}, {"/dev/zero", EINVAL}, {folder_.path(), EISDIR}, {link, ELOOP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        errno = 0;
        File f = File::Open(c.path, kRead | kRegular);
        EXPECT_EQ(f.isOpen(), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
        std::FILE* stream = OpenRegularForReading(c.path);
        EXPECT_EQ(stream != nullptr, c.error == 0);
        if (stream != nullptr) {
            char text[8] = {};
            EXPECT_NE(std::fgets(text, sizeof text, stream), nullptr);
            EXPECT_STREQ(text, "text");
            std::fclose(stream);
        }
    }
    // The descriptor blocks again once it is known to be a file.
    File f = File::Open(plain, kRead | kRegular);
    EXPECT_EQ(::fcntl(f.fd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(FilesTest, AtomicSaveReplacesWholeOrNotAtAll) {
    const std::filesystem::path target = folder_.path() / "st81";
    const std::filesystem::path temporary = folder_.path() / ".st81.saving";
    // A new file, then a replacement that keeps the mode of the old one.
    ASSERT_TRUE(SaveFileAtomically(target, "first"));
    EXPECT_EQ(ReadFile(target), "first");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(SaveFileAtomically(target, "second, longer"));
    EXPECT_EQ(ReadFile(target), "second, longer");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // A write that fails (the disk is full) leaves the old file and no temporary.
    {
        ScopedFileSizeLimit full(8);
        errno = 0;
        EXPECT_FALSE(SaveFileAtomically(target, std::string(4096, 'x')));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(ReadFile(target), "second, longer");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // What a crash left in the temporary's place, even a FIFO, does not stop the next save.
    ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
    ASSERT_TRUE(SaveFileAtomically(target, "third"));
    EXPECT_EQ(ReadFile(target), "third");

    // A link in the target's place is replaced, never written through.
    const std::filesystem::path victim = folder_.path() / "victim";
    WriteFile(victim, "keep");
    const std::filesystem::path link = folder_.path() / "mark.txt";
    std::filesystem::create_symlink(victim, link);
    ASSERT_TRUE(SaveFileAtomically(link, "sheet"));
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(link), "sheet");

    // A folder in the target's place stays, and the save says so.
    const std::filesystem::path folder = folder_.path() / "sub";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(SaveFileAtomically(folder, "x"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A folder that does not exist.
    EXPECT_FALSE(SaveFileAtomically(folder_.path() / "missing" / "st1", "x"));
}

} // namespace
} // namespace platform
