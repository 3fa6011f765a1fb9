// Hostile input against the whole engine: model files mutated kind by kind (the demo plant and a
// small generated large plant), the engine killed while it saves its state, and stations that
// flood the engine with requests and never read. Every mutated model either ends its load with
// a message that names one of its files or runs with finite values; a state file is never found
// cut; the flooded engine's memory stays bounded.
//
// The mutations are a fixed, representative subset per kind (seeded), so that the whole program
// stays well under a minute in the sanitizer build.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/document.h"
#include "engine/core/load_error.h"
#include "link/contract/protocol.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A private temporary folder, removed at the end.
class TempRoot {
public:
    TempRoot() {
        std::string pattern = (fs::path(testing::TempDir()) / "kestro_hostile_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
        path_ = pattern;
    }
    ~TempRoot() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The two plants: the demo plant of the repository and a two-train large plant from the
// generator (skipped where python3 is missing).
enum class Plant { Demo, Large };

const char* PlantName(Plant plant) {
    return plant == Plant::Demo ? "demo" : "large";
}

// Copies the plant's model folder into root/start/user; false when it cannot be had.
bool LayOutPlant(Plant plant, const fs::path& root) {
    const fs::path start = root / "start";
    fs::create_directories(start);
    fs::create_directories(root / "disk");
    if (plant == Plant::Demo) {
        fs::copy(fs::path(KESTRO_SOURCE_DIR) / "demo/plant/user", start / "user",
                 fs::copy_options::recursive);
        return true;
    }
    // A copy of the generated plant, made once per program and removed at its end.
    struct GeneratedPlant {
        GeneratedPlant() {
            const fs::path target = fs::path(testing::TempDir()) /
                                    ("kestro_hostile_large_" + std::to_string(::getpid()));
            platform::SpawnOptions options;
            options.argv = {
                "python3", (fs::path(KESTRO_SOURCE_DIR) / "tools/large_plant/generate.py").string(),
                target.string(), "--trains", "2"};
            const std::optional<pid_t> pid = platform::Spawn(options);
            int status = 1;
            if (pid) ::waitpid(*pid, &status, 0);
            if (pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) folder = target;
        }
        ~GeneratedPlant() {
            std::error_code ignored;
            if (!folder.empty()) fs::remove_all(folder, ignored);
        }
        fs::path folder;
    };
    static const GeneratedPlant generated;
    const fs::path& cache = generated.folder;
    if (cache.empty()) return false;
    fs::copy(cache / "user", start / "user", fs::copy_options::recursive);
    return true;
}

// The files the load reads: the data index and its model files, and the optional files of fixed
// names. (startup.ctl is no model file: kestro-ctl plays it.)
bool IsLoadedModelFile(const std::string& name) {
    static const char* const kSuffixes[] = {".idx", ".bas", ".prc", ".str", ".unt", ".tab"};
    for (const char* suffix : kSuffixes)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, suffix) == 0) return true;
    return name == "wiring.dat" || name == "faults.dat" || name == "checks.dat" ||
           name == "activity.dat";
}

// The model files of the data index that exist in the folder (names as the index gives them).
std::vector<std::string> ModelFiles(const fs::path& user) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(user))
        if (entry.is_regular_file() && IsLoadedModelFile(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One mutation of one file: what it does to the file's text (or to the file itself).
struct Mutation {
    const char* kind;
    std::function<void(const fs::path& file, std::mt19937& random)> apply;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Lines that carry data: not empty, not a comment, not a section mark.
std::vector<std::size_t> DataLines(const std::vector<std::string>& lines) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t first = lines[i].find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const char c = lines[i][first];
        if (c == '/' || c == '$') continue;
        found.push_back(i);
    }
    return found;
}

// Replaces one numeric word of a random data line by `word`; nothing when the file has none.
void ReplaceNumber(const fs::path& file, std::mt19937& random, const std::string& word) {
    std::vector<std::string> lines = Lines(ReadText(file));
    std::vector<std::pair<std::size_t, std::size_t>> numbers; // line, offset of the word
    for (std::size_t i : DataLines(lines)) {
        const std::string& line = lines[i];
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t start = line.find_first_not_of(" \t\r", at);
            if (start == std::string::npos) break;
            const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
            const char c = line[start];
            if ((c >= '0' && c <= '9') || c == '-' || c == '.') numbers.emplace_back(i, start);
            at = end;
        }
    }
    if (numbers.empty()) return;
    const auto [i, start] = numbers[random() % numbers.size()];
    std::string& line = lines[i];
    const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    line.replace(start, end - start, word);
    WriteText(file, Joined(lines));
}

