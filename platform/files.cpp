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

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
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
    if (truncate && share == Share::NoRestriction) mode |= O_TRUNC;

    int fd;
    do fd = ::open(path.c_str(), mode | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return File();
    File file(fd);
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

bool File::WriteAll(std::string_view data) {
    if (!WriteAt(0, data.data(), data.size())) return false;
    return ::ftruncate(fd_, static_cast<off_t>(data.size())) == 0;
}

std::uint64_t File::Size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace platform
