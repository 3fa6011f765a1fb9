/*
 * Keeps one connection per seat alive and moves each seat through its states, all from the one
 * event loop. Connect opens a fresh socket, and the socket's callbacks and a regular Tick carry
 * the seat on from there. A failure ends in Drop, which lets go of the socket and sets the time of
 * the next try; Tick calls Connect when that time comes. A fetch rides on the kept connection:
 * while `fetching` is set, received bytes go to the seat's sheet, and EndFetch closes the fetch
 * with one outcome. Set onState and onSheet before Start, as a try can fail at once.
 */
#include "vorlanta/class/class_links.h"

#include <algorithm>
#include <cstring>

namespace kestro::vorlanta {

namespace {

using Clock = std::chrono::steady_clock;

// How often the pauses, the sheets' ends and the time limits are looked at, ms.
constexpr std::chrono::milliseconds kTick{50};
// Timer ids of one program must differ (ClassRun counts from 24000).
int nextTimerId = 25000;

std::string ErrorText(int error) {
    return error ? std::strerror(error) : "closed";
}

} // namespace

const char* LinkStateName(LinkState state) {
    switch (state) {
    case LinkState::Connecting:
        return "connecting";
    case LinkState::Connected:
        return "connected";
    case LinkState::Refused:
        return "refused";
    case LinkState::Lost:
        return "lost";
    case LinkState::Reconnecting:
        return "reconnecting";
    }
    return "?";
}

// One seat's connection, at the same index as its entry in seats_. `socket` is null while the seat
// is refused or lost, and the code tests it to see whether a nested call has already dropped the
// connection.
struct ClassLinks::Link {
    std::unique_ptr<platform::AsyncSocket> socket;
    std::string address; // the seat's host as a dotted address, once resolved
    LinkState state = LinkState::Connecting;
    std::string detail;
    std::chrono::milliseconds delay{0}; // pause before the next try
    Clock::time_point retryAt{};
    Clock::time_point triedAt{};
    Clock::time_point connectedAt{};
    bool fetching = false;
    SheetAssembly sheet;
    Clock::time_point fetchDeadline{};
    Clock::time_point lastByte{};
    // Bytes outside a fetch: only the station's closing message is expected there.
    std::size_t stray = 0;
};

ClassLinks::ClassLinks(platform::EventLoop& loop, std::vector<Seat> seats, Backoff backoff)
    : loop_(loop), seats_(std::move(seats)), backoff_(backoff), timerId_(nextTimerId++) {
    for (std::size_t i = 0; i < seats_.size(); ++i) {
        links_.push_back(std::make_unique<Link>());
        links_.back()->delay = backoff_.first;
    }
}

ClassLinks::~ClassLinks() {
    // The timer's callback holds `this`, so the timer has to go before the object does.
    loop_.KillTimer(timerId_);
    for (auto& link : links_)
        if (link->socket) link->socket->Close();
}

void ClassLinks::Start() {
    // Host names are looked up once, here, so that no later try waits for the resolver; a name
    // that cannot be resolved now is looked up again at each try.
    for (std::size_t i = 0; i < seats_.size(); ++i)
        if (std::string address = platform::ResolveHostIpv4(seats_[i].host); !address.empty())
            links_[i]->address = std::move(address);
    for (std::size_t i = 0; i < seats_.size(); ++i) Connect(i);
    loop_.SetTimer(timerId_, kTick, [this](int) { Tick(); });
}

LinkState ClassLinks::state(std::size_t seat) const {
    return links_.at(seat)->state;
}
const std::string& ClassLinks::detail(std::size_t seat) const {
    return links_.at(seat)->detail;
}
std::chrono::milliseconds ClassLinks::retryIn(std::size_t seat) const {
    const Link& link = *links_.at(seat);
    if (link.state != LinkState::Refused && link.state != LinkState::Lost)
        return std::chrono::milliseconds(0);
    return std::max(
        std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(link.retryAt - Clock::now()));
}
bool ClassLinks::fetching(std::size_t seat) const {
    return links_.at(seat)->fetching;
}

void ClassLinks::Connect(std::size_t i) {
    Link& link = *links_[i];
    link.socket = std::make_unique<platform::AsyncSocket>(loop_);
    link.socket->onConnect = [this, i](int error) { OnConnect(i, error); };
    link.socket->onReceive = [this, i] { OnReceive(i); };
    link.socket->onClose = [this, i](int error) { OnClose(i, error); };
    link.triedAt = Clock::now();
    // Only a seat's first try finds Connecting here; after a Drop the state is Refused or Lost and
    // becomes Reconnecting. It is set before the socket connects because OnConnect ignores a
    // report in any other state.
    SetState(i,
             link.state == LinkState::Connecting ? LinkState::Connecting : LinkState::Reconnecting);
    const std::string& host = link.address.empty() ? seats_[i].host : link.address;
    if (!link.socket->Connect(host, seats_[i].port))
        Drop(i, LinkState::Refused, "cannot connect to " + seats_[i].host);
}

void ClassLinks::OnConnect(std::size_t i, int error) {
    Link& link = *links_[i];
    if (link.state != LinkState::Connecting && link.state != LinkState::Reconnecting) return;
    if (error != 0) {
        Drop(i, LinkState::Refused, ErrorText(error));
        return;
    }
    // The pause is not reset here but in Drop, so a station that accepts and closes at once still
    // meets growing pauses.
    link.connectedAt = Clock::now();
    link.stray = 0;
    SetState(i, LinkState::Connected);
}

void ClassLinks::OnReceive(std::size_t i) {
    Link& link = *links_[i];
    char buffer[4096];
    for (long n; link.socket && (n = link.socket->Receive(buffer, sizeof(buffer))) > 0;) {
        const auto size = static_cast<std::size_t>(n);
        if (link.fetching) {
            link.lastByte = Clock::now();
            if (!link.sheet.Add(buffer, size)) {
                EndFetch(i, SeatState::Faulty, link.sheet.Verdict(false)->second);
                return;
            }
            continue;
        }
        // Unasked: the station's goodbye (one teacher message) before it closes, nothing else.
        link.stray += size;
        // The count runs on over the whole connection: one message in pieces passes, a single byte
        // more drops the seat.
        if (link.stray > kTeacherMessageBytes) {
            Drop(i, LinkState::Lost, "the station sent what was not asked for");
            return;
        }
    }
}

void ClassLinks::OnClose(std::size_t i, int error) {
    Link& link = *links_[i];
    if (link.state == LinkState::Connecting || link.state == LinkState::Reconnecting) {
        Drop(i, LinkState::Refused, ErrorText(error));
        return;
    }
    if (link.fetching) {
        // The whole sheet may have come just before the close.
        auto verdict = link.sheet.Verdict(true);
        EndFetch(i, verdict->first, verdict->second);
    }
    // Any outcome but Done has made EndFetch drop the connection already; a second Drop would
    // double the pause once more.
    if (links_[i]->socket) Drop(i, LinkState::Lost, ErrorText(error));
}

void ClassLinks::Drop(std::size_t i, LinkState state, std::string detail) {
    Link& link = *links_[i];
    // Drop may run inside a callback of this very socket, so the deletion waits. The move leaves
    // the pointer null, which keeps the EndFetch below from calling Drop again.
    if (link.socket) platform::DeleteLater(std::move(link.socket));
    if (link.fetching) EndFetch(i, SeatState::Lost, detail);
    const auto now = Clock::now();
    // A connection that held longer than the pause was a good one: start the pauses again.
    if (state == LinkState::Lost && now - link.connectedAt >= link.delay)
        link.delay = backoff_.first;
    // The present pause is used first and doubled for the next time: by default 1, 2, 4, 8, 16,
    // then 30 s, as 32 is cut to the limit. With 4 s due, a connection lost after 5 s goes back to
    // 1 s, one lost after 3 s waits the 4.
    link.retryAt = now + link.delay;
    link.delay = std::min(link.delay * 2, backoff_.longest);
    SetState(i, state, std::move(detail));
}

bool ClassLinks::Send(std::size_t seat, const TeacherMessage& message) {
    Link& link = *links_.at(seat);
    if (link.state != LinkState::Connected || !link.socket) return false;
    // The struct's bytes as they lie in memory are the message, so a change to TeacherMessage's
    // layout changes what goes out.
    if (link.socket->Send(&message, sizeof(message)) < 0) {
        Drop(seat, LinkState::Lost, "send failed");
        return false;
    }
    return true;
}

bool ClassLinks::Fetch(std::size_t seat, std::chrono::milliseconds timeout) {
    Link& link = *links_.at(seat);
    if (link.fetching || link.state != LinkState::Connected) return false;
    link.sheet.Clear();
    // Set before the send: if that fails, Drop ends the fetch and onSheet hears Lost before this
    // returns false. The false above, for a seat not connected or already fetching, makes no such
    // call.
    link.fetching = true;
    link.lastByte = Clock::now();
    link.fetchDeadline = link.lastByte + timeout;
    TeacherMessage ask;
    ask.code = kTeacherFetchSheet;
    if (!Send(seat, ask)) return false; // the drop has told onSheet
    return true;
}

void ClassLinks::EndFetch(std::size_t i, SeatState state, std::string detail) {
    Link& link = *links_[i];
    if (!link.fetching) return;
    // The fetch is over before onSheet runs, so the callback finds fetching() false, and a later
    // end of the same fetch stops at the test above.
    link.fetching = false;
    SeatOutcome outcome;
    outcome.state = state;
    outcome.detail = std::move(detail);
    if (state == SeatState::Done) outcome.sheet = link.sheet.Take();
    link.sheet.Clear();
    if (onSheet) onSheet(i, outcome);
    // After a wrong or missing answer the connection may still carry its rest: start afresh.
    if (state != SeatState::Done && links_[i]->socket && links_[i]->state == LinkState::Connected)
        Drop(i, LinkState::Lost, outcome.detail);
}

void ClassLinks::SetState(std::size_t i, LinkState state, std::string detail) {
    Link& link = *links_[i];
    if (link.state == state && link.detail == detail) return;
    link.state = state;
    link.detail = std::move(detail);
    if (onState) onState(i);
}

void ClassLinks::Tick() {
    const auto now = Clock::now();
    for (std::size_t i = 0; i < links_.size(); ++i) {
        Link& link = *links_[i];
        if ((link.state == LinkState::Refused || link.state == LinkState::Lost) &&
            now >= link.retryAt) {
            Connect(i);
            continue;
        }
        if ((link.state == LinkState::Connecting || link.state == LinkState::Reconnecting) &&
            now - link.triedAt >= connectTimeout) {
            Drop(i, LinkState::Refused, "no answer to the connection");
            continue;
        }
        if (!link.fetching) continue;
        // Looked at before the time limit, so a sheet that settles in the same tick as the limit
        // still counts as an answer. No verdict yet means waiting on until the limit.
        if (now - link.lastByte >= sheetSettle)
            if (auto verdict = link.sheet.Verdict(false)) {
                EndFetch(i, verdict->first, verdict->second);
                continue;
            }
        if (now >= link.fetchDeadline)
            EndFetch(i, SeatState::TimedOut,
                     link.sheet.text().empty() ? "no sheet in time" : "sheet not complete in time");
    }
}

} // namespace kestro::vorlanta
