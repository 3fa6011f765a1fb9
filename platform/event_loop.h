// The single-threaded event loop: timers by id, posted requests, watched descriptors and
// asynchronous TCP sockets.
//
// EventLoop is the interface seen by model and protocol code; PollLoop is the poll(2) back-end
// for headless programs, tests and the zemic library. A second back-end (Qt) implements the
// same interface: timers by id, and WatchFd/UnwatchFd map onto socket notifiers.
//
// Every handler runs to its end before the next one starts. Handlers may set and kill timers,
// post requests, watch and unwatch descriptors and destroy sockets, including their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <poll.h>

namespace platform {

class EventLoop {
public:
    using TimerHandler = std::function<void(int id)>;
    using FdHandler = std::function<void(bool readable, bool writable)>;

    virtual ~EventLoop() = default;

    // Starts (or, for an existing id, replaces and restarts) a periodic timer. The first tick
    // is due one interval from now; next deadline = last deadline + interval, and a tick so
    // late that its next deadline has passed already restarts the schedule from now (no burst
    // of missed ticks). Intervals below 1 ms count as 1 ms.
    virtual void SetTimer(int id, std::chrono::milliseconds interval, TimerHandler handler) = 0;
    virtual void KillTimer(int id) = 0;

    // Runs `request` on a later loop iteration; requests run in posting order.
    virtual void Post(std::function<void()> request) = 0;

    // Calls `handler` when fd is readable (read) or writable (write); errors and hang-ups are
    // reported as readable (and writable when write is watched). Watching an fd again replaces
    // the interest and the handler. The fd stays owned by the caller.
    virtual void WatchFd(int fd, bool read, bool write, FdHandler handler) = 0;
    virtual void UnwatchFd(int fd) = 0;

    // Runs until Quit; returns its status.
    virtual int Run() = 0;
    // Handles what is ready, waiting at most maxWait for the first event (0 = do not wait).
    // Returns true when at least one handler ran.
    virtual bool RunOnce(std::chrono::milliseconds maxWait) = 0;
    // Makes Run return `status` after the current handler.
    virtual void Quit(int status) = 0;
};

// Timers by id with the schedule of every back-end: the first tick one interval after Set; next
// deadline = last deadline + interval; a tick so late that its next deadline has passed restarts
// the schedule from now (no burst); intervals below 1 ms count as 1 ms. A handler may set and kill
// timers, its own included.
class TimerTable {
public:
    using Clock = std::chrono::steady_clock;

    void Set(int id, std::chrono::milliseconds interval, EventLoop::TimerHandler handler);
    void Kill(int id) { timers_.erase(id); }
    bool Has(int id) const { return timers_.count(id) != 0; }
    bool empty() const { return timers_.empty(); }
    // When timer `id` is next due; nullopt when there is no such timer.
    std::optional<Clock::time_point> Deadline(int id) const;
    // The earliest deadline; nullopt without timers.
    std::optional<Clock::time_point> Earliest() const;
    // Runs the handler of every timer due now once, earliest first, unless `stop` says so before
    // a handler; a timer killed or set again by an earlier handler of the round is passed over.
    // Returns the number of handlers run.
    int RunDue(const std::function<bool()>& stop = {});

private:
    struct Timer {
        std::chrono::milliseconds interval{1};
        Clock::time_point deadline{};
        std::shared_ptr<EventLoop::TimerHandler> handler;
        std::uint64_t generation = 0; // changes when the id is set again
    };
    std::map<int, Timer> timers_;
    std::uint64_t nextGeneration_ = 1;
    // The due timers of a round, kept between rounds so that a tick allocates nothing.
    std::vector<std::tuple<Clock::time_point, int, std::uint64_t>> due_;
};

class PollLoop : public EventLoop {
public:
    PollLoop() = default;
    ~PollLoop() override = default;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    void SetTimer(int id, std::chrono::milliseconds interval, TimerHandler handler) override;
    void KillTimer(int id) override;
    void Post(std::function<void()> request) override;
    void WatchFd(int fd, bool read, bool write, FdHandler handler) override;
    void UnwatchFd(int fd) override;
    int Run() override;
    bool RunOnce(std::chrono::milliseconds maxWait) override;
    void Quit(int status) override;

    bool HasTimer(int id) const { return timers_.Has(id); }
    // When timer `id` is next due; nullopt when there is no such timer.
    std::optional<std::chrono::steady_clock::time_point> NextDeadline(int id) const {
        return timers_.Deadline(id);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        bool read = false;
        bool write = false;
        std::shared_ptr<FdHandler> handler;
        std::uint64_t generation = 0;
    };

    bool RunPosted();

    TimerTable timers_;
    std::map<int, Watch> watches_;
    // The poll vectors, kept between iterations so that a tick allocates nothing.
    std::vector<pollfd> pollFds_;
    std::vector<std::uint64_t> pollGenerations_;
    std::deque<std::function<void()>> posted_;
    std::uint64_t nextGeneration_ = 1;
    bool quit_ = false;
    int quitStatus_ = 0;
};

// A non-blocking TCP socket with the notifications of an asynchronous socket, delivered by the
// loop it is bound to. Notifications are std::function members; set the ones you need:
// - onAccept(): a listener has a connection waiting; call Accept().
// - onConnect(errorCode): a Connect finished; 0 = connected, else the errno.
// - onReceive(): data is waiting; call Receive() (fired again while data stays unread).
// - onClose(errorCode): the peer closed the connection (0) or it failed (errno); fired once.
// Close() by the owner fires nothing. A handler may destroy the socket. The loop must outlive
// its sockets.
class AsyncSocket {
public:
    explicit AsyncSocket(EventLoop& loop);
    ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    std::function<void()> onAccept;
    std::function<void(int errorCode)> onConnect;
    std::function<void()> onReceive;
    std::function<void(int errorCode)> onClose;

