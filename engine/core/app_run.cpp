// The engine program's options and run loop.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/app.h"
#include "platform/dialogs.h"
#include "platform/process.h"

namespace kestro {

namespace {

// Turns the program's arguments into AppOptions, chooses an event loop and runs the engine on it.
// A wrong option or a help request returns before a window or a model exists. The words after the
// options are joined again into one text, which CKestroApp later splits into disk and port.
// Start-up comes next, then the front end's window if one started, and the loop's result becomes
// the exit status.
constexpr int kViewTimerId = 2;

constexpr const char* kHelp =
    "Usage: kestro [options] [DISK [PORT]]\n"
    "\n"
    "The simulation engine: loads the plant model of the folder \"user\" and runs it on the step\n"
    "timer, one model step of 0.5 simulated seconds per tick.\n"
    "\n"
    "  DISK        working disk: drive letter C..Z and station number 1..35 (e.g. D1); without\n"
    "              it the RAM disk is used as station 1, else the working-disk dialog asks\n"
    "  PORT        station server port; without it the port dialog asks (8000..9000)\n"
    "\n"
    "Options (before DISK):\n"
    "  --headless  no window and no dialog: a dialog that would be needed is cancelled\n"
    "              (also when KESTRO_WINDOW=hidden is set)\n"
    "  --clock     print the simulated and the real time once a second (without a window)\n"
    "  --quiet     the default: print nothing once a second (kept for older scripts)\n"
    "  --steps N   run N ticks as fast as possible, then close as the window's close does\n"
    "  --model DIR the folder that holds \"user\" (default: the current folder)\n"
    "  --help      this text\n"
    "\n"
    "Exit status: 0 after a close; 1 when the start-up ends (second engine, no working disk,\n"
    "a model error); 2 for a wrong option.\n";

// Returns the status so that the caller can report and leave in one statement. The text is printed
// with an explicit length because a string_view need not end in a NUL.
int OptionError(const char* text, std::string_view what) {
    std::fprintf(stderr, "kestro: %s: %.*s (see kestro --help)\n", text,
                 static_cast<int>(what.size()), what.data());
    return 2;
}

} // namespace

int RunKestro(int argc, char** argv, EngineFrontEnd* frontEnd) {
    AppOptions options;
    bool quiet = true; // the per-second lines only on request: a hidden engine stays silent
    bool headless = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string_view value;
        // Accepts both "--steps=5" and "--steps 5"; the second form advances i, so the loop does
        // not read the 5 again. A name with nothing after it still matches and leaves value empty,
        // which the callers reject. "--stepsX" matches neither form.
        const auto takeValue = [&](std::string_view name) {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                value = arg.substr(name.size() + 1);
                return true;
            }
            if (arg != name) return false;
            if (i + 1 < argc) value = argv[++i];
            return true;
        };
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--clock") {
            quiet = false;
        } else if (takeValue("--steps")) {
            char* end = nullptr;
            const std::string text(value);
            const long steps = std::strtol(text.c_str(), &end, 10);
            // The empty text needs its own test: strtol then stops at the terminator, just as
            // after a good number. "12x" fails because end stops at the x. Zero is accepted and
            // closes the engine without a tick.
            if (text.empty() || *end != '\0' || steps < 0)
                return OptionError("--steps needs a number of ticks", value);
            options.steps = steps;
        } else if (takeValue("--model")) {
            if (value.empty()) return OptionError("--model needs a folder", arg);
            options.startDirectory = std::string(value);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return OptionError("unknown option", arg);
        } else {
            // The first other word ends the options, so in "D1 --quiet" the second word joins the
            // command line text.
            break;
        }
    }
    // With no words left the text stays empty, which sends the start-up to the RAM disk or the
    // dialog.
    for (int first = i; i < argc; ++i) {
        if (i > first) options.commandLine += ' ';
        options.commandLine += argv[i];
    }
    // Must precede the Headless() test below and the start-up's dialogs.
    if (headless) platform::SetHeadless(true);

    // A window where there is a display and the program has one; else the poll loop.
    const bool windowed =
        !platform::Headless() && frontEnd != nullptr && frontEnd->Start(argc, argv);
    // Declared before app, which keeps a reference to its loop and is destroyed first.
    platform::PollLoop pollLoop;
    platform::EventLoop& loop = windowed ? frontEnd->loop() : pollLoop;
    CKestroApp app(loop, options);
    // Creates the document that Show and the timer below use.
    if (!app.InitInstance()) return 1;
    if (windowed) frontEnd->Show(app);

    // Once a real second: the viewers started by command 6/4 are collected when they end, and
    // without a window the view's two lines go to the terminal.
    loop.SetTimer(kViewTimerId, std::chrono::milliseconds(1000), [&app, quiet, windowed](int) {
        platform::ReapChildren();
        if (quiet || windowed) return;
        const CKestroDoc& doc = app.document();
        const std::string lines = SimulatedTimeLine(doc.model.clock.simHours) + "\n" +
                                  RealTimeLine(doc.realElapsedMs) + "\n";
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
    });
    return loop.Run();
}

} // namespace kestro
