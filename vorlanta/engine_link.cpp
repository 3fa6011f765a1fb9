#include "vorlanta/engine_link.h"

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
        // The trainee station sends commands and fetches the sheet only: no tables, no join,
        // so the engine queues no other station's operations for it.
        client->downloadOnConnect = false;
        client->onConnected = [this](int error) {
            if (onConnected) onConnected(error);
        };
        client->onSheet = [this](const std::string& sheet, bool quit) {
            if (onSheet) onSheet(sheet, quit);
        };
        client->onError = [this](const std::string& text, const std::string& caption) {
            if (onError) onError(text, caption);
        };
        client->onRunState = [this](const link::RunStateRecord& state) {
            if (onRunState) onRunState(state);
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
        client_->onRunState = nullptr;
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
    bool RequestRunState() override { return client_ && client_->RequestRunState(); }
    bool StoreSheet(const std::filesystem::path& file, const std::string& sheet) override {
        return link::WriteSheetFile(file, sheet);
    }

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

} // namespace kestro::vorlanta
