#include "vorlanta/teacher_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/text.h"

namespace kestro::vorlanta {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string PeerAddress(int fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text))) return {};
    return text;
}

} // namespace

std::vector<std::string> TeacherAllowList() {
    std::vector<std::string> list;
    const char* setting = std::getenv("KESTRO_TEACHER_ALLOW");
    if (!setting) return list;
    std::string_view rest = setting;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = Trim(rest.substr(0, comma));
        if (!entry.empty()) list.emplace_back(entry);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    return list;
}

bool TeacherAllowed(std::string_view address, const std::vector<std::string>& allowed) {
    if (address.empty()) return false;
    if (allowed.empty()) return address.substr(0, 4) == "127.";
    for (const std::string& entry : allowed)
        if (entry == address) return true;
    return false;
}

TeacherLink::TeacherLink(platform::EventLoop& loop, std::vector<std::string> allowed)
    : loop_(loop), allowed_(std::move(allowed)), listener_(loop) {
    listener_.onAccept = [this] { OnAccept(); };
}

TeacherLink::~TeacherLink() = default;

bool TeacherLink::Listen(std::uint16_t port, std::string_view address) {
    return listener_.Listen(port, address);
}

void TeacherLink::OnAccept() {
    while (std::unique_ptr<platform::AsyncSocket> incoming = listener_.Accept()) {
        const std::string address = PeerAddress(incoming->fd());
        if (!TeacherAllowed(address, allowed_)) {
            incoming->Close();
            if (onRefused) onRefused(address);
            continue;
        }
        // One teacher at a time: the newer connection replaces the older.
        Drop();
        teacher_ = std::move(incoming);
        teacherAddress_ = address;
        receiver_.Reset();
        receiver_.Expect(kTeacherMessageBytes);
        teacher_->onReceive = [this] { OnReceive(); };
        teacher_->onClose = [this, socket = teacher_.get()](int) {
            // Read what is left before letting go (the closing message may be among it).
            OnReceive();
            if (teacher_.get() == socket) Drop();
        };
    }
}

void TeacherLink::OnReceive() {
    if (!teacher_ || feeding_) return;
    platform::AsyncSocket* socket = teacher_.get();
    feeding_ = true;
    const bool open = receiver_.Feed(*socket, [this](std::span<const std::uint8_t> unit) {
        if (dropAfterFeed_) return;
        const TeacherMessage message = DecodeTeacherMessage(unit);
        if (message.close != 0) {
            dropAfterFeed_ = true;
            receiver_.Expect(0);
            return;
        }
        if (onMessage) onMessage(message);
    });
    feeding_ = false;
    // The handler may have replaced or dropped the connection.
    if (teacher_.get() != socket) return;
    if (dropAfterFeed_ || !open) Drop();
}

void TeacherLink::Drop() {
    if (feeding_) {
        dropAfterFeed_ = true;
        return;
    }
    // The socket may be running one of its own notifications (a close handler is on the stack
    // with its captures): it is closed now, so that nothing more fires, and deleted by the loop.
    if (teacher_) platform::DeleteLater(std::move(teacher_));
    teacherAddress_.clear();
    receiver_.Reset();
    dropAfterFeed_ = false;
}

bool TeacherLink::SendFile(const std::filesystem::path& file) {
    if (!teacher_) return false;
    // Only a regular file, never through a link: a FIFO in its place would hang the station.
    platform::File in = platform::File::Open(file, platform::kRead | platform::kRegular);
    std::string text;
    if (!in || !in.ReadAll(text)) return false;
    if (text.size() % kTeacherPiece == 0) text += '\n';
    for (std::size_t at = 0; at < text.size(); at += kTeacherPiece) {
        const std::size_t n = std::min(kTeacherPiece, text.size() - at);
        if (teacher_->Send(text.data() + at, n) < 0) return false;
    }
    return true;
}

void TeacherLink::DiscardWaiting() {
    // Bytes already buffered, then whatever the socket holds now.
    receiver_.Reset();
    if (!teacher_) return;
    char scrap[1024];
    while (teacher_->Receive(scrap, sizeof(scrap)) > 0) {
    }
}

void TeacherLink::SendCloseAndDisconnect() {
    if (!teacher_) return;
    TeacherMessage closing;
    closing.close = 1;
    teacher_->Send(&closing, sizeof(closing));
    ::shutdown(teacher_->fd(), SHUT_WR);
    Drop();
}

} // namespace kestro::vorlanta
