/*
 * Drives a TeacherLink over real loopback sockets, with a small client in the teacher's place.
 * Client and link share one PollLoop in one thread, so nothing moves unless a test turns the loop,
 * mostly through RunUntil. Bytes the client sends come out of the link as messages through
 * onMessage, while a peer outside the allow list is reported through onRefused. In the other
 * direction SendFile's bytes gather in the client's buffer. The allow list and the text field's
 * limits are also tested without a connection.
 */
#include "vorlanta/teacher_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support.h"

namespace kestro::vorlanta {
namespace {

using testing_support::RunUntil;

TeacherMessage Message(int code, int exercise = 0, int close = 0) {
    TeacherMessage m;
    m.code = code;
    m.exercise = exercise;
    m.close = close;
    return m;
}

// A teacher program: one connection to the station, everything received kept.
struct Teacher {
    // The callbacks capture this, so a Teacher has to stay where it was built; copying or moving
    // it would leave them pointing at the old object. The receive callback reads until Receive
    // gives zero or less, so data larger than the 4096-byte buffer is still taken whole.
    explicit Teacher(platform::EventLoop& loop) : socket(loop) {
        socket.onConnect = [this](int error) { connectError = error; };
        socket.onReceive = [this] {
            char buffer[4096];
            for (long n; (n = socket.Receive(buffer, sizeof(buffer))) > 0;)
                received.append(buffer, static_cast<std::size_t>(n));
        };
        socket.onClose = [this](int) { closed = true; };
    }
    // The struct's memory is the wire format: a message is its raw bytes, with no length or header
    // in front.
    void Send(const TeacherMessage& m) { socket.Send(&m, sizeof(m)); }
    platform::AsyncSocket socket;
    // Stays -1 until onConnect reports, so "not yet answered" differs from 0, which means
    // connected.
    int connectError = -1;
    std::string received;
    bool closed = false;
};

class TeacherLinkTest : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system choose a free port, which Join then reads from port(), so
        // parallel test runs do not collide.
        ASSERT_TRUE(link_.Listen(0));
        link_.onMessage = [this](const TeacherMessage& m) { messages_.push_back(m); };
        link_.onRefused = [this](const std::string& address) { refused_.push_back(address); };
    }
    // Waits for both ends, since the client's connect can complete before the link has accepted.
    // If another teacher is already connected, connected() holds beforehand and only the client's
    // half is really awaited; a test that replaces a teacher needs a further wait of its own.
    void Join(Teacher& t) {
        ASSERT_TRUE(t.socket.Connect("127.0.0.1", link_.port()));
        ASSERT_TRUE(RunUntil(loop_, [&] { return t.connectError == 0 && link_.connected(); }));
    }
    // Declared before link_, which is built on it, so the loop is also destroyed after the link.
    // Teachers are locals of the test bodies and are gone before either.
    platform::PollLoop loop_;
    TeacherLink link_{loop_, {}};
    std::vector<TeacherMessage> messages_;
    std::vector<std::string> refused_;
};

TEST_F(TeacherLinkTest, AssemblesMessagesFromAnyPieces) {
    Teacher t(loop_);
    Join(t);
    TeacherMessage text = Message(kTeacherText);
    SetTeacherText(text, "hello");
    std::string bytes(reinterpret_cast<const char*>(&text), sizeof(text));
    // Both messages go into one byte string, so the link has to find the boundary between them by
    // size alone.
    const TeacherMessage start = Message(kTeacherStart, 2);
    bytes.append(reinterpret_cast<const char*>(&start), sizeof(start));
    // Three pieces that cut both messages.
    t.socket.Send(bytes.data(), 50);
    ASSERT_TRUE(RunUntil(loop_, [&] { return link_.connected(); }));
    t.socket.Send(bytes.data() + 50, 100);
    t.socket.Send(bytes.data() + 150, bytes.size() - 150);
    ASSERT_TRUE(RunUntil(loop_, [&] { return messages_.size() == 2; }));
    EXPECT_EQ(TeacherText(messages_[0]), "hello");
    EXPECT_EQ(messages_[1].code, kTeacherStart);
    EXPECT_EQ(messages_[1].exercise, 2);
}

