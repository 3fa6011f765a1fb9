#pragma once
// Shared fixture of the document tests: a private copy of the test plant, its own drives and
// runtime folder, and a document whose window services are recorded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/document.h"
#include "platform/text.h"

namespace kestro::testing_support {

namespace fs = std::filesystem;

inline fs::path FixtureModel() {
    return fs::path(KESTRO_SOURCE_DIR) / "engine/core/tests/data/doc/user";
}

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the first occurrence of `from` in a file; fails the test when it is not there.
inline void Patch(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadText(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    WriteText(file, text);
}

// A temporary start folder holding a copy of the test plant in "user", drive D mapped into it,
// the window registry in it; the current directory is restored afterwards.
class DocTest : public ::testing::Test {
protected:
    // The model folder copied into the start folder.
    virtual fs::path ModelSource() const { return FixtureModel(); }

    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kestro_doc_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        start_ = root_ / "start";
        disk_ = root_ / "disk";
        fs::create_directories(start_);
        fs::create_directories(disk_);
        fs::create_directories(root_ / "run");
        fs::copy(ModelSource(), start_ / "user", fs::copy_options::recursive);
        previousDir_ = fs::current_path();
        SaveEnv("KESTRO_DRIVES");
        SaveEnv("XDG_RUNTIME_DIR");
        SaveEnv("KESTRO_VIEWER");
        ::setenv("KESTRO_DRIVES", ("D=" + disk_.string()).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::unsetenv("KESTRO_VIEWER");
    }

    void TearDown() override {
        doc_.reset();
        fs::current_path(previousDir_);
        for (const auto& [name, value] : savedEnv_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path ModelFile(const std::string& name) const { return start_ / "user" / name; }
    fs::path DiskFile(const std::string& name) const { return disk_ / name; }

    // A document for the copy, with recorded services and a wall clock that stands still.
    CKestroDoc& MakeDoc() {
        doc_ = std::make_unique<CKestroDoc>();
        doc_->startDirectory = start_;
        doc_->model.sys.workDisk = "D1";
        doc_->port = 8001;
        doc_->services.resetStepTimer = [this](int ms) { timerResets.push_back(ms); };
        doc_->services.postClose = [this] { ++closeRequests; };
        doc_->services.timeOfDayMs = [this] { return NextTime(); };
        doc_->services.askPort = [this]() -> std::optional<int> {
            ++portQuestions;
            return portAnswer;
        };
        doc_->services.openTextViewer = [this](const fs::path& file) {
            viewed.push_back(file);
            return viewerWorks;
        };
        return *doc_;
    }

    CKestroDoc& LoadDoc() {
        CKestroDoc& doc = MakeDoc();
        doc.LoadModel();
        return doc;
    }

    // Times of day handed out in order; the last one repeats.
    double NextTime() {
        if (times.empty()) return 12 * 3600000.0;
        const double t = times[std::min(timeIndex, times.size() - 1)];
        ++timeIndex;
        return t;
    }

    void Command(std::int16_t kind, std::int32_t argument) { doc_->WriteCommand(kind, argument); }

    void Ticks(int n) {
        for (int i = 0; i < n; ++i) doc_->OnTick();
    }

    // The stream table of the running model, byte for byte.
    std::string StreamBytes() const {
        const CStrm& streams = doc_->model.streams;
        return std::string(reinterpret_cast<const char*>(streams.records.data()),
                           (streams.count + 1) * sizeof(StreamRecord));
    }

    // The whole state image of the running model.
    std::string Image() {
        StateStream s = StateStream::Saving();
        doc_->TransferItems(s);
        return s.image();
    }

    std::vector<int> timerResets;
    int closeRequests = 0;
    int portQuestions = 0;
    std::optional<int> portAnswer = 8123;
    std::vector<fs::path> viewed;
    bool viewerWorks = true;
    std::vector<double> times;
    std::size_t timeIndex = 0;

    fs::path root_, start_, disk_;
    std::unique_ptr<CKestroDoc> doc_;

private:
    void SaveEnv(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    fs::path previousDir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

// DocTest with the model loaded before every test.
class LoadedDocTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        LoadDoc();
    }
    CKestroDoc& doc() { return *doc_; }
    CSys& sys() { return doc_->model.sys; }

    // The plant's elements by name (a missing one fails the test).
    RegRecord& Reg(const char* name) {
        const int i = doc().elements.regulators.Find(name);
        EXPECT_NE(i, 0) << name;
        return doc().elements.regulators[i];
    }
    double GaugePV(const char* name) {
        const int i = doc().elements.gauges.Find(name);
        EXPECT_NE(i, 0) << name;
        return doc().elements.gauges[i].PV;
    }
    void Switch(const char* name, int on) {
        const int i = doc().elements.switches.Find(name);
        ASSERT_NE(i, 0) << name;
        doc().elements.switches.Write(i, static_cast<std::uint8_t>(on));
    }
    void Manual(const char* name, float value) {
        const int i = doc().elements.manuals.Find(name);
        ASSERT_NE(i, 0) << name;
        doc().elements.manuals[i].value = value;
    }
};

// A test plant of its own folder (below the source tree), loaded, with its families and streams
// by name.
class PlantDocTest : public LoadedDocTest {
protected:
    // The plant's model folder, relative to the source tree ("engine/vessels/tests/data/x/user").
    virtual const char* PlantFolder() const = 0;
    fs::path ModelSource() const override { return fs::path(KESTRO_SOURCE_DIR) / PlantFolder(); }

    template <class Family> Family& family() {
        return dynamic_cast<Family&>(doc().families[Family::kType]);
    }
    int Stream(const char* name) { return doc().model.streams.FindStream(name); }
    double F(const char* name) { return doc().model.streams[Stream(name)].F; }
};

} // namespace kestro::testing_support
