// Windows paths, drive letters and the RAM disk on Linux.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Resolves a Windows-style path ("MAP\graph.lst", ".\map\x.zdt", "D:\cmd1") to a Linux path.
// - Backslashes are separators.
// - "X:\rest" and "X:rest" (X = C..Z, any case) resolve below DriveRoot(X).
// - Other relative paths resolve against `base`; absolute Unix paths stay.
// - "." is dropped, ".." goes one component up (never above the drive root or "/").
// - Each component that does not exist with its exact name is matched case-insensitively
//   (ASCII folding) against the entries of its directory, the first match in sorted order when
//   several fit; a component that matches nothing is kept as written, and so is everything
//   after it, so files can be created.
std::filesystem::path
ResolvePath(std::string_view windowsPath,
            const std::filesystem::path& base = std::filesystem::current_path());

// Directory of drive `letter` (C..Z, any case): the KESTRO_DRIVES entry ("D=/dev/shm/st1;E=/srv/x")
// if there is one, else <RuntimeBase()>/drive-<L> (L upper case), created with mode 0700 when
// missing. Returns an empty path for a letter outside C..Z.
std::filesystem::path DriveRoot(char letter);

// $XDG_RUNTIME_DIR/kestro when XDG_RUNTIME_DIR is set and not empty, else /dev/shm/kestro when
// /dev/shm exists, else /tmp/kestro. Not created here.
std::filesystem::path RuntimeBase();

// The working disk: with a KESTRO_DRIVES table, the first letter C..Z of the table whose
// directory exists and lies on tmpfs or ramfs; with no table, 'R' when the default drive base
// (RuntimeBase(), or its nearest existing parent) lies on tmpfs or ramfs; else nullopt.
// The environment is read on every call.
std::optional<char> FindRamDisk();

// What makes `folder` unfit to hold this user's private files (UTF-8, naming the folder), or
// empty when it is fine: it must be a folder itself (not a symbolic link), owned by the user and
// closed to everyone else (mode 0700).
std::string PrivateFolderProblem(const std::filesystem::path& folder);

// What keeps drive `letter` from being used (UTF-8, naming the folder), or empty when it can
// be: a table folder must exist as a folder; a default drive folder and the runtime base above
// it must be private (PrivateFolderProblem). Creates a missing default drive folder first.
std::string DriveProblem(char letter);

// Creates `directory` and every missing parent with mode 0700; true when it exists afterwards
// as a directory.
bool CreatePrivateDirectories(const std::filesystem::path& directory);

// True when `directory` lies on tmpfs or ramfs (statfs).
bool IsRamFileSystem(const std::filesystem::path& directory);

} // namespace platform
