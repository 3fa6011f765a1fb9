/*
 * Runs timers, posted requests, descriptor handlers and TCP sockets on one thread, and cuts
 * received bytes into units. Each PollLoop::RunOnce pass goes in a fixed order: posted requests, a
 * ppoll wait bounded by the earliest timer, descriptor handlers, then due timers. An AsyncSocket
 * registers its descriptor with the loop, which calls back into OnReady; its state decides which
 * notification fires. Handlers may change the tables being worked on, so the loop checks
 * generation numbers and holds handlers by shared_ptr, and a socket holds a shared alive flag.
 * Nothing here takes a lock, so calls belong on the loop's thread.
 */
#include "platform/event_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace platform {

// ---------------------------------------------------------------------------------------------
// TimerTable

void TimerTable::Set(int id, std::chrono::milliseconds interval, EventLoop::TimerHandler handler) {
    // With a zero interval the deadline would not advance, so the timer would be due in every
    // round and the loop would never sleep.
    if (interval < std::chrono::milliseconds(1)) interval = std::chrono::milliseconds(1);
    Timer& timer = timers_[id];
    timer.interval = interval;
    timer.deadline = Clock::now() + interval;
    timer.handler = std::make_shared<EventLoop::TimerHandler>(std::move(handler));
    // A new number on every Set lets RunDue tell this timer from an older one under the same id
    // that was already in its due list.
    timer.generation = nextGeneration_++;
}

std::optional<TimerTable::Clock::time_point> TimerTable::Deadline(int id) const {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return std::nullopt;
    return it->second.deadline;
}

std::optional<TimerTable::Clock::time_point> TimerTable::Earliest() const {
    if (timers_.empty()) return std::nullopt;
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& [id, timer] : timers_) earliest = std::min(earliest, timer.deadline);
    return earliest;
}

// Works from a snapshot of due timers, because handlers may insert into or erase from timers_
// while the round runs. The clock is read once, so a timer that becomes due during a slow handler
// waits for the next round.
int TimerTable::RunDue(const std::function<bool()>& stop) {
    const Clock::time_point now = Clock::now();
    // (deadline, id, generation) of every due timer, earliest first. A handler that runs a
    // nested round finds the kept vector taken and uses a fresh one.
    std::vector<std::tuple<Clock::time_point, int, std::uint64_t>> due = std::move(due_);
    due.clear();
    for (const auto& [id, timer] : timers_)
        if (timer.deadline <= now) due.emplace_back(timer.deadline, id, timer.generation);
    // Tuples compare by deadline first, then by id, so timers with equal deadlines run in
    // ascending id order.
    std::sort(due.begin(), due.end());
    int ran = 0;
    for (const auto& [deadline, id, generation] : due) {
        if (stop && stop()) break;
        const auto it = timers_.find(id);
        // Killed or set again by an earlier handler of this round.
        if (it == timers_.end() || it->second.generation != generation) continue;
        Timer& timer = it->second;
        // The schedule moves on before the handler runs, so a handler that kills or resets its own
        // timer has the last word. With a 10 ms interval and a deadline at 100, a tick at 103 is
        // next due at 110, without drift. A tick at 125 finds 110 already past and is next due at
        // 135.
        timer.deadline += timer.interval;
        if (timer.deadline <= now) timer.deadline = now + timer.interval; // late: no burst
        // This copy keeps the function object alive if the handler kills or replaces its own
        // timer. The timer reference may dangle after the call and is not used again.
        const std::shared_ptr<EventLoop::TimerHandler> handler = timer.handler;
        if (*handler) (*handler)(id);
        ++ran;
    }
    due.clear();
    // After a nested round due_ may already hold a vector again; the larger of the two is kept.
    if (due.capacity() > due_.capacity()) due_ = std::move(due);
    return ran;
}

// ---------------------------------------------------------------------------------------------
// PollLoop

void PollLoop::SetTimer(int id, std::chrono::milliseconds interval, TimerHandler handler) {
    timers_.Set(id, interval, std::move(handler));
}

void PollLoop::KillTimer(int id) {
    timers_.Kill(id);
}

void PollLoop::Post(std::function<void()> request) {
    posted_.push_back(std::move(request));
}

void PollLoop::WatchFd(int fd, bool read, bool write, FdHandler handler) {
    // ppoll ignores negative descriptors, so such an entry would never report anything.
    if (fd < 0) return;
    Watch& watch = watches_[fd];
    watch.read = read;
    watch.write = write;
    watch.handler = std::make_shared<FdHandler>(std::move(handler));
    // Changes on every call, even for the same fd. Events already collected for the old watch are
    // then skipped in that pass; ppoll is level-triggered, so a condition that still holds is
    // reported in the next one.
    watch.generation = nextGeneration_++;
}

