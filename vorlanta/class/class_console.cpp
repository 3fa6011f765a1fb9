/*
 * Carries one ClassAction to every seat over sockets on the event loop, and stores the sheets that
 * came back. Start opens the connections and a repeating timer; the socket callbacks and Tick then
 * move each seat from Connecting to Waiting and, through Finish, to its final state. Answers
 * gather in the seat's SheetAssembly, which CheckSheet asks for a verdict. seats_, outcomes_ and
 * links_ share one index, so a callback needs only its number. WriteCollection works on a list of
 * outcomes and can still turn a Done seat into a Faulty one.
 */
#include "vorlanta/class/class_console.h"

#include <cstring>
#include <fstream>

#include "platform/text.h"
#include "vorlanta/class/class_sheet.h"
#include "vorlanta/teacher_link.h"

namespace kestro::vorlanta {

namespace {

// Settle times and time limits are tested only on these ticks, so a settle time of 200 ms is
// noticed up to about 20 ms late.
constexpr std::chrono::milliseconds kTick{20};
// Timer ids of the runs of one program must differ.
int nextTimerId = 24000;

TeacherMessage Closing() {
    TeacherMessage m;
    m.close = 1;
    return m;
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a state is added.
const char* SeatStateName(SeatState state) {
    switch (state) {
    case SeatState::Connecting:
        return "connecting";
    case SeatState::Waiting:
        return "waiting";
    case SeatState::Done:
        return "ok";
    case SeatState::Refused:
        return "refused";
    case SeatState::Lost:
        return "lost";
    case SeatState::TimedOut:
        return "timed out";
    case SeatState::Faulty:
        return "faulty";
    }
    return "?";
}

// A chunk is taken whole or not at all: with 1048000 bytes held, 576 more still fit and 577 do
// not. After a refusal tooLong_ stays set, so smaller chunks are refused too until Clear.
bool SheetAssembly::Add(const char* data, std::size_t size) {
    if (tooLong_ || text_.size() + size > kMaxSheetBytes) {
        tooLong_ = true;
        return false;
    }
    text_.append(data, size);
    return true;
}

std::optional<std::pair<SeatState, std::string>> SheetAssembly::Verdict(bool peerClosed) const {
    if (tooLong_)
        return std::pair{SeatState::Faulty,
                         "answer longer than " + std::to_string(kMaxSheetBytes) + " bytes"};
    // 1500 bytes (1024 + 476) can be a whole sheet, 2048 cannot. A sheet of which only 700 bytes
    // have arrived looks just as complete, which is why Tick lets the settle time pass before it
    // asks.
    const bool complete = !text_.empty() && text_.size() % kTeacherPiece != 0;
    if (!complete) {
        if (!peerClosed) return std::nullopt;
        if (text_.empty()) return std::pair{SeatState::Lost, std::string("closed without a sheet")};
        return std::pair{SeatState::Faulty,
                         "sheet cut off after " + std::to_string(text_.size()) + " bytes"};
    }
    if (text_.find('\0') != std::string::npos)
        return std::pair{SeatState::Faulty, std::string("answer is no text")};
    return std::pair{SeatState::Done, std::string()};
}

// Held by pointer in links_, so a socket keeps its address while Start adds further links.
struct ClassRun::Link {
    explicit Link(platform::EventLoop& loop) : socket(loop) {}
    platform::AsyncSocket socket;
    SheetAssembly sheet;
    std::chrono::steady_clock::time_point lastByte;
};

// outcomes_ is sized from the member seats_, not from the parameter, which is already moved from;
// this relies on seats_ being declared before outcomes_.
ClassRun::ClassRun(platform::EventLoop& loop, std::vector<Seat> seats, ClassAction action,
                   std::chrono::milliseconds timeout)
    : loop_(loop), seats_(std::move(seats)), action_(action), timeout_(timeout),
      outcomes_(seats_.size()), timerId_(nextTimerId++) {}

ClassRun::~ClassRun() {
    // The timer's callback holds `this` and must not run after the object is gone.
    loop_.KillTimer(timerId_);
}

// To be called once: a second call would append links past the seats' indices. A connection that
// fails at once is only marked here; onFinished still waits for the first tick, even when every
// seat failed or there are no seats.
void ClassRun::Start() {
    started_ = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < seats_.size(); ++i) {
        links_.push_back(std::make_unique<Link>(loop_));
        platform::AsyncSocket& socket = links_[i]->socket;
        socket.onConnect = [this, i](int error) { OnConnect(i, error); };
        socket.onReceive = [this, i] { OnReceive(i); };
        socket.onClose = [this, i](int error) { OnClose(i, error); };
        if (!socket.Connect(seats_[i].host, seats_[i].port))
            Finish(i, SeatState::Refused, "cannot connect to " + seats_[i].host);
    }
    loop_.SetTimer(timerId_, kTick, [this](int) { Tick(); });
}

bool ClassRun::finished() const {
    for (const SeatOutcome& o : outcomes_)
        if (o.state == SeatState::Connecting || o.state == SeatState::Waiting) return false;
    return true;
}

bool ClassRun::allAnswered() const {
    for (const SeatOutcome& o : outcomes_)
        if (o.state != SeatState::Done) return false;
    return true;
}

void ClassRun::OnConnect(std::size_t i, int error) {
    if (outcomes_[i].state != SeatState::Connecting) return;
    if (error != 0) {
        Finish(i, SeatState::Refused, std::strerror(error));
        return;
    }
    outcomes_[i].state = SeatState::Waiting;
    links_[i]->lastByte = std::chrono::steady_clock::now();
    platform::AsyncSocket& socket = links_[i]->socket;
    if (action_.sendsMessage) socket.Send(&action_.message, sizeof(action_.message));
    if (!action_.collectsSheet) {
        // Nothing comes back: the seat has answered once the message and the goodbye are out.
        const TeacherMessage goodbye = Closing();
        socket.Send(&goodbye, sizeof(goodbye));
    }
}

void ClassRun::OnReceive(std::size_t i) {
    platform::AsyncSocket& socket = links_[i]->socket;
    SeatOutcome& o = outcomes_[i];
    char buffer[4096];
    for (long n; (n = socket.Receive(buffer, sizeof(buffer))) > 0;) {
        // The loop goes on reading after the outcome is settled, so that late bytes are drained
        // and dropped instead of altering a finished sheet.
        if (o.state != SeatState::Waiting || !action_.collectsSheet) continue; // nothing expected
        if (!links_[i]->sheet.Add(buffer, static_cast<std::size_t>(n))) {
            CheckSheet(i, false);
            return;
        }
        links_[i]->lastByte = std::chrono::steady_clock::now();
    }
}

void ClassRun::OnClose(std::size_t i, int error) {
    SeatOutcome& o = outcomes_[i];
    if (o.state == SeatState::Connecting) {
        Finish(i, SeatState::Refused, error ? std::strerror(error) : "closed");
        return;
    }
    // A seat that already has its outcome keeps it, as when the station hangs up after the goodbye
    // of a collect.
    if (o.state != SeatState::Waiting) return;
    if (action_.collectsSheet) {
        CheckSheet(i, true);
        return;
    }
    // The station may close before the next tick sees the empty send queue, so delivery is judged
    // here as well.
    if (links_[i]->socket.pendingSend() == 0)
        Finish(i, SeatState::Done);
    else
        Finish(i, SeatState::Lost, "closed before the message was delivered");
}

// Reached after a quiet settle time, on a close or when the answer grew too long. Without a
// verdict the seat stays Waiting, and later ticks ask again until the time limit. The bytes move
// to the outcome only for Done.
void ClassRun::CheckSheet(std::size_t i, bool peerClosed) {
    auto verdict = links_[i]->sheet.Verdict(peerClosed);
    if (!verdict) return;
    if (verdict->first == SeatState::Done) outcomes_[i].sheet = links_[i]->sheet.Take();
    Finish(i, verdict->first, std::move(verdict->second));
}

void ClassRun::Tick() {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < seats_.size(); ++i) {
        SeatOutcome& o = outcomes_[i];
        if (o.state == SeatState::Waiting) {
            if (action_.collectsSheet) {
                if (now - links_[i]->lastByte >= sheetSettle) CheckSheet(i, false);
            } else if (links_[i]->socket.pendingSend() == 0) {
                Finish(i, SeatState::Done);
            }
        }
        // `o` is a reference, so this sees the state as the lines above left it: a seat settled in
        // this very tick is not timed out. The limit counts from Start, connecting included, not
        // from the last byte.
        if ((o.state == SeatState::Connecting || o.state == SeatState::Waiting) &&
            now - started_ >= timeout_)
            Finish(i, SeatState::TimedOut,
                   "no answer within " + std::to_string(timeout_.count()) + " ms");
    }
    // The timer ends before the callback, so onFinished is not called again by a later tick.
    if (finished()) {
        loop_.KillTimer(timerId_);
        if (onFinished) onFinished();
    }
}

// Overwrites whatever state it finds, so the socket callbacks and Tick test the state before they
// get here.
void ClassRun::Finish(std::size_t i, SeatState state, std::string detail) {
    SeatOutcome& o = outcomes_[i];
    o.state = state;
    o.detail = std::move(detail);
    if (state == SeatState::Done && action_.collectsSheet) {
        // Say goodbye; the station ends the connection.
        const TeacherMessage goodbye = Closing();
        links_[i]->socket.Send(&goodbye, sizeof(goodbye));
    }
    if (state != SeatState::Done) o.sheet.clear();
    // Only a collected seat keeps its socket open, for the goodbye just queued; closing is left to
    // the station.
    if (state != SeatState::Done || !action_.collectsSheet) links_[i]->socket.Close();
}

ClassAction StartAction(int exercise) {
    ClassAction a;
    a.message.code = kTeacherStart;
    a.message.exercise = exercise;
    return a;
}

ClassAction StopAction() {
    ClassAction a;
    a.message.code = kTeacherStop;
    return a;
}

ClassAction SayAction(const std::string& utf8Text) {
    ClassAction a;
    a.message.code = kTeacherText;
    SetTeacherText(a.message, platform::Utf8ToGbk(utf8Text));
    return a;
}

ClassAction CollectAction() {
    ClassAction a;
    a.message.code = kTeacherFetchSheet;
    a.collectsSheet = true;
    return a;
}

// With neither a message nor a sheet, OnConnect sends just the goodbye, and Done means that the
// seat accepted the connection and the goodbye went out.
ClassAction StatusAction() {
    ClassAction a;
    a.sendsMessage = false;
    return a;
}

namespace {

bool WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail to reach the disk only at this point, so the stream is tested after
    // the close.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// Stops at the first file that fails and leaves those already written. With three seats, one timed
// out and one whose sheet has no total, it writes two text files and one table row.
bool WriteCollection(const std::filesystem::path& dir, const std::vector<Seat>& seats,
                     std::vector<SeatOutcome>& outcomes, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = dir.string() + ": " + ec.message();
        return false;
    }
    std::vector<ClassRow> rows;
    for (std::size_t i = 0; i < seats.size() && i < outcomes.size(); ++i) {
        SeatOutcome& o = outcomes[i];
        if (o.state != SeatState::Done) continue;
        const std::filesystem::path file = dir / (seats[i].name + ".txt");
        if (!WriteBytes(file, o.sheet)) {
            error = file.string() + ": cannot be written";
            return false;
        }
        // The text file is already on disk by now, so an unreadable answer can still be looked at
        // although its seat gets no row.
        std::optional<SheetSummary> summary = ReadSheet(o.sheet);
        if (!summary) {
            o.state = SeatState::Faulty;
            o.detail = "the answer has no total score";
            continue;
        }
        rows.push_back({seats[i], std::move(*summary)});
    }
    const std::filesystem::path table = dir / "class.csv";
    if (!WriteBytes(table, ClassTable(rows))) {
        error = table.string() + ": cannot be written";
        return false;
    }
    return true;
}

} // namespace kestro::vorlanta
