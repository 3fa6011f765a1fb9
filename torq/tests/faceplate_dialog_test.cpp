// The faceplate windows on a station client connected to a listening socket of the test, so
// that what they send is seen on the wire: each operation changes the local record at once and
// sends exactly its message; a button that changes nothing sends nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "screen_test_support.h"
#include "torq/app/commands.h"
#include "torq/faceplates/faceplates.h"

namespace kestro::torq {
namespace {

using namespace std::chrono_literals;

// The engine's end of the connection, reduced to reading the station messages.
class WireSpy {
public:
    // The port field stays 0 from the zeroed address, so the kernel picks a free port at bind. The
    // getsockname call then writes that port back into `a`, in network byte order, and ntohs turns
    // it into the number the client connects to.
    WireSpy() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~WireSpy() {
        if (peer_ >= 0) ::close(peer_);
        ::close(listen_);
    }
    std::uint16_t port() const { return port_; }
    bool Accept(platform::EventLoop& loop, const link::StationClient& client) {
        // The client makes progress only while its loop runs, so the loop is turned here until
        // connected() holds. The kernel completes the handshake from the listen backlog, which
        // lets the client get there before accept is called.
        for (int i = 0; i < 500 && !client.connected(); ++i) loop.RunOnce(10ms);
        peer_ = ::accept(listen_, nullptr, nullptr);
        return peer_ >= 0 && client.connected();
    }
    // Messages up to (not including) the sentinel command that `client` sends now.
    std::vector<link::StationMessage> Drain(platform::EventLoop& loop,
                                            link::StationClient& client) {
        // TCP keeps the order of bytes, so whatever the client sent earlier arrives ahead of this
        // command. Its arrival therefore proves that the list is complete, and an empty list means
        // nothing was sent, without waiting for a timeout.
        client.SendCommand(kSentinel, 0);
        std::vector<link::StationMessage> out;
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 500; ++i) {
            // Client and spy share one thread: the loop gets a short turn to do the client's work,
            // then poll waits at most 10 ms for bytes, so the recv below does not block.
            loop.RunOnce(1ms);
            pollfd p{peer_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                std::uint8_t chunk[256];
                const ssize_t n = ::recv(peer_, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                bytes.insert(bytes.end(), chunk, chunk + n);
            }
            // One recv may bring half a message or several at once. Whole messages are cut off the
            // front, and a remainder shorter than kMessageBytes stays in `bytes` for the next
            // round.
            while (bytes.size() >= link::kMessageBytes) {
                const link::StationMessage m =
                    *link::DecodeMessage(std::span(bytes).first(link::kMessageBytes));
                bytes.erase(bytes.begin(), bytes.begin() + link::kMessageBytes);
                // Code and index must both match, because another command is an ordinary result
                // that the test has to see.
                if (m.code == link::MSG_COMMAND && m.index == kSentinel) return out;
                out.push_back(m);
            }
        }
        ADD_FAILURE() << "the sentinel never arrived";
        return out;
    }

    // The engine goes away without a word.
    void HangUp() {
        if (peer_ >= 0) ::close(peer_);
        // The -1 keeps the destructor from closing the same descriptor a second time, when its
        // number may already belong to something else.
        peer_ = -1;
    }

private:
    // An operation under test must not send a command with this index, or Drain would take it for
    // the end and drop what follows.
    static constexpr int kSentinel = 77;
    int listen_ = -1;
    int peer_ = -1;
    std::uint16_t port_ = 0;
};

// Clicks every value box of a faceplate in turn; the captions of the panel input boxes that
// opened (each is closed as soon as its modal loop runs).
QStringList ClickValueBoxes(QDialog& faceplate) {
    faceplate.show();
    QStringList opened;
    for (QLabel* box : faceplate.findChildren<QLabel*>()) {
        // A value box is recognised by its sunken panel frame; labels with another frame style are
        // passed over.
        if (box->frameStyle() != (QFrame::Panel | QFrame::Sunken)) continue;
        // The timer has to be armed before the press. A press that opens an input box does not
        // return from sendEvent until that box closes, so closing it must be queued beforehand.
        QTimer::singleShot(0, [&] {
            if (auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened << panel->windowTitle();
                panel->done(QDialog::Accepted);
            }
        });
        const QPointF centre(box->width() / 2.0, box->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, centre, box->mapToGlobal(centre),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        // If the press opened nothing, the timer is still pending. It fires here, finds no modal
        // widget and adds no caption, while the locals it holds by reference still exist.
        QApplication::processEvents();
    }
    return opened;
}

// Googletest builds a new fixture object for each test, so each one has its own port, connection
// and records, and may change the records freely.
class FaceplateDialog : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        const testing::Plant plant;
        client_.regulators = plant.regulators;
        client_.gauges = plant.gauges;
        client_.manuals = plant.manuals;
        client_.switches = plant.switches;
        // The tests work on the records assigned above. The spy never writes to the connection, so
        // it could not supply a download.
        client_.downloadOnConnect = false;
        // The spy has been listening since its construction, so the connection can start here;
        // Accept then runs the loop until it is up. A failed ASSERT in SetUp keeps the test body
        // from running.
        ASSERT_TRUE(client_.Connect("127.0.0.1", spy_.port()));
        ASSERT_TRUE(spy_.Accept(loop_, client_));
    }