void PollLoop::UnwatchFd(int fd) {
    watches_.erase(fd);
}

void PollLoop::Quit(int status) {
    quit_ = true;
    quitStatus_ = status;
}

int PollLoop::Run() {
    while (!quit_) RunOnce(std::chrono::hours(1));
    // Cleared so that Run can be called again. A Quit made before Run makes that Run return at
    // once without handling anything.
    quit_ = false;
    return quitStatus_;
}

bool PollLoop::RunPosted() {
    // Only what was posted before this iteration: requests posted by these run next time.
    std::size_t count = posted_.size();
    bool ran = false;
    // After a Quit the remaining requests stay queued, in order. The empty check covers a request
    // that runs a nested RunOnce and so uses up entries counted here.
    while (count-- > 0 && !posted_.empty() && !quit_) {
        // Moved out and popped before the call, so the request may post others or run a nested
        // pass without touching its own queue entry.
        std::function<void()> request = std::move(posted_.front());
        posted_.pop_front();
        if (request) request();
        ran = true;
    }
    return ran;
}

bool PollLoop::RunOnce(std::chrono::milliseconds maxWait) {
    bool ran = RunPosted();

    // Wait for the first descriptor event, the next timer or maxWait, whichever comes first.
    // Counted in nanoseconds: a wait rounded up to whole milliseconds would make a 1 ms timer
    // tick late every time.
    auto wait = std::chrono::nanoseconds(std::max(maxWait, std::chrono::milliseconds(0)));
    // Work has been done or is still waiting, so descriptors are only looked at without sleeping.
    if (ran || !posted_.empty() || quit_) wait = std::chrono::nanoseconds(0);
    if (const std::optional<Clock::time_point> earliest = timers_.Earliest()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(*earliest - Clock::now());
        // An overdue timer gives a negative remainder, which becomes 0. With maxWait 50 ms and a
        // timer due in 1.5 ms, the wait is 1.5 ms.
        wait = std::min(wait, std::max(left, std::chrono::nanoseconds(0)));
    }

    // The kept vectors (a nested RunOnce from a handler finds them taken and uses new ones).
    std::vector<pollfd> fds = std::move(pollFds_);
    std::vector<std::uint64_t> generations = std::move(pollGenerations_);
    fds.clear();
    generations.clear();
    for (const auto& [fd, watch] : watches_) {
        // ppoll reports errors and hang-ups even when no events are requested, so an entry without
        // interest must be left out altogether.
        if (!watch.read && !watch.write) continue;
        short events = 0;
        if (watch.read) events |= POLLIN;
        if (watch.write) events |= POLLOUT;
        fds.push_back({fd, events, 0});
        // Stays parallel to fds: entry i holds the generation that fds[i] had before the wait.
        generations.push_back(watch.generation);
    }
    const long long waitNs = std::min<long long>(wait.count(), 24LL * 3600 * 1000000000);
    // Splits the wait into whole seconds and a remainder: 2,500,000,000 ns becomes 2 s and
    // 500,000,000 ns.
    const timespec timeout{static_cast<time_t>(waitNs / 1000000000),
                           static_cast<long>(waitNs % 1000000000)};
    // On a timeout or an error such as EINTR the result is not positive, so the pass goes straight
    // on to the timers.
    const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);

    if (ready > 0) {
        for (std::size_t i = 0; i < fds.size() && !quit_; ++i) {
            const short revents = fds[i].revents;
            if (revents == 0) continue;
            const auto it = watches_.find(fds[i].fd);
            // Unwatched, or the number now belongs to another descriptor.
            if (it == watches_.end() || it->second.generation != generations[i]) continue;
            if (revents & POLLNVAL) {
                // Closed without being unwatched: drop it rather than spin on it.
                watches_.erase(it);
                continue;
            }
            const bool failed = (revents & (POLLERR | POLLHUP)) != 0;
            const bool readable = (revents & POLLIN) != 0 || failed;
            // A failure wakes the reader in any case, but the writer only if it asked. POLLHUP on
            // a read-only watch arrives as (true, false).
            const bool writable = (revents & POLLOUT) != 0 || (failed && it->second.write);
            // Keeps the handler alive while it runs, even if it unwatches or rewatches its own
            // descriptor.
            const std::shared_ptr<FdHandler> handler = it->second.handler;
            if (*handler) (*handler)(readable, writable);
            ran = true;
        }
    }

    if (fds.capacity() > pollFds_.capacity()) pollFds_ = std::move(fds);
    if (generations.capacity() > pollGenerations_.capacity())
        pollGenerations_ = std::move(generations);

    // RunDue stands on the left of the || so that it runs even when ran is already true; the other
    // way round, busy descriptors would starve the timers.
    if (!quit_) ran = timers_.RunDue([this] { return quit_; }) > 0 || ran;
    return ran;
}

