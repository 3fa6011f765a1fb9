// Files with the sharing modes of the Windows file API.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// NoRestriction: a plain open. Exclusive: an advisory flock(LOCK_EX) taken without waiting;
// when someone else holds it the file "cannot be opened now".
enum class Share { NoRestriction, Exclusive };

// kRegular: only a regular file is opened, and never through a symbolic link (the last
// component): the open does not follow links and does not block (a FIFO or a device with
// nobody at its other end), and fstat must see a regular file, else errno is ELOOP (a link),
// EISDIR (a folder) or EINVAL (anything else). The descriptor is blocking again afterwards.
enum OpenFlags : unsigned { kRead = 1, kWrite = 2, kCreate = 4, kTruncate = 8, kRegular = 16 };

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
    // Checks the close as well (a write the kernel deferred may fail here); false on error.
    bool CloseChecked();
    // Hands the descriptor over; the File is closed afterwards.
    int Release();

private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A model or exchange file for reading with stdio: File::Open with kRead | kRegular, then
// fdopen. nullptr with errno when it is no regular file or cannot be opened.
std::FILE* OpenRegularForReading(const std::filesystem::path& path);

// Replaces `target` with `data` so that a reader (or a crash, or a full disk) never sees a cut
// file: the data goes into a temporary file beside the target (".<name>.saving", the same
// folder, never through a symbolic link), is flushed to the disk, and is renamed over the
// target; the folder is flushed too. Every write, the flush and the close are checked. On
// failure the temporary file is removed, the old target stays as it was, and false is returned
// with errno. A symbolic link at `target` is replaced, not followed. New files get mode 0644
// (less the umask); an existing target keeps its mode.
bool SaveFileAtomically(const std::filesystem::path& target, std::string_view data);

// Saves one file at a time with SaveFileAtomically on a thread of its own, so that a large
// file does not hold up the caller. The caller fills buffer(), hands it over with Start, and
// learns the outcome from TakeResult on a later call of its own thread.
//
// The handoff is one flag under one mutex: while a save is under way (busy) the buffer and the
// target belong to the writer thread, otherwise to the caller. Start, Wait and TakeResult
// allocate nothing once the thread runs.
class BackgroundSaver {
public:
    struct Result {
        bool ok = true;
        int error = 0; // errno of a failed save
    };

    BackgroundSaver() = default;
    // Finishes the save under way, then ends the thread.
    ~BackgroundSaver();
    BackgroundSaver(const BackgroundSaver&) = delete;
    BackgroundSaver& operator=(const BackgroundSaver&) = delete;

    // The file the saves replace; only while not Busy().
    void SetTarget(const std::filesystem::path& target) { target_ = target; }
    const std::filesystem::path& target() const { return target_; }
    // The data of the next save; only to be touched while not Busy() (after Wait()).
    std::string& buffer() { return buffer_; }
    // Saves buffer() into the target on the writer thread. Waits first for a save under way.
    void Start();
    bool Busy() const;
    // Returns when no save is under way.
    void Wait();
    // The outcome of the last save that finished since the previous call; nullopt when none.
    std::optional<Result> TakeResult();

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool stopping_ = false;
    std::optional<Result> result_;
    std::string buffer_;
    std::filesystem::path target_;
    std::thread thread_; // started by the first Start
};

} // namespace platform
