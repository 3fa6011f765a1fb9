// 35 stations against one engine process: the largest tables (800 regulators, 800 gauges, 2000
// manual operators, 1200 switches) in a generated model folder, the engine at its fastest speed
// (command 1/1: a 1 ms step timer), every station refreshing once a second.
//
// Reported: the duration of one station's full refresh cycle (first MSG_REFRESH to its last
// chunk, 22 chunks of 256 values) as the benchmark's time (median) with p95 and max, and the
// engine's steps per second with no station and with the 35 stations, read from the tick count
// of two state saves (command 3) at the ends of each window.
//
// The engine is build/bin/kestro beside this program's build/bench folder, or KESTRO_ENGINE.
// KESTRO_BENCH_SECONDS sets the length of each window (default 10 s).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/contract/protocol.h"
#include "link/tests/server_model_text.h"
#include "platform/event_loop.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kestro::link::StationMessage;

// The counter steps_per_s_35_stations and the benchmark's own name spell this number out, so they
// have to change with it.
constexpr int kStations = 35;
constexpr kestro::testing_support::ElementCounts kLargest{800, 800, 2000, 1200};

// Goes up three levels from this source file: link/bench/stations_bench.cpp gives link/bench, then
// link, then the root. The result is as absolute or relative as the path the compiler was given.
fs::path SourceRoot() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// A file that cannot be opened reads as an empty string. The polling loops in Engine rely on that:
// their size checks then take a missing file as "not there yet".
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

int FreePort() {
    return platform::FreeLoopbackPort();
}

