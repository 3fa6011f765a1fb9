#pragma once
// The instructor window's connections: one kept connection to every seat of the class, all made
// at once on the one event loop. A seat that refuses or drops the connection is tried again
// after a pause that doubles from try to try up to a limit (1, 2, 4, ... 30 s by default), and
// after a connection that held for a while starts again from the first pause. No call waits for
// a seat; a seat that never answers only ever costs its own time limit.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "vorlanta/class/class_console.h"
#include "vorlanta/class/class_file.h"
#include "vorlanta/teacher_message.h"

namespace kestro::vorlanta {

enum class LinkState {
    Connecting,   // the first try
    Connected,    // messages can be sent
    Refused,      // the connection could not be made; tried again later
    Lost,         // the station closed or failed, or its answer was wrong; tried again later
    Reconnecting, // a later try is under way
};
const char* LinkStateName(LinkState state);

struct Backoff {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{30000};
};

class ClassLinks {
public:
    ClassLinks(platform::EventLoop& loop, std::vector<Seat> seats, Backoff backoff = {});
    ~ClassLinks();
    ClassLinks(const ClassLinks&) = delete;
    ClassLinks& operator=(const ClassLinks&) = delete;

    // The sheet is complete once its length is no multiple of 1024 and nothing more came for
    // this long.
    std::chrono::milliseconds sheetSettle{200};
    // A try that has neither connected nor failed by then counts as refused.
    std::chrono::milliseconds connectTimeout{10000};

    // A seat's state or detail changed (from the loop).
    std::function<void(std::size_t seat)> onState;
    // A Fetch has its outcome: Done with the sheet, or why not.
    std::function<void(std::size_t seat, const SeatOutcome& outcome)> onSheet;

    // Connects every seat at once.
    void Start();

    std::size_t size() const { return seats_.size(); }
    const std::vector<Seat>& seats() const { return seats_; }
    LinkState state(std::size_t seat) const;
    // Why the seat is refused or lost (UTF-8); empty otherwise.
    const std::string& detail(std::size_t seat) const;
    // What is left of the pause before the seat's next try, while refused or lost; else 0.
    std::chrono::milliseconds retryIn(std::size_t seat) const;
    bool fetching(std::size_t seat) const;

    // Sends the message to a connected seat; false when the seat is not connected or the
    // send fails (the seat is lost then).
    bool Send(std::size_t seat, const TeacherMessage& message);
    // Asks a connected seat for its score sheet (code 3000); onSheet tells the outcome within
    // `timeout`. False when the seat is not connected or already fetching.
    bool Fetch(std::size_t seat, std::chrono::milliseconds timeout);

private:
    struct Link;
    void Connect(std::size_t i);
    void OnConnect(std::size_t i, int error);
    void OnReceive(std::size_t i);
    void OnClose(std::size_t i, int error);
    // Lets go of the connection; the seat is tried again after its pause.
    void Drop(std::size_t i, LinkState state, std::string detail);
    void EndFetch(std::size_t i, SeatState state, std::string detail);
    void SetState(std::size_t i, LinkState state, std::string detail = {});
    void Tick();

    platform::EventLoop& loop_;
    std::vector<Seat> seats_;
    Backoff backoff_;
    std::vector<std::unique_ptr<Link>> links_;
    int timerId_;
};

} // namespace kestro::vorlanta
