#include "engine/core/tests/fuzz/fuzz_harness.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/document.h"
#include "engine/core/load_error.h"
#include "engine/core/state_stream.h"
#include "engine/core/tokens.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro::fuzz {

namespace fs = std::filesystem;

namespace {

// Model steps run after a successful load: the speed is measured over the first eight, and the
// command it writes is read on the next.
constexpr int kTicks = 10;
// Time of day of the first tick, ms, and how far the fake wall clock moves per reading, ms.
constexpr double kStartTimeOfDay = 12 * 3600000.0;
constexpr double kClockStep = 10;
// State images above this size (placeholder units hold 512524 bytes each) skip the round trip,
// so that the fuzzer stays fast.
constexpr std::size_t kMaxRoundTripBytes = 8u << 20;
constexpr const char* kStateFile = "fuzzstate";

// File names of the test plant's parts, in ModelPart order.
constexpr const char* kPlantFileNames[kModelParts] = {"pmdata01.idx", "doc.bas", "doc.prc",
                                                      "doc.str",      "doc.unt", "wiring.dat"};
constexpr const char* kSeparator = "%%%%";
// File names of the demo plant's parts, in PlantPart order.
constexpr const char* kDemoFileNames[kPlantParts] = {"demo.bas",   "demo.prc",   "demo.str",
                                                     "demo.unt",   "wiring.dat", "faults.dat",
                                                     "checks.dat", "demo.tab"};

std::string ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz harness: cannot read %s\n", file.c_str());
        std::abort();
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file of a model folder of the source tree, by name.
using FileSet = std::vector<std::pair<std::string, std::string>>;

FileSet ReadFolder(const fs::path& folder) {
    FileSet files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().filename().string(), ReadWholeFile(entry.path()));
    return files;
}

const FileSet& TestPlant() {
    static const FileSet files =
        ReadFolder(fs::path(KESTRO_SOURCE_DIR) / "engine/core/tests/data/doc/user");
    return files;
}

const FileSet& DemoPlant() {
    static const FileSet files = ReadFolder(fs::path(KESTRO_SOURCE_DIR) / "demo/plant/user");
    return files;
}

const std::string& TestPlantFile(int part) {
    for (const auto& [name, text] : TestPlant())
        if (name == kPlantFileNames[part]) return text;
    std::fprintf(stderr, "fuzz harness: the test plant has no %s\n", kPlantFileNames[part]);
    std::abort();
}

