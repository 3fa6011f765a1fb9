/*
 * Gives the shared connect dialog and its terminal questions the station's wording and the port
 * range 8000..9000; the port check, the endpoint question and CSetupDlg all draw on one static
 * ConnectTexts.
 */
#include "torq/app/setup_dlg.h"

namespace kestro::torq {

const platform::ConnectTexts& SetupTexts() {
    static const platform::ConnectTexts texts{"连接", "服务器地址", "端口号",
                                              "TORQ", kMinPort,     kMaxPort};
    return texts;
}

std::optional<int> CheckPort(std::string_view text) {
    return platform::CheckConnectPort(text, SetupTexts());
}

std::optional<Endpoint> AskEndpoint(bool window) {
    const std::optional<platform::HostPort> chosen = platform::AskHostPort(SetupTexts(), window);
    if (!chosen) return std::nullopt;
    return Endpoint{chosen->host, chosen->port};
}

} // namespace kestro::torq
