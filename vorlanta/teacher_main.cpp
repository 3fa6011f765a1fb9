// kestro-teacher: a small teacher program for demonstrations and tests. It connects to a trainee
// station's teacher port, sends one teacher message, for code 3000 prints the score file it
// gets back, then says goodbye (close = 1) and waits for the station to close its end. A
// station that refuses the teacher (its allow list) or closes the connection before the goodbye
// has been taken makes it fail with a reason.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/event_loop.h"
#include "platform/text.h"
#include "vorlanta/teacher_link.h"
#include "vorlanta/teacher_message.h"

namespace {

using namespace kestro::vorlanta;

constexpr const char* kHelp =
    "Usage: kestro-teacher [--port P] [--out FILE] HOST CODE [N|TEXT]\n"
    "\n"
    "Sends one teacher message to the trainee station on HOST (port 8001 unless --port).\n"
    "  110 N     start exercise N (from 0)\n"
    "  111       stop the running exercise\n"
    "  120 TEXT  show TEXT (UTF-8, at most 100 bytes once in GBK) in the information window;\n"
    "            a longer text is refused, never cut\n"
    "  121       shut the trainee's computer down (only where the station allows it)\n"
    "  130, 131  grey / enable the station's user-manual item\n"
    "  3000      fetch the station's \"mark.txt\": printed as UTF-8, or stored unchanged in\n"
    "            FILE with --out\n"
    "Exit status: 0 sent (and received), 1 no connection, refused or closed by the station, or\n"
    "nothing received, 2 wrong use.\n";

int Usage(const char* why) {
    std::fprintf(stderr, "kestro-teacher: %s (see kestro-teacher --help)\n", why);
    return 2;
}

bool ScanNumber(std::string_view word, long& value) {
    const std::string text(word);
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    long port = kTeacherPort;
    const char* outFile = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--port" && i + 1 < argc) {
            if (!ScanNumber(argv[++i], port) || port < 1 || port > 65535)
                return Usage("--port needs a port 1..65535");
        } else if (arg == "--out" && i + 1 < argc) {
            outFile = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage("unknown option");
        } else {
            break;
        }
    }
    if (argc - i < 2) return Usage("HOST and CODE are needed");
    const std::string host = argv[i];
    long code = 0;
    if (!ScanNumber(argv[i + 1], code)) return Usage("CODE must be a number");
    const char* operand = i + 2 < argc ? argv[i + 2] : nullptr;

    TeacherMessage message;
    message.code = static_cast<std::int32_t>(code);
    if (code == kTeacherStart) {
        long exercise = 0;
        if (!operand || !ScanNumber(operand, exercise))
            return Usage("110 needs an exercise number");
        message.exercise = static_cast<std::int32_t>(exercise);
    } else if (code == kTeacherText) {
        if (!operand) return Usage("120 needs a text");
        std::string text = operand;
        for (int k = i + 3; k < argc; ++k) text += std::string(" ") + argv[k];
        const std::string gbk = platform::Utf8ToGbk(text);
        if (!PutTeacherText(message, gbk)) {
            std::fprintf(stderr,
                         "kestro-teacher: the text is %zu bytes in GBK; the message holds %zu\n",
                         gbk.size(), kTeacherTextBytes);
            return 2;
        }
    }

    platform::PollLoop loop;
    platform::AsyncSocket socket(loop);
    int connectResult = -1;
    bool closed = false;
    int closeError = 0;
    std::string received;
    auto lastByte = std::chrono::steady_clock::now();
    socket.onConnect = [&](int error) { connectResult = error; };
    socket.onClose = [&](int error) {
        closed = true;
        closeError = error;
    };
    socket.onReceive = [&] {
        char buffer[4096];
        for (long n; (n = socket.Receive(buffer, sizeof(buffer))) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
            lastByte = std::chrono::steady_clock::now();
        }
    };
    if (!socket.Connect(host, static_cast<std::uint16_t>(port))) {
        std::fprintf(stderr, "kestro-teacher: cannot connect to %s:%ld\n", host.c_str(), port);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    while (connectResult < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        loop.RunOnce(std::chrono::milliseconds(50));
    if (connectResult != 0) {
        std::fprintf(stderr, "kestro-teacher: cannot connect to %s:%ld (%s)\n", host.c_str(), port,
                     connectResult > 0 ? std::strerror(connectResult) : "timed out");
        return 1;
    }
    // A station that refuses this teacher closes at once, before anything is read.
    const auto acceptWait = std::chrono::steady_clock::now();
    while (!closed &&
           std::chrono::steady_clock::now() - acceptWait < std::chrono::milliseconds(300))
        loop.RunOnce(std::chrono::milliseconds(20));
    if (closed) {
        const bool exiting = received.size() >= kTeacherMessageBytes && received[0] != 0;
        std::fprintf(stderr, "kestro-teacher: the station at %s:%ld %s\n", host.c_str(), port,
                     exiting ? "closed the connection (it is exiting)" : "refused the connection");
        return 1;
    }
    if (socket.Send(&message, sizeof(message)) != static_cast<long>(sizeof(message))) {
        std::fprintf(stderr, "kestro-teacher: the station at %s:%ld closed the connection\n",
                     host.c_str(), port);
        return 1;
    }

    int status = 0;
    if (code == kTeacherFetchSheet) {
        // The file ends with a piece shorter than 1024 bytes; TCP may cut pieces anywhere, so
        // the end is a total that is no whole multiple of 1024 and a quiet half second.
        const auto begin = std::chrono::steady_clock::now();
        for (;;) {
            loop.RunOnce(std::chrono::milliseconds(50));
            const auto now = std::chrono::steady_clock::now();
            if (closed) break;
            if (!received.empty() && received.size() % kTeacherPiece != 0 &&
                now - lastByte > std::chrono::milliseconds(500))
                break;
            if (now - begin > std::chrono::seconds(10)) break;
        }
        if (received.empty()) {
            std::fprintf(stderr, "kestro-teacher: no score file came back%s\n",
                         closed ? " (the station closed the connection)" : "");
            status = 1;
        } else if (outFile) {
            std::FILE* out = std::fopen(outFile, "wb");
            if (!out || std::fwrite(received.data(), 1, received.size(), out) != received.size()) {
                std::fprintf(stderr, "kestro-teacher: cannot write %s\n", outFile);
                status = 1;
            }
            if (out) std::fclose(out);
        } else {
            std::fputs(platform::GbkToUtf8(received).c_str(), stdout);
        }
    }
    if (closed) {
        if (status == 0) {
            std::fprintf(stderr, "kestro-teacher: the station at %s:%ld closed the connection\n",
                         host.c_str(), port);
            status = 1;
        }
        return status;
    }

    TeacherMessage goodbye;
    goodbye.close = 1;
    const bool goodbyeSent =
        socket.Send(&goodbye, sizeof(goodbye)) == static_cast<long>(sizeof(goodbye));
    // The station reads the message and the goodbye, then closes its end in order. One that
    // refused the teacher has closed at once, without reading: that end comes as a reset (or
    // the goodbye cannot be sent), or the station's own closing message (it is exiting) comes.
    const auto waitStart = std::chrono::steady_clock::now();
    while (!closed && std::chrono::steady_clock::now() - waitStart < std::chrono::seconds(3))
        loop.RunOnce(std::chrono::milliseconds(20));
    const bool stationSaidClose =
        code != kTeacherFetchSheet && received.size() >= kTeacherMessageBytes &&
        DecodeTeacherMessage(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(received.data()),
                                          kTeacherMessageBytes))
                .close != 0;
    socket.Close();
    if (!goodbyeSent || closeError != 0 || stationSaidClose) {
        std::fprintf(stderr, "kestro-teacher: the station at %s:%ld %s\n", host.c_str(), port,
                     stationSaidClose ? "closed the connection (it is exiting)"
                                      : "refused the connection or closed it before reading");
        return 1;
    }
    return status;
}
