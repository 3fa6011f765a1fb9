#pragma once
// FieldClient: the one connection of the field-view library, a station client on a poll loop of
// its own that is run, without waiting, at the start of every call.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/station_client.h"
#include "platform/event_loop.h"

namespace kestro::zemic {

// Texts of the library (UTF-8).
inline constexpr const char* kConnectFailedText = "无法连接到服务器，程序将退出！";
inline constexpr const char* kCaption = "ORVA1.1";
inline constexpr const char* kSheetFile = "mark.txt";

class FieldClient {
public:
    FieldClient();
    ~FieldClient();
    FieldClient(const FieldClient&) = delete;
    FieldClient& operator=(const FieldClient&) = delete;

    // See InitSocket in zemic.h.
    bool Init(std::string_view host, int port);
    // See ExitSocket.
    int Exit();

    // Handles every socket event that is ready now.
    void Pump();

    // Element numbers by name (case-insensitive); 0 before the download and for no match.
    int FindSwitch(std::string_view name) const;
    int FindManual(std::string_view name) const;
    int FindGauge(std::string_view name) const;
    int FindRegulator(std::string_view name) const;

    std::uint8_t SwitchState(int n) const;
    float ManualValue(int n) const;
    float GaugePV(int n) const;
    float RegulatorPV(int n) const;

    bool initialized() const { return client_.downloaded(); }
    void Refresh() { client_.Refresh(); }
    bool Send(const link::StationMessage& m);

    const link::StationClient& client() const { return client_; }

private:
    void OnConnected(int errorCode);
    void OnSheet(const std::string& sheet);

    platform::PollLoop loop_;
    link::StationClient client_;
};

// The process's one client, made on first use.
FieldClient& Client();

} // namespace kestro::zemic