TEST_F(TeacherLinkTest, CloseMessageEndsTheConnection) {
    Teacher t(loop_);
    Join(t);
    // The third argument sets close. Although the code is a valid kTeacherStop, the message only
    // ends the connection and never reaches onMessage.
    t.Send(Message(kTeacherStop, 0, 1));
    ASSERT_TRUE(RunUntil(loop_, [&] { return !link_.connected(); }));
    EXPECT_TRUE(messages_.empty());
}

// A teacher that goes without its closing message (a bare connect and close, a dropped network):
// the link lets go of the connection from inside the socket's close notification. The sanitizer
// build sees any use of the socket after that.
TEST_F(TeacherLinkTest, TeacherGoneWithoutClosingMessageIsLetGo) {
    for (const bool sendsFirst : {false, true}) {
        SCOPED_TRACE(sendsFirst ? "a message, then gone" : "bare connect and close");
        messages_.clear();
        {
            // The inner scope is what ends the connection: the Teacher's socket is destroyed at
            // its closing brace, with no close message sent.
            Teacher t(loop_);
            Join(t);
            if (sendsFirst) {
                t.Send(Message(kTeacherStop));
                // Let the message arrive before the connection ends.
                ASSERT_TRUE(RunUntil(loop_, [&] { return messages_.size() == 1; }));
            }
        }
        ASSERT_TRUE(RunUntil(loop_, [&] { return !link_.connected(); }));
        loop_.RunOnce(std::chrono::milliseconds(0)); // the deferred deletion
        EXPECT_EQ(messages_.size(), sendsFirst ? 1u : 0u);
    }
    // The link still serves the next teacher.
    Teacher next(loop_);
    Join(next);
    next.Send(Message(kTeacherStop));
    // The count is 2 because the last round of the loop above left its one message in messages_,
    // and this teacher adds the second.
    ASSERT_TRUE(RunUntil(loop_, [&] { return messages_.size() == 2; }));
}

TEST_F(TeacherLinkTest, NewTeacherReplacesTheOld) {
    Teacher first(loop_), second(loop_);
    Join(first);
    Join(second);
    // The link keeps one teacher at a time and the newcomer wins: the first sees its socket
    // closed, and the second's message is then the one delivered.
    ASSERT_TRUE(RunUntil(loop_, [&] { return first.closed; }));
    second.Send(Message(kTeacherStop));
    ASSERT_TRUE(RunUntil(loop_, [&] { return messages_.size() == 1; }));
}

