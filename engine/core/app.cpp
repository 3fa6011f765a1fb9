#include "engine/core/app.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/load_error.h"
#include "engine/core/tokens.h"
#include "keldll/keldll.h"
#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kestro {

namespace {

// A dialog that could not be shown takes its Cancel path; say so where someone may read it.
void ReportCancelledDialog(const std::string& caption, const std::vector<std::string>& lines) {
    if (!platform::Headless() && ::isatty(STDIN_FILENO)) return;
    std::string text = caption + ":";
    for (const std::string& line : lines) text += " " + line;
    text += " (取消)\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

platform::TextDialog WorkingDiskDialog() {
    return platform::TextDialog{
        "ORVA1.0",
        {"请按下述规则输入虚拟盘号及站号:", "例如,H16表示虚拟驱动器为H,操作站号为16.",
         " 注意:盘号可选范围为C-Z,站号范围为1-35.", "你的选择是:"},
        "D1"};
}

CommandLine ParseCommandLine(const std::string& commandLine) {
    CommandLine result;
    const std::vector<std::string> words = platform::SplitCommandLine(commandLine);
    if (words.empty()) return result;
    result.workDisk = commandLine;
    int port = 0;
    if (words.size() > 1 && ScanInt(words[1], port)) result.port = port;
    return result;
}

std::optional<std::string> LocalHostAddress() {
    char name[256] = {};
    if (::gethostname(name, 255) != 0) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    std::optional<std::string> address;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            address = text;
            break;
        }
    }
    ::freeaddrinfo(found);
    return address;
}

CKestroApp::CKestroApp(platform::EventLoop& loop, AppOptions options)
    : loop_(loop), options_(std::move(options)) {}

CKestroApp::~CKestroApp() = default;

bool CKestroApp::InitInstance() {
    // 1. One engine per machine: the window class is held by the first.
    platform::WindowHandlers handlers;
    handlers.onClose = [this] { CloseMainWindow(); };
    handlers.onTitle = [this](const std::string& text) { SetTitle(text); };
    window_ = platform::WindowClassRegistration::Register(window_class::kEngine, loop_, handlers);
    if (!window_) return false;

    // 2. The local host's IPv4 address.
    const std::optional<std::string> address = LocalHostAddress();
    if (!address) return false;
    hostAddress = *address;
    // The title shows the host address: nothing in the engine names the operator otherwise.
    operatorText = hostAddress;

    // 3. The working disk: command line, else the RAM disk as station 1, else the dialog.
    const CommandLine commandLine = ParseCommandLine(options_.commandLine);
    std::string workDisk = commandLine.workDisk;
    if (workDisk.empty()) {
        char root[4] = {};
        if (searchvdisk(root)) {
            workDisk = {static_cast<char>(std::toupper(static_cast<unsigned char>(root[0]))), '1'};
        } else {
            const platform::TextDialog dialog = WorkingDiskDialog();
            const std::optional<std::string> answer = platform::AskText(dialog);
            if (!answer) {
                ReportCancelledDialog(dialog.caption, dialog.lines);
                return false;
            }
            workDisk = platform::Utf8ToGbk(*answer);
        }
    }

    // 4. The user's locale; numbers in the files the engine writes keep the decimal point.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    // 5. The socket layer: a peer that goes away must not end the engine on its next send.
    std::signal(SIGPIPE, SIG_IGN);

    // 6., 7. The document and its frame.
    document_ = std::make_unique<CKestroDoc>();
    CKestroDoc& doc = *document_;
    doc.startDirectory = options_.startDirectory;
    doc.services.resetStepTimer = [this](int intervalMs) { SetStepTimer(intervalMs); };
    doc.services.postClose = [this] { loop_.Post([this] { CloseMainWindow(); }); };
    doc.services.askPort = [] {
        const std::optional<int> port =
            platform::AskInt("通信端口", "输入端口号：", 8000, 8000, 9000);
        if (!port) ReportCancelledDialog("通信端口", {"输入端口号："});
        return port;
    };

    // 8. The model.
    doc.model.sys.workDisk = workDisk;
    doc.port = commandLine.port;
    doc.eventLoop = &loop_; // the station server runs on the main window's loop
    try {
        doc.LoadModel();
    } catch (const LoadError& e) {
        const std::string caption = e.caption().empty() ? platform::ErrorCaption() : e.caption();
        platform::FatalMessageBox(e.what(), caption, platform::Icon::Warning, 1);
    }

    // 9. The title.
    SetTitle(platform::GbkFormat("%s(操作者：%s)", doc.model.sys.title, operatorText.c_str()));

    // 10. The step timer, or the given number of ticks as fast as the loop turns.
    if (options_.steps >= 0) {
        fastTicksLeft_ = options_.steps;
        loop_.Post([this] { RunFastStep(); });
    } else {
        loop_.SetTimer(kStepTimerId, std::chrono::milliseconds(doc.debug.timerInterval),
                       [this](int) { document_->OnTick(); });
    }
    return true;
}

void CKestroApp::SetTitle(const std::string& gbkTitle) {
    title_ = gbkTitle;
    if (onTitle) onTitle(title_);
}

void CKestroApp::SetStepTimer(int intervalMs) {
    if (options_.steps >= 0) return; // the fast run drives the ticks itself
    loop_.KillTimer(kStepTimerId);
    loop_.SetTimer(kStepTimerId, std::chrono::milliseconds(intervalMs),
                   [this](int) { document_->OnTick(); });
}

void CKestroApp::RunFastStep() {
    if (closed_) return;
    if (fastTicksLeft_ <= 0) {
        CloseMainWindow();
        return;
    }
    --fastTicksLeft_;
    document_->OnTick();
    loop_.Post([this] { RunFastStep(); });
}

void CKestroApp::CloseMainWindow() {
    if (closed_) return;
    closed_ = true;
    if (document_) document_->OnClose();
    loop_.KillTimer(kStepTimerId);
    loop_.Quit(0);
}

} // namespace kestro