// ---------------------------------------------------------------------------------------------
// AsyncSocket

namespace {

constexpr std::size_t kMaxQueuedBytes = 64u << 20; // bytes a peer may leave unread

// Turns off Nagle's algorithm so that small writes leave without waiting for earlier ones to be
// acknowledged. The result is ignored, since the connection works either way.
void SetNoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// IPv4 address for `host`: a dotted address, else the first IPv4 address of the name.
bool ResolveIpv4(std::string_view host, in_addr& address) {
    const std::string name(host);
    // A dotted address is settled here, without a resolver lookup that could block.
    if (::inet_pton(AF_INET, name.c_str(), &address) == 1) return true;
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

} // namespace

std::string ResolveHostIpv4(std::string_view host) {
    in_addr address{};
    if (!ResolveIpv4(host, address)) return {};
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, text, sizeof text)) return {};
    return text;
}

AsyncSocket::AsyncSocket(EventLoop& loop) : loop_(loop) {}

// Used by Accept for a descriptor that is already connected. It is watched from here on, but
// notifications come only from a loop pass, so the caller can set its handlers before returning to
// the loop.
AsyncSocket::AsyncSocket(EventLoop& loop, int fd, State state)
    : loop_(loop), fd_(fd), state_(state) {
    UpdateWatch();
}

// The flag goes false first, so an OnReady or FlushQueue still on the stack can see that its
// socket is gone and touch no members.
AsyncSocket::~AsyncSocket() {
    *alive_ = false;
    Close();
}

// Can be called repeatedly and in any state. Bytes still queued are dropped, while the
// notification members stay set, so the object can Listen or Connect again.
void AsyncSocket::Close() {
    if (fd_ >= 0) {
        // Unwatched before closing, because the kernel may give the same number to the next
        // descriptor opened.
        loop_.UnwatchFd(fd_);
        ::close(fd_);
    }
    fd_ = -1;
    state_ = State::Closed;
    outQueue_.clear();
    outSent_ = 0;
    watchingRead_ = watchingWrite_ = false;
    receivePaused_ = false;
}

// A paused socket with nothing to send is not watched at all, so even the peer's closing goes
// unnoticed until it resumes.
void AsyncSocket::PauseReceive(bool paused) {
    if (receivePaused_ == paused) return;
    receivePaused_ = paused;
    UpdateWatch();
}

std::string AsyncSocket::PeerAddress() const {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) == nullptr) return {};
    return text;
}

// Derives the wanted interest from the state, the pause flag and the send queue. Code that changes
// one of these must call this afterwards, or the loop keeps acting on the old interest.
void AsyncSocket::UpdateWatch() {
    if (fd_ < 0) return;
    const bool read = (state_ == State::Listening || state_ == State::Connected) && !receivePaused_;
    // Write interest lasts only while a connect is pending or bytes are queued. An idle connected
    // socket is nearly always writable and would wake the loop constantly.
    const bool write =
        state_ == State::Connecting ||
        ((state_ == State::Connected || state_ == State::PeerClosed) && pendingSend() > 0);
    if (!read && !write) {
        // A hung-up socket would be reported by poll over and over.
        loop_.UnwatchFd(fd_);
    } else if (read != watchingRead_ || write != watchingWrite_) {
        // The loop stores this handler, so it holds only a weak reference to the flag and does
        // nothing once the socket is destroyed.
        std::weak_ptr<bool> alive = alive_;
        loop_.WatchFd(fd_, read, write, [this, alive](bool readable, bool writable) {
            if (const auto token = alive.lock(); token && *token) OnReady(readable, writable);
        });
    }
    watchingRead_ = read;
    watchingWrite_ = write;
}

