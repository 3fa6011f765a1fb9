// The instructor's console against a class of 35 trainee stations on loopback (teacher ports in
// this process, answering as a station does): connecting to all, a start reaching all, a
// collection of every score sheet (with the class table written), and the console's CPU while
// it only keeps the connections.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/text.h"
#include "vorlanta/class/class_console.h"
#include "vorlanta/class/class_links.h"
#include "vorlanta/teacher_link.h"
#include "vorlanta/teacher_message.h"

namespace kestro::vorlanta {
namespace {

using namespace std::chrono_literals;
constexpr int kClass = 35;

// A score sheet of the demo plant's size and shape (GBK), about 1.5 pieces long.
std::string DemoSheet(int seat) {
    std::string s = platform::Utf8ToGbk("\n             学员训练开停车操作成绩单\n\n姓    名：");
    s += "Trainee" + std::to_string(seat);
    s += platform::Utf8ToGbk("\n操作科目：甲醇-水闪蒸罐冷态开车\n总评成绩： 10.0 (满分 100.0)\n\n");
    for (int k = 1; k <= 24; ++k)
        s += platform::GbkFormat("%02d:    - 15.0 分   ", k) +
             platform::Utf8ToGbk("结束时联锁未投用(ILK101)\n");
    return s;
}

// One teacher port that counts the messages and answers 3000 with its sheet in pieces of up
// to 1024 bytes, as the station does.
class FakeSeat {
public:
    FakeSeat(platform::EventLoop& loop, int number) : listener_(loop), sheet_(DemoSheet(number)) {
        listener_.onAccept = [this] {
            peer_ = listener_.Accept();
            if (!peer_) return;
            peer_->onReceive = [this] {
                char buffer[4096];
                for (long n; (n = peer_->Receive(buffer, sizeof buffer)) > 0;)
                    pending_.append(buffer, static_cast<std::size_t>(n));
                while (pending_.size() >= kTeacherMessageBytes) {
                    const TeacherMessage m = DecodeTeacherMessage(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(pending_.data()),
                        kTeacherMessageBytes));
                    pending_.erase(0, kTeacherMessageBytes);
                    ++messages;
                    if (m.code == kTeacherFetchSheet) Answer();
                }
            };
        };
        listener_.Listen(0, "127.0.0.1");
    }
    std::uint16_t port() const { return listener_.LocalPort(); }
    int messages = 0;

private:
    void Answer() {
        for (std::size_t at = 0; at < sheet_.size(); at += kTeacherPiece)
            peer_->Send(sheet_.data() + at, std::min(kTeacherPiece, sheet_.size() - at));
    }
    platform::AsyncSocket listener_;
    std::unique_ptr<platform::AsyncSocket> peer_;
    std::string sheet_;
    std::string pending_;
};

struct ClassRoom {
    ClassRoom() {
        for (int k = 0; k < kClass; ++k) {
            seats.push_back(std::make_unique<FakeSeat>(loop, k + 1));
            classSeats.push_back({"127.0.0.1", seats.back()->port(), "seat" + std::to_string(k + 1),
                                  "Trainee" + std::to_string(k + 1)});
        }
    }
    template <class Done> void RunUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < end) loop.RunOnce(10ms);
    }
    std::unique_ptr<ClassLinks> Connect() {
        auto links = std::make_unique<ClassLinks>(loop, classSeats);
        links->Start();
        RunUntil([&] {
            for (std::size_t i = 0; i < classSeats.size(); ++i)
                if (links->state(i) != LinkState::Connected) return false;
            return true;
        });
        return links;
    }
    platform::PollLoop loop;
    std::vector<std::unique_ptr<FakeSeat>> seats;
    std::vector<Seat> classSeats;
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// From nothing to a kept connection to every seat.
void BM_ConnectAll(benchmark::State& state) {
    ClassRoom room;
    for (auto _ : state) {
        auto links = room.Connect();
        benchmark::DoNotOptimize(links.get());
    }
    state.SetLabel(std::to_string(kClass) + " seats");
}
BENCHMARK(BM_ConnectAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// Code 110 to every seat until the last has it.
void BM_StartAll(benchmark::State& state) {
    ClassRoom room;
    auto links = room.Connect();
    const TeacherMessage start = StartAction(0).message;
    int expected = 0;
    for (auto _ : state) {
        ++expected;
        for (std::size_t i = 0; i < room.classSeats.size(); ++i) links->Send(i, start);
        room.RunUntil([&] {
            for (const auto& seat : room.seats)
                if (seat->messages < expected) return false;
            return true;
        });
    }
    state.SetLabel(std::to_string(kClass) + " seats");
}
BENCHMARK(BM_StartAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// Code 3000 to every seat, every sheet received and settled (ClassLinks::sheetSettle, 200 ms by
// default: the end of a sheet is a short piece after which nothing more comes), then the
// seats' files and class.csv written.
void BM_CollectAll(benchmark::State& state) {
    ClassRoom room;
    auto links = room.Connect();
    links->sheetSettle = std::chrono::milliseconds(state.range(0));
    std::vector<SeatOutcome> outcomes(room.classSeats.size());
    std::size_t answered = 0;
    links->onSheet = [&](std::size_t i, const SeatOutcome& o) {
        outcomes[i] = o;
        ++answered;
    };
    const auto dir = std::filesystem::temp_directory_path() / "kestro-class-bench";
    for (auto _ : state) {
        answered = 0;
        for (std::size_t i = 0; i < room.classSeats.size(); ++i) links->Fetch(i, 10s);
        room.RunUntil([&] { return answered == room.classSeats.size(); });
        std::string error;
        if (!WriteCollection(dir, room.classSeats, outcomes, error))
            state.SkipWithError(error.c_str());
    }
    std::filesystem::remove_all(dir);
    state.SetLabel(std::to_string(kClass) + " seats, settle " + std::to_string(state.range(0)) +
                   " ms");
}
BENCHMARK(BM_CollectAll)->Arg(200)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console's CPU while it only keeps 35 connections (its timer of 50 ms looks at pauses and
// time limits): CPU seconds per second of wall time, as a percentage of one core.
void BM_IdleConsole(benchmark::State& state) {
    ClassRoom room;
    auto links = room.Connect();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double before = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < 1s) room.loop.RunOnce(1000ms);
        cpu += CpuSeconds() - before;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_IdleConsole)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kestro::vorlanta
