// kestro-class: one teacher action on every trainee station of a class, for scripts (no
// display needed). A line per seat on standard output; exit status 0 when every seat answered.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/event_loop.h"
#ifdef KESTRO_CLASS_WINDOW
#include <QApplication>

#include "platform/qt/qt_loop.h"
#include "vorlanta/class/ui/class_window.h"
#endif
#include "vorlanta/class/class_console.h"
#include "vorlanta/class/class_file.h"

namespace {

using namespace kestro::vorlanta;

// The default of 10 s, the exit statuses and the need for KESTRO_CLASS_SHUTDOWN are fixed in the
// functions below; a change there has to be made in this text too.
constexpr const char* kHelp =
    "Usage: kestro-class --class FILE [--timeout SECONDS] ACTION\n"
    "       kestro-class --class FILE            (the window)\n"
    "\n"
    "Does one action on every trainee station of the class file FILE, all at once:\n"
    "  start N       start exercise N (from 0)\n"
    "  stop          stop the running exercise\n"
    "  say TEXT      show TEXT in every information window\n"
    "  collect DIR   fetch every score sheet into DIR: SEAT.txt each and class.csv\n"
    "  status        see which stations answer\n"
    "  code C        send teacher code C alone: 130/131 grey/enable the user manual, or an\n"
    "                instructor code (201..208 fault, 210 clear faults, 221..228 time scale,\n"
    "                231..237 save state, 241..248 restore state, 250 score and pause,\n"
    "                251 continue, 252 fetch the score sheet from the engine); 121 (shut the\n"
    "                trainees' computers down) only with KESTRO_CLASS_SHUTDOWN=1\n"
    "Each seat has SECONDS (default 10) to answer. Exit status: 0 every seat answered, 1 not,\n"
    "2 wrong use or a bad class file.\n"
    "\n"
    "The window keeps a connection to every seat and makes it again after a loss (pauses of\n"
    "1, 2, 4 ... 30 s); with KESTRO_CLASS_SHUTDOWN=1 it offers \"Shut down\" (asked twice).\n";

// KESTRO_CLASS_SHUTDOWN=1: the console may send code 121.
bool ShutdownAllowed() {
    // Nothing but exactly "1" allows it: unset, empty, "yes" and "01" all refuse.
    const char* value = std::getenv("KESTRO_CLASS_SHUTDOWN");
    return value && std::string_view(value) == "1";
}

int Usage(const char* why) {
    std::fprintf(stderr, "kestro-class: %s (see kestro-class --help)\n", why);
    return 2;
}

// Reads a whole word as a decimal number from low to high. "12x" stops at the x and fails, and an
// overflow comes back as the largest or smallest long, outside the ranges asked for here. `value`
// is written even on failure, so use it only after true.
bool ParseCount(std::string_view word, long low, long high, long& value) {
    // strtol needs a terminating zero, which a string_view need not have.
    const std::string text(word);
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv) {
    const char* classFile = nullptr;
    long timeoutSeconds = 10;
    int i = 1;
    // Options come before the action; the loop stops with `i` on the first word that is none. What
    // follows belongs to the action even with a leading "-", so `say -5 C` sends "-5 C". A last
    // option without its value is reported as unknown.
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--class" && i + 1 < argc) {
            classFile = argv[++i];
        } else if (arg == "--timeout" && i + 1 < argc) {
            if (!ParseCount(argv[++i], 1, 3600, timeoutSeconds))
                return Usage("--timeout needs 1..3600 seconds");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option");
        } else {
            break;
        }
    }
    if (!classFile) return Usage("--class FILE is needed");
    if (i >= argc) {
#ifdef KESTRO_CLASS_WINDOW
        // Read before Qt starts, so a bad class file is told on the terminal with status 2 and
        // needs no display.
        std::vector<Seat> seats;
        try {
            seats = ReadClassFile(classFile);
        } catch (const ClassFileError& e) {
            std::fprintf(stderr, "kestro-class: %s\n", e.what());
            return 2;
        }
        QApplication app(argc, argv);
        platform::QtLoop loop;
        ClassWindow::Options options;
        options.offerShutdown = ShutdownAllowed();
        options.sheetTimeout = std::chrono::seconds(timeoutSeconds);
        ClassWindow window(loop, std::move(seats), options);
        window.show();
        return app.exec();
#else
        return Usage("an action is needed (this build has no window)");
#endif
    }
    const std::string_view verb = argv[i];
    // In `--class f start 2` argc is 5 and `i` is 3, so one operand is left.
    const int operands = argc - i - 1;
    ClassAction action;
    const char* collectDir = nullptr;
    if (verb == "start") {
        long exercise = 0;
        // The upper limit of 2^30 keeps the cast to int below in range.
        if (operands != 1 || !ParseCount(argv[i + 1], 0, 1 << 30, exercise))
            return Usage("start needs an exercise number");
        action = StartAction(static_cast<int>(exercise));
    } else if (verb == "stop" && operands == 0) {
        action = StopAction();
    } else if (verb == "say" && operands >= 1) {
        std::string text = argv[i + 1];
        // Words are joined with one blank each, so a text without quotes arrives whole, though
        // with runs of blanks shortened.
        for (int k = i + 2; k < argc; ++k) text += std::string(" ") + argv[k];
        action = SayAction(text);
    } else if (verb == "collect" && operands == 1) {
        collectDir = argv[i + 1];
        action = CollectAction();
    } else if (verb == "code" && operands == 1) {
        long code = 0;
        // Codes 110 and 120 are left to start and say, since this action fills in the code and
        // nothing else. Other codes in the range pass even if the help does not list them.
        if (!ParseCount(argv[i + 1], 100, 299, code) || code == kTeacherStart ||
            code == kTeacherText)
            return Usage("code needs a teacher code 100..299 other than 110 and 120");
        if (code == kTeacherShutdown && !ShutdownAllowed())
            return Usage("code 121 (shut the computers down) needs KESTRO_CLASS_SHUTDOWN=1");
        action.message.code = static_cast<std::int32_t>(code);
    } else if (verb == "status" && operands == 0) {
        action = StatusAction();
    } else {
        return Usage("unknown action or wrong operands");
    }

    // Read only after the action has proved valid and before any connection is made: wrong use or
    // a bad file reaches no station.
    std::vector<Seat> seats;
    try {
        seats = ReadClassFile(classFile);
    } catch (const ClassFileError& e) {
        std::fprintf(stderr, "kestro-class: %s\n", e.what());
        return 2;
    }

    platform::PollLoop loop;
    ClassRun run(loop, seats, action, std::chrono::seconds(timeoutSeconds));
    run.Start();
    while (!run.finished()) loop.RunOnce(std::chrono::milliseconds(50));
    std::vector<SeatOutcome> outcomes = run.outcomes();
    if (collectDir) {
        std::string error;
        // A failure to write ends the program before the seats' lines are printed, so scripts get
        // status 1 and only the error text.
        if (!WriteCollection(collectDir, seats, outcomes, error)) {
            std::fprintf(stderr, "kestro-class: %s\n", error.c_str());
            return 1;
        }
    }
    // Let the goodbyes go out.
    const auto flushUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The loop does the sending, so it has to keep turning; this takes the full 300 ms whatever
    // the outcomes.
    while (std::chrono::steady_clock::now() < flushUntil)
        loop.RunOnce(std::chrono::milliseconds(20));

    int status = 0;
    for (std::size_t k = 0; k < seats.size(); ++k) {
        const SeatOutcome& o = outcomes[k];
        if (o.state != SeatState::Done) status = 1;
        // Tabs separate the fields, and the fourth, the detail, is there only when it has text, so
        // a reader has to take three fields or four.
        std::printf("%s\t%s:%u\t%s%s%s\n", seats[k].name.c_str(), seats[k].host.c_str(),
                    static_cast<unsigned>(seats[k].port), SeatStateName(o.state),
                    o.detail.empty() ? "" : "\t", o.detail.c_str());
    }
    return status;
}