// A private start folder with the model folder "user", drive D and the runtime folder, set up
// once per process; the environment and the current directory are put back at its end.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "kestro-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz harness: mkdtemp");
            std::abort();
        }
        root_ = pattern;
        start = root_ / "start";
        user = start / "user";
        disk = root_ / "disk";
        run = root_ / "run";
        for (const fs::path& dir : {user, disk, run}) fs::create_directories(dir);
        previousDir_ = fs::current_path();
        SaveAndSet("KESTRO_DRIVES", "D=" + disk.string());
        SaveAndSet("XDG_RUNTIME_DIR", run.string());
    }

    ~Sandbox() {
        std::error_code ignored;
        fs::current_path(previousDir_, ignored);
        for (const auto& [name, value] : savedEnv_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(root_, ignored);
    }

    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Empties the model folder, the drive and the runtime folder.
    void Clear() {
        for (const fs::path& dir : {user, disk, run}) {
            std::error_code ignored;
            for (fs::directory_iterator it(dir, ignored), end; !ignored && it != end;
                 it.increment(ignored))
                fs::remove_all(it->path(), ignored);
        }
    }

    // The load makes the model folder the current directory.
    void LeaveModelFolder() {
        std::error_code ignored;
        fs::current_path(previousDir_, ignored);
    }

    fs::path start, user, disk, run;

private:
    void SaveAndSet(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    fs::path root_;
    fs::path previousDir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

Sandbox& TheSandbox() {
    static Sandbox sandbox;
    return sandbox;
}

// A document for the sandbox's model folder whose window services do nothing and whose wall
// clock moves by a fixed amount at every reading.
std::unique_ptr<CKestroDoc> MakeDoc(const Sandbox& box) {
    auto doc = std::make_unique<CKestroDoc>();
    doc->startDirectory = box.start;
    doc->model.sys.workDisk = "D1";
    doc->port = 8001;
    doc->services.resetStepTimer = [](int) {};
    doc->services.postClose = [] {};
    doc->services.redrawViews = nullptr;
    doc->services.timeOfDayMs = [now = kStartTimeOfDay]() mutable {
        const double t = now;
        now += kClockStep;
        return t;
    };
    doc->services.askPort = []() -> std::optional<int> { return std::nullopt; };
    doc->services.openTextViewer = [](const fs::path&) { return true; };
    return doc;
}

// With KESTRO_FUZZ_TRACE set, every outcome of a load is written to standard error (triage of a
// reproducer).
void Trace(const std::string& utf8Text) {
    static const bool on = std::getenv("KESTRO_FUZZ_TRACE") != nullptr;
    if (on) std::fprintf(stderr, "fuzz: %s\n", utf8Text.c_str());
}

// Converts a load error as the error box would.
void Refused(const LoadError& e) {
    Trace("load error: " + platform::GbkToUtf8(e.what()));
}

// Loads the model; false on a LoadError.
bool Load(CKestroDoc& doc) {
    try {
        doc.LoadModel();
        Trace("loaded");
        return true;
    } catch (const LoadError& e) {
        Refused(e);
        return false;
    }
}

// Ticks of the run loop, with the view's two time lines after each.
void RunTicks(CKestroDoc& doc, int n) {
    for (int i = 0; i < n; ++i) {
        doc.OnTick();
        (void)SimulatedTimeLine(doc.model.clock.simHours);
        (void)RealTimeLine(doc.realElapsedMs);
    }
}

std::string StateImage(CKestroDoc& doc) {
    StateStream s = StateStream::Saving();
    doc.TransferItems(s);
    return s.image();
}

// A model must take back the image it saved, and the restore must give back the same state.
void CheckStateRoundTrip(CKestroDoc& doc, const platform::MessageCapture& capture) {
    const std::string before = StateImage(doc);
    if (before.size() > kMaxRoundTripBytes) return;
    const std::size_t shown = capture.messages().size();
    doc.TransferState(kStateFile, true);
    doc.TransferState(kStateFile, false);
    if (capture.messages().size() != shown)
        throw HarnessFinding("the model refused its own state image: " +
                             capture.messages().back().text);
    if (StateImage(doc) != before)
        throw HarnessFinding("restoring the model's own state image changed the model");
}

// Runs `body` in the emptied sandbox with the message boxes captured, and leaves the model folder
// afterwards.
template <class Body> void InSandbox(Body&& body) {
    Sandbox& box = TheSandbox();
    box.Clear();
    struct Leave {
        Sandbox& box;
        ~Leave() { box.LeaveModelFolder(); }
    } leave{box};
    platform::MessageCapture capture;
    body(box, capture);
}

std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view{}
                     : std::string_view(reinterpret_cast<const char*>(data), size);
}

// ---------------------------------------------------------------------------------------------
// Targets

void FuzzModel(const std::uint8_t* data, std::size_t size) {
    RunModelParts(SplitModelInput(AsText(data, size)));
}

// A model whose one part is the input, the others the test plant's.
template <int part> void FuzzOnePart(const std::uint8_t* data, std::size_t size) {
    ModelParts parts;
    parts[part].kind = Part::Kind::Text;
    parts[part].text = std::string(AsText(data, size));
    RunModelParts(parts);
}

// The common line splitter and the word conversions on every word of every line.
void FuzzTokens(const std::uint8_t* data, std::size_t size) {
    std::string text(AsText(data, size));
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
        size == 0 ? nullptr : fmemopen(text.data(), text.size(), "r"), &std::fclose);
    if (file == nullptr) return;
    TokenReader in(file.get(), "tokens.dat");
    try {
        while (in.Next()) {
            (void)in.IsComment();
            (void)in.IsSectionMark();
            const std::string& line = in.line();
            for (int i = 0; i <= in.count() + 1; ++i) {
                const std::string_view word = in.word(i);
                const char* rest = in.rest(i);
                const bool inRange = i >= 1 && i <= in.count();
                // A word is a non-empty run of the line without blanks, and rest() starts at it.
                if (inRange &&
                    (word.empty() || word.find_first_of(" \t") != word.npos ||
                     word.data() < line.data() ||
                     word.data() + word.size() > line.data() + line.size() || rest != word.data()))
                    throw HarnessFinding("a word of the line splitter is not a word of its line");
                if (!inRange && (!word.empty() || *rest != '\0'))
                    throw HarnessFinding("a word out of range is not empty");
                double d = 0;
                float f = 0;
                int n = 0;
                std::int16_t h = 0;
                (void)ScanDouble(word, d);
                (void)ScanFloat(word, f);
                (void)ScanInt(word, n);
                (void)ScanShort(word, h);
                char name[12];
                if (CopyName(name, sizeof name, word) && (name[sizeof name - 1] != '\0'))
                    throw HarnessFinding("CopyName left a name without its NUL");
                char unit[6];
                CopyText(unit, sizeof unit, word);
                if (unit[sizeof unit - 1] != '\0')
                    throw HarnessFinding("CopyText left a text without its NUL");
            }
        }
    } catch (const LoadError& e) {
        Refused(e);
    }
}