bool AsyncSocket::Listen(std::uint16_t port, std::string_view address) {
    Close();
    std::string where(address);
    if (where.empty()) {
        const char* setting = std::getenv("KESTRO_LISTEN");
        where = (setting != nullptr && *setting != '\0') ? setting : "127.0.0.1";
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // Only dotted IPv4 text is accepted here; unlike in Connect, host names are not looked up.
    if (::inet_pton(AF_INET, where.c_str(), &local.sin_addr) != 1) {
        errno = EINVAL;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        // close may overwrite errno, so the cause of the failure is saved for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    fd_ = fd;
    state_ = State::Listening;
    UpdateWatch();
    return true;
}

// Returns nullptr both when no connection is waiting and when accept4 fails; errno tells the two
// apart. One call takes one connection, and the listener is reported again while more are waiting.
std::unique_ptr<AsyncSocket> AsyncSocket::Accept() {
    if (state_ != State::Listening) return nullptr;
    int fd;
    do fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    SetNoDelay(fd);
    return std::unique_ptr<AsyncSocket>(new AsyncSocket(loop_, fd, State::Connected));
}

bool AsyncSocket::Connect(std::string_view host, std::uint16_t port) {
    Close();
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    if (!ResolveIpv4(host, remote.sin_addr)) {
        errno = EHOSTUNREACH;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int rc;
    do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    while (rc != 0 && errno == EINTR);
    // EINPROGRESS is the normal answer of a non-blocking connect; the outcome later shows up as
    // writability and is read in OnReady.
    if (rc != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // Even an at-once connection is reported through onConnect, from the loop.
    fd_ = fd;
    state_ = State::Connecting;
    UpdateWatch();
    return true;
}

long AsyncSocket::Send(const void* data, std::size_t size) {
    if (state_ != State::Connected && state_ != State::PeerClosed) {
        errno = ENOTCONN;
        return -1;
    }
    if (size == 0) return 0;
    const auto* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    // Writing directly is allowed only with an empty queue; otherwise the new bytes would overtake
    // older ones still waiting.
    if (pendingSend() == 0) {
        while (sent < size) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
            // SIGPIPE that could end the process.
            const ssize_t n = ::send(fd_, bytes + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return -1;
        }
    }
    if (sent < size) {
        // The limit of 67,108,864 bytes counts only unsent bytes. With 60 MiB pending, another 5
        // MiB is refused whole, and the queue stays as it was.
        if (pendingSend() + (size - sent) > kMaxQueuedBytes) {
            errno = ENOBUFS;
            // A result below size means that the kernel took that many bytes and the rest was
            // neither sent nor queued.
            return sent == 0 ? -1 : static_cast<long>(sent);
        }
        if (outSent_ > 0 && outSent_ == outQueue_.size()) {
            outQueue_.clear();
            outSent_ = 0;
        }
        outQueue_.append(bytes + sent, size - sent);
        UpdateWatch();
    }
    return static_cast<long>(size);
}

// Still permitted after the peer has closed. On a socket that is closed, listening or connecting
// it fails with ENOTCONN before reaching recv.
long AsyncSocket::Receive(void* data, std::size_t size) {
    if (fd_ < 0 || state_ == State::Listening || state_ == State::Connecting) {
        errno = ENOTCONN;
        return -1;
    }
    ssize_t n;
    do n = ::recv(fd_, data, size, 0);
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

// After Listen with port 0 this gives the port the kernel chose. 0 means that the socket is not
// open or the query failed.
std::uint16_t AsyncSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

void AsyncSocket::FlushQueue() {
    while (pendingSend() > 0) {
        const ssize_t n = ::send(fd_, outQueue_.data() + outSent_, pendingSend(), MSG_NOSIGNAL);
        if (n > 0) {
            // Only the offset moves, which avoids shifting the queue after each partial send. With
            // 100 bytes queued and 40 taken, outSent_ is 40 and pendingSend() is 60.
            outSent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Fail(n < 0 ? errno : EPIPE);
        return;
    }
    const bool drained = pendingSend() == 0;
    if (drained) {
        outQueue_.clear();
        outSent_ = 0;
    }
    // Drops the write interest once the queue is empty. It must come before onSent, which may
    // destroy the socket, so nothing after that call touches a member.
    UpdateWatch();
    if (drained && onSent) onSent();
}

// Closes first, so that onClose sees a closed socket and may connect again or destroy it. The
// error is passed as a parameter because Close may change errno.
void AsyncSocket::Fail(int errorCode) {
    std::shared_ptr<bool> alive = alive_;
    Close();
    if (onClose) onClose(errorCode);
    (void)alive;
}

void AsyncSocket::OnReady(bool readable, bool writable) {
    std::shared_ptr<bool> alive = alive_; // a handler may destroy this socket
    switch (state_) {
    case State::Listening:
        if (readable && onAccept) onAccept();
        return;
    case State::Connecting: {
        int error = 0;
        socklen_t length = sizeof error;
        // SO_ERROR holds the result of the asynchronous connect, with 0 for success. If the query
        // itself fails, its own errno is reported instead.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0) {
            state_ = State::Connected;
            SetNoDelay(fd_);
            UpdateWatch();
        } else {
            Close();
        }
        if (onConnect) onConnect(error);
        return;
    }
    case State::Connected:
    case State::PeerClosed:
        if (writable) {
            FlushQueue();
            // The flag must be tested before state_, since reading a member of a destroyed socket
            // is invalid. FlushQueue can get here through onSent or onClose.
            if (!*alive || state_ == State::Closed) return;
        }
        if (readable && state_ == State::Connected) {
            char probe;
            // Peeks at one byte without consuming it, to tell data from an orderly close. If the
            // peer sent data and then closed, onReceive keeps firing until that data is read, and
            // only then is the close seen.
            const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                if (onReceive) onReceive();
            } else if (n == 0) {
                // Leaving Connected ends the read interest; otherwise end of file would be
                // reported in every pass. The descriptor stays open and queued bytes are still
                // sent until the owner calls Close.
                state_ = State::PeerClosed;
                UpdateWatch();
                if (onClose) onClose(0);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Fail(errno);
            }
        }
        return;
    case State::Closed:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// UnitReceiver

void UnitReceiver::Reset() {
    buffer_.clear();
    start_ = 0;
}

// Expecting 4 bytes with 10 buffered, this delivers two units and leaves 2 bytes at the front.
// expected_ is read afresh each time round, so an Expect in the handler applies to the very next
// unit; at 0 the loop stops instead of delivering empty units forever.
void UnitReceiver::Deliver(const UnitHandler& onUnit) {
    while (expected_ > 0 && buffered() >= expected_) {
        // Hand over a copy: the handler may Expect() another size or Reset().
        unit_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + expected_));
        // Advanced before the call, so buffered() inside the handler no longer counts this unit
        // and a Reset there is not undone afterwards.
        start_ += expected_;
        // The span points into unit_, which the next unit overwrites; a handler that needs the
        // bytes for longer must copy them.
        if (onUnit) onUnit(std::span<const std::uint8_t>(unit_.data(), unit_.size()));
    }
    if (start_ > 0) {
        // Delivered bytes are removed once after the loop rather than per unit, so many small
        // units do not each shift the buffer.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
}

void UnitReceiver::Feed(const void* data, std::size_t size, const UnitHandler& onUnit) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    Deliver(onUnit);
}

// Reads until the socket would block, so one onReceive can deliver many units. If the handler
// closes the socket, the next Receive fails with ENOTCONN and the result is false.
bool UnitReceiver::Feed(AsyncSocket& socket, const UnitHandler& onUnit) {
    std::uint8_t chunk[65536];
    for (;;) {
        const long n = socket.Receive(chunk, sizeof chunk);
        if (n > 0) {
            Feed(chunk, static_cast<std::size_t>(n), onUnit);
            continue;
        }
        if (n == 0) return false;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return false;
    }
}

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

std::vector<std::string> AllowListSetting(const char* name) {
    std::vector<std::string> list;
    const char* setting = std::getenv(name);
    if (setting == nullptr) return list;
    std::string_view rest = setting;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = TrimBlanks(rest.substr(0, comma));
        if (!entry.empty()) list.emplace_back(entry);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    return list;
}

bool AddressAllowed(std::string_view address, const std::vector<std::string>& allowed,
                    bool loopbackAlways) {
    // An empty address, which PeerAddress returns when it cannot tell the peer, is refused even if
    // the list holds "*".
    if (address.empty()) return false;
    const bool loopback = address.substr(0, 4) == "127.";
    if (loopback && (loopbackAlways || allowed.empty())) return true;
    for (const std::string& entry : allowed)
        if (entry == "*" || entry == address) return true;
    return false;
}

void DeleteLater(std::unique_ptr<AsyncSocket> socket) {
    if (!socket) return;
    socket->Close();
    // Fetched before the move below leaves the pointer empty. The request does nothing itself; the
    // socket is deleted when the loop destroys the request.
    EventLoop& loop = socket->loop();
    // std::function needs a copyable request: the socket travels in a shared_ptr.
    loop.Post([retired = std::shared_ptr<AsyncSocket>(std::move(socket))] {});
}

// Binds to port 0, which makes the kernel pick a free port, and reads the number back. The port is
// released again before returning, so it is not reserved for the caller.
std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace platform
