#pragma once
// CTORQApp: start-up of the operator station. It makes the loop, the document and the main
// frame, connects to the engine named by the command line ("host port") or by the setup
// dialog, titles the frame with line 1 of "MAP\FaultMenu.def", centres and shows it, and runs
// the loop until the frame closes or the connect fails (exit status 1).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class QtLoop;
}

namespace kestro::torq {

class CTORQDoc;
class CMainFrame;

class CTORQApp {
public:
    // arguments: the program's arguments after its name. Needs a QApplication.
    CTORQApp(std::vector<std::string> arguments, std::filesystem::path stationFolder);
    ~CTORQApp();
    CTORQApp(const CTORQApp&) = delete;
    CTORQApp& operator=(const CTORQApp&) = delete;

    // Start-up; false when the program ends at once (the setup dialog was cancelled); then
    // exitStatus() says how.
    bool InitInstance();
    // Runs the loop; returns the exit status.
    int Run();
    int exitStatus() const { return exitStatus_; }

    // True when real windows can be shown (a display, not hidden).
    static bool HasDisplay();

    CTORQDoc& doc() const { return *doc_; }
    CMainFrame& frame() const { return *frame_; }
    platform::QtLoop& loop() const { return *loop_; }

private:
    std::vector<std::string> arguments_;
    std::filesystem::path folder_;
    std::unique_ptr<platform::QtLoop> loop_;
    std::unique_ptr<CTORQDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    int exitStatus_ = 0;
};

// The window title from "MAP\FaultMenu.def" of the folder (UTF-8); empty when the file is
// missing.
std::string TitleFromFaultMenu(const std::filesystem::path& stationFolder);

} // namespace kestro::torq
