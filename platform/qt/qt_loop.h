// The Qt back-end of the event loop, for the stations' windows: timers by id with the rules of
// the poll back-end (next deadline = last deadline + interval, a late tick restarts the schedule
// from now), posted requests through queued events, descriptors through socket notifiers.
//
// A QCoreApplication (or QApplication) must exist before the loop is made and outlive it; the
// loop lives in the application's thread.
#pragma once

#include "platform/event_loop.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QEventLoop;
class QObject;
class QSocketNotifier;

namespace platform {

class QtLoop : public EventLoop {
public:
    QtLoop();
    ~QtLoop() override;
    QtLoop(const QtLoop&) = delete;
    QtLoop& operator=(const QtLoop&) = delete;

    void SetTimer(int id, std::chrono::milliseconds interval, TimerHandler handler) override;
    void KillTimer(int id) override;
    void Post(std::function<void()> request) override;
    void WatchFd(int fd, bool read, bool write, FdHandler handler) override;
    void UnwatchFd(int fd) override;
    // Runs the application's events until Quit (or until the application quits, e.g. when
    // its last window closes: then 0).
    int Run() override;
    bool RunOnce(std::chrono::milliseconds maxWait) override;
    void Quit(int status) override;

    bool HasTimer(int id) const { return timers_.Has(id); }
    std::optional<std::chrono::steady_clock::time_point> NextDeadline(int id) const {
        return timers_.Deadline(id);
    }
    bool IsWatching(int fd) const { return watches_.count(fd) != 0; }

private:
    class Host;
    friend class Host;
    using Clock = std::chrono::steady_clock;
    struct Watch {
        bool read = false;
        bool write = false;
        std::shared_ptr<FdHandler> handler;
        std::unique_ptr<QSocketNotifier> readNotifier;
        std::unique_ptr<QSocketNotifier> writeNotifier;
    };

    void ArmTimer();
    void OnTimerEvent();
    void OnPosted();
    void OnNotifier(int fd);
    void Retire(Watch& watch);

    std::unique_ptr<Host> host_;
    TimerTable timers_;
    int qtTimer_ = 0; // the host's Qt timer, armed for the earliest deadline; 0 = none
    std::map<int, Watch> watches_;
    std::deque<std::function<void()>> posted_;
    std::uint64_t handlersRun_ = 0;
    QEventLoop* running_ = nullptr; // the loop of the innermost Run
    bool quitPending_ = false;      // Quit before Run: the next Run returns at once
    int quitStatus_ = 0;
};

} // namespace platform
