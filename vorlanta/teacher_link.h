#pragma once
// The teacher link: the trainee station listens on TCP port 8001 for one teacher at a time (a
// new connection replaces the old, after what the old one had sent has been read) and reads
// 116-byte teacher messages. The messages of one read are handed on after it, so that a handler
// may show a modal box.
//
// Only teachers from allowed addresses are served: the setting KESTRO_TEACHER_ALLOW holds a
// comma list of IPv4 addresses ("*": every address); without it only loopback addresses
// (127.x.x.x) are allowed.
// Others are accepted and closed at once. The listening address follows the platform's rule
// (KESTRO_LISTEN, else 127.0.0.1).
//
// Score file to the teacher (code 3000): the bytes of the file in pieces of up to 1024 bytes; a
// length that is a whole multiple of 1024 (0 included) gets one more "\n", so the text always
// ends with a piece shorter than 1024 bytes.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_loop.h"
#include "vorlanta/teacher_message.h"

namespace kestro::vorlanta {

inline constexpr std::size_t kTeacherPiece = 1024;

// The allowed teacher addresses of the setting (blanks around entries dropped, empty entries
// ignored); empty = loopback only.
std::vector<std::string> TeacherAllowList();
// True when `address` (dotted IPv4) may speak: listed, or loopback when the list is empty.
bool TeacherAllowed(std::string_view address, const std::vector<std::string>& allowed);

class TeacherLink {
public:
    TeacherLink(platform::EventLoop& loop, std::vector<std::string> allowed);
    ~TeacherLink();
    TeacherLink(const TeacherLink&) = delete;
    TeacherLink& operator=(const TeacherLink&) = delete;

    // A message with close = 0 from the current teacher.
    std::function<void(const TeacherMessage&)> onMessage;
    // A connection from an address that is not allowed was closed.
    std::function<void(const std::string& address)> onRefused;

    // Listens on `port` (0 = any free port); false when that fails.
    bool Listen(std::uint16_t port = kTeacherPort, std::string_view address = {});
    std::uint16_t port() const { return listener_.LocalPort(); }
    bool connected() const { return teacher_ != nullptr; }
    // Dotted address of the current teacher, empty when none.
    const std::string& teacherAddress() const { return teacherAddress_; }

    // Sends the file to the teacher; false when there is no teacher or the file cannot be read.
    bool SendFile(const std::filesystem::path& file);
    // Drops what the teacher has sent and not yet been handled (bytes of further messages too).
    void DiscardWaiting();
    // Sends a message with close = 1 and ends the connection.
    void SendCloseAndDisconnect();

private:
    void OnAccept();
    void OnReceive();
    void Drop();

    platform::EventLoop& loop_;
    std::vector<std::string> allowed_;
    platform::AsyncSocket listener_;
    std::unique_ptr<platform::AsyncSocket> teacher_;
    std::string teacherAddress_;
    platform::UnitReceiver receiver_{kTeacherMessageBytes};
    bool dropAfterFeed_ = false;
    bool feeding_ = false;
    // Messages read and not yet handed on, oldest first.
    std::deque<TeacherMessage> arrived_;
    bool delivering_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace kestro::vorlanta
