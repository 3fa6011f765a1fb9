/*
 * Starts the operator station and ties its lifetimes together: the loop is made first, the
 * document on it, the frame on both, and the destructor takes them down in reverse. InitInstance
 * settles the endpoint before it makes the frame, so frame() may be used only after it has
 * returned true. Both ways of ending, the document's onQuit and the frame's onClosed, go through
 * loop_->Quit and share exitStatus_.
 */
#include "torq/app/torq_app.h"

#include "link/contract/fault_menu.h"
#include "platform/dialogs.h"
#include "platform/qt/qt_loop.h"
#include "platform/qt/qt_presenters.h"
#include "platform/text.h"
#include "torq/app/main_frame.h"
#include "torq/app/setup_dlg.h"
#include "torq/app/torq_doc.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestro::torq {

std::string TitleFromFaultMenu(const std::filesystem::path& stationFolder) {
    const std::optional<FaultMenu> menu = ReadFaultMenu(FaultMenuFile(stationFolder));
    return menu ? platform::GbkToUtf8(menu->title) : std::string();
}

bool CTORQApp::HasDisplay() {
    const QString platformName = QGuiApplication::platformName();
    return !platform::Headless() && platformName != QLatin1String("offscreen") &&
           platformName != QLatin1String("minimal");
}

CTORQApp::CTORQApp(std::vector<std::string> arguments, std::filesystem::path stationFolder)
    : arguments_(std::move(arguments)), folder_(std::move(stationFolder)) {}

CTORQApp::~CTORQApp() {
    frame_.reset(); // the frame's registration and view go before the document and the loop
    doc_.reset();
    loop_.reset();
    platform::RemoveQtPresenters();
}

bool CTORQApp::InitInstance() {
    const bool window = HasDisplay();
    if (window) platform::InstallQtPresenters();
    loop_ = std::make_unique<platform::QtLoop>();
    doc_ = std::make_unique<CTORQDoc>(*loop_);
    // Set before Connect, because an attempt that fails at once calls it from inside Connect.
    doc_->onQuit = [this](int status) {
        exitStatus_ = status;
        loop_->Quit(status);
    };

    // The document reads the command line itself; without host and port it asks.
    std::optional<Endpoint> endpoint = ParseCommandLine(arguments_);
    if (!endpoint) endpoint = AskEndpoint(window);
    if (!endpoint) {
        // Cancel ends the program; with nobody to ask (no display, no terminal) that is a
        // failure.
        exitStatus_ = window ? 0 : 1;
        return false;
    }

    frame_ = std::make_unique<CMainFrame>(*doc_, *loop_, folder_);
    frame_->onClosed = [this] { loop_->Quit(exitStatus_); };
    doc_->Connect(*endpoint);

    const std::string title = TitleFromFaultMenu(folder_);
    if (!title.empty()) frame_->setWindowTitle(QString::fromStdString(title));
    frame_->resize(1024, 768);
    if (const QScreen* screen = frame_->screen()) {
        QRect area = frame_->frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        frame_->move(area.topLeft());
    }
    if (!platform::Headless()) frame_->show();
    return true;
}

int CTORQApp::Run() {
    const int status = loop_->Run();
    // A recorded failure wins over the loop's result: after a failed connect exitStatus_ is 1, and
    // 1 is returned whatever the loop came back with.
    return exitStatus_ != 0 ? exitStatus_ : status;
}

} // namespace kestro::torq
