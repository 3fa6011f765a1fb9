/*
 * Opens, reads, writes and closes files through POSIX descriptors, replaces whole files by way of
 * a temporary and a rename, and runs such replacements on a worker thread. Open returns either an
 * owning File or a closed one with the cause in errno, so cleanup paths put errno back after
 * closing or unlinking. SaveFileAtomically goes through Open, WriteAt, fsync and a checked close
 * before it renames. BackgroundSaver calls it from Run; busy_, guarded by mutex_, decides whether
 * the caller or the worker may touch the buffer.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

File::~File() {
    Close();
}

// The source is left with -1, so its destructor does not close the descriptor a second time.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    // Moving a File onto itself would otherwise close the very descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File File::Open(const std::filesystem::path& path, unsigned flags, Share share) {
    int mode = 0;
    const bool read = (flags & kRead) != 0;
    const bool write = (flags & kWrite) != 0;
    if (read && write)
        mode = O_RDWR;
    else if (write)
        mode = O_WRONLY;
    else if (read)
        mode = O_RDONLY;
    else {
        // O_RDONLY is 0 on Linux, so a missing access flag has to be refused here; the mode alone
        // could not show it.
        errno = EINVAL;
        return File();
    }
    if (flags & kCreate) mode |= O_CREAT;
    // Truncation waits until the lock is ours: emptying a file that another program holds
    // exclusively would destroy its data.
    const bool truncate = (flags & kTruncate) != 0;
    if (truncate && !write) {
        errno = EINVAL;
        return File();
    }
    const bool regular = (flags & kRegular) != 0;
    // A FIFO or device would be emptied before it is seen to be one: truncation follows the
    // check.
    if (truncate && share == Share::NoRestriction && !regular) mode |= O_TRUNC;
    // Example: kWrite | kCreate | kTruncate | kRegular opens with O_WRONLY | O_CREAT | O_NOFOLLOW
    // | O_NONBLOCK. O_TRUNC is left out, and ftruncate empties the file after the checks.
    if (regular) mode |= O_NOFOLLOW | O_NONBLOCK;

    int fd;
    do fd = ::open(path.c_str(), mode | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return File();
    File file(fd);
    if (regular) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            // close may overwrite errno, so the cause is kept across it.
            const int error = errno;
            file.Close();
            errno = error;
            return File();
        }
        if (!S_ISREG(info.st_mode)) {
            file.Close();
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            return File();
        }
        // The other status flags are read first and written back, so that only O_NONBLOCK changes.
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            const int error = errno;
            file.Close();
            errno = error;
            return File();
        }
        // With Share::Exclusive the emptying is left to the branch below, after flock.
        if (truncate && share == Share::NoRestriction && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            file.Close();
            errno = error;
            return File();
        }
    }
    if (share == Share::Exclusive) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
            file.Close();
            errno = error;
            return File();
        }
        if (truncate && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            file.Close();
            errno = error;
            return File();
        }
    }
    return file;
}

// pread may deliver less than asked, so the loop advances by what arrived: of 100 bytes, a first
// read of 60 leaves 40 to fetch at offset + 60. End of file fails the call, with the earlier bytes
// already in data. The descriptor's own position does not move.
bool File::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
    if (fd_ < 0) return false;
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Short writes are continued as in ReadAt. A failure partway leaves the bytes already written in
// the file.
bool File::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (fd_ < 0) return false;
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, in, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// On a read error out keeps the part read so far, so its content is complete only when true is
// returned.
bool File::ReadAll(std::string& out) {
    out.clear();
    if (fd_ < 0) return false;
    // Read to the end rather than trusting the size: another program may be writing.
    char chunk[65536];
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(chunk, static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

// The write comes before the cut: 4 bytes over a 10-byte file replace the first 4, then ftruncate
// drops the other 6.
bool File::WriteAll(std::string_view data) {
    if (!WriteAt(0, data.data(), data.size())) return false;
    return ::ftruncate(fd_, static_cast<off_t>(data.size())) == 0;
}

std::uint64_t File::Size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

// Storing -1 makes a second call, or the destructor after it, do nothing.
void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool File::CloseChecked() {
    if (fd_ < 0) return false;
    // The member is cleared first, so the destructor cannot close this number again, even when
    // close reports an error.
    const int fd = std::exchange(fd_, -1);
    // After EINTR the descriptor is gone on Linux: close is not repeated.
    return ::close(fd) == 0;
}

int File::Release() {
    return std::exchange(fd_, -1);
}

std::FILE* OpenRegularForReading(const std::filesystem::path& path) {
    File file = File::Open(path, kRead | kRegular);
    if (!file) return nullptr;
    std::FILE* stream = ::fdopen(file.fd(), "r");
    // On success the stream owns the descriptor and fclose will close it; when fdopen fails, file
    // still owns it and closes it on return.
    if (stream != nullptr) file.Release();
    return stream;
}

namespace {

// Flushes a folder's entries (a rename inside it) to the disk.
bool SyncFolder(const std::filesystem::path& folder) {
    int fd;
    do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    errno = error;
    // Some file systems cannot flush a folder; the rename itself has happened.
    return rc == 0 || errno == EINVAL || errno == EROFS;
}

} // namespace

bool SaveFileAtomically(const std::filesystem::path& target, std::string_view data) {
    // A path such as "data/" ends in a separator and names no file to replace.
    if (target.filename().empty()) {
        errno = EISDIR;
        return false;
    }
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // "data/a.cfg" gives "data/.a.cfg.saving". Staying in one folder keeps both names on one file
    // system, which rename requires.
    const std::filesystem::path temporary = folder / ("." + target.filename().string() + ".saving");

    // A folder (or anything not a regular file nor a link) in the target's place stays.
    struct stat old {};
    const bool hadTarget = ::lstat(target.c_str(), &old) == 0;
    if (hadTarget && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EEXIST;
        return false;
    }

    // What a crash left, or anything planted in the temporary's place, goes first (unlink
    // removes a link or a FIFO itself; a folder there makes the open fail).
    ::unlink(temporary.c_str());
    File file = File::Open(temporary, kWrite | kCreate | kTruncate | kRegular);
    if (!file) return false;
    const auto fail = [&temporary](File& f) {
        const int error = errno;
        f.Close();
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    };
    // The mask drops the file type bits: 0100600 becomes 0600. fchmod is not subject to the umask,
    // so the old mode is carried over exactly.
    if (hadTarget && S_ISREG(old.st_mode) && ::fchmod(file.fd(), old.st_mode & 07777) != 0)
        return fail(file);
    if (!file.WriteAt(0, data.data(), data.size())) {
        if (errno == 0) errno = EIO;
        return fail(file);
    }
    // The data must be on the disk before the rename; otherwise a crash could leave the target's
    // name on a file whose content never arrived.
    int rc;
    do rc = ::fsync(file.fd());
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail(file);
    if (!file.CloseChecked()) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return SyncFolder(folder);
}

// Waiting for busy_ to clear lets the running save finish. The thread is joined before the members
// it uses are destroyed.
BackgroundSaver::~BackgroundSaver() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundSaver::Start() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        // Set before the thread exists, so a newly started Run finds its condition already true
        // and cannot miss the wake-up.
        busy_ = true;
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
}

bool BackgroundSaver::Busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
}

void BackgroundSaver::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

std::optional<BackgroundSaver::Result> BackgroundSaver::TakeResult() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the result empties the slot, so each outcome is delivered at most once; an outcome
    // not taken is overwritten by the next save.
    return std::exchange(result_, std::nullopt);
}

void BackgroundSaver::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return busy_ || stopping_; });
            if (!busy_) return; // stopping, nothing left to save
        }
        // busy_: buffer_ and target_ are this thread's until busy_ is cleared below.
        Result result;
        // Runs without the mutex, so Busy and TakeResult do not wait for the disk.
        result.ok = SaveFileAtomically(target_, buffer_);
        // errno is per thread, so it is read here on the worker and carried to the caller in the
        // result.
        result.error = result.ok ? 0 : errno;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Result and flag change under one lock: whoever sees busy_ cleared also finds the
            // result.
            result_ = result;
            busy_ = false;
        }
        changed_.notify_all();
    }
}

} // namespace platform