// A blocking connection, used for the download and the commands.
class Line {
public:
    // The engine has only just been started when the first Line is made, so a refused connection
    // is tried again, up to 500 times with 20 ms between (about 10 s). Each attempt uses a new
    // socket, because the state of a socket is unspecified after a failed connect. When all
    // attempts fail, fd_ stays -1 and ok() is false.
    explicit Line(int port) {
        for (int attempt = 0; attempt < 500 && fd_ < 0; ++attempt) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                fd_ = fd;
            } else {
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // The requests are small messages. Without this option the kernel may hold one back until
        // earlier data is acknowledged, and that delay would count as refresh time.
        const int on = 1;
        if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool Send(std::int32_t code, std::int32_t index = 0, float value = 0) {
        const StationMessage m{0, code, index, value};
        // MSG_NOSIGNAL makes a connection closed by the engine an error return; a SIGPIPE would
        // end the whole benchmark. A message sent only in part also counts as failed.
        return ::send(fd_, &m, sizeof m, MSG_NOSIGNAL) == sizeof m;
    }
    // TCP may deliver a block in pieces, so this loops until all of it has arrived. It returns
    // false when the engine closes the connection or recv fails; the buffer may then be partly
    // filled.
    bool Read(void* data, std::size_t size) {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = ::recv(fd_, p, size, 0);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // Takes one whole message off the stream even when its code is the wrong one, so after false
    // the caller gives the connection up.
    bool Expect(std::int32_t code) {
        StationMessage m;
        return Read(&m, sizeof m) && m.code == code;
    }

    // The whole download; the refresh block's length, or -1.
    int Download() {
        if (!Send(kestro::link::MSG_PREPARE) || !Expect(kestro::link::MSG_PREPARED)) return -1;
        int counts[4] = {};
        for (int k = 0; k < 4; ++k) {
            // Depends on the four count codes being consecutive, in the order regulators, gauges,
            // manual operators, switches. The answer repeats the code, and the count follows it as
            // 4 raw bytes.
            if (!Send(kestro::link::MSG_REG_NUM + k) || !Expect(kestro::link::MSG_REG_NUM + k) ||
                !Read(&counts[k], 4))
                return -1;
        }
        const kestro::link::ChunkKind kinds[4] = {
            kestro::link::ChunkKind::Regulators, kestro::link::ChunkKind::Gauges,
            kestro::link::ChunkKind::Manuals, kestro::link::ChunkKind::Switches};
        std::vector<char> chunk(kestro::link::kChunkBytes);
        for (int k = 0; k < 4; ++k) {
            const kestro::link::ChunkPlan plan = kestro::link::ChunkPlan::For(kinds[k], counts[k]);
            for (int c = 0; c < plan.chunks; ++c) {
                const int code = kestro::link::MSG_REG_PMAR + k;
                // Each chunk is requested separately, but only the first one of a kind is preceded
                // by a message repeating the code; the later ones are bare data. Expecting a
                // message before each chunk would eat table bytes.
                if (!Send(code) || (c == 0 && !Expect(code))) return -1;
                // The contents are thrown away, but the exact length must be read, or the next
                // answer would be looked for in the middle of this chunk.
                if (!Read(chunk.data(), plan.UnitsIn(c) * kestro::link::UnitBytes(kinds[k])))
                    return -1;
            }
        }
        // No answer to this message is read here; the next bytes expected on the line are those of
        // a refresh.
        if (!Send(kestro::link::MSG_JOIN)) return -1;
        return kestro::link::RefreshLength(counts[0], counts[1], counts[2], counts[3]);
    }

private:
    int fd_ = -1;
};

// A downloaded station refreshing on the bench's loop.
class RefreshingStation {
public:
    RefreshingStation(platform::PollLoop& loop, std::unique_ptr<Line> line, int length,
                      std::vector<double>& cycles)
        : loop_(loop), line_(std::move(line)),
          plan_(kestro::link::ChunkPlan::For(kestro::link::ChunkKind::Refresh, length)),
          cycles_(cycles) {
        ::fcntl(line_->fd(), F_SETFL, ::fcntl(line_->fd(), F_GETFL) | O_NONBLOCK);
        // The callback keeps this object's address, so the station must not move while it is
        // watched. The loop has to outlive it, since the destructor calls the loop.
        loop_.WatchFd(line_->fd(), true, false, [this](bool, bool) { OnReadable(); });
    }
    // This runs before line_ is destroyed, so the descriptor is still open when the loop lets go
    // of it.
    ~RefreshingStation() { loop_.UnwatchFd(line_->fd()); }

    // Starts a cycle unless one is under way.
    void StartCycle() {
        // A station still busy when its timer fires misses that turn, so cycles never overlap.
        // Slow cycles therefore show up as a smaller cycle count as well as longer times.
        if (busy_) return;
        busy_ = true;
        chunk_ = -1; // the answer first
        receiver_.Expect(kestro::link::kMessageBytes);
        // Taken before the request goes out, so the engine's time to answer is part of the cycle.
        started_ = Clock::now();
        line_->Send(kestro::link::MSG_REFRESH);
    }
    bool failed() const { return failed_; }

private:
    // Reads until the socket is empty. One recv can hold several units or a piece of one;
    // receiver_ cuts the bytes into units of the length last given to Expect, and OnUnit sets that
    // length for the following unit.
    void OnReadable() {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(line_->fd(), buffer, sizeof buffer, 0);
            if (n > 0) {
                receiver_.Feed(buffer, static_cast<std::size_t>(n),
                               [this](std::span<const std::uint8_t> unit) { OnUnit(unit); });
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                failed_ = true;
                // A closed socket stays readable, so leaving it watched would wake the loop again
                // and again.
                loop_.UnwatchFd(line_->fd());
            }
            return;
        }
    }
    // Moves the cycle on by one unit. With 22 chunks, the answer takes chunk_ from -1 to 0 and
    // chunk 0 follows without a new request. Chunk 0 takes it to 1, which requests chunk 1, and so
    // on; chunk 21 takes it to 22 and ends the cycle. That makes 22 requests, the one from
    // StartCycle included.
    void OnUnit(std::span<const std::uint8_t> unit) {
        if (!busy_) return; // nothing else is expected
        if (chunk_ == -1) {
            const std::optional<kestro::link::StationMessage> m = kestro::link::DecodeMessage(unit);
            // A wrong answer only marks the station; the cycle runs on, and the benchmark looks at
            // failed() after the window.
            if (!m || m->code != kestro::link::MSG_REFRESH) failed_ = true;
        }
        ++chunk_;
        if (chunk_ < plan_.chunks) {
            receiver_.Expect(static_cast<std::size_t>(plan_.UnitsIn(chunk_)) * sizeof(float));
            if (chunk_ > 0) line_->Send(kestro::link::MSG_REFRESH);
            return;
        }
        cycles_.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started_).count());
        busy_ = false;
        receiver_.Expect(kestro::link::kMessageBytes);
    }

    platform::PollLoop& loop_;
    std::unique_ptr<Line> line_;
    kestro::link::ChunkPlan plan_;
    // One list for all stations, owned by the benchmark function. It needs no lock because the
    // callbacks run inside the loop's RunOnce, on the benchmark's thread.
    std::vector<double>& cycles_;
    platform::UnitReceiver receiver_{kestro::link::kMessageBytes};
    Clock::time_point started_{};
    // -1 while the answer is awaited, otherwise the number of the chunk awaited; equal to
    // plan_.chunks once a cycle is complete.
    int chunk_ = -1;
    bool busy_ = false;
    bool failed_ = false;
};

