/*
 * Checks how Windows-style paths and drive letters resolve to folders on a Unix system, what makes
 * a runtime folder private, and which drive letter is taken as the RAM disk. The tests work on
 * real temporary folders and steer the code through KESTRO_DRIVES and XDG_RUNTIME_DIR. Both
 * variables belong to the whole process, so calls must be made while the ScopedEnv objects that
 * set them are alive. Expected paths are built from the same temporary folder, which ties the
 * results to no fixed location.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteFile;

// A model folder with mixed-case names and a drive table pointing into it.
class PathsTest : public testing::Test {
protected:
    // The three spellings in dup are separate files only on a case-sensitive file system; the rows
    // that choose between them depend on that.
    void SetUp() override {
        WriteFile(base() / "map" / "GRAPH.LST", "x");
        WriteFile(base() / "dup" / "Data.TXT", "1");
        WriteFile(base() / "dup" / "data.txt", "2");
        WriteFile(base() / "dup" / "dATA.txt", "3");
        WriteFile(driveD() / "cmd1", "");
    }
    fs::path base() const { return folder_.path() / "model"; }
    fs::path driveD() const { return folder_.path() / "d"; }
    fs::path runtime() const { return folder_.path() / "rt"; }

    // Must stay ahead of the two settings: their initialisers read its path, and members are built
    // in order of declaration.
    TempFolder folder_;
    // Only D is in the table, so other letters fall back to folders below XDG_RUNTIME_DIR.
    ScopedEnv drives_{"KESTRO_DRIVES", "D=" + (folder_.path() / "d").string() + "/"};
    ScopedEnv xdg_{"XDG_RUNTIME_DIR", (folder_.path() / "rt").string()};
};

struct ResolveRow {
    // googletest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const ResolveRow& row, std::ostream* os) { *os << row.name; }
    const char* name;
    std::string windowsPath;
    std::string expected; // relative to the test folder
};

class ResolveTable : public PathsTest, public testing::WithParamInterface<ResolveRow> {};

TEST_P(ResolveTable, ResolvesAgainstTheFolder) {
    EXPECT_EQ(ResolvePath(GetParam().windowsPath, base()), folder_.path() / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ResolveTable,
    testing::Values(ResolveRow{"CaseFoldedComponents", "MAP\\graph.lst", "model/map/GRAPH.LST"},
                    ResolveRow{"DotPrefix", ".\\map\\new.zdt", "model/map/new.zdt"},
                    ResolveRow{"MissingKeptAsWritten", "Missing\\Sub\\x.dat",
                               "model/Missing/Sub/x.dat"},
                    ResolveRow{"DotDot", "map\\..\\Map\\Graph.lst", "model/map/GRAPH.LST"},
                    ResolveRow{"ExactNameWins", "dup\\data.txt", "model/dup/data.txt"},
                    ResolveRow{"FirstSortedMatch", "dup\\DATA.TXT", "model/dup/Data.TXT"},
                    ResolveRow{"DoubleSeparators", "map\\\\/graph.lst", "model/map/GRAPH.LST"},
                    ResolveRow{"TableDrive", "D:\\cmd1", "d/cmd1"},
                    ResolveRow{"TableDriveNoSlashFolded", "d:CMD1", "d/cmd1"},
                    ResolveRow{"DriveRootIsFloor", "D:\\..\\..\\cmd1", "d/cmd1"},
                    ResolveRow{"DefaultDrive", "e:\\Cmd", "rt/kestro/drive-E/Cmd"}),
    [](const testing::TestParamInfo<ResolveRow>& row) { return row.param.name; });

TEST_F(PathsTest, AbsoluteUnixPathsStay) {
    // The base does not exist, which shows that an absolute path is resolved without it, though
    // its components are still matched regardless of case.
    EXPECT_EQ(ResolvePath((base() / "MAP/Graph.Lst").string(), "/nowhere"),
              base() / "map/GRAPH.LST");
    EXPECT_EQ(ResolvePath("/no-such-root-dir/X", base()), fs::path("/no-such-root-dir/X"));
}

TEST_F(PathsTest, RelativeDotDotClimbsAboveTheBase) {
    // Unlike a drive root, the base is no floor: ".." leaves model, then D and CMD1 are folded to
    // d and cmd1.
    EXPECT_EQ(ResolvePath("..\\D\\CMD1", base()), driveD() / "cmd1");
}

TEST_F(PathsTest, DefaultDriveFolderIsPrivate) {
    // Nothing in the fixture creates rt, so the stat below succeeds only because DriveRoot makes
    // the folder, under the upper-case letter.
    const fs::path root = DriveRoot('f');
    EXPECT_EQ(root, runtime() / "kestro" / "drive-F");
    struct stat info {};
    ASSERT_EQ(::stat(root.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(DriveRoot('B').empty());
}

// A private folder is a folder of ours that nobody else may enter; everything else is named
// with what is wrong.
TEST(PrivateFolder, OnlyOursAndClosedToOthers) {
    TempFolder temp;
    const std::filesystem::path folder = temp.path() / "kestro";
    // The problem texts are Chinese; this one must say that the folder does not exist.
    EXPECT_NE(PrivateFolderProblem(folder).find("不存在"), std::string::npos);
    ASSERT_TRUE(CreatePrivateDirectories(folder));
    EXPECT_EQ(PrivateFolderProblem(folder), "");
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_NE(PrivateFolderProblem(folder).find("0755"), std::string::npos);
    // Closed again so that the complaint about the link cannot come from the mode of its target.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    const std::filesystem::path link = temp.path() / "link";
    std::filesystem::create_symlink(folder, link);
    EXPECT_NE(PrivateFolderProblem(link).find("符号链接"), std::string::npos);
    // Only root may give a folder to another user, so the ownership check runs just for root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
        EXPECT_NE(PrivateFolderProblem(folder).find("其他用户"), std::string::npos);
    }
}

// The working disk: a table folder that does not exist, a default drive below a runtime folder
// open to others; fine once private.
TEST(DriveProblem, NamesTheFolderAndWhatIsWrong) {
    TempFolder temp;
    ScopedEnv xdg("XDG_RUNTIME_DIR", temp.path().string());
    {
        ScopedEnv drives("KESTRO_DRIVES", "D=" + (temp.path() / "missing").string());
        EXPECT_NE(DriveProblem('d').find((temp.path() / "missing").string()), std::string::npos);
    }
    ScopedEnv drives("KESTRO_DRIVES", std::nullopt);
    // This call must come before the chmod: it creates the kestro folder whose mode is then
    // opened.
    EXPECT_EQ(DriveProblem('E'), "");
    ASSERT_EQ(::chmod((temp.path() / "kestro").c_str(), 0775), 0);
    EXPECT_NE(DriveProblem('E').find((temp.path() / "kestro").string()), std::string::npos);
}

TEST(RuntimeBase, FollowsXdgRuntimeDir) {
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(RuntimeBase(), fs::path("/run/user/4242/kestro"));
    }
    ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    // Without the variable the expected base depends on the machine, so it is worked out here by
    // the same preference: /dev/shm if present, else /tmp.
    EXPECT_EQ(RuntimeBase(),
              fs::is_directory("/dev/shm") ? fs::path("/dev/shm/kestro") : fs::path("/tmp/kestro"));
}

// A folder on tmpfs and one that is not, for the RAM-disk search.
class RamDiskTest : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory("/dev/shm") || !IsRamFileSystem("/dev/shm"))
            GTEST_SKIP() << "/dev/shm is not tmpfs here";
        // The usual temporary folder may itself be on tmpfs, so the current folder is the second
        // choice.
        for (const fs::path& candidate : {fs::path(testing::TempDir()), fs::current_path()}) {
            if (!IsRamFileSystem(candidate)) {
                disk_.emplace(candidate);
                break;
            }
        }
        if (!disk_) GTEST_SKIP() << "no folder off tmpfs";
    }
    // Needs disk_ to be set; SetUp skips the test when it is not, so test bodies can rely on it.
    std::string OnDisk() const { return disk_->path().string(); }
    std::string InRam() const { return ram_.path().string(); }

    TempFolder ram_{"/dev/shm"};
    // Optional because its parent folder is known only once SetUp has looked at the candidates.
    std::optional<TempFolder> disk_;
};

TEST_F(RamDiskTest, FirstTableLetterOnTmpfs) {
    {
        // E comes first but lies on disk, so the search passes over it.
        ScopedEnv drives("KESTRO_DRIVES", "E=" + OnDisk() + ";F=" + InRam());
        EXPECT_EQ(FindRamDisk(), std::optional<char>('F'));
    }
    {
        // Also covers blanks around an entry and a lower-case letter, which is reported as 'D'.
        ScopedEnv drives("KESTRO_DRIVES", "G=" + InRam() + "; d = " + InRam());
        EXPECT_EQ(FindRamDisk(), std::optional<char>('D')); // letter order, not table order
    }
    {
        // A missing folder does not count, even though its parent is on tmpfs.
        ScopedEnv drives("KESTRO_DRIVES", "D=" + InRam() + "/missing;E=" + OnDisk());
        EXPECT_EQ(FindRamDisk(), std::nullopt);
    }
}

TEST_F(RamDiskTest, DefaultDriveRWhenTheBaseIsTmpfs) {
    ScopedEnv drives("KESTRO_DRIVES", std::nullopt);
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", InRam());
        EXPECT_EQ(FindRamDisk(), std::optional<char>('R'));
    }
    ScopedEnv xdg("XDG_RUNTIME_DIR", OnDisk());
    EXPECT_EQ(FindRamDisk(), std::nullopt);
}

} // namespace
} // namespace platform
