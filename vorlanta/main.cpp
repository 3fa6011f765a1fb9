// vorlanta, the trainee station: reads "tray.ini" of its working folder, sits in the
// notification area (or shows its main window where there is none), starts and stops the
// exercises' programs, sends engine commands and listens for the teacher on port 8001.

#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "platform/qt/qt_loop.h"
#include "platform/text.h"
#include "vorlanta/engine_link.h"
#include "vorlanta/station.h"
#include "vorlanta/tray_ini.h"
#include "vorlanta/ui/station_windows.h"

namespace {

constexpr const char* kHelp =
    "Usage: vorlanta [--start K] [--teacher-port P]\n"
    "\n"
    "The trainee station. Reads the exercise list \"tray.ini\" of the current folder, puts its\n"
    "icon into the notification area (or shows its main window where the desktop has none),\n"
    "starts and stops an exercise's programs and listens for the teacher on TCP port 8001.\n"
    "\n"
    "  --start K         start exercise K (from 0, in tray.ini order) at once\n"
    "  --teacher-port P  listen for the teacher on port P instead of 8001\n"
    "  --help            this text\n"
    "\n"
    "Settings: KESTRO_TEACHER_ALLOW (comma list of teacher addresses; default loopback only),\n"
    "KESTRO_ALLOW_SHUTDOWN=1 (let the teacher shut the computer down), KESTRO_LISTEN (address\n"
    "the teacher port listens on; default 127.0.0.1), KESTRO_VIEWER (viewer of \"mark.txt\").\n"
    "Exit status: 0 after exit; 1 when tray.ini cannot be used, listening fails or a program\n"
    "cannot be started; 2 for a wrong option.\n";

// Returns the exit status 2, so main can print and leave in one statement. The view need not end
// in a null byte, hence the length given to the format.
int OptionError(const char* text, std::string_view what) {
    std::fprintf(stderr, "vorlanta: %s: %.*s (see vorlanta --help)\n", text,
                 static_cast<int>(what.size()), what.data());
    return 2;
}

// Accepts a word only when strtol uses all of it and the result lies in the range: "8001x" fails
// because end stops at the 'x', and a number too large for long is clamped to a limit of long,
// which the ranges used here exclude. The value is written even when the result is false, so use
// it only after true.
bool ScanNumber(std::string_view word, long min, long max, long& value) {
    const std::string text(word);
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= min && value <= max;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kestro::vorlanta;
    // -1 means that no --start was given; ScanNumber lets no negative number through.
    long start = -1;
    long teacherPort = kTeacherPort;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--start") {
            // The bound is tested before ++i moves on to the option's value, so a trailing --start
            // does not read past the arguments.
            if (i + 1 >= argc || !ScanNumber(argv[++i], 0, 1 << 20, start))
                return OptionError("--start needs an exercise number", arg);
        } else if (arg == "--teacher-port") {
            if (i + 1 >= argc || !ScanNumber(argv[++i], 1, 65535, teacherPort))
                return OptionError("--teacher-port needs a port 1..65535", arg);
        } else {
            return OptionError("unknown argument", arg);
        }
    }

    // Started hidden (KESTRO_WINDOW=hidden): no display is needed.
    if (platform::Headless() && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt chooses its platform plugin while this object is built, so QT_QPA_PLATFORM has to be set
    // before it.
    QApplication app(argc, argv);
    // Without this, closing the last open window would end the station while its tray icon should
    // stay.
    QApplication::setQuitOnLastWindowClosed(false);
    // Boxes wait for a click: only where someone can see them.
    if (!platform::Headless() && QGuiApplication::platformName() != QStringLiteral("offscreen"))
        ui::InstallMessagePresenter();
    platform::QtLoop loop;

    std::vector<Exercise> exercises;
    try {
        exercises = ReadTrayIni(std::filesystem::current_path() / "tray.ini");
    } catch (const TrayIniError& e) {
        platform::MessageBox(platform::Utf8ToGbk(e.text()), platform::Utf8ToGbk(e.caption()),
                             platform::Icon::Error);
        return 1;
    }
    // Checked only now because the list has to be read first. With three exercises, 2 passes and 3
    // is refused. The cast keeps the comparison signed; otherwise the default -1 would turn into a
    // huge number and be refused too.
    if (start >= static_cast<long>(exercises.size()))
        return OptionError("tray.ini has no such exercise", std::to_string(start));

    // One trainee station per desktop: a second start shows the running one in front (only a
    // port held by another program is "侦听失败!").
    if (ui::BringRunningStationForward()) {
        std::fprintf(stderr, "vorlanta: the trainee station runs already; its window is shown\n");
        return 0;
    }
    const bool tray = !platform::Headless() && QSystemTrayIcon::isSystemTrayAvailable();
    ui::StationWindows windows(tray);
    // The station keeps references to the loop and the windows. Being declared after them, it is
    // destroyed first, and its destructor can still stop its timers on the loop.
    TraineeStation station(loop, StationSettings::FromEnvironment(), MakeStationClientLink(loop),
                           windows);
    windows.onExit = [&loop](int status) { loop.Quit(status); };
    station.SetExercises(std::move(exercises));
    if (!station.ListenForTeacher(static_cast<std::uint16_t>(teacherPort))) {
        platform::MessageBox(platform::Utf8ToGbk("侦听失败!"), {}, platform::Icon::Error);
        return 1;
    }
    windows.Attach(station, loop);
    // Comes after Attach, so that the windows already know the station when the start changes
    // menus and titles.
    if (start >= 0) station.StartExercise(static_cast<int>(start));
    return loop.Run();
}