// The property file alone, then the property routines on its components.
void FuzzBasic(const std::uint8_t* data, std::size_t size) {
    InSandbox([&](Sandbox& box, platform::MessageCapture&) {
        const fs::path file = box.user / "basic.dat";
        WriteWholeFile(file, AsText(data, size));
        CBasic basic;
        try {
            basic.ReadBasic(file, "basic.dat");
        } catch (const LoadError& e) {
            Refused(e);
            return;
        }
        Trace("loaded");
        const int n = basic.NC;
        double z[kMaxComponents] = {};
        for (int c = 0; c < n; ++c) z[c] = 1.0 / n;
        double x[kMaxComponents];
        double y[kMaxComponents];
        double out[kMaxComponents];
        for (const double P : {101.325, 2000.0}) {
            for (const double T : {250.0, 400.0, 900.0}) {
                double V = basic.Flash(P, T, z, 0.5, x, y);
                const double H = basic.H2(P, T, z, V);
                (void)basic.PHFlash(P, H, z, T, V, x, y);
                (void)basic.TatV(P, 0.5, z, T, x, y);
                (void)basic.BubbleDew(P, z, T, out, 0);
                (void)basic.BubbleDew(P, z, T, out, 1);
                (void)basic.SinglePhase(P, H, z, 0);
                (void)basic.Latent(T, z);
                (void)basic.Cp(z, 1);
                (void)basic.TfromH(H, z, 0);
            }
        }
        std::copy(z, z + n, x);
        (void)basic.MoleFromMass(x, 1);
        (void)basic.Mw(x, 1);
        (void)basic.Normalise(x);
    });
}

// A state image of the demo plant with the input's patches, restored into the running plant,
// which then runs on. Input: records of a 16-bit offset (big-endian, taken modulo the image
// size), a length byte and that many bytes written at the offset.
void FuzzState(const std::uint8_t* data, std::size_t size) {
    InSandbox([&](Sandbox& box, platform::MessageCapture& capture) {
        for (const auto& [name, text] : DemoPlant()) WriteWholeFile(box.user / name, text);
        std::unique_ptr<CKestroDoc> doc = MakeDoc(box);
        if (!Load(*doc)) throw HarnessFinding("the demo plant does not load");
        RunTicks(*doc, 2);

        std::string image = StateImage(*doc);
        std::size_t at = 0;
        while (at + 3 <= size && !image.empty()) {
            std::size_t offset = (std::size_t{data[at]} << 8 | data[at + 1]) % image.size();
            std::size_t length = data[at + 2];
            at += 3;
            for (; length > 0 && at < size; --length, ++at) {
                image[offset] = static_cast<char>(data[at]);
                offset = (offset + 1) % image.size();
            }
        }
        WriteWholeFile(box.user / kStateFile, image);
        const std::size_t shown = capture.messages().size();
        doc->TransferState(kStateFile, false);
        Trace(capture.messages().size() == shown ? "image restored" : "image refused");
        RunTicks(*doc, kTicks);
        CheckStateRoundTrip(*doc, capture);
    });
}

// The data index alone. Input: the working-disk text on the first line, the index after it.
// Every name of the file name table is then resolved to a host path.
void FuzzIndex(const std::uint8_t* data, std::size_t size) {
    InSandbox([&](Sandbox& box, platform::MessageCapture&) {
        const std::string_view input = AsText(data, size);
        const std::size_t newline = input.find('\n');
        CSys sys;
        sys.modelDir = box.user;
        sys.workDisk = std::string(input.substr(0, newline));
        // The index of the station the text names (pmdata01.idx when it names none).
        const long station =
            sys.workDisk.empty() ? 1 : std::strtol(sys.workDisk.c_str() + 1, nullptr, 10);
        char indexName[32];
        std::snprintf(indexName, sizeof indexName, "pmdata%02ld.idx",
                      station >= 1 && station <= 35 ? station : 1);
        WriteWholeFile(box.user / indexName, newline == std::string_view::npos
                                                 ? std::string_view{}
                                                 : input.substr(newline + 1));
        try {
            sys.ReadIndex();
        } catch (const LoadError& e) {
            Refused(e);
            return;
        }
        Trace("loaded");
        for (int entry = 0; entry < static_cast<int>(sys.fileNames.size()); ++entry) {
            if (sys.fileNames[entry].back() != '\0')
                throw HarnessFinding("a file name of the table has no NUL");
            (void)sys.Resolve(sys.FileName(entry));
        }
    });
}

