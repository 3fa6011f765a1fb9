/*
 * Maps Windows-style paths and drive letters onto folders of the host. A letter comes from the
 * KESTRO_DRIVES table, or else from a private folder below RuntimeBase that DriveRoot creates on
 * demand. ResolvePath starts at such a root, at "/" or at a base folder and matches names without
 * regard to case. DriveProblem and FindRamDisk use the same table to report why a drive is
 * unusable and to find one held in memory.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458f6;

// Gives the upper-case letter: 'd' becomes 'D', while 'a', 'B' and '1' give nothing.
std::optional<char> DriveLetter(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'C' && c <= 'Z') return c;
    return std::nullopt;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The KESTRO_DRIVES table: "D=/dev/shm/st1;E=/srv/x". Entries that are not "<letter>=<dir>"
// with a letter C..Z and a non-empty directory are ignored; a later entry for a letter wins.
std::map<char, fs::path> DriveTable() {
    // Read from the environment anew on each call. "d = /srv/x;;1=/y" yields only D with /srv/x:
    // the empty entry has no '=', and '1' is no drive letter.
    std::map<char, fs::path> table;
    const char* setting = std::getenv("KESTRO_DRIVES");
    if (setting == nullptr) return table;
    std::string_view rest = setting;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(entry.substr(0, equals));
        const std::string_view directory = Trim(entry.substr(equals + 1));
        if (key.size() != 1 || directory.empty()) continue;
        if (const auto letter = DriveLetter(key.front())) table[*letter] = fs::path(directory);
    }
    return table;
}

// The entry of `directory` whose name equals `name` without regard to ASCII case; the first
// in sorted order when several do. Empty when none.
std::string FindNoCase(const fs::path& directory, const std::string& name) {
    std::vector<std::string> matches;
    std::error_code ec;
    // A folder that cannot be opened ends the loop at once and counts as having no match.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualsNoCase(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return {};
    // Directory order is unspecified; taking the smallest name gives the same answer on every run.
    return *std::min_element(matches.begin(), matches.end());
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    // The link itself is examined, so a dangling symbolic link counts as existing.
    return fs::exists(fs::symlink_status(p, ec));
}

// Lexically normal, without a trailing separator, so that parent_path() climbs one folder.
fs::path WithoutTrailingSlash(const fs::path& p) {
    fs::path normal = p.lexically_normal();
    // "/a/b/" becomes "/a/b"; "/" has no relative part and is left alone.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

} // namespace

fs::path RuntimeBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') return fs::path(runtime) / "kestro";
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) return "/dev/shm/kestro";
    return "/tmp/kestro";
}

// Climbs to the nearest existing folder and creates the missing ones from there downwards with
// mode 0700. A folder that already exists is accepted with whatever mode it has;
// PrivateFolderProblem is the check for that.
bool CreatePrivateDirectories(const fs::path& directory) {
    std::error_code ec;
    if (fs::is_directory(directory, ec)) return true;
    if (directory.empty()) return false;
    const fs::path parent = directory.parent_path();
    if (!parent.empty() && parent != directory && !CreatePrivateDirectories(parent)) return false;
    // Another process may create the folder in between, so EEXIST is tolerated; the final test
    // makes sure that what exists is a folder.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(directory, ec);
}

bool IsRamFileSystem(const fs::path& directory) {
    struct statfs info {};
    if (::statfs(directory.c_str(), &info) != 0) return false;
    const long type = static_cast<long>(info.f_type);
    return type == kTmpfsMagic || type == kRamfsMagic;
}

// An empty string means no problem. lstat looks at the folder's own entry, so a link is reported
// rather than followed.
std::string PrivateFolderProblem(const fs::path& folder) {
    struct stat info {};
    const std::string name = folder.string();
    if (::lstat(folder.c_str(), &info) != 0) return "文件夹" + name + "不存在";
    if (S_ISLNK(info.st_mode)) return "文件夹" + name + "是符号链接";
    if (!S_ISDIR(info.st_mode)) return name + "不是文件夹";
    if (info.st_uid != ::geteuid())
        return "文件夹" + name + "属于其他用户(uid " + std::to_string(info.st_uid) + ")";
    // Any group or other permission counts: 0750 & 077 is 050 and is reported, 0700 & 077 is 0 and
    // passes.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "文件夹" + name + "的权限是" + mode + "，其他用户可以访问(应为0700)";
    }
    return {};
}

std::string DriveProblem(char letter) {
    const auto drive = DriveLetter(letter);
    if (!drive) return "盘符超出范围(C-Z)";
    const auto table = DriveTable();
    if (const auto it = table.find(*drive); it != table.end()) {
        std::error_code ec;
        // A folder named in the table only has to exist; the ownership and mode checks apply to
        // the default drives.
        if (!fs::is_directory(it->second, ec))
            return std::string(1, *drive) + ":盘的文件夹" + it->second.string() + "不存在";
        return {};
    }
    // DriveRoot creates the default folder when it is missing, so it must run before the checks
    // below.
    const fs::path root = DriveRoot(*drive);
    std::string problem = PrivateFolderProblem(RuntimeBase());
    if (problem.empty()) problem = PrivateFolderProblem(root);
    return problem;
}

// Empty for a letter outside C..Z. A folder from the table is returned without being created; a
// default one such as "/dev/shm/kestro/drive-D" is.
fs::path DriveRoot(char letter) {
    const auto drive = DriveLetter(letter);
    if (!drive) return {};
    const auto table = DriveTable();
    if (const auto it = table.find(*drive); it != table.end()) return it->second;
    fs::path root = RuntimeBase() / (std::string("drive-") + *drive);
    CreatePrivateDirectories(root);
    return root;
}

std::optional<char> FindRamDisk() {
    const auto table = DriveTable();
    if (!table.empty()) {
        // std::map keeps the letters in order C..Z.
        for (const auto& [letter, directory] : table) {
            std::error_code ec;
            // The first letter in order whose folder exists in memory wins; once the table has an
            // entry, the default drives are not considered.
            if (fs::is_directory(directory, ec) && IsRamFileSystem(directory)) return letter;
        }
        return std::nullopt;
    }
    // The default drives live below the runtime base, which may not exist yet: look at the
    // nearest folder that does.
    fs::path probe = RuntimeBase();
    while (!probe.empty() && !Exists(probe) && probe != probe.parent_path())
        probe = probe.parent_path();
    // Without a table the letters share one runtime base, so a single letter can answer for them.
    if (!probe.empty() && IsRamFileSystem(probe)) return 'R';
    return std::nullopt;
}

// Walks the path one component at a time. With D at /r, "D:\a\..\..\b" goes to /r/a, back to /r,
// ignores the second ".." because depth is 0, and ends at /r/b.
fs::path ResolvePath(std::string_view windowsPath, const fs::path& base) {
    std::string text(windowsPath);
    std::replace(text.begin(), text.end(), '\\', '/');

    // ".." never climbs above a drive root or "/": `depth` counts the components that may be
    // climbed back.
    fs::path current;
    std::size_t depth = 0;
    std::string_view rest = text;
    std::optional<char> drive;
    if (rest.size() >= 2 && rest[1] == ':') drive = DriveLetter(rest[0]);
    if (drive) {
        current = WithoutTrailingSlash(DriveRoot(*drive));
        // Only "D:" is removed. The slash that may follow yields an empty component, which is
        // skipped, so "D:a" and "D:\a" resolve alike.
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest.front() == '/') {
        current = "/";
    } else {
        std::error_code ec;
        current = WithoutTrailingSlash(fs::absolute(base, ec));
        if (ec) current = WithoutTrailingSlash(base);
        // A relative path may climb out of the base, so the base's own components count: /srv/st
        // starts with depth 2.
        for (const fs::path& part : current.relative_path())
            if (!part.empty()) ++depth;
    }

    bool onDisk = Exists(current); // false once a component matched nothing
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string component(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (depth > 0) {
                current = current.parent_path();
                --depth;
            }
            // Climbing may lead from a missing folder back to an existing one, where matching can
            // resume.
            onDisk = Exists(current);
            continue;
        }
        ++depth;
        // An exact name wins over one that differs in case, and the folder is searched only when
        // the exact name is absent.
        if (onDisk && !Exists(current / component)) {
            const std::string match = FindNoCase(current, component);
            if (!match.empty()) {
                current /= match;
                continue;
            }
            onDisk = false;
        }
        // A component without a match is kept as written, so the path of a file yet to be created
        // still resolves.
        current /= component;
    }
    return current;
}

} // namespace platform
