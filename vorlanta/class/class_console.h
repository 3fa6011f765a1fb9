#pragma once
// One teacher action on every seat of a class at once: every connection is made in parallel on
// the one event loop, none waits for another, and each seat has its own time limit. A seat
// that refuses, closes early, sends a truncated or hostile answer, or does not finish in time
// is marked and never holds up the others.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_loop.h"
#include "vorlanta/class/class_file.h"
#include "vorlanta/teacher_message.h"

namespace kestro::vorlanta {

// A score sheet longer than this is no sheet (bytes).
inline constexpr std::size_t kMaxSheetBytes = 1 << 20;

enum class SeatState {
    Connecting,
    Waiting,  // connected, the message sent; flushing it or waiting for the answer
    Done,     // answered (the message delivered; for a collect, the sheet received)
    Refused,  // the connection could not be made
    Lost,     // the station closed before it had answered
    TimedOut, // no answer within the seat's time
    Faulty,   // a truncated or hostile answer
};
const char* SeatStateName(SeatState state);

struct SeatOutcome {
    SeatState state = SeatState::Connecting;
    std::string detail; // why, for the states that are not Done
    std::string sheet;  // collect: the sheet's bytes as received
};

// A score sheet as its pieces arrive from a station: it ends with a piece shorter than 1024
// bytes. The station's closing message in place of a sheet, NUL bytes, an end on a whole piece
// or more than kMaxSheetBytes make the answer faulty.
class SheetAssembly {
public:
    // Appends what came; false (and the verdict Faulty) when the answer grows too long.
    bool Add(const char* data, std::size_t size);
    // Done, Faulty or Lost with why (UTF-8); nothing while more may come. `peerClosed`: the
    // station has closed the connection.
    std::optional<std::pair<SeatState, std::string>> Verdict(bool peerClosed) const;
    const std::string& text() const { return text_; }
    std::string Take() { return std::move(text_); }
    void Clear() {
        text_.clear();
        tooLong_ = false;
    }

private:
    std::string text_;
    bool tooLong_ = false;
};

struct ClassAction {
    TeacherMessage message;     // what every seat gets
    bool collectsSheet = false; // code 3000: wait for the score sheet
    bool sendsMessage = true;   // false: only see whether the seat answers (status)
};

class ClassRun {
public:
    ClassRun(platform::EventLoop& loop, std::vector<Seat> seats, ClassAction action,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~ClassRun();
    ClassRun(const ClassRun&) = delete;
    ClassRun& operator=(const ClassRun&) = delete;

    // The sheet is complete once its length is no multiple of 1024 and nothing more came for
    // this long (the station's pieces may arrive cut anywhere).
    std::chrono::milliseconds sheetSettle{200};

    // Called once, from the loop, when every seat has its outcome.
    std::function<void()> onFinished;

    void Start();
    bool finished() const;
    // Every seat Done.
    bool allAnswered() const;
    const std::vector<Seat>& seats() const { return seats_; }
    const std::vector<SeatOutcome>& outcomes() const { return outcomes_; }

private:
    struct Link;
    void OnConnect(std::size_t i, int error);
    void OnReceive(std::size_t i);
    void OnClose(std::size_t i, int error);
    void Tick();
    void Finish(std::size_t i, SeatState state, std::string detail = {});
    void CheckSheet(std::size_t i, bool peerClosed);

    platform::EventLoop& loop_;
    std::vector<Seat> seats_;
    ClassAction action_;
    std::chrono::milliseconds timeout_;
    std::vector<SeatOutcome> outcomes_;
    std::vector<std::unique_ptr<Link>> links_;
    std::chrono::steady_clock::time_point started_;
    int timerId_;
};

// "start N", "stop", "say TEXT" (UTF-8), "collect", "status".
ClassAction StartAction(int exercise);
ClassAction StopAction();
ClassAction SayAction(const std::string& utf8Text);
ClassAction CollectAction();
ClassAction StatusAction();

// Stores the collected sheets in `dir` (made when missing): one file "SEAT.txt" a seat that
// answered (the bytes as received) and "class.csv" of those sheets. A sheet without a total
// score marks its seat faulty. False, with `error` (UTF-8), when a file cannot be written.
bool WriteCollection(const std::filesystem::path& dir, const std::vector<Seat>& seats,
                     std::vector<SeatOutcome>& outcomes, std::string& error);

} // namespace kestro::vorlanta