// The engine process with its own folders.
class Engine {
public:
    Engine() {
        std::string pattern = (fs::temp_directory_path() / "kestro-bench-XXXXXX").string();
        // mkdtemp replaces the six X in place. On failure root_ stays empty, which Start reports
        // and the destructor takes as nothing to remove.
        if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    }
    ~Engine() {
        if (pid_) {
            // The process is stopped and waited for before its folders go, so that it cannot write
            // into them during the removal.
            platform::Terminate(*pid_);
            int status = 0;
            ::waitpid(*pid_, &status, 0);
        }
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Writes the model folder and starts the engine; an error text, or empty.
    std::string Start(const fs::path& program) {
        if (root_.empty()) return "no temporary folder";
        const fs::path plant = SourceRoot() / "engine/core/tests/data/doc/user";
        const fs::path user = root_ / "start" / "user";
        fs::create_directories(user);
        fs::create_directories(root_ / "disk");
        fs::create_directories(root_ / "run");
        for (const char* name : {"pmdata01.idx", "doc.bas", "doc.prc", "doc.str"}) {
            // Tested first to give a readable message; copy_file would throw for a missing source,
            // as it and create_directories do for other failures.
            if (!fs::exists(plant / name)) return "no test plant at " + plant.string();
            fs::copy_file(plant / name, user / name);
        }
        WriteFile(user / "doc.unt", kestro::testing_support::GeneratedUnitFile(kLargest));
        port_ = FreePort();
        platform::SpawnOptions options;
        options.argv = {program.string(),
                        "--headless",
                        "--quiet",
                        "--model",
                        (root_ / "start").string(),
                        "D1",
                        std::to_string(port_)};
        options.extraEnv = {{"KESTRO_DRIVES", "D=" + (root_ / "disk").string()},
                            {"XDG_RUNTIME_DIR", (root_ / "run").string()}};
        pid_ = platform::Spawn(options);
        if (!pid_) return "cannot start " + program.string();
        return {};
    }

    int port() const { return port_; }

    // Sends a command and waits until the engine has taken it from its command file (a newer
    // command before that would replace it).
    bool Command(Line& control, std::int32_t kind, float argument) {
        if (!control.Send(kestro::link::MSG_COMMAND, kind, argument)) return false;
        const fs::path file = root_ / "disk" / "cmd1";
        for (int round = 0; round < 3000; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::string record = ReadFile(file);
            // A kind of 0 is what TakeCommandRecord leaves behind, while a pending state save has
            // 3 in the first byte. A missing or shorter file does not count as taken.
            if (record.size() >= 2 && record[0] == 0 && record[1] == 0) return true;
        }
        return false;
    }

    // The engine's tick count, from a state save into slot 1 (command 3/1).
    std::optional<std::uint32_t> TickCount(Line& control) {
        const fs::path file = root_ / "start" / "user" / "st11";
        std::error_code ignored;
        // With the previous save removed, a file found below cannot be the one from the start of
        // the window, whose old count would make the rate come out as zero.
        fs::remove(file, ignored);
        if (!Command(control, 3, 1.0f)) return std::nullopt;
        for (int round = 0; round < 2000; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::string image = ReadFile(file);
            // The sum is 144, so the count lies in bytes 144 to 147 and a file shorter than 148
            // bytes is read again on the next round.
            constexpr std::size_t kTickOffset = 128 + 4 + 1 + 1 + 4 + 2 + 2 + 2;
            if (image.size() < kTickOffset + 4) continue;
            std::uint32_t ticks = 0;
            std::memcpy(&ticks, image.data() + kTickOffset, 4);
            return ticks;
        }
        return std::nullopt;
    }

private:
    fs::path root_;
    int port_ = 0;
    // Empty until Spawn has succeeded, so the destructor signals only a process that was started.
    std::optional<pid_t> pid_;
};

fs::path EngineProgram() {
    if (const char* given = std::getenv("KESTRO_ENGINE")) return given;
    std::error_code error;
    // From build/bench/program the two parent steps give build, then bin/kestro is added. If the
    // link cannot be read the result is the relative path bin/kestro, and the caller tests whether
    // it exists.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return self.parent_path().parent_path() / "bin" / "kestro";
}

// Takes a copy because it sorts. The rank is rounded down without interpolation: for 350 cycles
// and p = 0.95, 0.95 * 349 = 331.55 picks element 331. p = 1 gives the largest value, and an empty
// list gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1)));
    return v[i];
}

