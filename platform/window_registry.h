// Window classes: single instances, finding a program's window by class, and the close/show/
// title commands sent to it.
//
// A registered class holds <RuntimeBase()>/windows/<class>.lock with flock for its life and
// listens on the Unix-domain socket <class>.sock for line commands:
//   "close"         -> onClose   (the window's close message)
//   "show"          -> onShow    (show and restore)
//   "title <text>"  -> onTitle(text)  (text as sent, bytes unchanged)
// Unknown commands are ignored.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/event_loop.h"

namespace platform {

struct WindowHandlers {
    std::function<void()> onClose;
    std::function<void()> onShow;
    std::function<void(const std::string&)> onTitle;
};
using Handlers = WindowHandlers;

class WindowClassRegistration {
public:
    using Handlers = WindowHandlers;

    // nullptr when the class is held by a live process already, when the name is not usable
    // as a file name (empty, '/', NUL, "." or "..") or when the files cannot be made.
    static std::unique_ptr<WindowClassRegistration> Register(std::string_view className,
                                                             EventLoop& loop, Handlers handlers);
    // Stops listening, removes the socket and releases the lock.
    ~WindowClassRegistration();
    WindowClassRegistration(const WindowClassRegistration&) = delete;
    WindowClassRegistration& operator=(const WindowClassRegistration&) = delete;

    const std::string& className() const { return className_; }

private:
    WindowClassRegistration(EventLoop& loop, std::string className, Handlers handlers);
    void OnListenerReady();
    void OnConnectionReady(int fd);
    void Dispatch(const std::string& line);

    EventLoop& loop_;
    std::string className_;
    Handlers handlers_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string socketPath_;
    std::map<int, std::string> connections_; // fd -> bytes of an unfinished line
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// True when a live process holds the class.
bool WindowClassExists(std::string_view className);

// Sends one command line (without its newline) to the holder of the class; false when nobody
// listens or the command holds a newline.
bool SendWindowCommand(std::string_view className, std::string_view command);

// <RuntimeBase()>/windows, created with mode 0700 when missing.
std::filesystem::path WindowsDirectory();

} // namespace platform
