// torq, the operator station: torq [host port]
#include "platform/qt/translation.h"
#include "torq/app/torq_app.h"

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // English where KESTRO_LANGUAGE or the locale asks for it.
    platform::InstallTranslation();
    // The frame's close ends the loop; the last window closing must not end it earlier.
    application.setQuitOnLastWindowClosed(false);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    kestro::torq::CTORQApp torq(std::move(arguments), std::filesystem::current_path());
    if (!torq.InitInstance()) return torq.exitStatus();
    return torq.Run();
}