    // Listens on the IPv4 `address` (empty = the KESTRO_LISTEN setting, else 127.0.0.1) and
    // `port` (0 = any free port, see LocalPort) with SO_REUSEADDR.
    bool Listen(std::uint16_t port, std::string_view address = {});
    // The next waiting connection, bound to the same loop; nullptr when none.
    std::unique_ptr<AsyncSocket> Accept();
    // Starts connecting to host (IPv4 address or name; a name is resolved before returning)
    // and port. false when it failed at once; else the result comes through onConnect.
    bool Connect(std::string_view host, std::uint16_t port);
    // Sends all of data, in order: what the kernel does not take now is queued and sent when
    // the socket becomes writable. Returns size, or -1 when the socket is not connected or
    // has failed.
    long Send(const void* data, std::size_t size);
    // Bytes waiting, up to size; 0 = the peer has closed; -1 with errno EWOULDBLOCK = nothing
    // now, else -1 with the errno of the failure.
    long Receive(void* data, std::size_t size);
    void Close();

    // Stops (true) or resumes (false) the receive and accept notifications: what arrives
    // meanwhile waits in the kernel (back-pressure on a peer that sends faster than its answers
    // leave; a listener that has run out of descriptors).
    void PauseReceive(bool paused);
    bool receivePaused() const { return receivePaused_; }
    // Fired when everything queued by Send has been handed to the kernel (after a Send that had
    // to queue). A handler may destroy the socket.
    std::function<void()> onSent;

    std::uint16_t LocalPort() const;
    // Dotted IPv4 address of the peer; empty when not connected or not IPv4.
    std::string PeerAddress() const;
    bool isOpen() const { return fd_ >= 0; }
    bool isConnected() const { return state_ == State::Connected; }
    int fd() const { return fd_; }
    // Bytes accepted by Send that the kernel has not taken yet.
    std::size_t pendingSend() const { return outQueue_.size() - outSent_; }
    EventLoop& loop() const { return loop_; }

private:
    enum class State { Closed, Listening, Connecting, Connected, PeerClosed };
    AsyncSocket(EventLoop& loop, int fd, State state);
    void UpdateWatch();
    void OnReady(bool readable, bool writable);
    void FlushQueue();
    void Fail(int errorCode);

    EventLoop& loop_;
    int fd_ = -1;
    State state_ = State::Closed;
    std::string outQueue_;
    std::size_t outSent_ = 0;
    bool watchingWrite_ = false;
    bool watchingRead_ = false;
    bool receivePaused_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Allow lists of IPv4 peers: the comma list of the setting `name` (blanks around entries dropped,
// empty entries ignored). An entry "*" allows every address.
std::vector<std::string> AllowListSetting(const char* name);
// True when `address` (dotted IPv4) is listed (or the list holds "*"); a loopback address
// (127.x.x.x) is allowed when the list is empty, and always when loopbackAlways is set.
bool AddressAllowed(std::string_view address, const std::vector<std::string>& allowed,
                    bool loopbackAlways = false);

// Closes `socket` now (nothing fires any more) and deletes it on a later iteration of its loop:
// the way to let go of a socket from inside one of its own notifications, whose handler (and
// what it captured) must outlive the call.
void DeleteLater(std::unique_ptr<AsyncSocket> socket);

// The dotted IPv4 address of `host`: a dotted address as it is, else the first IPv4 address of
// the name (the lookup waits for the resolver, as Connect does); empty when there is none.
std::string ResolveHostIpv4(std::string_view host);

// A loopback TCP port that nothing listens on now (the kernel's choice), for tests and tools that
// start servers side by side; 0 when none could be had.
std::uint16_t FreeLoopbackPort();

// Assembles units of known size from pieces of any size and hands each complete unit over
// exactly once, in order. After a unit the same size is expected again unless the handler
// calls Expect() with the next size; Expect(0) pauses delivery (bytes stay buffered).
class UnitReceiver {
public:
    using UnitHandler = std::function<void(std::span<const std::uint8_t> unit)>;

    explicit UnitReceiver(std::size_t unitSize = 0) : expected_(unitSize) {}

    // Size of the next unit; bytes already buffered count towards it.
    void Expect(std::size_t size) { expected_ = size; }
    std::size_t expected() const { return expected_; }
    std::size_t buffered() const { return buffer_.size() - start_; }
    // Drops buffered bytes.
    void Reset();

    // Adds bytes and delivers every unit they complete.
    void Feed(const void* data, std::size_t size, const UnitHandler& onUnit);
    // Reads all the socket has now and feeds it. Returns false when the peer has closed or the
    // socket failed (units completed before are delivered).
    bool Feed(AsyncSocket& socket, const UnitHandler& onUnit);

private:
    void Deliver(const UnitHandler& onUnit);

    std::vector<std::uint8_t> unit_; // the unit being handed over
    std::size_t expected_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0; // first byte not yet delivered
};

} // namespace platform