    // Runs `act` and returns what it sent.
    std::vector<link::StationMessage> Sent(const std::function<void()>& act) {
        act();
        return spy_.Drain(loop_, client_);
    }

    static void ExpectOne(const std::vector<link::StationMessage>& sent, link::MsgCode code,
                          int index, float value, const char* what) {
        // The size is asserted first because the lines below read sent[0]. The ASSERT leaves only
        // this helper, and the calling test goes on.
        ASSERT_EQ(sent.size(), 1u) << what;
        EXPECT_EQ(sent[0].code, code) << what;
        EXPECT_EQ(sent[0].index, index) << what;
        EXPECT_FLOAT_EQ(sent[0].value, value) << what;
    }

    // The order of these members matters: the client is given the loop, so it is constructed after
    // it and destroyed before it.
    WireSpy spy_;
    platform::PollLoop loop_;
    link::StationClient client_{loop_};
};

// The four presses form a chain on one record: running, stopped, running again. Each button
// compares with the state the previous press stored, so the second CLOSE is silent while the OPEN
// after it sends.
TEST_F(FaceplateDialog, PumpButtonsSendOnlyAChange) {
    CPumpDlg dlg(client_, 2); // P101, running
    EXPECT_TRUE(Sent([&] { dlg.Open(); }).empty()) << "OPEN on a running pump sends nothing";
    EXPECT_EQ(client_.switches[2].state, 1);
    ExpectOne(Sent([&] { dlg.Close(); }), link::MSG_TSW_OFF, 2, 0, "CLOSE");
    EXPECT_EQ(client_.switches[2].state, 0);
    EXPECT_TRUE(Sent([&] { dlg.Close(); }).empty()) << "CLOSE on a stopped pump sends nothing";
    ExpectOne(Sent([&] { dlg.Open(); }), link::MSG_TSW_ON, 2, 0, "OPEN");
    EXPECT_EQ(client_.switches[2].state, 1);
}

// Once the connection has ended, the controls are grey and an operation tried anyway is refused
// with a box: the local copy keeps what the engine last said.
TEST_F(FaceplateDialog, EngineGoneGreysTheControlsAndRefusesOperations) {
    // Both faceplates are built while the client is connected, so their buttons start enabled and
    // the later grey state must come from Refresh.
    CRegDlg reg(client_, 2);
    CPumpDlg pump(client_, 2);
    for (QPushButton* b : reg.findChildren<QPushButton*>()) EXPECT_TRUE(b->isEnabled());
    spy_.HangUp();
    // The client notices the closed socket only when its loop runs, so the loop is turned until
    // connected() drops.
    for (int i = 0; i < 500 && client_.connected(); ++i) loop_.RunOnce(5ms);
    ASSERT_FALSE(client_.connected());
    reg.Refresh();
    pump.Refresh();
    for (QWidget* dlg : {static_cast<QWidget*>(&reg), static_cast<QWidget*>(&pump)})
        for (QPushButton* b : dlg->findChildren<QPushButton*>()) EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(reg.CanEditOutput());

    platform::MessageCapture boxes;
    const float sv = client_.regulators[2].SV;
    reg.StepButton(kLargeStep);
    reg.ApplyMode(link::RegMode::Manual);
    pump.Close();
    EXPECT_EQ(client_.regulators[2].SV, sv);
    EXPECT_NE(client_.regulators[2].auto_, 0);
    EXPECT_EQ(client_.switches[2].state, 1);
    // Three operations were tried (a step, a mode change and a pump CLOSE), and each refusal shows
    // one box.
    ASSERT_EQ(boxes.messages().size(), 3u);
    EXPECT_EQ(boxes.messages().back().text, kEngineGoneRefused);
}

TEST_F(FaceplateDialog, RegulatorStepsModesAndPanel) {
    RegRecord& r = client_.regulators[2]; // PIC102, automatic, 0..200
    // A step of 5 % of the span 0..200 is 10, so 195 would become 205 and is held at 200. The
    // message carries the limited value, the same one the record keeps.
    r.SV = 195.0f;
    CRegDlg dlg(client_, 2);
    EXPECT_EQ(dlg.modeText(), "AUT");
    EXPECT_FALSE(dlg.CanEditOutput()) << "the MV box of a regulator in automatic stays shut";
    ExpectOne(Sent([&] { dlg.StepButton(kLargeStep); }), link::MSG_REG_SV, 2, 200.0f, "+5 %");
    EXPECT_FLOAT_EQ(r.SV, 200.0f);

    ExpectOne(Sent([&] { dlg.ApplyMode(link::RegMode::Manual); }), link::MSG_REG_MAN, 2, 0, "MAN");
    EXPECT_EQ(dlg.modeText(), "MAN");
    EXPECT_TRUE(dlg.CanEditOutput());
    // In manual the same buttons act on MV, a fraction from 0 to 1: 0.998 + 0.005 = 1.003 is held
    // at 1, and SV stays at 200.
    r.MV = 0.998f;
    ExpectOne(Sent([&] { dlg.StepButton(kSmallStep); }), link::MSG_REG_MV, 2, 1.0f,
              "+0.5 % in manual moves the output");
    EXPECT_FLOAT_EQ(r.SV, 200.0f);

    ExpectOne(Sent([&] { dlg.ApplyMode(link::RegMode::Cascade); }), link::MSG_REG_CAS, 2, 0, "CAS");
    EXPECT_EQ(dlg.modeText(), "CAS");
    // Cascade sets both flags, so auto_ alone does not tell it from plain automatic.
    EXPECT_EQ(r.auto_, 1);
    EXPECT_EQ(r.cascade, 1);
}

TEST_F(FaceplateDialog, PanelInputBoxTakesTheTypedNumber) {
    struct Row {
        const char* name;
        PanelTarget target;
        int index;
        const char* typed;
        bool close; // the close button instead of OK
        link::MsgCode code;
        float want;
    };
    // Outputs are typed in percent but sent as fractions: 120 becomes 1.2 and is held at 1, and 42
    // becomes 0.42. A set value is sent in its own unit and held within the range, so 900 becomes
    // 200. Blanks around the number are accepted.
    const Row rows[] = {
        {"output 120 %", PanelTarget::RegOutput, 2, "120", false, link::MSG_REG_MV, 1.0f},
        {"output -5 %", PanelTarget::RegOutput, 2, "-5", true, link::MSG_REG_MV, 0.0f},
        {"set value", PanelTarget::RegSetValue, 2, " 150.5 ", false, link::MSG_REG_SV, 150.5f},
        {"set value above hi", PanelTarget::RegSetValue, 2, "900", true, link::MSG_REG_SV, 200},
        {"manual value", PanelTarget::ManualValue, 1, "42", false, link::MSG_MAN_VALUE, 0.42f},
    };
    // Manual is the mode in which the faceplate lets the output be edited.
    client_.regulators[2].auto_ = 0;
    for (const Row& row : rows) {
        CPanolInputDlg dlg(client_, row.index, row.target);
        dlg.field()->setText(QString::fromLatin1(row.typed));
        // Closing the box by reject() also takes the typed number; it does not cancel the entry.
        ExpectOne(Sent([&] { row.close ? dlg.reject() : dlg.accept(); }), row.code, row.index,
                  row.want, row.name);
    }
    CPanolInputDlg box(client_, 2, PanelTarget::RegSetValue);
    EXPECT_EQ(box.windowTitle(), "PIC102.SV");
    box.field()->setText(QStringLiteral("abc"));
    EXPECT_TRUE(Sent([&] { box.accept(); }).empty()) << "no number, nothing sent";
}

TEST_F(FaceplateDialog, PanelButtonsStepAtOnce) {
    client_.regulators[2].SV = 100.0f;
    CPanolInputDlg dlg(client_, 2, PanelTarget::RegSetValue);
    // The step is 1 % of 200, which is 2, and it is sent without OK. The field is rewritten from
    // the new value with two decimals.
    ExpectOne(Sent([&] { dlg.Step(kPanelStep); }), link::MSG_REG_SV, 2, 102.0f, "+1 % of 200");
    EXPECT_EQ(dlg.field()->text(), "102.00");
}

TEST_F(FaceplateDialog, ManualFaceplateSteps) {
    client_.manuals[1].value = 0.98f;
    CManopDlg dlg(client_, 1);
    ExpectOne(Sent([&] { dlg.StepButton(kLargeStep); }), link::MSG_MAN_VALUE, 1, 1.0f, "+5 %");
    // This step starts from the limited 1.0 stored by the one before, giving 0.995. From an
    // unlimited 1.03 it would have been held at 1.0 again.
    ExpectOne(Sent([&] { dlg.StepButton(-kSmallStep); }), link::MSG_MAN_VALUE, 1, 0.995f, "-0.5 %");
}

TEST_F(FaceplateDialog, ValueBoxClicksOpenThePanelInputBox) {
    struct Row {
        const char* name;
        int automatic;
        QStringList want;
    };
    const Row rows[] = {
        {"regulator in manual", 0, {"PIC102.SV", "PIC102.MV"}},
        {"regulator in automatic: the MV box stays shut", 1, {"PIC102.SV"}},
    };
    for (const Row& row : rows) {
        client_.regulators[2].auto_ = static_cast<std::uint8_t>(row.automatic);
        CRegDlg dlg(client_, 2);
        EXPECT_EQ(ClickValueBoxes(dlg), row.want) << row.name;
    }
    CManopDlg manual(client_, 1);
    EXPECT_EQ(ClickValueBoxes(manual), QStringList{"HC103.MV"}) << "manual operator";
}

TEST_F(FaceplateDialog, ElementGoneAfterANewDownloadSendsNothing) {
    CRegDlg reg(client_, 2);
    CPumpDlg pump(client_, 2);
    // The faceplates are open on index 2 when only index 0 remains. Steps, mode changes, CLOSE and
    // Refresh must therefore tolerate an index past the end of the records.
    client_.regulators.resize(1);
    client_.switches.resize(1);
    EXPECT_TRUE(Sent([&] {
                    reg.StepButton(kLargeStep);
                    reg.ApplyMode(link::RegMode::Manual);
                    pump.Close();
                    reg.Refresh();
                }).empty());
}

TEST(FaceplatePlace, BesideTheElementNeverOverIt) {
    // A faceplate of 150 x 200 beside an element of 20 x 20 within a display of 800 x 600.
    const QRect display(0, 0, 800, 600);
    const QSize size(150, 200);
    // The gap is 6 pixels: 100 + 20 + 6 = 126 on the right, 760 - 6 - 150 = 604 on the left.
    // Vertically, QRect::center() of 300..319 is 309, less half the height 100 gives 209. Near the
    // top, 19 - 100 = -81 is held at 0.
    const struct {
        const char* where;
        QRect element;
        QPoint want;
    } cases[] = {
        {"room on the right: right, centred", {100, 300, 20, 20}, {126, 209}},
        {"at the right edge: left", {760, 300, 20, 20}, {604, 209}},
        {"near the top: centred as far as the display allows", {100, 10, 20, 20}, {126, 0}},
        {"neither side: below", {0, 100, 800, 20}, {324, 126}},
        {"nowhere: the side with more room, still beside", {100, 0, 600, 600}, {706, 199}},
    };
    for (const auto& c : cases) {
        const QPoint at = PlaceBeside(c.element, size, display);
        EXPECT_EQ(at, c.want) << c.where;
        // In the last case there are 100 pixels on either side and the right is taken. The window
        // then ends at 856, beyond the display, because keeping the element uncovered outranks
        // staying inside.
        EXPECT_FALSE(QRect(at, size).intersects(c.element)) << c.where;
    }
}

TEST_F(FaceplateDialog, PumpFaceplateShowsTheSwitchsDescription) {
    // Both windows show switch 1, so the description alone accounts for the difference in title
    // and height.
    CPumpDlg plain(client_, 1);
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("description")), nullptr);
    CPumpDlg described(client_, 1, nullptr, QStringLiteral("确认稳态"));
    auto* text = described.findChild<QLabel*>(QStringLiteral("description"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("确认稳态"));
    EXPECT_TRUE(described.windowTitle().endsWith(QStringLiteral(" 确认稳态")));
    EXPECT_GT(described.height(), plain.height()) << "a line of its own";
}

} // namespace
} // namespace kestro::torq