const std::vector<Mutation>& Mutations() {
    static const std::vector<Mutation> table = {
        {"truncated",
         [](const fs::path& f, std::mt19937& r) {
             const std::string text = ReadText(f);
             WriteText(f, text.substr(0, text.empty() ? 0 : r() % text.size()));
         }},
        {"deleted line",
         [](const fs::path& f, std::mt19937& r) {
             std::vector<std::string> lines = Lines(ReadText(f));
             const std::vector<std::size_t> data = DataLines(lines);
             if (data.empty()) return;
             lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(data[r() % data.size()]));
             WriteText(f, Joined(lines));
         }},
        {"swapped fields",
         [](const fs::path& f, std::mt19937& r) {
             std::vector<std::string> lines = Lines(ReadText(f));
             const std::vector<std::size_t> data = DataLines(lines);
             if (data.empty()) return;
             std::string& line = lines[data[r() % data.size()]];
             std::vector<std::string> words;
             for (std::size_t at = 0; at < line.size();) {
                 const std::size_t s = line.find_first_not_of(" \t\r", at);
                 if (s == std::string::npos) break;
                 const std::size_t e = std::min(line.find_first_of(" \t\r", s), line.size());
                 words.push_back(line.substr(s, e - s));
                 at = e;
             }
             if (words.size() < 2) return;
             const std::size_t a = r() % words.size();
             const std::size_t b = (a + 1 + r() % (words.size() - 1)) % words.size();
             std::swap(words[a], words[b]);
             line.clear();
             for (const std::string& w : words) line += w + " ";
             WriteText(f, Joined(lines));
         }},
        {"huge number", [](const fs::path& f, std::mt19937& r) { ReplaceNumber(f, r, "1e30"); }},
        {"huge negative number",
         [](const fs::path& f, std::mt19937& r) { ReplaceNumber(f, r, "-1e30"); }},
        {"nan", [](const fs::path& f, std::mt19937& r) { ReplaceNumber(f, r, "nan"); }},
        {"inf", [](const fs::path& f, std::mt19937& r) { ReplaceNumber(f, r, "inf"); }},
        {"overflow", [](const fs::path& f, std::mt19937& r) { ReplaceNumber(f, r, "1e309"); }},
        {"invalid GBK",
         [](const fs::path& f, std::mt19937& r) {
             std::string text = ReadText(f);
             if (text.empty()) return;
             text.insert(r() % text.size(), "\xff\x81\x80\xfe");
             WriteText(f, text);
         }},
        {"CRLF",
         [](const fs::path& f, std::mt19937&) {
             std::string text;
             for (char c : ReadText(f)) {
                 if (c == '\n') text += '\r';
                 text += c;
             }
             WriteText(f, text);
         }},
        {"long line",
         [](const fs::path& f, std::mt19937& r) {
             std::vector<std::string> lines = Lines(ReadText(f));
             const std::vector<std::size_t> data = DataLines(lines);
             if (data.empty()) return;
             lines[data[r() % data.size()]] += std::string(5000, 'X');
             WriteText(f, Joined(lines));
         }},
        {"missing file", [](const fs::path& f, std::mt19937&) { fs::remove(f); }},
        {"folder in its place",
         [](const fs::path& f, std::mt19937&) {
             fs::remove(f);
             fs::create_directory(f);
         }},
        {"FIFO in its place",
         [](const fs::path& f, std::mt19937&) {
             fs::remove(f);
             ::mkfifo(f.c_str(), 0600);
         }},
    };
    return table;
}

