/*
 * Turns the text of tray.ini into a list of exercises. ReadTrayIni loads the file and passes it to
 * ParseTrayIni, which takes it line by line, splits each into words, checks their number and
 * lengths, and copies them into an Exercise. The first bad line throws a TrayIniError with the
 * file name as caption, so a caller gets either the complete list or none.
 */
#include "vorlanta/tray_ini.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/shown.h"
#include "platform/text.h"

namespace kestro::vorlanta {

namespace {

// The blanks that end a "%s" word.
bool IsBlank(char c) {
    // Comparing with fixed characters keeps the result independent of the locale and works for GBK
    // bytes, which are negative where char is signed.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

[[noreturn]] void FailLine(std::string_view fileName, const char* utf8Text) {
    throw TrayIniError(utf8Text, std::string(fileName));
}

// "%d" of the port field: an optional sign and digits at its start; the port must be 1..65535.
bool ScanPort(std::string_view word, std::uint16_t& port) {
    // strtol needs a terminated string, which a string_view does not promise.
    const std::string text(word);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The range is checked before narrowing; 70000 cast to 16 bits would pass as port 4464. Text
    // after the digits is ignored, so "8000x" gives 8000. On failure port is left unchanged.
    if (end == text.c_str() || errno != 0 || value < 1 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

// The words are views into the caller's text and are valid only as long as it is.
std::vector<std::string_view> BlankWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // Trailing blanks leave i equal to start, which must not yield an empty word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::vector<Exercise> ParseTrayIni(std::string_view text, std::string_view fileName) {
    std::vector<Exercise> exercises;
    const std::string file(fileName);
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that remains, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in an editor.
        ++lineNumber;

        const std::vector<std::string_view> words = BlankWords(line);
        if (words.empty()) continue;
        if (words.front().substr(0, 2) == "//") continue;
        // This check also keeps the indexes into kTrayFieldWidths and fields below 13.
        if (words.size() != 9 && words.size() != 13) FailLine(file, "参数不足(9或者13)");

        // Each field has a fixed buffer: a longer word is refused instead of overrunning it.
        for (std::size_t i = 0; i < words.size(); ++i) {
            // One byte of the width is kept for a terminator. Lengths are in bytes, so a two-byte
            // GBK character counts twice.
            const int max = kTrayFieldWidths[i] - 1;
            if (static_cast<int>(words[i].size()) > max) {
                const std::string word(words[i]);
                throw TrayIniError(
                    platform::GbkToUtf8(platform::GbkFormat(
                        platform::Shown("文件%s(第%d行)中的名字%s太长(最多%d个字符)!").c_str(),
                        file.c_str(), lineNumber, word.c_str(), max)),
                    file);
            }
        }

        Exercise e;
        // The pointers stand in the order of the words on the line; reordering them would put
        // words into the wrong fields. With nine words the last four strings stay empty.
        std::string* fields[13] = {
            &e.name,           &e.engineProgram, &e.engineFolder, &e.engineArg1,  &e.engineArg2,
            &e.stationProgram, &e.stationFolder, &e.stationArg1,  &e.stationArg2, &e.fieldProgram,
            &e.fieldFolder,    &e.fieldArg1,     &e.fieldArg2};
        for (std::size_t i = 0; i < words.size(); ++i) fields[i]->assign(words[i]);
        e.hasFieldView = words.size() == 13;
        // Only the engine's port is checked; the station's second argument is kept as plain text.
        if (!ScanPort(e.engineArg2, e.port)) {
            throw TrayIniError(
                platform::GbkToUtf8(platform::GbkFormat(
                    platform::Shown("文件%s(第%d行)中的端口号%s无效(1到65535)!").c_str(),
                    file.c_str(), lineNumber, e.engineArg2.c_str())),
                file);
        }
        exercises.push_back(std::move(e));
    }
    return exercises;
}

std::vector<Exercise> ReadTrayIni(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TrayIniError("无法打开文件，导入失败!", file.filename().string());
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseTrayIni(text, file.filename().string());
}

} // namespace kestro::vorlanta