// Engine commands on the running demo plant. Input: records of 6 bytes (int16 kind, int32
// argument, little-endian), each written into the command file and followed by two ticks; the
// state files the commands save and restore are those of the demo plant's data index.
void FuzzCommands(const std::uint8_t* data, std::size_t size) {
    InSandbox([&](Sandbox& box, platform::MessageCapture& capture) {
        for (const auto& [name, text] : DemoPlant()) WriteWholeFile(box.user / name, text);
        std::unique_ptr<CKestroDoc> doc = MakeDoc(box);
        if (!Load(*doc)) throw HarnessFinding("the demo plant does not load");
        for (std::size_t at = 0; at + 6 <= size; at += 6) {
            std::int16_t kind = 0;
            std::int32_t argument = 0;
            std::memcpy(&kind, data + at, sizeof kind);
            std::memcpy(&argument, data + at + 2, sizeof argument);
            doc->WriteCommand(kind, argument);
            RunTicks(*doc, 2);
        }
        RunTicks(*doc, kTicks);
        CheckStateRoundTrip(*doc, capture);
    });
}

// The demo plant with the input's parts in place of its files, loaded and run.
void FuzzPlant(const std::uint8_t* data, std::size_t size) {
    const PlantParts parts = SplitPlantInput(AsText(data, size));
    InSandbox([&](Sandbox& box, platform::MessageCapture& capture) {
        for (const auto& [name, text] : DemoPlant()) WriteWholeFile(box.user / name, text);
        for (int i = 0; i < kPlantParts; ++i) {
            const fs::path file = box.user / kDemoFileNames[i];
            if (parts[i].kind == Part::Kind::Absent) {
                std::error_code ignored;
                fs::remove(file, ignored);
            } else if (parts[i].kind == Part::Kind::Text) {
                WriteWholeFile(file, parts[i].text);
            }
        }
        std::unique_ptr<CKestroDoc> doc = MakeDoc(box);
        if (!Load(*doc)) return;
        RunTicks(*doc, kTicks);
        CheckStateRoundTrip(*doc, capture);
    });
}

constexpr FuzzTarget kTargets[] = {
    {"model", "the six model files, split at lines \"%%%%\"", FuzzModel},
    {"plant", "the demo plant's model, wiring, faults, checks and rule files, split at \"%%%%\"",
     FuzzPlant},
    {"unit", "the unit parameter file of the test plant", FuzzOnePart<kUnitPart>},
    {"wiring", "the measurement wiring of the test plant", FuzzOnePart<kWiringPart>},
    {"basic", "the property file and the property routines", FuzzBasic},
    {"tokens", "the line splitter and the word conversions", FuzzTokens},
    {"index", "the working-disk text and the data index", FuzzIndex},
    {"state", "patches of a state image of the demo plant", FuzzState},
    {"commands", "engine commands on the running demo plant", FuzzCommands},
};

} // namespace

std::span<const FuzzTarget> Targets() {
    return kTargets;
}

const FuzzTarget* FindTarget(std::string_view name) {
    for (const FuzzTarget& target : kTargets)
        if (name == target.name) return &target;
    return nullptr;
}

namespace {

// Splits an input into parts.size() parts at lines "%%%%" ("=" the plant's file, "-" none).
template <std::size_t N> std::array<Part, N> SplitParts(std::string_view input) {
    std::array<Part, N> parts;
    std::size_t part = 0;
    std::size_t begin = 0; // start of the current part
    std::size_t line = 0;  // start of the current line
    auto close = [&](std::size_t end) {
        const std::string_view text = input.substr(begin, end - begin);
        Part& p = parts[part++];
        if (text == "=" || text == "=\n") {
            p.kind = Part::Kind::Plant;
        } else if (text == "-" || text == "-\n") {
            p.kind = Part::Kind::Absent;
        } else {
            p.kind = Part::Kind::Text;
            p.text = std::string(text);
        }
    };
    while (part < parts.size() && line <= input.size()) {
        std::size_t end = input.find('\n', line);
        const bool last = end == std::string_view::npos;
        if (last) end = input.size();
        std::string_view text = input.substr(line, end - line);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text == kSeparator) {
            close(line);
            begin = last ? input.size() : end + 1;
        } else if (last) {
            close(input.size());
            break;
        }
        if (last) break;
        line = end + 1;
    }
    return parts;
}

} // namespace

ModelParts SplitModelInput(std::string_view input) {
    return SplitParts<kModelParts>(input);
}

PlantParts SplitPlantInput(std::string_view input) {
    return SplitParts<kPlantParts>(input);
}

void RunModelParts(const ModelParts& parts) {
    InSandbox([&](Sandbox& box, platform::MessageCapture& capture) {
        for (int i = 0; i < kModelParts; ++i) {
            const Part& p = parts[i];
            if (p.kind == Part::Kind::Absent) continue;
            WriteWholeFile(box.user / kPlantFileNames[i],
                           p.kind == Part::Kind::Plant ? TestPlantFile(i) : p.text);
        }
        std::unique_ptr<CKestroDoc> doc = MakeDoc(box);
        if (!Load(*doc)) return;
        RunTicks(*doc, kTicks);
        CheckStateRoundTrip(*doc, capture);
    });
}

} // namespace kestro::fuzz
