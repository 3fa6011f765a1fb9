// kestro-ctl: a command-line station. Over the station link it downloads and prints the element
// tables, watches the live values, operates regulators, manual operators and switches, sends
// engine commands and fetches the score sheet. Without the link it writes a command record into
// the engine's command file (the run loop takes it on its next tick), closes the engine's
// window, or tells whether an engine runs.
//
// Exit status: 0 success, 1 a failure (no engine, unknown tag, value out of range, no answer),
// 2 a wrong command line. Every failure is one line on standard error.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/play.h"
#include "link/contract/board_files.h"
#include "link/contract/command_file.h"
#include "link/contract/commands.h"
#include "link/contract/data_index.h"
#include "link/contract/run_state.h"
#include "link/contract/window_classes.h"
#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window_registry.h"

namespace {

// Printed whole on standard output by --help. The words, options and argument counts it describes
// are checked in main and RunLinkCommand, so a new or changed command has to be entered in both
// places.
constexpr const char* kHelp =
    "Usage: kestro-ctl [--host H] --port P [--timeout S] COMMAND ...   (over the station link)\n"
    "       kestro-ctl [--disk D1] [--model DIR] command KIND ARG      (through the command file)\n"
    "       kestro-ctl [--disk D1] [--model DIR] board show | board send CODE TAG VALUE\n"
    "                                                        (through the board files)\n"
    "       kestro-ctl close | running\n"
    "\n"
    "Station link commands (tags are element names, case-insensitive):\n"
    "  list                 download and print the regulators, gauges, manual operators and\n"
    "                       switches: names, values, ranges, units and texts\n"
    "  watch [--count N]    print the live values once a second until interrupted (or N times)\n"
    "  get TAG[.PV|.SV|.MV] print one value: a regulator's or gauge's PV, a manual operator's\n"
    "                       value, a switch's state (1 on, 0 off)\n"
    "  set TAG.SV VALUE     a regulator's set value, within its range lo..hi\n"
    "  set TAG.MV VALUE     a regulator's output 0..1 (only while it is in manual)\n"
    "  set TAG VALUE        a manual operator's value 0..1\n"
    "  mode TAG man|auto|cas  a regulator's mode\n"
    "  on TAG, off TAG      a switch\n"
    "  cmd KIND ARG         an engine command: 1 N speed level (1 fastest, 2..8 = 32, 16, 8, 4,\n"
    "                       2, 1, 0.5 times real time); 3 N save state N; 4 N restore state N\n"
    "                       (8: the automatically stored state); 5 1 clear faults, 5 N fault\n"
    "                       N-1; 6 2 score and pause; 6 3 go on\n"
    "  state                print the engine's run state: simulated time, speed level (0 none\n"
    "                       chosen), frozen, paused by a score-and-pause, scored, the faults\n"
    "                       running\n"
    "  sheet                fetch the score sheet and print it (the engine answers only once it\n"
    "                       has scored: cmd 6 2)\n"
    "  quit-score           score, print the final sheet and wait until the engine ends\n"
    "  play FILE            play an operation script (an exercise's startup.ctl): one command\n"
    "                       a line as above (on, off, set, mode, cmd), \"wait MINUTES\" and\n"
    "                       \"wait TAG[.PV|.MV] >|< VALUE [MINUTES]\" in simulated minutes;\n"
    "                       \"#\" or \"/\" begin comments\n"
    "\n"
    "  --host H             the engine's host (default 127.0.0.1)\n"
    "  --port P             the engine's TCP port\n"
    "  --timeout S          seconds to wait for the engine's answers (default 10)\n"
    "\n"
    "Command file and window commands:\n"
    "  command KIND ARG     write the command record (int16 KIND, int32 ARG) into the command\n"
    "                       file named by the data index of the model folder DIR/user; the\n"
    "                       engine carries it out on its next tick. Kinds:\n"
    "                         1 N  speed level N: 1 as fast as possible, 2..8 = 32, 16, 8, 4, 2,\n"
    "                              1, 0.5 times real time\n"
    "                         2 N  board period N steps (1..16)\n"
    "                         3 N  save the state into state file N (1..16)\n"
    "                         4 N  restore the state from state file N (1..16)\n"
    "                         5 N  fault N (1..64)\n"
    "                         6 1  end the engine; 6 2 score and pause; 6 3 go on; 6 4 show\n"
    "                              the score sheet\n"
    "  close                close the engine's window (as the trainee station does)\n"
    "  running              exit status 0 when an engine runs, 1 when none does\n"
    "\n"
    "  --disk D1            working disk: drive letter and station number (default: the RAM\n"
    "                       disk as station 1, else D1)\n"
    "  --model DIR          the folder that holds \"user\" (default: the current folder)\n"
    "  --help               this text\n";

// Returns the exit status for a wrong command line, so a caller can print and leave in one
// statement: return Usage("...").
int Usage(const char* text) {
    std::fprintf(stderr, "kestro-ctl: %s (see kestro-ctl --help)\n", text);
    return 2;
}

// The counterpart of Usage for failures that are not the command line's fault: same one-line form,
// status 1. The text must already be UTF-8 or ASCII, since nothing is converted here.
int Fail(const std::string& text) {
    std::fprintf(stderr, "kestro-ctl: %s\n", text.c_str());
    return 1;
}

// Accepts a word only when strtoll consumed all of it: "12" passes, "12x" stops at the x and
// fails. The empty word needs its own test, because there the end pointer also rests on the
// terminator. errno is cleared first since strtoll only sets it on overflow and leaves an older
// value standing otherwise. `out` is written even when the result is false.
bool ParseLong(std::string_view word, long long& out) {
    const std::string text(word);
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0;
}

// The same whole-word rule as ParseLong. The isfinite test refuses "inf" and "nan", which strtof
// reads as valid, and also overflow, which it returns as infinity: "1e50" does not fit a float and
// is rejected. Later range checks can therefore rely on an ordinary number.
bool ParseFloat(std::string_view word, float& out) {
    const std::string text(word);
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(out);
}

// The working disk when none is given: station 1 of the RAM disk, else D1.
std::string DefaultDisk() {
    // The drive letter is put in upper case and followed by the station number, so a RAM disk
    // found as 'r' gives "R1". The cast to unsigned char is needed because toupper is undefined
    // for negative char values.
    const std::optional<char> ramDisk = platform::FindRamDisk();
    if (!ramDisk) return "D1";
    return std::string{static_cast<char>(std::toupper(static_cast<unsigned char>(*ramDisk))), '1'};
}

// The host path of a file name table entry of the model under `start` (only the names: the
// exchange files belong to the running engine); nullopt after the index's message.
std::optional<std::filesystem::path> ExchangeFile(const std::string& disk,
                                                  const std::filesystem::path& start, int entry) {
    // File names from the index are resolved against this "user" folder, not against the current
    // folder, so the result depends on `start` alone for relative entries.
    const std::filesystem::path modelDir = platform::ResolvePath("user", start);
    try {
        // The index is read afresh on each call. `entry` is one of the kestro:: file constants and
        // is used as a subscript without a check, so callers must pass only those.
        const kestro::DataIndex index = kestro::ReadDataIndex(disk, modelDir);
        return platform::ResolvePath(index.fileNames[static_cast<std::size_t>(entry)].data(),
                                     modelDir);
    } catch (const kestro::DataIndexError& e) {
        // The exception text is converted from GBK before printing. Callers get nullopt with the
        // message already out, so they just return 1 and print nothing more.
        std::fprintf(stderr, "kestro-ctl: %s\n", platform::GbkToUtf8(e.what()).c_str());
        return std::nullopt;
    }
}

// Writes one record and returns. Status 0 means that the record is in the file, not that the
// engine has carried it out. The casts lose nothing because main has already held both numbers to
// the 16-bit and 32-bit ranges.
int SendCommand(const std::string& disk, const std::filesystem::path& start, long long kind,
                long long argument) {
    const std::optional<std::filesystem::path> commandFile =
        ExchangeFile(disk, start, kestro::kCommandFile);
    if (!commandFile) return 1;
    const std::filesystem::path& file = *commandFile;
    if (!kestro::command::WriteCommandRecord(file, static_cast<std::int16_t>(kind),
                                             static_cast<std::int32_t>(argument))) {
        std::fprintf(stderr, "kestro-ctl: cannot write the command file %s\n", file.c_str());
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The board files: the other side of the engine's board, as the debug tool plays it

std::optional<std::string> ReadWhole(const std::filesystem::path& file) {
    // nullopt stands for a file that could not be opened; an empty file gives an empty string
    // instead. Callers leave it to the parsers to judge whether the bytes are enough.
    std::FILE* f = platform::OpenRegularForReading(file);
    if (f == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Prints the board in two layers: the description gives the counts, the names and the states of
// manual operators and switches, and the value file adds the PVs and MVs. Without a usable
// description nothing can be printed; without values the names still are.
int BoardShow(const std::string& disk, const std::filesystem::path& start) {
    const auto descriptionFile = ExchangeFile(disk, start, kestro::kUpDown1File);
    const auto valueFile = ExchangeFile(disk, start, kestro::kUpDown2File);
    if (!descriptionFile || !valueFile) return 1;
    const std::optional<std::string> bytes = ReadWhole(*descriptionFile);
    if (!bytes) return Fail("cannot read the board description " + descriptionFile->string());
    const std::optional<kestro::board::Description> d = kestro::board::ParseDescription(*bytes);
    if (!d) return Fail("the board description " + descriptionFile->string() + " is cut short");
    const std::optional<std::string> valueBytes = ReadWhole(*valueFile);
    // Parsing the values takes the description as well, so this has to come after `d` is known to
    // be good. An unreadable file and an unparsable one both end as nullopt and are shown as "no
    // values yet".
    const std::optional<kestro::board::Values> v =
        valueBytes ? kestro::board::ParseValues(*valueBytes, *d) : std::nullopt;
    std::printf("regulators %d, gauges %d, manual operators %d, switches %d%s\n", d->regulators,
                d->gauges, d->manuals, d->switches, v ? "" : " (no values yet)");
    const auto name = [](const std::string& gbk) { return platform::GbkToUtf8(gbk); };
    // Vectors are indexed from 0 but elements are shown from 1. The printed number is the one
    // `board send` takes in place of a tag: regulatorNames[2] appears as R3 and is addressed as 3.
    for (int i = 0; i < d->regulators; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (v)
            std::printf("R%-4d %-12s PV %g MV %g\n", i + 1, name(d->regulatorNames[k]).c_str(),
                        v->regulatorPV[k], v->regulatorMV[k]);
        else
            std::printf("R%-4d %s\n", i + 1, name(d->regulatorNames[k]).c_str());
    }
    for (int i = 0; i < d->gauges; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (v)
            std::printf("G%-4d %-12s PV %g\n", i + 1, name(d->gaugeNames[k]).c_str(),
                        v->gaugePV[k]);
        else
            std::printf("G%-4d %s\n", i + 1, name(d->gaugeNames[k]).c_str());
    }
    // Manual operators and switches take their values from the description itself, so they need no
    // case for missing values.
    for (int i = 0; i < d->manuals; ++i) {
        const auto k = static_cast<std::size_t>(i);
        std::printf("M%-4d %-12s %g\n", i + 1, name(d->manualNames[k]).c_str(), d->manualValues[k]);
    }
    for (int i = 0; i < d->switches; ++i) {
        const auto k = static_cast<std::size_t>(i);
        std::printf("S%-4d %-12s %d\n", i + 1, name(d->switchNames[k]).c_str(), d->switchStates[k]);
    }
    return 0;
}

// CODE TAG VALUE: the tag is looked up in the description by the code's kind of element
// (2xx regulators, 300 manual operators, 4xx switches, 5xx gauges); "-" or a number is taken as
// the element number itself.
int BoardSend(const std::string& disk, const std::filesystem::path& start,
              const std::vector<std::string_view>& args) {
    long long code = 0;
    float value = 0;
    // The code is stored as a 16-bit integer in the event, hence the upper limit of 32767. The
    // size test comes first in the condition, so args[0] is not touched when the list is too
    // short.
    if (args.size() != 3 || !ParseLong(args[0], code) || code < 0 || code > 32767)
        return Usage("board send needs CODE TAG VALUE");
    if (!ParseFloat(args[2], value)) return Usage("VALUE must be a number");
    const auto descriptionFile = ExchangeFile(disk, start, kestro::kUpDown1File);
    const auto eventFile = ExchangeFile(disk, start, kestro::kBoardFile);
    if (!descriptionFile || !eventFile) return 1;
    // Index 0 is what "-" sends: an event that names no element. A plain number is used as it
    // stands, and then the description file is not read at all.
    long long index = 0;
    if (args[1] != "-" && !ParseLong(args[1], index)) {
        const std::optional<std::string> bytes = ReadWhole(*descriptionFile);
        const std::optional<kestro::board::Description> d =
            bytes ? kestro::board::ParseDescription(*bytes) : std::nullopt;
        if (!d) return Fail("cannot read the board description " + descriptionFile->string());
        // Integer division picks the group by the hundreds digit: 215 / 100 is 2 and selects the
        // regulators, 401 / 100 is 4 and selects the switches. Other codes have no name table, so
        // they can be sent only with "-" or a number.
        const std::vector<std::string>* names = code / 100 == 2   ? &d->regulatorNames
                                                : code / 100 == 3 ? &d->manualNames
                                                : code / 100 == 4 ? &d->switchNames
                                                : code / 100 == 5 ? &d->gaugeNames
                                                                  : nullptr;
        // The typed tag is UTF-8 while the board's names are GBK, so it is converted once here and
        // compared in the tables' encoding.
        const std::string tag = platform::Utf8ToGbk(args[1]);
        // The comparison ignores case, and a match at position 0 becomes element 1. The loop does
        // not stop at a match, so of two equal names the later one counts.
        for (std::size_t i = 0; names != nullptr && i < names->size(); ++i)
            if (platform::EqualsNoCase((*names)[i], tag)) index = static_cast<long long>(i) + 1;
        if (index == 0)
            return Fail("no element " + std::string(args[1]) + " for code " + std::to_string(code) +
                        " on the board");
    }
    // A number typed directly has not been checked so far. This keeps the cast to int16 below from
    // changing it.
    if (index < 0 || index > 32767) return Usage("the element number is out of range");
    const kestro::board::Event event{static_cast<std::int16_t>(code),
                                     static_cast<std::int16_t>(index), value};
    if (!kestro::board::SendEvent(*eventFile, event))
        return Fail("cannot write the board's event file " + eventFile->string());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The station link

volatile std::sig_atomic_t interrupted = 0;

// Does nothing but set the flag, as little else is allowed inside a signal handler. The loops
// notice it on their next turn and do the closing themselves.
extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

// Record fields are fixed-size arrays that may be filled to the last byte without a terminator.
// strnlen stops at the terminator or at the field's size, whichever comes first, so a full field
// does not read on into the next one.
std::string Text(const char* field, std::size_t size) {
    return platform::GbkToUtf8(std::string(field, strnlen(field, size)));
}
// Takes the size from the array type, so the caller cannot pass a wrong one. It works on real
// arrays only; a pointer needs the overload above.
template <std::size_t N> std::string Text(const char (&field)[N]) {
    return Text(field, N);
}

// auto_ is tested first, so a regulator in manual shows "man" even when its cascade flag is set.
// Only with auto_ set does the flag decide between "cas" and "auto".
const char* ModeName(const kestro::RegRecord& r) {
    return r.auto_ == 0 ? "man" : r.cascade != 0 ? "cas" : "auto";
}

struct LinkOptions {
    std::string host = "127.0.0.1";
    // -1 marks a port that was not given; main accepts only 1..65535 from the command line, and
    // both RunLinkCommand and the play branch test for the missing one.
    long long port = -1;
    double timeoutSeconds = 10;
    long long count = -1; // watch: cycles, -1 = until interrupted
};

// Turns the client's callbacks into blocking steps for a command-line program. The callbacks only
// store what happened in the fields below, and Wait runs the event loop until the stored state
// meets a condition. Use it in this order: Open, then requests each followed by Wait or
// RefreshOnce, then Finish.
class Session {
public:
    // The callbacks capture `this`, so a Session must stay where it was constructed; a copied or
    // moved one would leave them pointing at the old object.
    explicit Session(const LinkOptions& options) : options_(options) {
        client_.onError = [this](const std::string& text, const std::string& caption) {
            // Only the first reported error is kept, because later ones are often consequences of
            // it. Caption and text arrive in GBK and are converted here, so error_ is ready to
            // print.
            if (error_.empty())
                error_ = platform::GbkToUtf8(caption) + ": " + platform::GbkToUtf8(text);
        };
        client_.onClosed = [this] { closed_ = true; };
        client_.onConnected = [this](int errorCode) {
            connectResult_ = errorCode;
            if (errorCode != 0) error_ = ConnectFailure(errorCode);
        };
        client_.onDownloaded = [this] { downloaded_ = true; };
        client_.onRefreshed = [this] { ++refreshes_; };
        client_.onSheet = [this](const std::string& sheet, bool) { sheet_ = sheet; };
    }

    kestro::link::StationClient& client() { return client_; }
    const std::string& error() const { return error_; }

    // Connects and, with download, waits for the whole download.
    bool Open(bool download) {
        // Set before Connect, since the client has to know by the time the connection stands
        // whether to start the download.
        client_.downloadOnConnect = download;
        if (!client_.Connect(options_.host, static_cast<std::uint16_t>(options_.port))) {
            // The client may already have reported a reason through onError; errno is used only
            // when it has not, and must be read before another call can change it.
            if (error_.empty()) error_ = ConnectFailure(errno);
            return false;
        }
        if (!Wait([this] { return connectResult_.has_value(); }, "no answer to the connect"))
            return false;
        // Wait tests its condition before the error, and a refused connection also fills
        // connectResult_. The wait above therefore succeeds in that case and the result code has
        // to be checked separately; error_ was set by the callback.
        if (*connectResult_ != 0) return false;
        return !download || Wait([this] { return downloaded_; }, "the download did not finish");
    }

    // Runs the loop until done(), an error, the end of the connection or the time-out.
    bool Wait(const std::function<bool()>& done, const char* timeoutText) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(options_.timeoutSeconds));
        // The condition is tested first on each turn, so a result that has already arrived counts
        // even if the connection closed or an error came with it. error_ is not cleared anywhere,
        // so after one failure a later Wait succeeds only when its condition already holds.
        while (!done()) {
            if (!error_.empty()) return false;
            if (closed_) {
                error_ = "the engine closed the connection";
                return false;
            }
            // Matters only once watch has installed the handlers; in the other commands the flag
            // stays 0 and an interrupt has its default effect.
            if (interrupted) {
                error_ = "interrupted";
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = timeoutText;
                return false;
            }
            // The 20 ms limit lets the loop come back to the tests above even when no data
            // arrives, so a time-out or an interrupt is noticed soon after it happens.
            loop_.RunOnce(std::chrono::milliseconds(20));
        }
        return true;
    }

    bool RefreshOnce() {
        // The count is taken before the request goes out, so a refresh that completes at any time
        // after this point is seen: from 4, the wait ends at 5. A plain flag would have to be
        // reset before each cycle.
        const int before = refreshes_;
        if (!client_.Refresh()) {
            error_ = "the refresh could not be sent";
            return false;
        }
        return Wait([&] { return refreshes_ > before; }, "the refresh did not finish");
    }

    // Waits until everything sent has left, then sends the closing message.
    bool Finish() {
        const bool flushed =
            Wait([this] { return client_.pendingSend() == 0; }, "the engine takes no data");
        // Closes even when the flush failed, so the connection is given up in either case. The
        // result tells commands that change something whether their data left; commands that only
        // print ignore it.
        client_.Close();
        return flushed;
    }

    bool closed() const { return closed_; }
    const std::optional<std::string>& sheet() const { return sheet_; }
    platform::PollLoop& loop() { return loop_; }

private:
    std::string ConnectFailure(int errorCode) const {
        // The client's own text is preferred. strerror fills in for codes it has no words for, so
        // the message does not end in an empty reason.
        std::string reason = platform::GbkToUtf8(kestro::link::ConnectErrorText(errorCode));
        if (reason.empty()) reason = std::strerror(errorCode);
        return "cannot connect to " + options_.host + ":" + std::to_string(options_.port) + ": " +
               reason;
    }

    LinkOptions options_;
    // Declared before client_, which holds on to the loop: members are built in this order and
    // destroyed in reverse, so the loop exists for the client's whole life. Do not swap the two.
    platform::PollLoop loop_;
    kestro::link::StationClient client_{loop_};
    // Empty means no failure so far. Wait treats any text here as a reason to stop.
    std::string error_;
    bool closed_ = false;
    bool downloaded_ = false;
    int refreshes_ = 0;
    // Empty until the connection attempt has an outcome, then 0 for success or an error code. The
    // optional keeps "no answer yet" apart from success.
    std::optional<int> connectResult_;
    // Empty until a sheet arrives. A sheet that is present but has no text is a different case,
    // which RunLinkCommand reports as a failure.
    std::optional<std::string> sheet_;
};

// Shows the tables as the download left them, without a refresh. The client's tables are indexed
// from 1, and index 0 is what its Find functions return for "not found", so each loop runs from 1
// up to and including the count.
void PrintTables(kestro::link::StationClient& c) {
    std::printf("regulators %d\n", c.regCount());
    for (int i = 1; i <= c.regCount(); ++i) {
        const kestro::RegRecord& r = c.regulators[static_cast<std::size_t>(i)];
        std::printf("  %3d %-11s PV=%g SV=%g MV=%g range %g..%g %s %s %s\n", i,
                    Text(r.name).c_str(), r.PV, r.SV, r.MV, r.lo, r.hi, Text(r.unit).c_str(),
                    ModeName(r), Text(r.text).c_str());
    }
    std::printf("gauges %d\n", c.gaugeCount());
    for (int i = 1; i <= c.gaugeCount(); ++i) {
        const kestro::GaugRecord& g = c.gauges[static_cast<std::size_t>(i)];
        std::printf("  %3d %-11s PV=%g range %g..%g %s %s\n", i, Text(g.name).c_str(), g.PV, g.lo,
                    g.hi, Text(g.unit).c_str(), Text(g.text).c_str());
    }
    std::printf("manuals %d\n", c.manualCount());
    for (int i = 1; i <= c.manualCount(); ++i) {
        const kestro::ManuRecord& m = c.manuals[static_cast<std::size_t>(i)];
        std::printf("  %3d %-11s value=%g\n", i, Text(m.name).c_str(), m.value);
    }
    std::printf("switches %d\n", c.switchCount());
    for (int i = 1; i <= c.switchCount(); ++i) {
        const kestro::link::LinkSwitchRecord& s = c.switches[static_cast<std::size_t>(i)];
        std::printf("  %3d %-11s %s\n", i, Text(s.name).c_str(), s.state != 0 ? "on" : "off");
    }
}

void PrintLiveValues(kestro::link::StationClient& c, long long cycle) {
    // One line an element: values in engineering units with two decimals, outputs in percent.
    std::printf("cycle %lld\n", cycle);
    for (int i = 1; i <= c.regCount(); ++i) {
        const kestro::RegRecord& r = c.regulators[static_cast<std::size_t>(i)];
        // Outputs are held as fractions and shown in percent: an MV of 0.425 prints as 42.5 %.
        // PrintTables and `get` print the raw fraction instead, which is the form `set` takes.
        std::printf("  %-11s PV %10.2f %-5s SV %10.2f  MV %6.1f %%  %s\n", Text(r.name).c_str(),
                    r.PV, Text(r.unit).c_str(), r.SV, r.MV * 100.0, ModeName(r));
    }
    for (int i = 1; i <= c.gaugeCount(); ++i) {
        const kestro::GaugRecord& g = c.gauges[static_cast<std::size_t>(i)];
        std::printf("  %-11s PV %10.2f %-5s %s\n", Text(g.name).c_str(), g.PV, Text(g.unit).c_str(),
                    Text(g.text).c_str());
    }
    for (int i = 1; i <= c.manualCount(); ++i) {
        const kestro::ManuRecord& m = c.manuals[static_cast<std::size_t>(i)];
        std::printf("  %-11s OUT %6.1f %%\n", Text(m.name).c_str(), m.value * 100.0);
    }
    for (int i = 1; i <= c.switchCount(); ++i) {
        const kestro::link::LinkSwitchRecord& s = c.switches[static_cast<std::size_t>(i)];
        std::printf("  %-11s %s\n", Text(s.name).c_str(), s.state != 0 ? "on" : "off");
    }
    // Standard output is fully buffered when it goes to a pipe or file. Without the flush a reader
    // there would get the cycles late and in lumps.
    std::fflush(stdout);
}

// TAG or TAG.FIELD; the field upper-cased, empty when absent.
struct Tag {
    std::string name; // GBK, as the tables hold it
    std::string field;
    std::string shown; // as typed
};

// Splits at the last dot, so a name may itself contain dots as long as a field follows:
// "fic101.sv" gives the name "fic101" and the field "SV", and "A.B.PV" gives "A.B" and "PV". The
// name keeps its case because the lookup is left to the client.
Tag SplitTag(std::string_view word) {
    Tag tag;
    tag.shown = std::string(word);
    const std::size_t dot = word.rfind('.');
    if (dot != std::string_view::npos) {
        for (char ch : word.substr(dot + 1))
            tag.field.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        word = word.substr(0, dot);
    }
    tag.name = platform::Utf8ToGbk(word);
    return tag;
}

// Carries out one link command from check to exit status. The checks come first, then the
// connection, then either a branch that handles the command completely or, for commands that name
// an element, the lookup and the operation at the end.
int RunLinkCommand(const LinkOptions& options, std::string_view command,
                   const std::vector<std::string_view>& args) {
    // Gives the exit status when the argument count is wrong and nullopt when it is right. The `if
    // ((bad = need(...)))` lines below assign and test in one step, hence the double parentheses.
    const auto need = [&](std::size_t n, const char* text) -> std::optional<int> {
        if (args.size() != n) return Usage(text);
        return std::nullopt;
    };
    std::optional<int> bad;

    // Checked before connecting, so that a wrong command line never reaches the engine.
    if (command == "list" || command == "watch" || command == "sheet" || command == "quit-score" ||
        command == "state") {
        if ((bad = need(0, "this command takes no arguments"))) return *bad;
    } else if (command == "get" || command == "on" || command == "off") {
        if ((bad = need(1, "this command needs TAG"))) return *bad;
    } else if (command == "set") {
        if ((bad = need(2, "set needs TAG and VALUE"))) return *bad;
    } else if (command == "mode") {
        if ((bad = need(2, "mode needs TAG and man, auto or cas"))) return *bad;
        if (args[1] != "man" && args[1] != "auto" && args[1] != "cas")
            return Usage("the mode is man, auto or cas");
    } else if (command == "cmd") {
        if ((bad = need(2, "cmd needs KIND and ARG"))) return *bad;
    } else {
        return Usage("unknown command");
    }
    float value = 0;
    if (command == "set" && !ParseFloat(args[1], value)) return Usage("VALUE must be a number");
    long long kind = 0;
    if (command == "cmd") {
        // KIND is a whole number within 16 bits, while ARG goes over the link as a float, so it is
        // parsed with ParseFloat and shares `value` with the set command.
        if (!ParseLong(args[0], kind) || kind < std::numeric_limits<std::int16_t>::min() ||
            kind > std::numeric_limits<std::int16_t>::max())
            return Usage("KIND must be a 16-bit number");
        if (!ParseFloat(args[1], value)) return Usage("ARG must be a number");
    }
    if (options.port < 1 || options.port > 65535) return Usage("--port P (1..65535) is needed");

    Session session(options);
    kestro::link::StationClient& c = session.client();
    // Only commands that print or look up elements need the tables. The four named here do
    // without, so they skip the download and its waiting time.
    const bool needsTables =
        command != "cmd" && command != "sheet" && command != "quit-score" && command != "state";
    if (!session.Open(needsTables)) return Fail(session.error());

    if (command == "list") {
        PrintTables(c);
        session.Finish();
        return 0;
    }
    if (command == "watch") {
        // Installed only after the connection stands. From here on an interrupt ends the loop in
        // order, with the closing message sent and status 0, instead of killing the process.
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        // A negative count runs until interrupted. With --count 3 the cycles 1, 2 and 3 are
        // printed with a pause before the second and the third, so the program does not idle after
        // the last one.
        for (long long cycle = 1; options.count < 0 || cycle <= options.count; ++cycle) {
            if (cycle > 1) {
                // One cycle a second, as the stations poll.
                const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                // The pause runs the event loop rather than sleeping, so the connection is still
                // served. Slices of 50 ms bound how long an interrupt waits to be seen.
                while (!interrupted && std::chrono::steady_clock::now() < next)
                    session.loop().RunOnce(std::chrono::milliseconds(50));
            }
            if (interrupted) break;
            if (!session.RefreshOnce()) {
                // An interrupt during the refresh makes RefreshOnce fail with "interrupted". For
                // watch that is the normal way to end, so it is told apart from real failures
                // here.
                if (interrupted) break;
                return Fail(session.error());
            }
            PrintLiveValues(c, cycle);
        }
        session.Finish();
        return 0;
    }
    if (command == "cmd") {
        if (!c.SendCommand(static_cast<int>(kind), value))
            return Fail("the command could not be sent");
        // Finish has to run before the process ends, or the command could still be waiting in the
        // send queue. Status 0 says that it was sent, not that the engine acted on it.
        return session.Finish() ? 0 : Fail(session.error());
    }
    if (command == "state") {
        if (!c.RequestRunState()) return Fail("the request could not be sent");
        // Waits for either outcome: a run state, or a client that is no longer busy and so has no
        // answer to expect. The second test of runState() is needed because the wait also succeeds
        // in the latter case.
        if (!session.Wait([&] { return c.runState().has_value() || !c.busy(); },
                          "the engine sent no run state") ||
            !c.runState())
            return Fail("the engine does not tell its run state");
        const kestro::link::RunStateRecord& r = *c.runState();
        std::string faults;
        // Starts at 2 because, as the help has it, argument 1 of cmd 5 clears the faults. If 3 and
        // 7 are running the list reads "3,7".
        for (int n = 2; n <= kestro::command::kMaxFault; ++n)
            if (r.FaultRunning(n)) faults += (faults.empty() ? "" : ",") + std::to_string(n);
        // The time is handed over in hours, so 7200 simulated seconds go in as 2. An empty fault
        // list prints as "-", which keeps the number of words on the line constant for scripts
        // that split it.
        std::printf("time %s speed %d frozen %d paused %d scored %d faults %s\n",
                    kestro::link::ClockText(r.simSeconds / 3600).c_str(), r.speedLevel, r.frozen,
                    r.paused, r.scored, faults.empty() ? "-" : faults.c_str());
        std::fflush(stdout);
        session.Finish();
        return 0;
    }
    if (command == "sheet" || command == "quit-score") {
        const bool quit = command == "quit-score";
        // Both requests are answered through the same onSheet callback, so one wait serves them;
        // they differ in what the engine does afterwards.
        if (!(quit ? c.ScoreAndQuit() : c.RequestScoreSheet()))
            return Fail("the request could not be sent");
        if (!session.Wait([&] { return session.sheet().has_value(); },
                          quit ? "the engine sent no score sheet"
                               : "the engine sent no score sheet (it answers only once it has "
                                 "scored: kestro-ctl cmd 6 2)"))
            return Fail(session.error());
        // An empty sheet is an answer, so the wait above succeeded; it means that the engine had
        // nothing to deliver and must not pass as a successful, blank printout.
        if (session.sheet()->empty())
            return Fail("the engine has no score sheet to give: it could not write or read its "
                        "sheet file (the engine says which)");
        const std::string text = platform::GbkToUtf8(*session.sheet());
        // Written by length, not as a format string, so percent signs in the sheet come out
        // unchanged. For quit-score this happens before the wait for the engine's end, so the
        // sheet is already out if that wait fails.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        if (!quit) {
            session.Finish();
            return 0;
        }
        // The engine ends after the sheet: its closing message tells that it does.
        if (!session.Wait([&] { return session.closed(); }, "the engine did not end") &&
            !session.closed())
            return Fail(session.error());
        return 0;
    }

    const Tag tag = SplitTag(args[0]);
    // The lookups run in a fixed order and each is skipped once an earlier one has hit, so at most
    // one of the four indexes is non-zero. A name that occurs in two tables means the regulator
    // before the gauge, the gauge before the manual operator, and that before the switch.
    const int reg = c.FindRegulator(tag.name);
    const int gauge = reg == 0 ? c.FindGauge(tag.name) : 0;
    const int manual = reg == 0 && gauge == 0 ? c.FindManual(tag.name) : 0;
    const int sw = reg == 0 && gauge == 0 && manual == 0 ? c.FindSwitch(tag.name) : 0;
    const std::string& name = tag.shown;
    if (reg == 0 && gauge == 0 && manual == 0 && sw == 0)
        return Fail("no element " + std::string(args[0]));
    // True when no field was typed. A bare regulator tag reads its PV with get, but set refuses
    // it, because SV and MV are both possible targets.
    const bool plain = tag.field.empty();

    if (command == "get") {
        float shown = 0;
        // The values come from the download made on connecting, so no refresh is needed. An SV or
        // MV asked of a gauge falls through to the failure at the end instead of yielding its PV.
        if (reg != 0 && (plain || tag.field == "PV" || tag.field == "SV" || tag.field == "MV")) {
            const kestro::RegRecord& r = c.regulators[static_cast<std::size_t>(reg)];
            shown = tag.field == "SV" ? r.SV : tag.field == "MV" ? r.MV : r.PV;
        } else if (gauge != 0 && (plain || tag.field == "PV")) {
            shown = c.gauges[static_cast<std::size_t>(gauge)].PV;
        } else if (manual != 0 && plain) {
            shown = c.manuals[static_cast<std::size_t>(manual)].value;
        } else if (sw != 0 && plain) {
            shown = c.switches[static_cast<std::size_t>(sw)].state;
        } else {
            return Fail(name + ": no such value");
        }
        std::printf("%g\n", shown);
        session.Finish();
        return 0;
    }

    bool sent = false;
    if (command == "set") {
        if (reg != 0 && tag.field == "SV") {
            const kestro::RegRecord& r = c.regulators[static_cast<std::size_t>(reg)];
            // The range ends are put in order first, so a regulator whose table gives 100..0
            // accepts the values from 0 to 100.
            const float lo = std::min(r.lo, r.hi);
            const float hi = std::max(r.lo, r.hi);
            // Written as a negated "within" test, so that a comparison with a NaN limit, which is
            // false, also leads to refusal.
            if (!(value >= lo && value <= hi)) {
                char range[64];
                std::snprintf(range, sizeof range, "%g..%g", lo, hi);
                return Fail(name + ": the set value must lie within " + range);
            }
            sent = c.SetRegSV(reg, value);
        } else if (reg != 0 && tag.field == "MV") {
            // MV is a fraction here: half open is 0.5, and 50 is refused although watch shows the
            // same output as 50.0 %.
            if (!(value >= 0.0f && value <= 1.0f)) return Fail(name + ": MV must lie within 0..1");
            // auto_ is also set in cascade, so both modes are refused. The mode is the one
            // downloaded at the start of this call; an earlier `mode TAG man` must have taken
            // effect before then.
            if (c.regulators[static_cast<std::size_t>(reg)].auto_ != 0)
                return Fail(name + ": the regulator is not in manual; MV is its own");
            sent = c.SetRegMV(reg, value);
        } else if (manual != 0 && plain) {
            if (!(value >= 0.0f && value <= 1.0f))
                return Fail(name + ": the value must lie within 0..1");
            sent = c.SetManual(manual, value);
        } else {
            return Fail(name + ": cannot be set (TAG.SV or TAG.MV of a regulator, TAG of a "
                               "manual operator)");
        }
    } else if (command == "mode") {
        if (reg == 0 || !plain) return Fail(name + " is no regulator");
        // The mode word was checked before connecting, so whatever is neither "man" nor "auto" can
        // only be "cas" here.
        const kestro::link::RegMode mode = args[1] == "man"    ? kestro::link::RegMode::Manual
                                           : args[1] == "auto" ? kestro::link::RegMode::Automatic
                                                               : kestro::link::RegMode::Cascade;
        sent = c.SetRegMode(reg, mode);
    } else { // on, off
        if (sw == 0 || !plain) return Fail(name + " is no switch");
        sent = c.SetSwitch(sw, command == "on");
    }
    // Each branch above either set `sent` or returned, so this covers all the operations. As with
    // cmd, the status then depends on whether the data left.
    if (!sent) return Fail("the operation could not be sent");
    return session.Finish() ? 0 : Fail(session.error());
}

} // namespace

// Sorts the arguments into options and words, then picks the way to the engine: its window, the
// command file, the board files or the station link. Options may stand before, between or after
// the words.
int main(int argc, char** argv) {
    std::string disk;
    std::filesystem::path start;
    LinkOptions link;
    // The views point into argv, which lives as long as the program, so nothing has to be copied.
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        const bool takesValue = arg == "--disk" || arg == "--model" || arg == "--host" ||
                                arg == "--port" || arg == "--timeout" || arg == "--count";
        if (takesValue) {
            if (i + 1 >= argc) return Usage("an option lacks its value");
            // The next word is taken as the value whatever it looks like, and ++i keeps the loop
            // from reading it again as an argument of its own.
            const std::string_view value = argv[++i];
            if (arg == "--disk") {
                disk = value;
            } else if (arg == "--model") {
                start = value;
            } else if (arg == "--host") {
                link.host = value;
            } else if (arg == "--port") {
                if (!ParseLong(value, link.port) || link.port < 1 || link.port > 65535)
                    return Usage("--port takes a number 1..65535");
            } else if (arg == "--timeout") {
                float seconds = 0;
                if (!ParseFloat(value, seconds) || seconds <= 0)
                    return Usage("--timeout takes a positive number of seconds");
                link.timeoutSeconds = seconds;
            } else {
                if (!ParseLong(value, link.count) || link.count < 1)
                    return Usage("--count takes a positive number");
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage("unknown option");
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) return Usage("no command given");
    const std::string_view command = words[0];
    // Everything after the command word. Safe for an empty remainder, since `words` holds at least
    // one entry here.
    const std::vector<std::string_view> rest(words.begin() + 1, words.end());

    if (command == "close") {
        if (!rest.empty()) return Usage("close takes no arguments");
        // A false result is read as no engine window having been there to take the command.
        if (!platform::SendWindowCommand(kestro::window_class::kEngine, "close")) {
            std::fputs("kestro-ctl: no engine runs\n", stderr);
            return 1;
        }
        return 0;
    }
    if (command == "running") {
        if (!rest.empty()) return Usage("running takes no arguments");
        // The answer is the exit status alone; nothing is printed, so that scripts can test it
        // directly.
        return platform::WindowClassExists(kestro::window_class::kEngine) ? 0 : 1;
    }
    if (command == "command") {
        if (rest.size() != 2) return Usage("command needs KIND and ARG");
        long long kind = 0;
        long long argument = 0;
        // Parsed into 64 bits and then compared with the width of the record's fields. Without
        // this a KIND of 40000 would be written as -25536 after the cast in SendCommand.
        if (!ParseLong(rest[0], kind) || kind < std::numeric_limits<std::int16_t>::min() ||
            kind > std::numeric_limits<std::int16_t>::max())
            return Usage("KIND must be a 16-bit number");
        if (!ParseLong(rest[1], argument) || argument < std::numeric_limits<std::int32_t>::min() ||
            argument > std::numeric_limits<std::int32_t>::max())
            return Usage("ARG must be a 32-bit number");
        // The defaults are worked out only in the branches that use the files, so the link and
        // window commands do not search for a RAM disk.
        if (disk.empty()) disk = DefaultDisk();
        if (start.empty()) start = std::filesystem::current_path();
        return SendCommand(disk, start, kind, argument);
    }
    if (command == "board") {
        if (disk.empty()) disk = DefaultDisk();
        if (start.empty()) start = std::filesystem::current_path();
        if (rest.size() == 1 && rest[0] == "show") return BoardShow(disk, start);
        if (!rest.empty() && rest[0] == "send")
            return BoardSend(disk, start,
                             std::vector<std::string_view>(rest.begin() + 1, rest.end()));
        return Usage("board show | board send CODE TAG VALUE");
    }
    // The count stays -1 unless the option was given, and the parser lets only positive numbers
    // through, so a value above 0 means that --count was typed.
    if (link.count > 0 && command != "watch") return Usage("--count belongs to watch");
    if (command == "play") {
        if (rest.size() != 1) return Usage("play needs FILE");
        // play does not go through RunLinkCommand, so the missing port has to be caught here as
        // well.
        if (link.port < 1) return Usage("--port P (1..65535) is needed");
        return kestro::play::PlayOverLink(std::filesystem::path(rest[0]), link.host,
                                          static_cast<int>(link.port), link.timeoutSeconds);
    }
    return RunLinkCommand(link, command, rest);
}
