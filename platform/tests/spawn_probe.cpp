// Test helper started by the process tests.
//   spawn_probe <report-file> args...   writes its working folder, KESTRO_WINDOW, PROBE_EXTRA and
//                                       its arguments, one a line, to the report file
//   spawn_probe --wait                  waits until a signal ends it
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--wait") == 0) {
        for (;;) ::pause();
    }
    if (argc < 2) return 2;
    std::ofstream report(argv[1]);
    char cwd[4096];
    report << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n';
    const char* window = std::getenv("KESTRO_WINDOW");
    report << "KESTRO_WINDOW=" << (window ? window : "(unset)") << '\n';
    const char* extra = std::getenv("PROBE_EXTRA");
    report << "PROBE_EXTRA=" << (extra ? extra : "(unset)") << '\n';
    for (int i = 2; i < argc; ++i) report << argv[i] << '\n';
    return report ? 0 : 3;
}
