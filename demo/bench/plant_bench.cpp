// Speed of the whole engine: ticks per second of the demo plant (what "kestro --steps N" runs),
// and the step time of a generated plant at the file limits (tools/large_plant/generate.py:
// 500 units, 1200 streams, 1100 valves, 800 regulators, 20 components), median and worst, with
// the resident memory of the process.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/document.h"
#include "platform/process.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KESTRO_SOURCE_DIR;

// A private start folder holding "user", drive D and the runtime folder; removed at the end.
class Sandbox {
public:
    Sandbox() {
        // The working disk is normally a RAM disk: /dev/shm where there is one.
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "kestro-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        for (const char* dir : {"start", "disk", "run"}) fs::create_directories(root / dir);
        ::setenv("KESTRO_DRIVES", ("D=" + (root / "disk").string()).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    }
    ~Sandbox() {
        doc.reset();
        std::error_code ignored;
        fs::current_path(root.parent_path(), ignored);
        fs::remove_all(root, ignored);
    }

    bool Load() {
        doc = std::make_unique<CKestroDoc>();
        doc->startDirectory = root / "start";
        doc->model.sys.workDisk = "D1";
        doc->port = 8001;
        try {
            doc->LoadModel();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "plant_bench: the model does not load\n");
            return false;
        }
        return true;
    }

    // Every pump, steam valve and controller on, as the start-up from cold does at once.
    void StartUp() {
        ControlElements& e = doc->elements;
        for (int i = 1; i <= e.switches.count; ++i) e.switches.Write(i, 1);
        for (int i = 1; i <= e.regulators.count; ++i) e.regulators[i].auto_ = 1;
        for (const char* hand : {"HC101"})
            if (const int i = e.manuals.Find(hand)) e.manuals[i].value = 1;
        if (const int i = e.regulators.Find("FIC104")) e.regulators[i].cascade = 1;
    }

    fs::path root;
    std::unique_ptr<CKestroDoc> doc;
};

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
    return 0;
}

// No NaN or inf in the stream table: a benchmark of a plant that blew up measures nothing.
bool AllFinite(const Model& model) {
    for (int k = 1; k <= model.streams.count; ++k) {
        const StreamRecord& r = model.streams[k];
        for (double v : {r.Pfr, r.Pto, r.F, r.Fmax})
            if (!std::isfinite(v)) return false;
        for (const ValueSet& set : r.set) {
            for (double v : {set.T, set.P, set.V, set.E})
                if (!std::isfinite(v)) return false;
            for (int c = 0; c < model.basic.NC; ++c)
                if (!std::isfinite(set.x[c])) return false;
        }
    }
    return true;
}

bool Generate(const fs::path& into) {
    platform::SpawnOptions options;
    options.argv = {"python3", (kSource / "tools/large_plant/generate.py").string(), into.string()};
    const std::optional<pid_t> pid = platform::Spawn(options);
    int status = 0;
    return pid && ::waitpid(*pid, &status, 0) == *pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_DemoPlantTicks(benchmark::State& state) {
    Sandbox box;
    fs::copy(kSource / "demo/plant/user", box.root / "start/user", fs::copy_options::recursive);
    if (!box.Load()) return state.SkipWithError("demo plant does not load");
    box.StartUp();
    for (int i = 0; i < 7200; ++i) box.doc->OnTick(); // one simulated hour: a running plant
    for (auto _ : state) box.doc->OnTick();
    state.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoPlantTicks)->Unit(benchmark::kMicrosecond);

// The fired heater exercise (demo/furnace), lit and two hours into its heating.
void BM_FurnaceExerciseTicks(benchmark::State& state) {
    Sandbox box;
    fs::copy(kSource / "demo/furnace/user", box.root / "start/user", fs::copy_options::recursive);
    if (!box.Load()) return state.SkipWithError("furnace exercise does not load");
    ControlElements& e = box.doc->elements;
    for (int i = 1; i <= e.switches.count; ++i) e.switches.Write(i, 1); // fan, fuel, burners
    for (int i = 1; i <= e.regulators.count; ++i) e.regulators[i].auto_ = 1;
    for (const auto& [hand, value] : {std::pair{"HC202", 0.5f}, {"HC204", 1.0f}, {"HC208", 1.0f}})
        if (const int i = e.manuals.Find(hand)) e.manuals[i].value = value;
    for (int i = 0; i < 2 * 7200; ++i) box.doc->OnTick();
    for (auto _ : state) box.doc->OnTick();
    state.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FurnaceExerciseTicks)->Unit(benchmark::kMicrosecond);

void BM_LargePlantStep(benchmark::State& state) {
    Sandbox box;
    if (!Generate(box.root / "start")) return state.SkipWithError("generate.py failed");
    const double before = ResidentMegabytes();
    if (!box.Load()) return state.SkipWithError("large plant does not load");
    const double loaded = ResidentMegabytes();
    box.StartUp();
    for (int i = 0; i < 7200; ++i) box.doc->OnTick(); // an hour into the start-up
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    double worstStep = 0; // ms, the ticks without the automatic state save
    const std::uint32_t saveEvery = static_cast<std::uint32_t>(box.doc->debug.autosaveInterval);
    for (auto _ : state) {
        const std::uint32_t tick = box.doc->model.sys.tickCount;
        const auto t0 = std::chrono::steady_clock::now();
        box.doc->OnTick();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (saveEvery == 0 || tick <= 1 || tick % saveEvery != 1)
            worstStep = std::max(worstStep, ms.back());
    }
    if (!AllFinite(box.doc->model))
        return state.SkipWithError("the large plant ran into NaN or inf");
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    state.counters["worst_without_save_ms"] = worstStep;
    state.counters["rss_MB"] = ResidentMegabytes();
    state.counters["model_MB"] = loaded - before;
}
BENCHMARK(BM_LargePlantStep)->Unit(benchmark::kMillisecond)->Iterations(3600);

} // namespace
} // namespace kestro
