/*
 * Turns an operation script into a list of commands and plays that list against an Executor, here
 * one that talks to the engine over the station link. Parse checks the whole script before
 * anything is played, Play walks the finished list, and LinkExecutor sends the operations, reads
 * values back and lets time pass. PlayOverLink joins these steps and turns the outcome into an
 * exit status. LinkExecutor must be opened before it is used; its callbacks record what happened
 * in fields, and its waits run loop_ while watching those fields and a deadline.
 */
#include "ctl/play.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/text.h"

namespace kestro::play {

namespace {

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A finite number that is the whole word.
bool FiniteNumber(std::string_view word, double& out) {
    // The copy supplies the terminating NUL that strtod needs and a string_view does not promise.
    const std::string text(word);
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // "12x" stops strtod at the x, "abc" stops it at the start, and "inf" or "1e400" give no
    // finite value, so all four are refused. out is written even then; callers may use it only
    // after true.
    return !text.empty() && *end == '\0' && std::isfinite(out);
}

// An integer that is the whole word.
bool WholeNumber(std::string_view word, int& out) {
    const std::string text(word);
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number fail.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // long can be wider than int, so the range is tested before the narrowing cast. On failure out
    // keeps its old value.
    if (text.empty() || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Only the first character counts: "#x" opens a comment while "P#1" is an ordinary word. A tag
// that begins with either sign can therefore not be named in a script.
bool IsCommentWord(std::string_view w) {
    return !w.empty() && (w.front() == '#' || w.front() == '/');
}

std::string Upper(std::string_view w) {
    std::string s(w);
    // toupper is undefined for negative arguments, which bytes above 0x7F would be where char is
    // signed; hence the cast.
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// TAG or TAG.FIELD into the command; the field upper-cased.
void SplitTag(std::string_view word, Command& c) {
    // The last dot divides the word, so a tag may itself contain dots: "A.B.sv" becomes tag "A.B"
    // and field "SV".
    const std::size_t dot = word.rfind('.');
    if (dot == std::string_view::npos) {
        c.tag = std::string(word);
        c.field.clear();
        return;
    }
    c.tag = std::string(word.substr(0, dot));
    c.field = Upper(word.substr(dot + 1));
}

// Reads byte by byte up to each newline, cuts the line into words and fills one Command per line
// that has any. The first bad line throws, so the caller gets either the whole script or nothing.
std::vector<Command> Parse(std::FILE* f, const std::string& displayName) {
    std::vector<Command> commands;
    std::string line;
    int lineNumber = 0;
    for (;;) {
        line.clear();
        int ch;
        while ((ch = std::fgetc(f)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
        // A last line without a newline still holds text when EOF comes and is parsed as usual;
        // the next round then finds EOF with an empty line and ends.
        if (ch == EOF && line.empty()) break;
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the file.
        ++lineNumber;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        {
            // The words up to the first that begins a comment.
            std::vector<std::string_view> w;
            // The words are views into line and hold only until line is cleared for the next
            // round; whatever must last is copied into c. Cutting at single bytes cannot split a
            // GBK character, because its second byte is 0x40 or above, beyond space, tab and dot.
            const std::string_view rest(line);
            std::size_t at = 0;
            while (at < rest.size()) {
                while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
                std::size_t end = at;
                while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
                if (end == at) break;
                const std::string_view word = rest.substr(at, end - at);
                if (IsCommentWord(word)) break;
                w.push_back(word);
                at = end;
            }
            if (w.empty()) continue;
            Command c;
            // Line and text are filled in first because fail reads both through its reference to c
            // for every message below.
            c.line = lineNumber;
            c.text = line;
            const auto fail = [&](const std::string& what) -> std::runtime_error {
                return std::runtime_error(displayName + ":" + std::to_string(c.line) + ": " + what +
                                          " (" + platform::GbkToUtf8(c.text) + ")");
            };
            const auto number = [&](std::string_view word, const char* what) {
                double v = 0;
                if (!FiniteNumber(word, v)) throw fail(std::string(what) + " is no number");
                return v;
            };
            const std::string verb = std::string(w[0]);
            const std::size_t n = w.size();
            if (verb == "on" || verb == "off") {
                if (n != 2) throw fail(verb + " needs TAG");
                c.op = verb == "on" ? Op::On : Op::Off;
                SplitTag(w[1], c);
                if (!c.field.empty()) throw fail("a switch has no field");
            } else if (verb == "set") {
                if (n != 3) throw fail("set needs TAG and VALUE");
                SplitTag(w[1], c);
                // The field chooses the operation, and SplitTag has already upper-cased it: "set
                // FIC2.sv 50" becomes SetSV with value 50, and "set HV1 0.7" has no field and
                // becomes SetManual.
                if (c.field == "SV")
                    c.op = Op::SetSV;
                else if (c.field == "MV")
                    c.op = Op::SetMV;
                else if (c.field.empty())
                    c.op = Op::SetManual;
                else
                    throw fail("set takes TAG.SV, TAG.MV or TAG");
                c.value = number(w[2], "VALUE");
            } else if (verb == "mode") {
                if (n != 3) throw fail("mode needs TAG and man, auto or cas");
                if (w[2] != "man" && w[2] != "auto" && w[2] != "cas")
                    throw fail("the mode is man, auto or cas");
                c.op = Op::Mode;
                SplitTag(w[1], c);
                if (!c.field.empty()) throw fail("mode takes a plain TAG");
                c.mode = std::string(w[2]);
            } else if (verb == "cmd") {
                if (n != 3) throw fail("cmd needs KIND and ARG");
                c.op = Op::Command;
                int kind = 0;
                // DocExecutor narrows the kind to 16 bits, where 70000 would turn into 4464; it is
                // refused here instead.
                if (!WholeNumber(w[1], kind) || kind < -32768 || kind > 32767)
                    throw fail("KIND must be a 16-bit number");
                c.kind = kind;
                c.value = number(w[2], "ARG");
            } else if (verb == "wait") {
                // The number of words decides the form. "wait 5" has two, "wait TI1 > 300" has
                // four and takes the default limit, and a fifth word replaces that limit. The sign
                // must stand alone: "wait TI1>300" has two words and fails because "TI1>300" is no
                // number.
                if (n == 2) {
                    c.op = Op::Wait;
                    c.minutes = number(w[1], "MINUTES");
                    if (c.minutes < 0) throw fail("MINUTES must not be negative");
                } else if (n == 4 || n == 5) {
                    c.op = Op::WaitUntil;
                    SplitTag(w[1], c);
                    if (!c.field.empty() && c.field != "PV" && c.field != "MV")
                        throw fail("wait reads TAG, TAG.PV or TAG.MV");
                    if (w[2] != ">" && w[2] != "<") throw fail("the comparison is > or <");
                    c.above = w[2] == ">";
                    c.value = number(w[3], "VALUE");
                    c.minutes = n == 5 ? number(w[4], "MINUTES") : kDefaultWaitLimit;
                    // Zero is allowed and still gives one check, since Play reads the value before
                    // it looks at the time waited.
                    if (c.minutes < 0) throw fail("MINUTES must not be negative");
                } else {
                    throw fail("wait needs MINUTES or TAG >|< VALUE [MINUTES]");
                }
            } else {
                throw fail("unknown command " + platform::GbkToUtf8(verb));
            }
            commands.push_back(std::move(c));
        }
    }
    return commands;
}

// Both comparisons are strict: a value equal to the limit has not passed it, so "wait TI1 > 300"
// goes on at exactly 300.
bool Passed(const Command& c, double v) {
    return c.above ? v > c.value : v < c.value;
}

} // namespace

std::vector<Command> ParseText(std::string_view text, const std::string& displayName) {
    std::string copy(text);
    // fmemopen may refuse a buffer of size zero, so an empty script is read from an empty
    // temporary file and gives no commands. The stream reads straight from copy, which is declared
    // first so that it outlives f.
    File f(copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "r"));
    if (!f) throw std::runtime_error(displayName + ": cannot be read");
    return Parse(f.get(), displayName);
}

std::vector<Command> ParseFile(const std::filesystem::path& file) {
    // The handle owns the stream, so the file is closed even when Parse throws on a bad line.
    File f(std::fopen(file.c_str(), "r"));
    if (!f) throw std::runtime_error(file.string() + ": cannot be opened");
    return Parse(f.get(), file.string());
}

// Handles the two kinds of wait itself and hands every other command to Operate. Each error begins
// with "line N: ", and PlayOverLink relies on that first colon when it replaces the reason.
PlayResult Play(const std::vector<Command>& commands, Executor& executor,
                const std::function<void(const Command&)>& echo) {
    PlayResult result;
    for (const Command& c : commands) {
        if (echo) echo(c);
        const std::string where = "line " + std::to_string(c.line) + ": ";
        if (c.op == Op::Wait) {
            double left = c.minutes;
            // The small threshold ends the wait when only a rounding remainder is left. Without it
            // one more Advance would follow, and DocExecutor runs at least one full tick for any
            // request.
            while (left > 1e-9) {
                const double passed = executor.Advance(left);
                // Written as a negation so that a NaN stops the script as well as zero or a
                // negative time; otherwise the loop might never end.
                if (!(passed > 0)) {
                    result.error = where + "the simulated time does not advance";
                    return result;
                }
                // Advance may pass more or less than was asked. The true amount is subtracted, so
                // a short step is asked for again and an overshoot makes left negative and ends
                // the wait.
                left -= passed;
                result.simulatedMinutes += passed;
            }
            continue;
        }
        if (c.op == Op::WaitUntil) {
            // Checked every simulated 6 s (at most 50 checks a simulated minute's worth).
            constexpr double kCheck = 0.1; // simulated minutes
            double waited = 0;
            for (;;) {
                double v = 0;
                // The value is read before the time is compared, so it is also looked at once more
                // after the last step, and a condition met just at the limit counts as met.
                if (std::string e = executor.Read(c, v); !e.empty()) {
                    result.error = where + e;
                    return result;
                }
                if (Passed(c, v)) break;
                // Giving up only notes the line; the break leaves this inner loop and the script
                // goes on with the next command.
                if (waited >= c.minutes) {
                    result.gaveUp.push_back(c.line);
                    break;
                }
                // The last step is cut to what remains of the limit: with 0.25 minutes the
                // requests are 0.1, 0.1 and 0.05, if each passes exactly what was asked.
                const double passed = executor.Advance(std::min(kCheck, c.minutes - waited));
                if (!(passed > 0)) {
                    result.error = where + "the simulated time does not advance";
                    return result;
                }
                waited += passed;
                result.simulatedMinutes += passed;
            }
            continue;
        }
        if (std::string e = executor.Operate(c); !e.empty()) {
            result.error = where + e;
            return result;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Over the station link

namespace {

// Simulated seconds per real second of the speed levels 2..8; level 1 (as fast as possible) has
// no rate the station knows: a timed wait then lasts at least its simulated minutes.
double SpeedFactor(int level) {
    static constexpr double kFactors[] = {32, 32, 16, 8, 4, 2, 1, 0.5};
    // Level 3 picks index 2, a factor of 16, and level 7 gives 1, real time. Any level outside
    // 1..8 is also treated as real time, which keeps the index within the table.
    return level >= 1 && level <= 8 ? kFactors[level - 1] : 1.0;
}

class LinkExecutor : public Executor {
public:
    LinkExecutor(std::string host, int port, double timeoutSeconds)
        : host_(std::move(host)), port_(port), timeout_(timeoutSeconds) {
        // The callbacks capture this, so the object must stay at the address where it was built.
        client_.onError = [this](const std::string& text, const std::string& caption) {
            // Only the first error is kept, since later ones are often mere consequences of it.
            if (error_.empty())
                error_ = platform::GbkToUtf8(caption) + ": " + platform::GbkToUtf8(text);
        };
        client_.onClosed = [this] { closed_ = true; };
        client_.onConnected = [this](int code) {
            connected_ = code;
            if (code != 0) error_ = "cannot connect to " + host_ + ":" + std::to_string(port_);
        };
        client_.onDownloaded = [this] { downloaded_ = true; };
        client_.onRefreshed = [this] { ++refreshes_; };
        client_.onRunState = [this](const link::RunStateRecord&) { ++runStates_; };
    }

    std::string Open() {
        if (!client_.Connect(host_, static_cast<std::uint16_t>(port_)))
            return error_.empty() ? "cannot connect to " + host_ + ":" + std::to_string(port_)
                                  : error_;
        // Both ways to fail leave a text in error_: Wait sets one on a time-out or a closed link,
        // and onConnected sets one for a code other than 0.
        if (!Wait([this] { return connected_.has_value(); }) || *connected_ != 0) return error_;
        // Operations look their tags up in the client's tables, so Open does not succeed before
        // the download has been reported.
        if (!Wait([this] { return downloaded_; })) return error_;
        return "";
    }

    std::string Operate(const Command& c) override {
        const std::string shown = platform::GbkToUtf8(c.tag);
        bool sent = false;
        if (c.op == Op::Command) {
            sent = client_.SendCommand(c.kind, static_cast<float>(c.value));
            // Kept for the fallback in Advance: after "cmd 1 3" a real second counts as 16
            // simulated ones.
            if (c.kind == 1) speedLevel_ = static_cast<int>(c.value);
            return sent ? Flush() : "the command could not be sent";
        }
        // An index of 0 means not found. Each table is searched only when the ones before it had
        // no match, so at most one of the four is non-zero and a tag present in two tables belongs
        // to the earlier one.
        const int reg = client_.FindRegulator(c.tag);
        const int gauge = reg == 0 ? client_.FindGauge(c.tag) : 0;
        const int manual = reg == 0 && gauge == 0 ? client_.FindManual(c.tag) : 0;
        const int sw = reg == 0 && gauge == 0 && manual == 0 ? client_.FindSwitch(c.tag) : 0;
        if (reg == 0 && gauge == 0 && manual == 0 && sw == 0) return "no element " + shown;
        const float value = static_cast<float>(c.value);
        switch (c.op) {
        case Op::On:
        case Op::Off:
            if (sw == 0) return shown + " is no switch";
            sent = client_.SetSwitch(sw, c.op == Op::On);
            break;
        case Op::SetSV: {
            if (reg == 0) return shown + ": cannot be set";
            const RegRecord& r = client_.regulators[static_cast<std::size_t>(reg)];
            // lo and hi may stand in either order, so min and max sort them first. The negated
            // test also refuses a NaN.
            if (!(value >= std::min(r.lo, r.hi) && value <= std::max(r.lo, r.hi)))
                return shown + ": the set value must lie within its range";
            sent = client_.SetRegSV(reg, value);
            break;
        }
        case Op::SetMV:
            if (reg == 0) return shown + ": cannot be set";
            if (!(value >= 0.0f && value <= 1.0f)) return shown + ": MV must lie within 0..1";
            // The output can be set by hand only in manual. The flag comes from the client's own
            // table, so the refusal costs no round trip to the engine.
            if (client_.regulators[static_cast<std::size_t>(reg)].auto_ != 0)
                return shown + ": the regulator is not in manual; MV is its own";
            sent = client_.SetRegMV(reg, value);
            break;
        case Op::SetManual:
            if (manual == 0) return shown + ": cannot be set";
            if (!(value >= 0.0f && value <= 1.0f))
                return shown + ": the value must lie within 0..1";
            sent = client_.SetManual(manual, value);
            break;
        case Op::Mode:
            if (reg == 0) return shown + " is no regulator";
            if (c.mode == "cas" && !CanCascade(client_.regulators[static_cast<std::size_t>(reg)]))
                return shown + " has no cascade master: cas refused";
            sent = client_.SetRegMode(reg, c.mode == "man"    ? link::RegMode::Manual
                                           : c.mode == "auto" ? link::RegMode::Automatic
                                                              : link::RegMode::Cascade);
            break;
        default:
            return "not an operation";
        }
        return sent ? Flush() : "the operation could not be sent";
    }

    std::string Read(const Command& c, double& out) override {
        // The count is taken before the request, so only a refresh reported after this point ends
        // the wait and older values are not taken for the answer.
        const int before = refreshes_;
        if (!client_.Refresh()) return "the refresh could not be sent";
        if (!Wait([&] { return refreshes_ > before; })) return error_;
        const bool plain = c.field.empty();
        // A regulator's tag settles the matter here: MV gives the output and any other field, or
        // none, gives PV. The later tables accept only the fields they have, so "TI1.MV" on a
        // gauge runs through to the error.
        if (const int reg = client_.FindRegulator(c.tag)) {
            const RegRecord& r = client_.regulators[static_cast<std::size_t>(reg)];
            out = c.field == "MV" ? r.MV : r.PV;
        } else if (const int g = client_.FindGauge(c.tag); g != 0 && (plain || c.field == "PV")) {
            out = client_.gauges[static_cast<std::size_t>(g)].PV;
        } else if (const int k = client_.FindManual(c.tag); k != 0 && plain) {
            out = client_.manuals[static_cast<std::size_t>(k)].value;
        } else if (const int s = client_.FindSwitch(c.tag); s != 0 && plain) {
            out = client_.switches[static_cast<std::size_t>(s)].state;
        } else {
            return platform::GbkToUtf8(c.tag) + ": no such value";
        }
        return "";
    }

    double Advance(double minutes) override {
        // This tests whether there is an answer, not whether it is zero. An engine that tells its
        // time but stands still returns 0 here, and Play then stops instead of falling back to an
        // estimate.
        if (const std::optional<double> passed = AdvanceOnEngineTime(minutes)) return *passed;
        // An engine that does not tell its time: at most half a real second at a time, so that
        // conditions are checked often, at the rate of the speed level chosen.
        const double factor = SpeedFactor(speedLevel_);
        // At level 7 a request for 0.1 minutes would take 6 real seconds, is cut to 0.5 and
        // returns about 0.0083 minutes; Play then asks for the rest.
        const double realSeconds = std::min(minutes * 60 / factor, 0.5);
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(realSeconds));
        while (std::chrono::steady_clock::now() < end && !closed_)
            loop_.RunOnce(std::chrono::milliseconds(20));
        // Zero makes Play stop, and PlayOverLink then names the closed connection as the reason.
        if (closed_) return 0;
        return realSeconds * factor / 60;
    }

    bool closed() const { return closed_; }

    void Close() {
        // Operations still queued are sent before the link is closed. The result is ignored on
        // purpose of order: the link is closed even if the wait fails.
        Wait([this] { return client_.pendingSend() == 0; });
        client_.Close();
    }

private:
    // Waits until the engine's own simulated time has moved on by `minutes` (asked of it over
    // and over: at the fastest speed no rate is known, and a real-time estimate would let a wait
    // run on for many simulated minutes); the minutes that passed, fewer when the engine stood
    // still for the time limit. Nothing when the engine does not tell its run state.
    std::optional<double> AdvanceOnEngineTime(double minutes) {
        const std::optional<double> start = SimulatedSeconds();
        if (!start) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(timeout_));
        for (;;) {
            const std::optional<double> now = SimulatedSeconds();
            if (!now) return std::nullopt;
            const double passed = (*now - *start) / 60;
            // May return more than asked, or less once the time limit is reached. With a 5 s limit
            // at real time, a request for 10 minutes returns about 0.083 after 5 s, and Play asks
            // again for the remainder.
            if (passed >= minutes || std::chrono::steady_clock::now() >= deadline) return passed;
            loop_.RunOnce(std::chrono::milliseconds(2));
        }
    }

    // The engine's simulated time, s, from a fresh run state; nothing when it gives none.
    std::optional<double> SimulatedSeconds() {
        // Counting answers instead of setting a flag lets every call tell its own answer from
        // earlier ones without a reset.
        const int before = runStates_;
        if (closed_ || !client_.RequestRunState()) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(link::kRunStateWaitMs + 500);
        while (runStates_ == before) {
            // An earlier error also ends the wait, and the caller then falls back to estimating by
            // real time.
            if (closed_ || !error_.empty() || std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            loop_.RunOnce(std::chrono::milliseconds(2));
        }
        return client_.runState() ? std::optional<double>(client_.runState()->simSeconds)
                                  : std::nullopt;
    }

    std::string Flush() {
        // Success means that nothing is left in the send queue, not that the engine has acted on
        // the operation.
        return Wait([this] { return client_.pendingSend() == 0; }) ? "" : error_;
    }

    bool Wait(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(timeout_));
        // The condition is tested first, so something already done counts as success even after an
        // error or a close. Because error_ is never cleared, every later wait that is not already
        // satisfied fails at once with the first reason.
        while (!done()) {
            if (!error_.empty()) return false;
            if (closed_) {
                error_ = "the engine closed the connection";
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = "no answer from the engine";
                return false;
            }
            loop_.RunOnce(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string host_;
    int port_;
    double timeout_;
    // Must be declared before client_, which is built from it and, as members are destroyed in
    // reverse order, is also destroyed before it.
    platform::PollLoop loop_;
    link::StationClient client_{loop_};
    std::string error_;
    bool closed_ = false;
    bool downloaded_ = false;
    int refreshes_ = 0;
    int runStates_ = 0;  // run-state answers received
    int speedLevel_ = 7; // the engine starts at real time
    // Empty until onConnected has run, which tells "no answer yet" from the success code 0.
    std::optional<int> connected_;
};

} // namespace

int PlayOverLink(const std::filesystem::path& file, const std::string& host, int port,
                 double timeoutSeconds) {
    std::vector<Command> commands;
    try {
        // The script is parsed before any connection is made, so a bad line ends with status 2 and
        // the engine sees nothing of it.
        commands = ParseFile(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestro-ctl: %s\n", e.what());
        return 2;
    }
    LinkExecutor executor(host, port, timeoutSeconds);
    if (std::string e = executor.Open(); !e.empty()) {
        std::fprintf(stderr, "kestro-ctl: %s\n", e.c_str());
        return 1;
    }
    const PlayResult result = Play(commands, executor, [](const Command& c) {
        std::printf("-- %s\n", platform::GbkToUtf8(c.text).c_str());
        std::fflush(stdout);
    });
    executor.Close();
    for (int line : result.gaveUp)
        std::fprintf(stderr, "kestro-ctl: %s:%d: the wait gave up\n", file.c_str(), line);
    if (!result.error.empty()) {
        const std::string why = executor.closed() ? result.error.substr(0, result.error.find(':')) +
                                                        ": the engine closed the connection"
                                                  : result.error;
        std::fprintf(stderr, "kestro-ctl: %s: %s\n", file.c_str(), why.c_str());
        return 1;
    }
    return result.gaveUp.empty() ? 0 : 1;
}

} // namespace kestro::play
