#pragma once
// The class file: the trainee stations of one class, one a line (UTF-8 text):
//
//   host  teacher-port  seat  trainee name to the end of the line
//
// separated by blanks; lines whose first word begins with "#" are comments, blank lines are
// skipped. The seat name names the seat's score sheet file, so it is letters, digits, "-", "_"
// and "." (not first), at most 64 of them, and unique in the class.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::vorlanta {

struct Seat {
    std::string host;
    std::uint16_t port = 0; // the trainee station's teacher port
    std::string name;       // seat name, UTF-8
    std::string trainee;    // UTF-8
};

// "FILE:LINE: what is wrong" (UTF-8).
class ClassFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the text of a class file; `fileName` names it in errors. Throws ClassFileError.
std::vector<Seat> ParseClassFile(std::string_view text, std::string_view fileName);
// Reads and parses the file. Throws ClassFileError (also when it cannot be read).
std::vector<Seat> ReadClassFile(const std::filesystem::path& file);

} // namespace kestro::vorlanta
