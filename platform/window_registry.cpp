/*
 * Keeps at most one live holder per class name by an flock on a file, and carries line commands to
 * that holder over a Unix-domain stream socket. Register takes the lock first and only then
 * replaces the socket file and gives the listener to the event loop. From there OnListenerReady
 * accepts, OnConnectionReady joins the bytes into lines and Dispatch calls the handlers.
 * WindowClassExists looks only at the lock and SendWindowCommand uses only the socket, so neither
 * needs a registration. The shared alive_ flag tells loop callbacks that the registration has been
 * destroyed.
 */
#include "platform/window_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxCommandLine = 4096; // bytes; a longer line drops the connection

// The name becomes part of a file name under windows/: a slash would lead into another folder, and
// a NUL would cut the path short in the system calls.
bool UsableClassName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// False when the path and its terminating NUL do not fit in sun_path: with Linux's 108-byte array,
// 107 bytes is the longest path accepted.
bool SocketAddress(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Without create a missing file gives -1, so a mere query leaves no lock file behind. O_CLOEXEC
// matters because an flock belongs to the open file: a descriptor inherited across exec would keep
// the class held after this process ended.
int OpenLockFile(const fs::path& path, bool create) {
    int fd;
    do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

fs::path WindowsDirectory() {
    fs::path directory = RuntimeBase() / "windows";
    CreatePrivateDirectories(directory);
    return directory;
}

WindowClassRegistration::WindowClassRegistration(EventLoop& loop, std::string className,
                                                 Handlers handlers)
    : loop_(loop), className_(std::move(className)), handlers_(std::move(handlers)) {}

std::unique_ptr<WindowClassRegistration>
WindowClassRegistration::Register(std::string_view className, EventLoop& loop, Handlers handlers) {
    if (!UsableClassName(className)) return nullptr;
    const fs::path directory = WindowsDirectory();
    // Another local user who made the runtime folder could hold the class's lock (and so keep
    // the program from starting) or plant files in it: only a private folder of ours is used.
    std::string problem = PrivateFolderProblem(RuntimeBase());
    // The base folder's problem comes first; the inner folder is examined only when the base has
    // none.
    if (problem.empty()) problem = PrivateFolderProblem(directory);
    if (!problem.empty()) {
        MessageBox(Utf8ToGbk("运行文件夹不能使用：" + problem), Utf8ToGbk("错误"), Icon::Error);
        return nullptr;
    }
    const std::string name(className);
    // From here on an early return destroys the registration, and its destructor undoes what was
    // done so far. A descriptor of -1 and an empty socketPath_ mark the steps not reached yet.
    std::unique_ptr<WindowClassRegistration> registration(
        new WindowClassRegistration(loop, name, std::move(handlers)));

    registration->lockFd_ = OpenLockFile(directory / (name + ".lock"), true);
    if (registration->lockFd_ < 0) return nullptr;
    // WindowClassExists takes the lock shared for an instant to look: a busy lock is asked
    // again a few times before the class counts as held.
    bool locked = false;
    // Ten tries with 2 ms after each failed one give up after about 20 ms. An error other than a
    // busy lock ends the attempt at once.
    for (int attempt = 0; attempt < 10 && !locked; ++attempt) {
        locked = ::flock(registration->lockFd_, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK) return nullptr;
        if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!locked) return nullptr;

    // The lock is ours, so a socket file left behind belongs to a process that has ended.
    const fs::path socketPath = directory / (name + ".sock");
    sockaddr_un address;
    if (!SocketAddress(socketPath, address)) return nullptr;
    ::unlink(socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    registration->listenFd_ = fd;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return nullptr;
    // Stored only after bind has succeeded, so the destructor never unlinks a socket file this
    // object did not make.
    registration->socketPath_ = socketPath.string();
    if (::listen(fd, 16) != 0) return nullptr;

    // The callback holds a plain pointer and a weak reference. If it runs after the destructor,
    // the token is expired or false and self is not touched.
    WindowClassRegistration* self = registration.get();
    std::weak_ptr<bool> alive = self->alive_;
    loop.WatchFd(fd, true, false, [self, alive](bool, bool) {
        if (const auto token = alive.lock(); token && *token) self->OnListenerReady();
    });
    return registration;
}

WindowClassRegistration::~WindowClassRegistration() {
    *alive_ = false;
    for (const auto& [fd, pending] : connections_) {
        // Unwatched before it is closed: once closed, the descriptor number can be given to
        // another file.
        loop_.UnwatchFd(fd);
        ::close(fd);
    }
    if (listenFd_ >= 0) {
        loop_.UnwatchFd(listenFd_);
        ::close(listenFd_);
    }
    // The socket file goes while the lock is still held. After the release a new holder could have
    // bound the same path, and this unlink would remove its socket.
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
    // The lock file stays: removing it could let two processes lock two different files.
    if (lockFd_ >= 0) ::close(lockFd_);
}

void WindowClassRegistration::OnListenerReady() {
    // Takes every waiting connection in one wake-up; the non-blocking listener ends the loop with
    // an error when none is left.
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Creates the empty line buffer; OnConnectionReady ignores a descriptor without an entry
        // here.
        connections_[fd];
        std::weak_ptr<bool> alive = alive_;
        loop_.WatchFd(fd, true, false, [this, alive, fd](bool, bool) {
            if (const auto token = alive.lock(); token && *token) OnConnectionReady(fd);
        });
    }
}

void WindowClassRegistration::OnConnectionReady(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    char chunk[1024];
    ssize_t n;
    do n = ::recv(fd, chunk, sizeof chunk, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;

    // Taken out of the map so that the entry can be erased before the lines are dispatched.
    std::string pending = std::move(it->second);
    // Zero is the peer's end and a negative value a failed read; both close the connection, but
    // what was received before still counts.
    const bool ended = n <= 0;
    if (n > 0) pending.append(chunk, static_cast<std::size_t>(n));
    std::vector<std::string> lines;
    // A command may arrive in pieces: "ti" and then "tle A\nshow\nclo" give the lines "title A"
    // and "show", and "clo" waits for more.
    for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
        lines.push_back(pending.substr(0, newline));
        pending.erase(0, newline + 1);
    }
    if (ended && !pending.empty()) lines.push_back(std::move(pending)); // last line unended
    // Only the unfinished rest is measured, after the complete lines were taken out; those are
    // dispatched even when the connection is dropped.
    const bool tooLong = pending.size() > kMaxCommandLine;
    if (ended || tooLong) {
        loop_.UnwatchFd(fd);
        ::close(fd);
        connections_.erase(it);
    } else {
        it->second = std::move(pending);
    }

    // The copy keeps the flag readable after the object is gone. Connection state is settled
    // before this point, so the loop can stop without touching a member.
    const std::shared_ptr<bool> alive = alive_; // a handler may end the registration
    for (const std::string& line : lines) {
        Dispatch(line);
        if (!*alive) return;
    }
}

void WindowClassRegistration::Dispatch(const std::string& rawLine) {
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "close") {
        if (handlers_.onClose) handlers_.onClose();
    } else if (line == "show") {
        if (handlers_.onShow) handlers_.onShow();
    } else if (line.rfind("title ", 0) == 0) {
        // 6 is the length of "title "; further spaces belong to the text. "title " and plain
        // "title" both give an empty title.
        if (handlers_.onTitle) handlers_.onTitle(line.substr(6));
    } else if (line == "title") {
        if (handlers_.onTitle) handlers_.onTitle(std::string());
    }
}

bool WindowClassExists(std::string_view className) {
    if (!UsableClassName(className)) return false;
    // Built without WindowsDirectory, which would create the folders. The lock file outlives its
    // holder, so finding it proves nothing; only the lock on it counts.
    const fs::path lockPath = RuntimeBase() / "windows" / (std::string(className) + ".lock");
    const int fd = OpenLockFile(lockPath, false);
    if (fd < 0) return false;
    // A shared lock fails only while a holder has it exclusively.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // releases the shared lock if we got it
    return held;
}

bool SendWindowCommand(std::string_view className, std::string_view command) {
    if (!UsableClassName(className)) return false;
    // A newline inside would reach the holder as two commands.
    if (command.find('\n') != std::string_view::npos ||
        command.find('\0') != std::string_view::npos)
        return false;
    const fs::path socketPath = RuntimeBase() / "windows" / (std::string(className) + ".sock");
    sockaddr_un address;
    if (!SocketAddress(socketPath, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    std::string line(command);
    line += '\n';
    std::size_t done = 0;
    while (sent && done < line.size()) {
        // send may take only part of the line, so done marks where to go on. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            sent = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // True means the bytes were handed to the socket, not that a handler has run.
    return sent;
}

} // namespace platform
