#include "platform/qt/qt_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <poll.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace platform {

namespace {

const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Receives the loop's Qt timer events and posted events in the application's thread.
class QtLoop::Host : public QObject {
public:
    explicit Host(QtLoop& loop) : loop_(loop) {}

    int guardTimer = 0; // RunOnce's wait limit
    bool guardFired = false;

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == guardTimer) {
            killTimer(guardTimer);
            guardTimer = 0;
            guardFired = true;
        } else if (event->timerId() == loop_.qtTimer_) {
            loop_.OnTimerEvent();
        } else {
            killTimer(event->timerId()); // left over from an earlier arming
        }
    }
    bool event(QEvent* event) override {
        if (event->type() == kPostedEvent) {
            loop_.OnPosted();
            return true;
        }
        return QObject::event(event);
    }

private:
    QtLoop& loop_;
};

QtLoop::QtLoop() : host_(std::make_unique<Host>(*this)) {}

QtLoop::~QtLoop() {
    for (auto& [fd, watch] : watches_) Retire(watch);
    watches_.clear();
    host_.reset(); // drops its Qt timers and the posted events not yet delivered
}

// ---------------------------------------------------------------------------------------------
// Timers: one Qt timer of the host, armed for the earliest deadline.

void QtLoop::SetTimer(int id, std::chrono::milliseconds interval, TimerHandler handler) {
    timers_.Set(id, interval, std::move(handler));
    ArmTimer();
}

void QtLoop::KillTimer(int id) {
    timers_.Kill(id);
    ArmTimer();
}

void QtLoop::ArmTimer() {
    if (qtTimer_ != 0) host_->killTimer(qtTimer_);
    qtTimer_ = 0;
    const std::optional<Clock::time_point> earliest = timers_.Earliest();
    if (!earliest) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*earliest - Clock::now());
    const auto wait = std::clamp<long long>(left.count(), 0, 24LL * 3600 * 1000);
    qtTimer_ = host_->startTimer(static_cast<int>(wait), Qt::PreciseTimer);
}

void QtLoop::OnTimerEvent() {
    host_->killTimer(qtTimer_);
    qtTimer_ = 0;
    handlersRun_ += static_cast<std::uint64_t>(timers_.RunDue());
    ArmTimer();
}

// ---------------------------------------------------------------------------------------------
// Posted requests: one queued event per request; the requests wait in posting order.

void QtLoop::Post(std::function<void()> request) {
    posted_.push_back(std::move(request));
    QCoreApplication::postEvent(host_.get(), new QEvent(kPostedEvent));
}

void QtLoop::OnPosted() {
    if (posted_.empty()) return;
    std::function<void()> request = std::move(posted_.front());
    posted_.pop_front();
    ++handlersRun_;
    if (request) request();
}

// ---------------------------------------------------------------------------------------------
// Descriptors: a read and a write notifier per fd; on either, poll(2) tells what is ready so
// the handler sees errors and hang-ups as the poll back-end reports them, in one call.

void QtLoop::WatchFd(int fd, bool read, bool write, FdHandler handler) {
    if (fd < 0) return;
    Watch& watch = watches_[fd];
    watch.read = read;
    watch.write = write;
    watch.handler = std::make_shared<FdHandler>(std::move(handler));
    if (!watch.readNotifier) {
        watch.readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(watch.readNotifier.get(), &QSocketNotifier::activated, host_.get(),
                         [this, fd] { OnNotifier(fd); });
    }
    if (!watch.writeNotifier) {
        watch.writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        QObject::connect(watch.writeNotifier.get(), &QSocketNotifier::activated, host_.get(),
                         [this, fd] { OnNotifier(fd); });
    }
    watch.readNotifier->setEnabled(read);
    watch.writeNotifier->setEnabled(write);
}

void QtLoop::UnwatchFd(int fd) {
    const auto it = watches_.find(fd);
    if (it == watches_.end()) return;
    Retire(it->second);
    watches_.erase(it);
}

void QtLoop::Retire(Watch& watch) {
    // The notifier may be the one whose signal is being handled now: delete it later.
    for (std::unique_ptr<QSocketNotifier>* notifier : {&watch.readNotifier, &watch.writeNotifier}) {
        if (!*notifier) continue;
        (*notifier)->setEnabled(false);
        QObject::disconnect(notifier->get(), nullptr, host_.get(), nullptr);
        notifier->release()->deleteLater();
    }
}

void QtLoop::OnNotifier(int fd) {
    const auto it = watches_.find(fd);
    if (it == watches_.end() || (!it->second.read && !it->second.write)) return;
    pollfd probe{fd, 0, 0};
    if (it->second.read) probe.events |= POLLIN;
    if (it->second.write) probe.events |= POLLOUT;
    if (::poll(&probe, 1, 0) <= 0 || probe.revents == 0) return; // taken by an earlier handler
    if (probe.revents & POLLNVAL) {
        // Closed without being unwatched: drop it rather than spin on it.
        Retire(it->second);
        watches_.erase(it);
        return;
    }
    const bool failed = (probe.revents & (POLLERR | POLLHUP)) != 0;
    const bool readable = (probe.revents & POLLIN) != 0 || failed;
    const bool writable = (probe.revents & POLLOUT) != 0 || (failed && it->second.write);
    const std::shared_ptr<FdHandler> handler = it->second.handler;
    ++handlersRun_;
    if (*handler) (*handler)(readable, writable);
}

// ---------------------------------------------------------------------------------------------
// Running

int QtLoop::Run() {
    if (quitPending_) {
        quitPending_ = false;
        return quitStatus_;
    }
    QEventLoop loop;
    QEventLoop* const outer = running_;
    running_ = &loop;
    const int status = loop.exec();
    running_ = outer;
    return status;
}

void QtLoop::Quit(int status) {
    quitStatus_ = status;
    if (running_ != nullptr) {
        running_->exit(status);
    } else {
        quitPending_ = true;
    }
}

bool QtLoop::RunOnce(std::chrono::milliseconds maxWait) {
    const std::uint64_t before = handlersRun_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (handlersRun_ != before || maxWait <= std::chrono::milliseconds(0)) {
        return handlersRun_ != before;
    }
    // Wait for the first handler or the limit, whichever comes first.
    host_->guardFired = false;
    host_->guardTimer = host_->startTimer(
        static_cast<int>(std::min<long long>(maxWait.count(), 24LL * 3600 * 1000)),
        Qt::PreciseTimer);
    while (handlersRun_ == before && !host_->guardFired)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (host_->guardTimer != 0) host_->killTimer(host_->guardTimer);
    host_->guardTimer = 0;
    return handlersRun_ != before;
}

} // namespace platform
