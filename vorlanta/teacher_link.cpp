#include "vorlanta/teacher_link.h"

#include <sys/socket.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"

namespace kestro::vorlanta {

std::vector<std::string> TeacherAllowList() {
    return platform::AllowListSetting("KESTRO_TEACHER_ALLOW");
}

bool TeacherAllowed(std::string_view address, const std::vector<std::string>& allowed) {
    return platform::AddressAllowed(address, allowed);
}

TeacherLink::TeacherLink(platform::EventLoop& loop, std::vector<std::string> allowed)
    : loop_(loop), allowed_(std::move(allowed)), listener_(loop) {
    listener_.onAccept = [this] { OnAccept(); };
}

TeacherLink::~TeacherLink() {
    *alive_ = false;
}

bool TeacherLink::Listen(std::uint16_t port, std::string_view address) {
    return listener_.Listen(port, address);
}

void TeacherLink::OnAccept() {
    while (std::unique_ptr<platform::AsyncSocket> incoming = listener_.Accept()) {
        const std::string address = incoming->PeerAddress();
        if (!TeacherAllowed(address, allowed_)) {
            incoming->Close();
            if (onRefused) onRefused(address);
            continue;
        }
        // One teacher at a time: the newer connection replaces the older, once what the older
        // one has sent is read (its messages are not lost with it).
        if (teacher_) OnReceive();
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
        arrived_.push_back(message);
    });
    feeding_ = false;
    if (dropAfterFeed_ || !open) Drop();
    // The messages are handed on after the feed, oldest first: a handler may show a modal box,
    // whose loop reads this connection again or accepts a newer one; what those reads bring
    // queues behind and is handed on by this loop.
    if (delivering_) return;
    delivering_ = true;
    const std::shared_ptr<bool> alive = alive_;
    while (!arrived_.empty()) {
        const TeacherMessage message = arrived_.front();
        arrived_.pop_front();
        if (onMessage) onMessage(message);
        if (!*alive) return;
    }
    delivering_ = false;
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
    // Messages read and not yet handed on, bytes already buffered, then what the socket holds.
    arrived_.clear();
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