TEST(TeacherLinkAllow, RefusesAnAddressNotInTheSetting) {
    platform::PollLoop loop;
    // A list naming one other address shuts out loopback too. The TCP connect itself can still
    // succeed, because the address is judged on the accepted connection, so the client notices the
    // refusal as a close.
    TeacherLink link(loop, {"10.9.8.7"});
    ASSERT_TRUE(link.Listen(0));
    std::vector<std::string> refused;
    int messages = 0;
    link.onRefused = [&](const std::string& a) { refused.push_back(a); };
    link.onMessage = [&](const TeacherMessage&) { ++messages; };
    Teacher t(loop);
    ASSERT_TRUE(t.socket.Connect("127.0.0.1", link.port()));
    t.Send(Message(kTeacherStart));
    ASSERT_TRUE(RunUntil(loop, [&] { return t.closed; }));
    EXPECT_EQ(refused, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(link.connected());
}

struct AllowCase {
    const char* label;
    const char* setting; // nullptr = unset
    const char* address;
    bool allowed;
};

class TeacherAllowSetting : public testing::TestWithParam<AllowCase> {};

TEST_P(TeacherAllowSetting, DecidesByTheList) {
    const AllowCase& c = GetParam();
    // The variable must be in place before TeacherAllowList() is called below, as that call reads
    // the setting.
    testing_support::ScopedEnv env(
        "KESTRO_TEACHER_ALLOW", c.setting ? std::optional<std::string>(c.setting) : std::nullopt);
    EXPECT_EQ(TeacherAllowed(c.address, TeacherAllowList()), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, TeacherAllowSetting,
    testing::Values(AllowCase{"DefaultLoopback", nullptr, "127.0.0.1", true},
                    AllowCase{"DefaultOtherLoopback", nullptr, "127.1.2.3", true},
                    AllowCase{"DefaultRemote", nullptr, "192.168.1.9", false},
                    AllowCase{"Listed", " 192.168.1.9 , 10.0.0.1", "192.168.1.9", true},
                    AllowCase{"ListedSecond", "192.168.1.9,10.0.0.1", "10.0.0.1", true},
                    AllowCase{"ListDropsLoopback", "192.168.1.9", "127.0.0.1", false},
                    AllowCase{"PrefixIsNoMatch", "192.168.1.9", "192.168.1.90", false},
                    AllowCase{"EmptyEntriesOnly", ",,", "127.0.0.1", true},
                    AllowCase{"UnknownPeer", nullptr, "", false}),
    [](const auto& info) { return info.param.label; });

struct FileCase {
    const char* label;
    std::size_t size;
    // Equals size unless the file would end on a full piece; then one byte is added so that the
    // last piece is short. Thus 1024 becomes 1025 and 0 becomes 1, while 2058 stays as it is.
    std::size_t sent; // bytes the teacher gets
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class TeacherFile : public TeacherLinkTest, public testing::WithParamInterface<FileCase> {};

TEST_P(TeacherFile, ArrivesWholeEndingWithAShortPiece) {
    testing_support::TempFolder folder;
    std::string text;
    // The letters repeat every 26 bytes, which does not divide 1024: byte 1024 is 'k', not 'a', so
    // a repeated or swapped piece of that size shows up in the comparison.
    for (std::size_t i = 0; i < GetParam().size; ++i) text += static_cast<char>('a' + i % 26);
    testing_support::WriteFile(folder.path() / "mark.txt", text);
    Teacher t(loop_);
    Join(t);
    ASSERT_TRUE(link_.SendFile(folder.path() / "mark.txt"));
    ASSERT_TRUE(RunUntil(loop_, [&] { return t.received.size() >= GetParam().sent; }));
    EXPECT_EQ(t.received.size(), GetParam().sent);
    // Only the file's own bytes are compared; the value of an added last byte is left open.
    EXPECT_EQ(t.received.substr(0, text.size()), text);
    EXPECT_NE(t.received.size() % kTeacherPiece, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TeacherFile,
                         testing::Values(FileCase{"Short", 10, 10}, FileCase{"Empty", 0, 1},
                                         FileCase{"OnePiece", 1024, 1025},
                                         FileCase{"Longer", 2058, 2058}),
                         [](const auto& info) { return info.param.label; });

TEST_F(TeacherLinkTest, MissingFileSendsNothing) {
    Teacher t(loop_);
    // Joining first means the false below comes from the file and not from the lack of a teacher.
    Join(t);
    EXPECT_FALSE(link_.SendFile("/nonexistent/mark.txt"));
}

// A FIFO as mark.txt is no file: refused at once, the station does not wait for a writer.
TEST_F(TeacherLinkTest, FifoAsFileSendsNothing) {
    Teacher t(loop_);
    Join(t);
    platform::testing_support::TempFolder folder;
    const std::filesystem::path fifo = folder.path() / "mark.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(link_.SendFile(fifo));
}

// A field filled to its last byte has no terminator, so reading must stop at 100 and leave out the
// 'y' in unused. Writing keeps at most 99 bytes: 150 become 99, and 98 plus a two-byte character
// would make 100, so that character is dropped whole.
TEST(TeacherMessageText, StaysInsideAFullField) {
    TeacherMessage m;
    std::memset(m.text, 'x', sizeof(m.text));
    m.unused[0] = 'y';
    EXPECT_EQ(TeacherText(m), std::string(100, 'x'));
    SetTeacherText(m, std::string(150, 'z'));
    EXPECT_EQ(TeacherText(m), std::string(99, 'z'));
    // A two-byte character that would not fit whole is left out.
    SetTeacherText(m, std::string(98, 'a') + "\xD6\xD0");
    EXPECT_EQ(TeacherText(m), std::string(98, 'a'));
}

} // namespace
} // namespace kestro::vorlanta
