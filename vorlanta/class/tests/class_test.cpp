/*
 * Tests the teacher's side of a training class, from parsing the seat list to collecting score
 * sheets over TCP. The first tests work on text alone: class files, GBK score sheets and the CSV
 * table built from them. The network tests then connect to loopback stations, first scripted fakes
 * that may misbehave, then real TraineeStation objects with a recording engine link. Client and
 * stations share one event loop in one thread, so nothing moves unless a test drives that loop
 * with RunUntil. A client that has finished sending does not prove that the station has read the
 * message, so tests wait again before they check the station's side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "link/contract/teacher_codes.h"
#include "platform/text.h"
#include "vorlanta/class/class_console.h"
#include "vorlanta/class/class_file.h"
#include "vorlanta/class/class_links.h"
#include "vorlanta/class/class_sheet.h"
#include "vorlanta/station.h"
#include "vorlanta/teacher_link.h"
#include "vorlanta/tests/station_fixture.h"
#include "vorlanta/tests/support.h"

namespace kestro::vorlanta {
namespace {

using testing_support::ReadFile;
using testing_support::RunUntil;
using testing_support::TempFolder;
using testing_support::WriteFile;

// --- class file ---

TEST(ClassFile, ReadsSeatsWithTraineeNamesToTheEndOfTheLine) {
    // The input mixes what the parser has to tolerate: a comment, an empty line, leading blanks, a
    // tab between fields, and trailing spaces before a CRLF. Only the first three fields end at
    // blanks; the trainee name keeps its inner space.
    const std::vector<Seat> seats = ParseClassFile("# room 2\n"
                                                   "\n"
                                                   "10.0.0.5 8001 s1 王 小明  \r\n"
                                                   "  host-b\t8002 s-2.b Anna Berg\n",
                                                   "room.txt");
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_EQ(seats[0].host, "10.0.0.5");
    EXPECT_EQ(seats[0].port, 8001);
    EXPECT_EQ(seats[0].name, "s1");
    EXPECT_EQ(seats[0].trainee, "王 小明");
    EXPECT_EQ(seats[1].host, "host-b");
    EXPECT_EQ(seats[1].name, "s-2.b");
    EXPECT_EQ(seats[1].trainee, "Anna Berg");
}

TEST(ClassFile, DemoClassHasThreeLoopbackSeats) {
    const std::vector<Seat> seats =
        ReadClassFile(std::filesystem::path(KESTRO_SOURCE_DIR) / "demo" / "class.txt");
    ASSERT_EQ(seats.size(), 3u);
    for (const Seat& seat : seats) EXPECT_EQ(seat.host, "127.0.0.1");
}

// One malformed line with the text its error must contain. The label becomes part of the test
// name, so it has to be unique and made of letters, digits or underscores.
struct BadLine {
    const char* label;
    const char* line;
    const char* says;
};

class ClassFileErrors : public testing::TestWithParam<BadLine> {};

TEST_P(ClassFileErrors, NameFileAndLine) {
    const std::string text = std::string("# class\n127.0.0.1 8001 a A\n") + GetParam().line + "\n";
    try {
        ParseClassFile(text, "room.txt");
        FAIL() << "no error";
    } catch (const ClassFileError& e) {
        const std::string what = e.what();
        // Calling rfind with position 0 can match only at the very start, so this checks a prefix:
        // file name, line number, then the message.
        EXPECT_EQ(what.rfind("room.txt:3: ", 0), 0u) << what;
        EXPECT_NE(what.find(GetParam().says), std::string::npos) << what;
    }
}

// 65536 is one above the largest 16-bit port. The bytes C0 AF are an overlong form of "/", which
// valid UTF-8 forbids, and E7 8E are the first two of the three bytes of 王, so the character is
// cut short.
INSTANTIATE_TEST_SUITE_P(
    Bad, ClassFileErrors,
    testing::Values(BadLine{"NoTrainee", "127.0.0.1 8002 b", "needs host"},
                    BadLine{"PortZero", "127.0.0.1 0 b B", "teacher port"},
                    BadLine{"PortTooBig", "127.0.0.1 65536 b B", "teacher port"},
                    BadLine{"PortNotNumber", "127.0.0.1 80x b B", "teacher port"},
                    BadLine{"SeatWithSlash", "127.0.0.1 8002 ../b B", "seat name"},
                    BadLine{"SeatDotFirst", "127.0.0.1 8002 .b B", "seat name"},
                    BadLine{"SeatTwice", "127.0.0.1 8002 a B", "twice"},
                    BadLine{"NotUtf8", "127.0.0.1 8002 b \xC0\xAF", "UTF-8"},
                    BadLine{"CutUtf8", "127.0.0.1 8002 b \xE7\x8E", "UTF-8"}),
    [](const auto& info) { return info.param.label; });

TEST(ClassFile, MissingFileIsNamed) {
    EXPECT_THROW(ReadClassFile("/nonexistent/class.txt"), ClassFileError);
}

// --- score sheets and the class table ---

// A sheet as the engine writes it (GBK).
std::string Sheet(const char* subject, double total,
                  const std::vector<std::pair<double, std::string>>& lines) {
    // Builds the sheet in GBK from UTF-8 literals. Strings passed for %s are converted before the
    // call, while the format itself is handed to GbkFormat as UTF-8.
    std::string s = platform::Utf8ToGbk("\n             学员训练开停车操作成绩单\n");
    s += platform::Utf8ToGbk("\n姓    名：x     学号：1     IP地址：127.0.0.1");
    s += platform::Utf8ToGbk("\n单    位：u\n时    间：2026 年 12 月 31 日");
    s += platform::GbkFormat("\n操作科目：%s\n总评成绩：%5.1f (满分 %5.1f)",
                             platform::Utf8ToGbk(subject).c_str(), total, 100.0);
    // A sheet with no deductions ends right after the total, without the ruled line, the column
    // heads or a final newline.
    if (!lines.empty()) {
        s += "\n\n" + std::string(82, '_');
        s += platform::Utf8ToGbk("\n错误        扣                     错  误");
        s += platform::Utf8ToGbk("\n代码        分                     原  因\n\n");
    }
    // Incremented before use, so the deductions are numbered from 01. With 10.0 points the first
    // one starts "01:    - 10.0", since %5.1f pads the number to five characters.
    short n = 0;
    for (const auto& [points, cause] : lines)
        s += platform::GbkFormat("%02hd:    -%5.1f 分   %s\n", ++n, points,
                                 platform::Utf8ToGbk(cause).c_str());
    return s;
}

TEST(ClassSheet, ReadsExerciseTotalAndDeductions) {
    // The causes lose their repeat count: "显示表(LI101) 3 次 液位低报警" comes back without "3 次", so the
    // same rule has the same name however often it was broken. The results are compared with UTF-8
    // literals, so ReadSheet also converts from GBK.
    const auto summary = ReadSheet(
        Sheet("开车操作", 87.5,
              {{10.0, "显示表(LI101) 3 次 液位低报警"}, {2.5, "调节器(FIC1) 手动未投自动"}}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->exercise, "开车操作");
    EXPECT_DOUBLE_EQ(summary->total, 87.5);
    const std::vector<std::pair<std::string, double>> expected{{"显示表(LI101) 液位低报警", 10.0},
                                                               {"调节器(FIC1) 手动未投自动", 2.5}};
    EXPECT_EQ(summary->deductions, expected);
    // Text that is no sheet gives an empty result, which callers must test before they dereference
    // it.
    EXPECT_FALSE(ReadSheet("no sheet at all\n"));
}

TEST(ClassSheet, TableHasAColumnPerRuleOfAnySheet) {
    // Both sheets break the LI101 rule, 3 times and once, yet they share one column because the
    // count is dropped. A seat that did not break a rule gets an empty cell, not 0.0. The ASCII
    // comma in the first trainee's name forces quotes, while the full-width comma in the IS1 rule
    // does not.
    std::vector<ClassRow> rows;
    rows.push_back({{"h", 1, "s1", "王, 小明"},
                    *ReadSheet(Sheet("开车", 90, {{10, "显示表(LI101) 3 次 液位低报警"}}))});
    rows.push_back({{"h", 2, "s2", "Anna"},
                    *ReadSheet(Sheet("开车", 95,
                                     {{4, "显示表(LI101) 1 次 液位低报警"},
                                      {1, "联锁(IS1) 确认达到稳态时，未投用"}}))});
    EXPECT_EQ(ClassTable(rows), "seat,trainee,exercise,total score,显示表(LI101) 液位低报警,"
                                "联锁(IS1) 确认达到稳态时，未投用\n"
                                "s1,\"王, 小明\",开车,90.0,10.0,\n"
                                "s2,Anna,开车,95.0,4.0,1.0\n");
}

// --- a class of fake trainee stations on loopback ---

enum class Behaviour { Answer, Silent, CutOff, Hostile, Endless };

// A teacher port that records the messages it gets and answers code 3000 as told.
class FakeStation {
public:
    // Port 0 lets the system choose a free port, which port() then reports; a fixed port lets a
    // station appear later at an address that refused before. The callbacks capture this, so a
    // station must stay at one address for its whole life.
    FakeStation(platform::EventLoop& loop, Behaviour behaviour, std::string sheet = {},
                std::uint16_t port = 0)
        : listener_(loop), behaviour_(behaviour), sheet_(std::move(sheet)) {
        listener_.onAccept = [this] {
            // A new connection replaces the previous one, so the station serves only the latest
            // client. The accepts counter is how tests tell a kept connection from a fresh one.
            peer_ = listener_.Accept();
            if (!peer_) return;
            ++accepts;
            peer_->onReceive = [this] { OnReceive(); };
            peer_->onClose = [this](int) { closed = true; };
        };
        EXPECT_TRUE(listener_.Listen(port, "127.0.0.1"));
    }
    std::uint16_t port() const { return listener_.LocalPort(); }
    // The station ends the connection (as when it exits).
    void Hangup() {
        // Only the connection is closed. The listener stays open, so a client that tries again is
        // accepted.
        if (peer_) peer_->Close();
    }
    std::vector<TeacherMessage> messages;
    bool closed = false;
    int accepts = 0;

private:
    void OnReceive() {
        // TCP keeps no message boundaries, so all available bytes are gathered first and then cut
        // into blocks of kTeacherMessageBytes. An incomplete block stays in pending_ until the
        // rest arrives.
        char buffer[4096];
        for (long n; (n = peer_->Receive(buffer, sizeof(buffer))) > 0;)
            pending_.append(buffer, static_cast<std::size_t>(n));
        while (pending_.size() >= kTeacherMessageBytes) {
            messages.push_back(DecodeTeacherMessage(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(pending_.data()), kTeacherMessageBytes)));
            pending_.erase(0, kTeacherMessageBytes);
            // Only a fetch request gets a reply; other codes are just recorded. Answer may close
            // the peer, which the loop tolerates because it goes on with pending_ alone.
            if (messages.back().code == kTeacherFetchSheet) Answer();
        }
    }
    void Answer() {
        switch (behaviour_) {
        case Behaviour::Answer:
            // The connection stays open after the sheet, so the client has to recognise the end
            // from the bytes and cannot wait for a close.
            peer_->Send(sheet_.data(), sheet_.size());
            return;
        case Behaviour::Silent:
            return;
        case Behaviour::CutOff: {
            // Exactly one full piece goes out before the close, so the client holds data but no
            // complete sheet.
            const std::string piece(kTeacherPiece, 'x');
            peer_->Send(piece.data(), piece.size());
            peer_->Close();
            return;
        }
        case Behaviour::Hostile: {
            // Sends the raw bytes of a teacher message where sheet text is expected.
            TeacherMessage closing;
            closing.close = 1;
            peer_->Send(&closing, sizeof(closing));
            return;
        }
        case Behaviour::Endless: {
            const std::string block(64 * 1024, 'y');
            // The condition uses <=, so the loop stops only once more than kMaxSheetBytes have
            // been handed to Send, even when the limit is an exact multiple of the 64 KiB block.
            for (std::size_t sent = 0; sent <= kMaxSheetBytes; sent += block.size())
                peer_->Send(block.data(), block.size());
            return;
        }
        }
    }
    platform::AsyncSocket listener_;
    std::unique_ptr<platform::AsyncSocket> peer_;
    Behaviour behaviour_;
    std::string sheet_;
    std::string pending_;
};

// Keeps a class of fake stations and the seat list that points at them. Seats made by Add have the
// same index in both vectors; a test that pushes a seat directly shifts the later ones.
class FakeClass : public testing::Test {
protected:
    // The station has to exist first, since its port is known only once it listens. Names count
    // from 1, so the first seat is "seat1" at index 0. The returned reference stays valid when
    // more stations are added, because each one lives on the heap.
    FakeStation& Add(Behaviour behaviour, std::string sheet = {}) {
        stations_.push_back(std::make_unique<FakeStation>(loop_, behaviour, std::move(sheet)));
        const std::string name = "seat" + std::to_string(stations_.size());
        seats_.push_back({"127.0.0.1", stations_.back()->port(), name, "Trainee " + name});
        return *stations_.back();
    }
    // Drives the shared loop until every seat has an outcome, so one seat that never replies makes
    // the call last as long as the timeout. The run is returned for tests to read its outcomes.
    std::unique_ptr<ClassRun> Run(ClassAction action,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto run = std::make_unique<ClassRun>(loop_, seats_, action, timeout);
        run->Start();
        EXPECT_TRUE(RunUntil(loop_, [&] { return run->finished(); }));
        return run;
    }
    std::vector<SeatState> States(const ClassRun& run) const {
        std::vector<SeatState> states;
        for (const SeatOutcome& o : run.outcomes()) states.push_back(o.state);
        return states;
    }
    // Declared first and therefore destroyed last, after the stations whose sockets were created
    // on it.
    platform::PollLoop loop_;
    std::vector<std::unique_ptr<FakeStation>> stations_;
    std::vector<Seat> seats_;
};

TEST_F(FakeClass, StartReachesEverySeatWithTheExerciseAndAGoodbye) {
    for (int k = 0; k < 3; ++k) Add(Behaviour::Silent);
    const auto run = Run(StartAction(2));
    EXPECT_TRUE(run->allAnswered());
    for (auto& station : stations_) {
        // The run may finish before the station has read both messages, so the loop is driven on
        // until they have arrived.
        ASSERT_TRUE(RunUntil(loop_, [&] { return station->messages.size() >= 2; }));
        EXPECT_EQ(station->messages[0].code, kTeacherStart);
        EXPECT_EQ(station->messages[0].exercise, 2);
        EXPECT_EQ(station->messages[1].close, 1);
    }
}

TEST_F(FakeClass, RefusedSeatDoesNotHoldUpTheOthers) {
    Add(Behaviour::Silent);
    // This seat has no FakeStation behind it. The seat list therefore has three entries and
    // stations_ only two, and stations_[1] below belongs to the third seat.
    seats_.push_back({"127.0.0.1", platform::FreeLoopbackPort(), "gone", "Nobody"});
    Add(Behaviour::Silent);
    const auto run = Run(SayAction("请注意"));
    EXPECT_EQ(States(*run),
              (std::vector<SeatState>{SeatState::Done, SeatState::Refused, SeatState::Done}));
    EXPECT_FALSE(run->allAnswered());
    ASSERT_TRUE(RunUntil(loop_, [&] { return !stations_[1]->messages.empty(); }));
    EXPECT_EQ(TeacherText(stations_[1]->messages[0]), platform::Utf8ToGbk("请注意"));
}

TEST_F(FakeClass, CollectMarksSilentCutOffHostileAndEndlessSeats) {
    const std::string sheet = Sheet("开车", 92.0, {{8.0, "显示表(LI1) 2 次 液位低"}});
    Add(Behaviour::Answer, sheet);
    Add(Behaviour::Silent);
    Add(Behaviour::CutOff);
    Add(Behaviour::Hostile);
    Add(Behaviour::Endless);
    // The silent seat uses up the whole timeout, so it is kept shorter than the default. The other
    // four must reach their outcome within the same 1500 ms.
    const auto run = Run(CollectAction(), std::chrono::milliseconds(1500));
    EXPECT_EQ(States(*run),
              (std::vector<SeatState>{SeatState::Done, SeatState::TimedOut, SeatState::Faulty,
                                      SeatState::Faulty, SeatState::Faulty}));
    // The sheet is kept as the GBK bytes that were sent. Failed seats must keep nothing, even
    // those that had already received part of an answer.
    EXPECT_EQ(run->outcomes()[0].sheet, sheet);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_TRUE(run->outcomes()[i].sheet.empty());
}

TEST_F(FakeClass, CollectWritesEachSheetAsReceivedAndTheClassTable) {
    // A sheet of exactly 1024 bytes arrives with the station's extra "\n".
    std::string long_sheet = Sheet("开车", 80.0, {{20.0, "调节器(FIC1) 手动"}});
    // Padding with spaces brings the sheet to one full piece, and the newline makes it one byte
    // longer, so the client must not stop at the piece boundary. The table below still shows 80.0
    // and 20.0, so the padding does not disturb the reading.
    long_sheet.resize(kTeacherPiece, ' ');
    long_sheet += "\n";
    const std::vector<std::string> sheets{Sheet("开车", 100.0, {}), long_sheet,
                                          Sheet("开车", 95.5, {{4.5, "调节器(FIC1) 手动"}})};
    for (const std::string& s : sheets) Add(Behaviour::Answer, s);
    auto run = Run(CollectAction());
    ASSERT_TRUE(run->allAnswered());
    TempFolder folder;
    // A modifiable copy, because WriteCollection may change an outcome's state when it looks into
    // the sheet.
    std::vector<SeatOutcome> outcomes = run->outcomes();
    std::string error;
    // The "out" folder does not exist yet; WriteCollection has to create it.
    ASSERT_TRUE(WriteCollection(folder.path() / "out", seats_, outcomes, error)) << error;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        EXPECT_EQ(ReadFile(folder.path() / "out" / (seats_[i].name + ".txt")), sheets[i]);
    // The sheets are stored unchanged in GBK, but the table is UTF-8 and starts directly with the
    // header, without a byte order mark. The first seat lost no points, so its row ends in an
    // empty cell.
    EXPECT_EQ(ReadFile(folder.path() / "out" / "class.csv"),
              "seat,trainee,exercise,total score,调节器(FIC1) 手动\n"
              "seat1,Trainee seat1,开车,100.0,\n"
              "seat2,Trainee seat2,开车,80.0,20.0\n"
              "seat3,Trainee seat3,开车,95.5,4.5\n");
}

TEST_F(FakeClass, SheetWithoutTotalMarksTheSeatFaulty) {
    Add(Behaviour::Answer, "not a score sheet\n");
    auto run = Run(CollectAction());
    std::vector<SeatOutcome> outcomes = run->outcomes();
    TempFolder folder;
    std::string error;
    // An unreadable sheet does not make the writing fail. The seat ends as Faulty and gets no row,
    // which leaves only the header.
    ASSERT_TRUE(WriteCollection(folder.path(), seats_, outcomes, error));
    EXPECT_EQ(outcomes[0].state, SeatState::Faulty);
    EXPECT_EQ(ReadFile(folder.path() / "class.csv"), "seat,trainee,exercise,total score\n");
}

// --- kept connections ---

class KeptLinks : public FakeClass {
protected:
    // Call this after the seats are added. The callbacks are set before Start so that no change is
    // missed, and the short pauses of 40 to 160 ms keep the retry tests quick.
    void Open(Backoff backoff = {std::chrono::milliseconds(40), std::chrono::milliseconds(160)}) {
        links_ = std::make_unique<ClassLinks>(loop_, seats_, backoff);
        links_->onState = [this](std::size_t i) {
            // State and pause are copied at the moment of the change, since both will have moved
            // on by the time a test looks at them.
            history_.push_back({i, links_->state(i), links_->retryIn(i)});
        };
        links_->onSheet = [this](std::size_t i, const SeatOutcome& o) {
            sheets_.push_back({i, o});
        };
        links_->Start();
    }
    bool Connected(std::size_t i) {
        return RunUntil(loop_, [&] { return links_->state(i) == LinkState::Connected; });
    }
    struct Change {
        std::size_t seat;
        LinkState state;
        std::chrono::milliseconds retryIn;
    };
    std::unique_ptr<ClassLinks> links_;
    std::vector<Change> history_;
    std::vector<std::pair<std::size_t, SeatOutcome>> sheets_;
};

TEST_F(KeptLinks, RefusedSeatIsTriedAgainWithLongerPausesUntilItListens) {
    const std::uint16_t port = platform::FreeLoopbackPort();
    seats_.push_back({"127.0.0.1", port, "late", "Late Comer"});
    Open();
    // Four refusals are needed to see the pause reach its limit and stay there. With the
    // reconnects between them they fill entries 0, 2, 4 and 6 of the history.
    ASSERT_TRUE(RunUntil(loop_, [&] {
        return std::count_if(history_.begin(), history_.end(),
                             [](const Change& c) { return c.state == LinkState::Refused; }) >= 4;
    }));
    // Refused, then reconnecting and refused again; the pauses double up to the limit.
    EXPECT_EQ(links_->state(0), LinkState::Refused);
    std::vector<std::chrono::milliseconds> pauses;
    for (std::size_t k = 0; k < history_.size(); ++k) {
        // The history begins with Refused at index 0, so the very first attempt is not reported as
        // a change; after that, even entries are refusals and odd ones new attempts.
        EXPECT_EQ(history_[k].state, k % 2 ? LinkState::Reconnecting : LinkState::Refused) << k;
        if (history_[k].state == LinkState::Refused) pauses.push_back(history_[k].retryIn);
    }
    using ms = std::chrono::milliseconds;
    // Each pause may be shorter than its nominal value, so ranges are checked: the upper ends go
    // 40, 80, 160 and then stay at the limit. From the second pause on, the lower end is half the
    // upper one; the first only has to be above zero.
    const std::vector<std::pair<ms, ms>> bounds{
        {ms(0), ms(40)}, {ms(40), ms(80)}, {ms(80), ms(160)}, {ms(80), ms(160)}};
    for (std::size_t k = 0; k < bounds.size(); ++k) {
        EXPECT_GT(pauses[k], bounds[k].first) << k;
        EXPECT_LE(pauses[k], bounds[k].second) << k;
    }

    // Listening on the port that refused until now lets the next retry succeed, with no call on
    // links_.
    FakeStation station(loop_, Behaviour::Silent, {}, port);
    ASSERT_TRUE(Connected(0));
    EXPECT_EQ(station.accepts, 1);
}

TEST_F(KeptLinks, LostSeatReconnectsAndTheOthersStayUp) {
    FakeStation& a = Add(Behaviour::Silent);
    FakeStation& b = Add(Behaviour::Silent);
    Open();
    ASSERT_TRUE(Connected(0));
    ASSERT_TRUE(Connected(1));
    a.Hangup();
    // Checking the state alone would succeed at once, because the link still reads Connected until
    // the loop delivers the loss. The second accept proves that a new connection was made.
    ASSERT_TRUE(RunUntil(
        loop_, [&] { return a.accepts == 2 && links_->state(0) == LinkState::Connected; }));
    std::vector<LinkState> seen;
    for (const Change& c : history_)
        if (c.seat == 0) seen.push_back(c.state);
    EXPECT_EQ(seen, (std::vector<LinkState>{LinkState::Connected, LinkState::Lost,
                                            LinkState::Reconnecting, LinkState::Connected}));
    // The other seat's one connection carried on.
    EXPECT_EQ(b.accepts, 1);
    EXPECT_EQ(links_->state(1), LinkState::Connected);
    TeacherMessage stop = StopAction().message;
    // Shows that the replaced connection really carries messages, and that the one that was never
    // lost still does.
    EXPECT_TRUE(links_->Send(0, stop));
    EXPECT_TRUE(links_->Send(1, stop));
    ASSERT_TRUE(RunUntil(loop_, [&] { return a.messages.size() == 1 && b.messages.size() == 1; }));
    EXPECT_EQ(a.messages[0].code, kTeacherStop);
}

TEST_F(KeptLinks, FetchOnTheKeptConnectionASilentSeatCostsOnlyItsOwnTime) {
    const std::string sheet = Sheet("开车", 77.0, {});
    Add(Behaviour::Silent);
    FakeStation& answering = Add(Behaviour::Answer, sheet);
    Add(Behaviour::Hostile);
    Open();
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(Connected(i));
    // All three fetches are under way together before the loop runs again, each with its own limit
    // of 2 seconds. That is also why the second fetch for seat 1 is certain to find the first one
    // unfinished and be turned down.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(links_->Fetch(i, std::chrono::seconds(2)));
    EXPECT_FALSE(links_->Fetch(1, std::chrono::seconds(2))); // one at a time
    ASSERT_TRUE(RunUntil(loop_, [&] { return sheets_.size() == 3; }));
    // The silent seat answers last, after its own time; the others did not wait for it.
    EXPECT_EQ(sheets_.back().first, 0u);
    EXPECT_EQ(sheets_.back().second.state, SeatState::TimedOut);
    for (const auto& [seat, o] : sheets_) {
        if (seat == 1) {
            EXPECT_EQ(o.state, SeatState::Done);
            EXPECT_EQ(o.sheet, sheet);
        }
        if (seat == 2) {
            EXPECT_EQ(o.state, SeatState::Faulty);
        }
    }
    // The answering seat stays connected and answers again on the same connection; the silent
    // and the hostile seat are connected afresh.
    ASSERT_TRUE(links_->Fetch(1, std::chrono::seconds(2)));
    ASSERT_TRUE(RunUntil(loop_, [&] { return sheets_.size() == 4; }));
    EXPECT_EQ(sheets_.back().second.sheet, sheet);
    EXPECT_EQ(answering.accepts, 1);
    // A timeout or a faulty answer costs the seat its connection, so a second accept is expected
    // on both stations, while the seat that answered properly keeps its first one.
    ASSERT_TRUE(
        RunUntil(loop_, [&] { return stations_[0]->accepts == 2 && stations_[2]->accepts == 2; }));
}

// --- real trainee stations ---

class RealStations : public testing::Test {
protected:
    // The station is declared last and so is destroyed first, while the view and the folder it was
    // given still exist. The engine pointer does not own anything: the station owns the link, so
    // the pointer is valid only as long as the station.
    struct Member {
        TempFolder folder;
        testing_support::RecordingView view;
        testing_support::RecordingEngineLink* engine = nullptr;
        std::unique_ptr<TraineeStation> station;
    };
    void SetUp() override {
        for (int k = 0; k < 2; ++k) {
            auto m = std::make_unique<Member>();
            StationSettings s;
            s.workDir = m->folder.path();
            auto link = std::make_unique<testing_support::RecordingEngineLink>();
            // The raw pointer has to be taken before the link is moved into the station.
            m->engine = link.get();
            m->station = std::make_unique<TraineeStation>(loop_, s, std::move(link), m->view);
            ASSERT_TRUE(m->station->ListenForTeacher(0));
            seats_.push_back({"127.0.0.1", m->station->teacher().port(), "real" + std::to_string(k),
                              "T" + std::to_string(k)});
            members_.push_back(std::move(m));
        }
    }
    // Declared ahead of the loop and the members, so both stay in force until the last station has
    // been destroyed.
    testing_support::ScopedEnv window_{"KESTRO_WINDOW", std::nullopt};
    platform::MessageCapture boxes_;
    platform::PollLoop loop_;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<Seat> seats_;
};

TEST_F(RealStations, SayFreezeAndCollect) {
    ClassRun say(loop_, seats_, SayAction("冻结"));
    say.Start();
    ASSERT_TRUE(RunUntil(loop_, [&] { return say.finished(); }));
    EXPECT_TRUE(say.allAnswered());
    for (auto& m : members_)
        ASSERT_TRUE(RunUntil(loop_, [&] { return m->station->infoLines().size() == 1; }));

    ClassAction freeze;
    freeze.message.code = teacher_code::kScoreAndPause;
    ClassRun pause(loop_, seats_, freeze);
    pause.Start();
    ASSERT_TRUE(RunUntil(loop_, [&] { return pause.finished(); }));
    for (auto& m : members_) {
        ASSERT_TRUE(RunUntil(loop_, [&] { return !m->engine->commands.empty(); }));
        // Being the first recorded command, it also shows that the text message sent earlier
        // passed nothing to the engine.
        EXPECT_EQ(m->engine->commands[0], (testing_support::SentCommand{6, 2}));
    }

    // The test puts the sheets into the work folders itself. The totals differ, 90.0 and 91.0, so
    // a sheet credited to the wrong seat would be noticed.
    for (std::size_t k = 0; k < members_.size(); ++k)
        WriteFile(members_[k]->folder.path() / "mark.txt",
                  Sheet("开车", 90.0 + static_cast<double>(k), {}));
    ClassRun collect(loop_, seats_, CollectAction());
    collect.Start();
    ASSERT_TRUE(RunUntil(loop_, [&] { return collect.finished(); }));
    ASSERT_TRUE(collect.allAnswered());
    for (std::size_t k = 0; k < members_.size(); ++k)
        EXPECT_EQ(collect.outcomes()[k].sheet, Sheet("开车", 90.0 + static_cast<double>(k), {}));
}

} // namespace
} // namespace kestro::vorlanta
