#pragma once
// CKestroApp: the engine's start-up (single instance, host address, working disk, model load,
// title and step timer) and its main window, which on Linux is the window-class registration
// "ORVAModelWin32" on an event loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/document.h"
#include "link/contract/window_classes.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/window_registry.h"

namespace kestro {

// The working-disk dialog's texts (UTF-8).
platform::TextDialog WorkingDiskDialog();

// The start-up's reading of the command line with "%s%d": a first word and a port. A first
// word that is not empty makes the whole command line the working-disk text.
struct CommandLine {
    std::string workDisk; // empty when the command line had no word
    int port = 0;         // 0 = none
};
CommandLine ParseCommandLine(const std::string& commandLine);

// The first IPv4 address of the local host name as dotted text; nullopt on any failure.
std::optional<std::string> LocalHostAddress();

struct AppOptions {
    std::string commandLine;              // the engine's own command line (working disk, port)
    std::filesystem::path startDirectory; // holds the model folder "user"; empty = current
    long steps = -1; // >= 0: run this many ticks as fast as possible, then close
};

class CKestroApp {
public:
    CKestroApp(platform::EventLoop& loop, AppOptions options);
    ~CKestroApp();
    CKestroApp(const CKestroApp&) = delete;
    CKestroApp& operator=(const CKestroApp&) = delete;

    // The start-up; false ends the program (silently, or after a message where one is due).
    // A model load error shows its box and ends the process with status 1.
    bool InitInstance();

    // The main window is closed: final scoring, then the loop ends with status 0.
    void CloseMainWindow();

    CKestroDoc& document() { return *document_; }
    const std::string& title() const { return title_; }
    // The title changed (GBK): a window shows it.
    std::function<void(const std::string& gbkTitle)> onTitle;

    std::string hostAddress;  // the local host's IPv4 address, dotted
    std::string operatorText; // shown in the title: the host address

private:
    void SetTitle(const std::string& gbkTitle);
    void SetStepTimer(int intervalMs);
    void RunFastStep();

    platform::EventLoop& loop_;
    AppOptions options_;
    std::unique_ptr<CKestroDoc> document_;
    std::unique_ptr<platform::WindowClassRegistration> window_;
    std::string title_; // GBK
    long fastTicksLeft_ = 0;
    bool closed_ = false;
};

// A windowed front end of the engine (the main frame and its view), where the program has one
// and a display is there. The model, the run loop and the server know nothing of it.
class EngineFrontEnd {
public:
    virtual ~EngineFrontEnd() = default;
    // Sets up the window system; false when there is no display (the engine then runs
    // headless on the poll loop).
    virtual bool Start(int argc, char** argv) = 0;
    // The loop the engine runs on once Start succeeded (the window system's).
    virtual platform::EventLoop& loop() = 0;
    // The start-up succeeded: the main window over the document. Its close is the engine's.
    virtual void Show(CKestroApp& app) = 0;
};

// The engine program: options, start-up and the run loop; returns the exit status. With a front
// end that starts, the engine runs in its window; otherwise headless.
int RunKestro(int argc, char** argv, EngineFrontEnd* frontEnd = nullptr);

} // namespace kestro
