#pragma once
// The data index "pmdataNN.idx" of a model folder (NN the station number): the file name table of
// the model files and of the exchange files on the working disk. The engine reads it at load;
// kestro-ctl reads it to find the command file that it writes.
//
// The working-disk text gives the drive letter (C..Z, either case) and, from its second
// character on, the decimal station number (1..35). An index line is "Key Value" or
// "Key=Value"; a line whose key begins with "/" is a comment, one beginning with "$" ends the
// keys; a later value of a key wins. Names of exchange files are put on the working disk and
// get the station's digit (1..9, A..Z); the state files get their slot's digit (1..G) and then
// the station's.

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestro {

// Entries of the file name table.
enum FileEntry : int {
    kIndexFile = 0,
    kBasicFile = 1,
    kProcessFile = 2,
    kUnitFile = 3,
    kUpDown1File = 4,
    kUpDown2File = 5,
    kDownUp1File = 6,
    kDownUp2File = 7,
    kCommandFile = 8,
    kMarkFile = 9,
    kTableFile = 10,
    kFirstStateFile = 11, // state file k (1..16) is entry 10 + k
    kMaxSpeedFile = 29,
    kBoardFile = 30,
    kStreamFile = 31,
};
constexpr int StateFileEntry(int k) {
    return 10 + k;
}

using FileNameTable = std::array<std::array<char, 32>, 32>; // GBK, at most 31 characters

struct DataIndex {
    char driveLetter = 0;  // upper-case C..Z
    int station = 0;       // 1..35
    char stationDigit = 0; // '1'..'9', 'A'..'Z'
    FileNameTable fileNames{};
};

// A data index that cannot be used; the text is GBK, as shown to the user.
class DataIndexError : public std::runtime_error {
public:
    explicit DataIndexError(std::string gbkText) : std::runtime_error(std::move(gbkText)) {}
};

// Reads the data index of the model folder for the working-disk text; throws DataIndexError
// (a drive or station out of range, a name too long, a key missing).
DataIndex ReadDataIndex(std::string_view workDisk, const std::filesystem::path& modelDir);

// Removes the exchange files an earlier run left (command, board and up/down files,
// "maxspeed.dat"); names are resolved against the model folder.
void DeleteExchangeFiles(const FileNameTable& fileNames, const std::filesystem::path& modelDir);

} // namespace kestro
