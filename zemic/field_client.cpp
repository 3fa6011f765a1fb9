/*
 * Runs a station client inside a program that keeps its own thread and main loop. Init starts the
 * connection, asking for an address if none is given, and Pump then takes ready events off loop_
 * without waiting, which is when the callbacks set in the constructor get their turn. Lookups and
 * values are read from client_'s tables and give 0 until the download is complete. They do not
 * pump themselves, so the caller pumps first to see fresh data. Client() hands out the one
 * instance shared by the process.
 */
#include "zemic/field_client.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/qt/connect_dialog.h"
#include "platform/qt/qt_presenters.h"
#include "platform/text.h"

namespace kestro::zemic {

namespace {

// The calling program shows windows: a Qt application with widgets, not told to stay hidden.
bool CallerHasWindows() {
    // The cast gives nullptr for a plain QCoreApplication and also when no application object
    // exists, so both count as having no windows.
    return !platform::Headless() &&
           qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

const platform::ConnectTexts& SetupTexts() {
    static const platform::ConnectTexts texts{"连接",   "服务器地址：", "端口：",
                                              kCaption, 8000,           9000};
    return texts;
}

// Record n of a downloaded table; nothing before the download (a table of an earlier connection
// is no data of this one) or outside 1..count.
template <class Record>
const Record* At(const link::StationClient& client, const std::vector<Record>& table, int n) {
    // Slot 0 is no record, so a table of size 4 holds records 1 to 3; n = 0 and n = 4 both give
    // nullptr.
    if (!client.downloaded() || n < 1 || static_cast<std::size_t>(n) >= table.size())
        return nullptr;
    return &table[static_cast<std::size_t>(n)];
}

} // namespace

// loop_ is declared before client_, so it exists when the client is built and outlives it. The
// callbacks capture this, which holds because the class cannot be copied.
FieldClient::FieldClient() : client_(loop_) {
    client_.onConnected = [this](int errorCode) { OnConnected(errorCode); };
    client_.onSheet = [this](const std::string& sheet, bool) { OnSheet(sheet); };
    // These texts are GBK already; the library's own UTF-8 texts are converted before they reach
    // MessageBox.
    client_.onError = [](const std::string& gbkText, const std::string& gbkCaption) {
        platform::MessageBox(gbkText, gbkCaption, platform::Icon::Error);
    };
}

FieldClient::~FieldClient() {
    client_.Close();
}

// True means only that the attempt was started; its outcome comes later through OnConnected.
bool FieldClient::Init(std::string_view host, int port) {
    const bool windows = CallerHasWindows();
    // Before the question below, so that it and later messages can appear as Qt windows.
    if (windows) platform::InstallQtPresenters();
    std::string chosenHost(host);
    // If either part is missing both are asked for, and the answer replaces both: Init("", 9000)
    // does not keep 9000.
    if (chosenHost.empty() || port <= 0) {
        const std::optional<platform::HostPort> chosen =
            platform::AskHostPort(SetupTexts(), windows);
        // Cancel ends the calling process; with nobody to ask (no display, no terminal) that
        // is a failure.
        if (!chosen) std::exit(windows ? 0 : 1);
        chosenHost = chosen->host;
        port = chosen->port;
    }
    // Checked before the cast below, which would wrap 70000 to 4464 and connect to the wrong port.
    // It is reported like a failed connection, since OnConnected treats any nonzero code alike.
    if (port > 65535) {
        OnConnected(ECONNREFUSED);
        return false;
    }
    const bool started = client_.Connect(chosenHost, static_cast<std::uint16_t>(port));
    Pump();
    return started;
}

int FieldClient::Exit() {
    client_.Close();
    // Lets the loop handle what closing has made ready, as the caller may never pump again.
    Pump();
    return 0;
}

// Stops at the first round that reports nothing done, or after 64, so a server that keeps sending
// cannot hold the caller. What is left waits for the next call.
void FieldClient::Pump() {
    // Everything that is ready, but never a wait: the caller's thread belongs to the caller.
    for (int round = 0; round < 64 && loop_.RunOnce(std::chrono::milliseconds(0)); ++round) {
    }
}

// The 0 for "not found" can be passed straight on: At refuses it, so SwitchState(0) gives 0 as
// well.
int FieldClient::FindSwitch(std::string_view name) const {
    return client_.downloaded() ? client_.FindSwitch(name) : 0;
}

int FieldClient::FindManual(std::string_view name) const {
    return client_.downloaded() ? client_.FindManual(name) : 0;
}

int FieldClient::FindGauge(std::string_view name) const {
    return client_.downloaded() ? client_.FindGauge(name) : 0;
}

int FieldClient::FindRegulator(std::string_view name) const {
    return client_.downloaded() ? client_.FindRegulator(name) : 0;
}

// A 0 may be a real state or a missing record; initialized() tells whether the tables are there at
// all.
std::uint8_t FieldClient::SwitchState(int n) const {
    const auto* s = At(client_, client_.switches, n);
    return s ? s->state : 0;
}

float FieldClient::ManualValue(int n) const {
    const auto* m = At(client_, client_.manuals, n);
    return m ? m->value : 0.0f;
}

float FieldClient::GaugePV(int n) const {
    const auto* g = At(client_, client_.gauges, n);
    return g ? g->PV : 0.0f;
}

float FieldClient::RegulatorPV(int n) const {
    const auto* r = At(client_, client_.regulators, n);
    return r ? r->PV : 0.0f;
}

bool FieldClient::Send(const link::StationMessage& m) {
    return client_.SendMessage(m);
}

void FieldClient::OnConnected(int errorCode) {
    if (errorCode == 0) return; // the client runs the download, then joins
    platform::FatalMessageBox(platform::Utf8ToGbk(kConnectFailedText),
                              platform::Utf8ToGbk(kCaption), platform::Icon::Error, 1);
}

void FieldClient::OnSheet(const std::string& sheet) {
    // A relative path: the sheet lands in the current directory of the calling process.
    const std::filesystem::path file = kSheetFile;
    if (!link::WriteSheetFile(file, sheet)) {
        platform::MessageBox(platform::GbkFormat("无法写入文件%s！", kSheetFile),
                             platform::Utf8ToGbk(kCaption), platform::Icon::Error);
        // Without this the viewer could open an older sheet left under the same name.
        return;
    }
    if (!platform::OpenTextViewer(file))
        platform::MessageBox(platform::GbkFormat("成绩单已写入%s。", kSheetFile),
                             platform::Utf8ToGbk(kCaption), platform::Icon::Information);
}

// Built on the first call and destroyed at normal process end, std::exit in Init included, where
// the destructor closes the connection.
FieldClient& Client() {
    static FieldClient client;
    return client;
}

} // namespace kestro::zemic