// Every number the run produced is finite: streams (all but their names and numbers),
// regulators and gauges.
std::string FirstNonFinite(const CKestroDoc& doc) {
    const CStrm& streams = doc.model.streams;
    for (int k = 1; k <= streams.count; ++k) {
        const StreamRecord& s = streams[k];
        const auto* values = reinterpret_cast<const double*>(reinterpret_cast<const char*>(&s) +
                                                             offsetof(StreamRecord, Mw));
        const std::size_t n = (sizeof(StreamRecord) - offsetof(StreamRecord, Mw)) / sizeof(double);
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(values[i]))
                return "stream " + std::string(s.name) + " value " + std::to_string(i);
    }
    const auto& regs = doc.elements.regulators;
    for (int i = 1; i <= regs.table.count; ++i)
        if (!std::isfinite(regs.table.rec[i].PV) || !std::isfinite(regs.table.rec[i].MV))
            return "regulator " + std::to_string(i);
    for (int i = 1; i <= doc.elements.gauges.count; ++i)
        if (!std::isfinite(doc.elements.gauges.rec[i].PV)) return "gauge " + std::to_string(i);
    return {};
}

struct Outcome {
    bool loaded = false;
    std::string message; // UTF-8 load error
    std::string nonFinite;
};

// Loads the plant of root/start in this process and runs `steps` steps.
Outcome LoadAndRun(const fs::path& root, int steps) {
    Outcome outcome;
    const fs::path previous = fs::current_path();
    platform::MessageCapture boxes;
    {
        CKestroDoc doc;
        doc.startDirectory = root / "start";
        doc.model.sys.workDisk = "D1";
        doc.port = 8001;
        doc.services.askPort = [] { return std::optional<int>(8001); };
        doc.services.openTextViewer = [](const fs::path&) { return true; };
        try {
            doc.LoadModel();
            outcome.loaded = true;
            for (int i = 0; i < steps; ++i) doc.OnTick();
            outcome.nonFinite = FirstNonFinite(doc);
        } catch (const LoadError& e) {
            outcome.message = platform::GbkToUtf8(e.what());
        }
    }
    fs::current_path(previous);
    return outcome;
}

