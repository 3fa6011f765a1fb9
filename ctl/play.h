#pragma once
// The operation script of an exercise ("startup.ctl" in its model folder, GBK like the other
// model files): one command a line in the words of kestro-ctl, played against the engine over
// the station link (kestro-ctl play FILE) or in-process against a document (tests).
//
//   on TAG | off TAG                         a switch
//   set TAG.SV V | set TAG.MV V | set TAG V  a regulator's set value or output, a manual value
//   mode TAG man|auto|cas                    a regulator's mode
//   cmd KIND ARG                             an engine command (1 N speed, 5 N fault, ...)
//   wait MINUTES                             let MINUTES simulated minutes pass
//   wait TAG[.PV|.MV] >|< VALUE [MINUTES]    until the value passes the limit, giving up after
//                                            MINUTES simulated minutes (default 60)
//
// Lines whose first word begins with "#" or "/" are comments, and so is the rest of a line from
// such a word on. The operations follow exactly the rules of the same kestro-ctl commands.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {
class CKestroDoc;
}

namespace kestro::play {

enum class Op { On, Off, SetSV, SetMV, SetManual, Mode, Command, Wait, WaitUntil };

struct Command {
    Op op = Op::Wait;
    int line = 0;       // line number in the file, from 1
    std::string tag;    // GBK element name as written, without its field
    std::string field;  // "PV", "MV" or "" for WaitUntil
    std::string mode;   // "man", "auto" or "cas"
    double value = 0;   // set value, output, manual value, limit or command argument
    int kind = 0;       // command kind
    bool above = true;  // WaitUntil: true for ">", false for "<"
    double minutes = 0; // Wait: the time; WaitUntil: the time-out; simulated minutes
    std::string text;   // the line as written (GBK), for the echo
};

// Default time-out of a conditional wait, simulated minutes.
constexpr double kDefaultWaitLimit = 60;

// Reads a script; throws std::runtime_error "FILE:LINE: what is wrong" (UTF-8) on the first
// bad line, naming the file (displayName) and the line.
std::vector<Command> ParseText(std::string_view text, const std::string& displayName);
std::vector<Command> ParseFile(const std::filesystem::path& file);

// Where a script acts. Each call returns "" on success or the reason it failed (UTF-8).
class Executor {
public:
    virtual ~Executor() = default;
    virtual std::string Operate(const Command& c) = 0;
    // The value of TAG[.PV|.MV] into out: a regulator's PV or MV, a gauge's PV, a manual
    // operator's value, a switch's state.
    virtual std::string Read(const Command& c, double& out) = 0;
    // Lets about `minutes` simulated minutes pass; returns the simulated minutes that passed.
    virtual double Advance(double minutes) = 0;
};

struct PlayResult {
    std::string error;           // "" when every command was carried out
    std::vector<int> gaveUp;     // lines of the conditional waits that timed out
    double simulatedMinutes = 0; // passed while waiting
};

// Plays the commands in order; stops at the first operation that fails. A conditional wait that
// times out is noted and the script goes on. echo, when set, sees each command before it acts.
PlayResult Play(const std::vector<Command>& commands, Executor& executor,
                const std::function<void(const Command&)>& echo = {});

// The executor over a document in this process: operations change the element tables as the
// station server does, engine commands go through the document's command file, time passes
// by ticks of the run loop (afterTick, when set, runs after each).
class DocExecutor : public Executor {
public:
    explicit DocExecutor(CKestroDoc& doc) : doc_(doc) {}
    std::string Operate(const Command& c) override;
    std::string Read(const Command& c, double& out) override;
    double Advance(double minutes) override;
    std::function<void()> afterTick;

private:
    CKestroDoc& doc_;
};

// kestro-ctl play FILE: connects to the engine on host:port and plays the file, echoing each
// line. Returns the exit status of kestro-ctl (0 done, 1 a failure or a wait that gave up, 2 a
// bad file).
int PlayOverLink(const std::filesystem::path& file, const std::string& host, int port,
                 double timeoutSeconds);

} // namespace kestro::play
