#pragma once
// The exercise list "tray.ini": one exercise per line, 9 fields (engine and operator station) or
// 13 fields (also the 3D field view), blank-separated; lines beginning with "//" are comments.
// Fields are GBK bytes as the file holds them.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::vorlanta {

struct Exercise {
    std::string name; // menu text and window titles
    std::string engineProgram;
    std::string engineFolder;
    std::string engineArg1;
    std::string engineArg2; // also the engine's TCP port
    std::string stationProgram;
    std::string stationFolder; // also where "MAP\FaultMenu.def" lies
    std::string stationArg1;
    std::string stationArg2;
    std::string fieldProgram; // 13-field lines only
    std::string fieldFolder;
    std::string fieldArg1;
    std::string fieldArg2;
    bool hasFieldView = false;
    std::uint16_t port = 0; // from engineArg2
};

// Field buffer sizes in bytes, terminator included: a field holds at most width - 1 bytes.
inline constexpr int kTrayFieldWidths[13] = {100, 200, 200, 100, 100, 100, 200,
                                             100, 100, 100, 200, 100, 100};

// A tray.ini that cannot be used. text and caption are UTF-8, as the box shows them.
class TrayIniError : public std::runtime_error {
public:
    TrayIniError(std::string text, std::string caption)
        : std::runtime_error(text), text_(std::move(text)), caption_(std::move(caption)) {}
    const std::string& text() const { return text_; }
    const std::string& caption() const { return caption_; }

private:
    std::string text_;
    std::string caption_;
};

// The blank-separated words of a line ("%s" words: blanks, tabs and line ends separate them);
// each view points into `line`.
std::vector<std::string_view> BlankWords(std::string_view line);

// Parses the text of a tray.ini; `fileName` names the file in messages. Throws TrayIniError.
std::vector<Exercise> ParseTrayIni(std::string_view text, std::string_view fileName = "tray.ini");
// Reads and parses the file. Throws TrayIniError ("无法打开文件，导入失败!" when it cannot be
// read).
std::vector<Exercise> ReadTrayIni(const std::filesystem::path& file);

} // namespace kestro::vorlanta
