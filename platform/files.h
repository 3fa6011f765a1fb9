// Files with the sharing modes of the Windows file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// NoRestriction: a plain open. Exclusive: an advisory flock(LOCK_EX) taken without waiting;
// when someone else holds it the file "cannot be opened now".
enum class Share { NoRestriction, Exclusive };

enum OpenFlags : unsigned { kRead = 1, kWrite = 2, kCreate = 4, kTruncate = 8 };

// Move-only owner of one file descriptor.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens with OpenFlags (kRead and/or kWrite; kCreate makes a missing file with mode 0644;
    // kTruncate empties it). Returns a closed File when the file cannot be opened or, with
    // Share::Exclusive, when its lock is busy (at once, never waiting); errno tells which.
    static File Open(const std::filesystem::path& path, unsigned flags,
                     Share share = Share::NoRestriction);

    bool isOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return isOpen(); }
    int fd() const { return fd_; }

    // Reads exactly `size` bytes at `offset`; false on error or short read.
    bool ReadAt(std::uint64_t offset, void* data, std::size_t size);
    // Writes all `size` bytes at `offset`; false on error.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // The whole file from offset 0.
    bool ReadAll(std::string& out);
    // Replaces the whole content: writes at offset 0 and truncates to data.size().
    bool WriteAll(std::string_view data);
    // Current size in bytes, 0 when closed or on error.
    std::uint64_t Size() const;
    void Close();

private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace platform