// Steps per second over `seconds` while the loop runs.
std::optional<double> StepRate(Engine& engine, Line& control, platform::PollLoop& loop,
                               double seconds) {
    const std::optional<std::uint32_t> first = engine.TickCount(control);
    const Clock::time_point t0 = Clock::now();
    const Clock::time_point end =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) loop.RunOnce(std::chrono::milliseconds(5));
    const std::optional<std::uint32_t> last = engine.TickCount(control);
    // Measured after the second save instead of using `seconds`, because the engine goes on
    // stepping during the last loop turn and the save.
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!first || !last) return std::nullopt;
    // Unsigned subtraction stays right when the counter wraps once: from 4294967290 to 10 is 16
    // steps.
    return (*last - *first) / elapsed;
}

void BM_ThirtyFiveStationsRefreshing(benchmark::State& state) {
    // Text that is not a number reads as 0 and is raised to the minimum of 1 s.
    const double seconds = std::getenv("KESTRO_BENCH_SECONDS")
                               ? std::max(1.0, std::atof(std::getenv("KESTRO_BENCH_SECONDS")))
                               : 10.0;
    const fs::path program = EngineProgram();
    if (!fs::exists(program)) {
        state.SkipWithError(("no engine at " + program.string()).c_str());
        return;
    }
    for (auto _ : state) {
        // The order of the declarations in this body matters. They are destroyed in reverse, also
        // on an early return: the stations leave the loop and close their lines first, and the
        // engine is stopped last.
        Engine engine;
        if (const std::string error = engine.Start(program); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        Line control(engine.port());
        if (!control.ok()) {
            state.SkipWithError("the engine does not listen");
            return;
        }
        // After its speed measurement (the first eight steps) the engine sets level 8 itself:
        // the fastest level is chosen once that is over.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!engine.Command(control, 1, 1.0f)) {
            state.SkipWithError("the engine does not take commands");
            return;
        }

        platform::PollLoop loop;
        // Nothing is watched and no timer is set yet, so the loop only passes the time here. This
        // window must come before the stations connect.
        const std::optional<double> idle = StepRate(engine, control, loop, seconds);

        std::vector<double> cycles;
        // Held by pointer because the loop's callbacks keep station addresses, which must survive
        // the growth of the vector.
        std::vector<std::unique_ptr<RefreshingStation>> stations;
        for (int i = 0; i < kStations; ++i) {
            auto line = std::make_unique<Line>(engine.port());
            // All downloads finish before the first timer is set, so the loaded window measures
            // refreshes alone.
            const int length = line->Download();
            if (length < 0) {
                state.SkipWithError("a download failed");
                return;
            }
            stations.push_back(
                std::make_unique<RefreshingStation>(loop, std::move(line), length, cycles));
        }
        // Once a second each, spread over the second.
        for (int i = 0; i < kStations; ++i) {
            RefreshingStation* s = stations[static_cast<std::size_t>(i)].get();
            const int id = 100 + i;
            // The first delays run from 1 ms for station 0 to 1 + 34000 / 35 = 972 ms for station
            // 34, about 28 ms apart. Without the spread all stations would ask at the same moment.
            loop.SetTimer(id, std::chrono::milliseconds(1 + i * 1000 / kStations),
                          [&loop, s, id](int) {
                              s->StartCycle();
                              // Setting the same id again replaces the start delay with the
                              // one-second period, so a single KillTimer per station is enough.
                              loop.SetTimer(id, std::chrono::milliseconds(1000),
                                            [s](int) { s->StartCycle(); });
                          });
        }
        const std::optional<double> loaded = StepRate(engine, control, loop, seconds);
        for (int i = 0; i < kStations; ++i) loop.KillTimer(100 + i);
        for (const auto& s : stations)
            if (s->failed()) state.SkipWithError("a station's refresh failed");
        if (!idle || !loaded) {
            state.SkipWithError("no tick count from the engine's state saves");
            return;
        }
        const double median = Percentile(cycles, 0.5);
        // The library wants seconds and the cycles are in milliseconds: a median of 12.5 ms is
        // passed as 0.0125.
        state.SetIterationTime(median / 1000);
        state.counters["cycles"] = static_cast<double>(cycles.size());
        state.counters["cycle_median_ms"] = median;
        state.counters["cycle_p95_ms"] = Percentile(cycles, 0.95);
        state.counters["cycle_max_ms"] = Percentile(cycles, 1.0);
        state.counters["steps_per_s_idle"] = *idle;
        state.counters["steps_per_s_35_stations"] = *loaded;
    }
}

// One iteration already contains two full windows, so it is not repeated. Manual time makes the
// median cycle the reported time; otherwise it would be the length of the windows.
BENCHMARK(BM_ThirtyFiveStationsRefreshing)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
