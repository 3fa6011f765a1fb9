// kestro-ctl: engine commands from scripts and tools. Writes a command record into the engine's
// command file (the run loop takes it on its next tick), closes the engine's window, or tells
// whether an engine runs.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "engine/core/app.h"
#include "engine/core/document.h"
#include "engine/core/load_error.h"
#include "engine/core/sys.h"
#include "keldll/keldll.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window_registry.h"

namespace {

constexpr const char* kHelp =
    "Usage: kestro-ctl [--disk D1] [--model DIR] command KIND ARG\n"
    "       kestro-ctl close\n"
    "       kestro-ctl running\n"
    "\n"
    "  command KIND ARG  write the command record (int16 KIND, int32 ARG) into the command file\n"
    "                    named by the data index of the model folder DIR/user; the engine\n"
    "                    carries it out on its next tick. Kinds:\n"
    "                      1 N  speed level N: 1 as fast as possible, 2..8 = 32, 16, 8, 4, 2, 1,\n"
    "                           0.5 times real time\n"
    "                      2 N  board period N steps (1..16)\n"
    "                      3 N  save the state into state file N (1..16)\n"
    "                      4 N  restore the state from state file N (1..16)\n"
    "                      5 N  fault N (1..64)\n"
    "                      6 1  end the engine; 6 2 score and pause; 6 3 go on; 6 4 show the\n"
    "                           score sheet\n"
    "  close             close the engine's window (as the trainee station does)\n"
    "  running           exit status 0 when an engine runs, 1 when none does\n"
    "\n"
    "  --disk D1         working disk: drive letter and station number (default: the RAM disk\n"
    "                    as station 1, else D1)\n"
    "  --model DIR       the folder that holds \"user\" (default: the current folder)\n"
    "  --help            this text\n";

// Status 2 marks a wrong command line, so a script can tell it from 1, which stands for a failed
// command or no running engine.
int Usage(const char* text) {
    std::fprintf(stderr, "kestro-ctl: %s (see kestro-ctl --help)\n", text);
    return 2;
}

// Succeeds only if the whole word is a decimal number: "12x" stops at the x and "abc" at its first
// letter, so both fail. A number too large for long long comes back as the nearest limit, which
// the range checks in main then reject. The copy into a string supplies the terminating zero
// strtoll needs. The output is overwritten even on failure.
bool ParseLong(std::string_view word, long long& out) {
    const std::string text(word);
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

// Finds the command file the way the engine does, through the data index of the model folder.
// Expects kind and argument to fit 16 and 32 bits, as the casts below would otherwise change them
// silently. Status 0 means the record was written, not that the engine has carried it out.
int SendCommand(const std::string& disk, const std::filesystem::path& start, long long kind,
                long long argument) {
    kestro::CSys sys;
    sys.workDisk = disk;
    sys.modelDir = platform::ResolvePath("user", start);
    try {
        // Only the names: the exchange files belong to the running engine.
        sys.ReadIndex(false);
    } catch (const kestro::LoadError& e) {
        // The message of a LoadError is GBK text and is converted for a UTF-8 terminal.
        std::fprintf(stderr, "kestro-ctl: %s\n", platform::GbkToUtf8(e.what()).c_str());
        return 1;
    }
    const std::filesystem::path file = sys.Resolve(sys.FileName(kestro::kCommandFile));
    if (!kestro::WriteCommandRecord(file, static_cast<std::int16_t>(kind),
                                    static_cast<std::int32_t>(argument))) {
        std::fprintf(stderr, "kestro-ctl: cannot write the command file %s\n", file.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string disk;
    std::filesystem::path start;
    int i = 1;
    // Options are accepted only before the command, because the loop ends at the first word
    // without two leading dashes. In "close --disk D2" the last two words count as arguments of
    // close and are refused.
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--disk" || arg == "--model") {
            // The value is the next word whatever it looks like, so only its presence is checked.
            if (i + 1 >= argc) return Usage("an option lacks its value");
            if (arg == "--disk")
                disk = argv[++i];
            else
                start = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage("unknown option");
        } else {
            break;
        }
    }
    if (i >= argc) return Usage("no command given");
    const std::string_view command = argv[i];
    // The number of words after the command: "kestro-ctl --disk D1 command 3 8" has argc 6 and i
    // 3, which leaves 2.
    const int rest = argc - i - 1;

    // Works through the window class alone, so the disk and model options have no effect here or
    // on running.
    if (command == "close") {
        if (rest != 0) return Usage("close takes no arguments");
        if (!platform::SendWindowCommand(kestro::kEngineWindowClass, "close")) {
            std::fputs("kestro-ctl: no engine runs\n", stderr);
            return 1;
        }
        return 0;
    }
    if (command == "running") {
        if (rest != 0) return Usage("running takes no arguments");
        return platform::WindowClassExists(kestro::kEngineWindowClass) ? 0 : 1;
    }
    if (command == "command") {
        if (rest != 2) return Usage("command needs KIND and ARG");
        long long kind = 0;
        long long argument = 0;
        // Only the width is checked. A kind the engine does not know is still written, and the
        // engine ignores it.
        if (!ParseLong(argv[i + 1], kind) || kind < std::numeric_limits<std::int16_t>::min() ||
            kind > std::numeric_limits<std::int16_t>::max())
            return Usage("KIND must be a 16-bit number");
        if (!ParseLong(argv[i + 2], argument) ||
            argument < std::numeric_limits<std::int32_t>::min() ||
            argument > std::numeric_limits<std::int32_t>::max())
            return Usage("ARG must be a 32-bit number");
        // Worked out only for this command, the one that needs a disk. The drive letter is raised
        // to upper case and joined with station number 1, so a root beginning with r gives "R1".
        // The cast to unsigned char is required because toupper is undefined for negative values.
        if (disk.empty()) {
            char root[4] = {};
            disk = searchvdisk(root) ? std::string{static_cast<char>(std::toupper(
                                                       static_cast<unsigned char>(root[0]))),
                                                   '1'}
                                     : std::string("D1");
        }
        // The folder above "user" is meant here, as SendCommand adds that name itself.
        if (start.empty()) start = std::filesystem::current_path();
        return SendCommand(disk, start, kind, argument);
    }
    return Usage("unknown command");
}
