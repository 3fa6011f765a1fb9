#include "vorlanta/engine_link.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "link/station_client.h"

namespace kestro::vorlanta {

namespace {

class StationClientLink : public EngineLink {
public:
    explicit StationClientLink(platform::EventLoop& loop) : loop_(loop) {}
    ~StationClientLink() override { Close(); }

    bool Connect(std::string_view host, std::uint16_t port) override {
        Close();
        client_ = std::make_unique<link::StationClient>(loop_);
        link::StationClient* client = client_.get();
        client->onConnected = [this](int error) {
            if (onConnected) onConnected(error);
        };
        client->onSheet = [this](const std::string& sheet, bool quit) {
            if (onSheet) onSheet(sheet, quit);
        };
        client->onError = [this](const std::string& text, const std::string& caption) {
            if (onError) onError(text, caption);
        };
        return client->Connect(host, port);
    }

    void Close() override {
        if (!client_) return;
        client_->Close();
        // The client may be inside one of its own notifications: let it go on a later turn.
        client_->onConnected = nullptr;
        client_->onSheet = nullptr;
        client_->onError = nullptr;
        retired_.push_back(std::move(client_));
        loop_.Post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) retired_.clear();
        });
    }

    bool connected() const override { return client_ && client_->connected(); }
    bool SendCommand(int kind, float argument) override {
        return client_ && client_->SendCommand(kind, argument);
    }
    bool RequestScoreSheet() override { return client_ && client_->RequestScoreSheet(); }
    bool ScoreAndQuit() override { return client_ && client_->ScoreAndQuit(); }

private:
    platform::EventLoop& loop_;
    std::unique_ptr<link::StationClient> client_;
    std::vector<std::unique_ptr<link::StationClient>> retired_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<EngineLink> MakeStationClientLink(platform::EventLoop& loop) {
    return std::make_unique<StationClientLink>(loop);
}

std::string ConnectErrorText(int errorCode) {
    switch (errorCode) {
    case EFAULT:
        return "The nSockAddrLen argument is incorrect";
    case EINVAL:
        return "Invalid host address";
    case EMFILE:
        return "No more file descriptors are available";
    case EALREADY:
        return "A blocking Windows Sockets call is in progress";
    case ENOTSOCK:
        return "The descriptor is not a socket";
    case EDESTADDRREQ:
        return "A destination address is required";
    case EAFNOSUPPORT:
        return "Addresses in the specified family cannot be used with this socket";
    case EADDRINUSE:
        return "The specified address is already in use";
    case EADDRNOTAVAIL:
        return "The specified address is not available from the local machine";
    case ENETDOWN:
        return "The Windows Sockets implementation detected that the network subsystem failed";
    case ENETUNREACH:
        return "The network cannot be reached from this host at this time";
    case ENOBUFS:
        return "No buffer space is available. The socket cannot be connected";
    case EISCONN:
        return "The socket is already connected";
    case ETIMEDOUT:
        return "Attempt to connect timed out without establishing a connection";
    case ECONNREFUSED:
        return "The attempt to connect was rejected";
    default:
        return {};
    }
}

} // namespace kestro::vorlanta