struct HostileEnvironment {
    explicit HostileEnvironment(const fs::path& root) {
        Save("KESTRO_DRIVES");
        Save("XDG_RUNTIME_DIR");
        fs::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        ::setenv("KESTRO_DRIVES", ("D=" + (root / "disk").string()).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    }
    ~HostileEnvironment() {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Save(const char* name) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

class ModelMutationTest : public testing::TestWithParam<Plant> {};

// The words of the model's files (names of units, streams and elements among them), for the
// messages that name an object rather than its file.
std::vector<std::string> ModelWords(const fs::path& user) {
    std::vector<std::string> words;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(user, ec)) {
        if (!entry.is_regular_file()) continue;
        for (const std::string& line : Lines(ReadText(entry.path()))) {
            for (std::size_t at = 0; at < line.size();) {
                const std::size_t start = line.find_first_not_of(" \t\r", at);
                if (start == std::string::npos) break;
                const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
                if (end - start >= 3)
                    words.push_back(platform::GbkToUtf8(line.substr(start, end - start)));
                at = end;
            }
        }
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// Every kind over every model file of the plant (two places for the kinds that pick one).
TEST_P(ModelMutationTest, CleanErrorNamingAFileOrAFiniteRun) {
    const Plant plant = GetParam();
    TempRoot pristine;
    if (!LayOutPlant(plant, pristine.path())) GTEST_SKIP() << "python3 cannot generate the plant";
    const std::vector<std::string> files = ModelFiles(pristine.path() / "start/user");
    const int steps = plant == Plant::Demo ? 200 : 40;
    int cases = 0;
    for (const Mutation& mutation : Mutations()) {
        const bool picksAPlace = std::strcmp(mutation.kind, "CRLF") != 0 &&
                                 std::strcmp(mutation.kind, "missing file") != 0 &&
                                 std::strcmp(mutation.kind, "folder in its place") != 0 &&
                                 std::strcmp(mutation.kind, "FIFO in its place") != 0;
        const int seeds = picksAPlace ? 2 : 1;
        for (const std::string& file : files) {
            for (int seed = 1; seed <= seeds; ++seed) {
                const std::string row = std::string(PlantName(plant)) + ": " + mutation.kind +
                                        " in " + file + " (seed " + std::to_string(seed) + ")";
                SCOPED_TRACE(row);
                TempRoot root;
                fs::copy(pristine.path(), root.path(), fs::copy_options::recursive);
                HostileEnvironment environment(root.path());
                std::mt19937 random(static_cast<unsigned>(seed * 7919 + cases));
                mutation.apply(root.path() / "start/user" / file, random);
                const Outcome outcome = LoadAndRun(root.path(), steps);
                ++cases;
                if (outcome.loaded) {
                    EXPECT_EQ(outcome.nonFinite, "")
                        << "the plant runs on a value that is not finite";
                    continue;
                }
                // A clean error names one of the model's files, or the object it is about
                // (a word of the mutated files: a unit, stream or element name).
                bool named = false;
                for (const std::string& name : files)
                    named = named || outcome.message.find(name) != std::string::npos;
                if (!named)
                    for (const std::string& word : ModelWords(root.path() / "start/user"))
                        if (outcome.message.find(word) != std::string::npos) {
                            named = true;
                            break;
                        }
                EXPECT_TRUE(named)
                    << "load error naming neither a file nor an object: " << outcome.message;
            }
        }
    }
    EXPECT_GT(cases, 50);
}

INSTANTIATE_TEST_SUITE_P(Plants, ModelMutationTest, testing::Values(Plant::Demo, Plant::Large),
                         [](const auto& info) { return std::string(PlantName(info.param)); });

// The engine program on the demo plant, with its environment in root.
platform::SpawnOptions EngineOptions(const fs::path& root, int port, long steps,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
    platform::SpawnOptions options;
    // steps < 0: on the step timer, as a trainee's engine runs; else that many ticks at once.
    options.argv = {KESTRO_ENGINE, "--headless", "--quiet"};
    if (steps >= 0) options.argv.insert(options.argv.end(), {"--steps", std::to_string(steps)});
    options.argv.insert(options.argv.end(),
                        {"--model", (root / "start").string(), "D1", std::to_string(port)});
    options.workingDir = root;
    options.extraEnv = {{"KESTRO_DRIVES", "D=" + (root / "disk").string()},
                        {"XDG_RUNTIME_DIR", (root / "run").string()}};
    for (auto& e : env) options.extraEnv.push_back(std::move(e));
    return options;
}

// The size of the demo plant's state image, from a document of this process.
std::size_t StateImageSize(const fs::path& root) {
    HostileEnvironment environment(root);
    const fs::path previous = fs::current_path();
    CKestroDoc doc;
    doc.startDirectory = root / "start";
    doc.model.sys.workDisk = "D1";
    doc.LoadModel();
    StateStream measure = StateStream::Measuring();
    doc.TransferItems(measure);
    fs::current_path(previous);
    return measure.size();
}

// kill -9 at random moments of a fast run (an automatic save many times a second): the state
// file is there whole or not at all, never cut.
TEST(SaveUnderKill, StateFileIsNeverFoundCut) {
    TempRoot root;
    ASSERT_TRUE(LayOutPlant(Plant::Demo, root.path()));
    fs::create_directories(root.path() / "run");
    ::chmod((root.path() / "run").c_str(), 0700);
    const std::size_t imageSize = StateImageSize(root.path());
    const fs::path state = root.path() / "start/user/st81";
    std::mt19937 random(26);
    int seen = 0;
    for (int kill = 0; kill < 12; ++kill) {
        const std::optional<pid_t> pid = platform::Spawn(
            EngineOptions(root.path(), static_cast<int>(platform::FreeLoopbackPort()), 100000000));
        ASSERT_TRUE(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 400));
        ::kill(*pid, SIGKILL);
        int status = 0;
        ::waitpid(*pid, &status, 0);
        if (!fs::exists(state)) continue;
        ++seen;
        EXPECT_EQ(fs::file_size(state), imageSize) << "kill " << kill;
    }
    // The engine saves thousands of steps a second: most kills find a state file.
    EXPECT_GT(seen, 0);
}

// Stations that flood the engine with refresh requests and never read: the engine's peak memory
// stays bounded, and a station that behaves is still served.
TEST(FloodingStations, EngineMemoryStaysBounded) {
    TempRoot root;
    ASSERT_TRUE(LayOutPlant(Plant::Demo, root.path()));
    fs::create_directories(root.path() / "run");
    ::chmod((root.path() / "run").c_str(), 0700);
    const int port = platform::FreeLoopbackPort();
    // A small quarantine in the sanitizer build, so that freed memory is not counted as kept.
    std::string asan = "quarantine_size_mb=4:detect_leaks=0";
    if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
    const std::optional<pid_t> pid =
        platform::Spawn(EngineOptions(root.path(), port, -1, {{"ASAN_OPTIONS", asan}}));
    ASSERT_TRUE(pid);
    const auto connect = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 500; ++i) {
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
        return -1;
    };
    const auto peak = [&] {
        std::ifstream status("/proc/" + std::to_string(*pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024; // MB
        return -1L;
    };
    const int good = connect();
    ASSERT_GE(good, 0);
    // A request whose whole answer is known: the answer message and the int32 switch count.
    const auto refreshAnswered = [good] {
        const link::StationMessage request{0, link::MSG_TSW_NUM, 0, 0};
        if (::send(good, &request, sizeof request, MSG_NOSIGNAL) != sizeof request) return false;
        char answer[sizeof(link::StationMessage) + 4];
        std::size_t got = 0;
        while (got < sizeof answer) {
            const ssize_t n = ::recv(good, answer + got, sizeof answer - got, 0);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        link::StationMessage m{};
        std::memcpy(&m, answer, sizeof m);
        return m.code == link::MSG_TSW_NUM;
    };
    ASSERT_TRUE(refreshAnswered());
    const long before = peak();

    constexpr int kFlooders = 20;
    std::vector<int> flooders;
    for (int i = 0; i < kFlooders; ++i) {
        const int fd = connect();
        ASSERT_GE(fd, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        flooders.push_back(fd);
    }
    std::vector<link::StationMessage> requests(4096,
                                               link::StationMessage{0, link::MSG_REFRESH, 0, 0});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int served = 0;
    std::chrono::steady_clock::duration worst{};
    while (std::chrono::steady_clock::now() < end) {
        for (int fd : flooders)
            ::send(fd, requests.data(), requests.size() * sizeof(link::StationMessage),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        const auto asked = std::chrono::steady_clock::now();
        if (refreshAnswered()) ++served;
        worst = std::max(worst, std::chrono::steady_clock::now() - asked);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const long after = peak();
    for (int fd : flooders) ::close(fd);
    ::close(good);
    ::kill(*pid, SIGTERM);
    int status = 0;
    ::waitpid(*pid, &status, 0);
    EXPECT_GT(served, 10);
    // Reported, not asserted: the slowest answer the behaving station waited for.
    const double worstMs = std::chrono::duration<double, std::milli>(worst).count();
    RecordProperty("worst_answer_ms", std::to_string(worstMs));
    std::printf("behaving station: %d answers, slowest %.1f ms; engine peak %ld -> %ld MB\n",
                served, worstMs, before, after);
    ASSERT_GT(before, 0);
    // Each flooder may cost the engine about one answer and one read of requests.
    EXPECT_LT(after - before, 64) << "peak " << before << " MB -> " << after << " MB";
}

} // namespace
} // namespace kestro
