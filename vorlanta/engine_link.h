#pragma once
// The trainee station's connection to the engine: engine commands and the score sheet. The
// station sees this interface; StationClientLink runs it over link::StationClient, tests may
// put a recorder in its place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/contract/protocol.h"
#include "platform/event_loop.h"

namespace kestro::vorlanta {

class EngineLink {
public:
    virtual ~EngineLink() = default;

    // The connect finished: 0 = connected, else the errno.
    std::function<void(int errorCode)> onConnected;
    // The whole score sheet (GBK bytes); quit = the answer to ScoreAndQuit.
    std::function<void(const std::string& sheet, bool quit)> onSheet;
    // The engine's run state (the answer to RequestRunState).
    std::function<void(const link::RunStateRecord&)> onRunState;
    // A send or receive failed (GBK text and caption).
    std::function<void(const std::string& gbkText, const std::string& gbkCaption)> onError;

    // Starts connecting (dropping any earlier connection); false when it failed at once.
    virtual bool Connect(std::string_view host, std::uint16_t port) = 0;
    // Sends the closing message when connected and drops the connection.
    virtual void Close() = 0;
    virtual bool connected() const = 0;
    // MSG_COMMAND, MSG_SCORE_SHEET and MSG_SCORE_AND_QUIT; false when not sent.
    virtual bool SendCommand(int kind, float argument) = 0;
    virtual bool RequestScoreSheet() = 0;
    virtual bool ScoreAndQuit() = 0;
    // MSG_RUN_STATE; false when not sent (not connected, or the engine does not answer it).
    virtual bool RequestRunState() { return false; }
    // Stores a received sheet as the stations keep it ("mark.txt"); false on error.
    virtual bool StoreSheet(const std::filesystem::path& file, const std::string& sheet) = 0;
};

std::unique_ptr<EngineLink> MakeStationClientLink(platform::EventLoop& loop);

} // namespace kestro::vorlanta
