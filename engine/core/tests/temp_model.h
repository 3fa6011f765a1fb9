#pragma once
// A temporary model folder for the loader tests, with drive D mapped to a folder beside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/core/load_error.h"
#include "engine/core/tests/support/model_text.h"
#include "platform/text.h"

namespace kestro::testing_support {

class TempModel {
public:
    TempModel() {
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "kestro-XXXXXX").string();
        // mkdtemp replaces the six X characters inside pattern itself, so pattern holds the real
        // folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        std::filesystem::create_directories(dir());
        std::filesystem::create_directories(drive());
        // Copied before setenv, which may invalidate the pointer from getenv. An empty optional
        // means the variable was not set.
        if (const char* old = std::getenv("KESTRO_DRIVES")) oldDrives_ = old;
        setenv("KESTRO_DRIVES", ("D=" + drive().string()).c_str(), 1);
    }
    ~TempModel() {
        if (oldDrives_)
            setenv("KESTRO_DRIVES", oldDrives_->c_str(), 1);
        else
            unsetenv("KESTRO_DRIVES");
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempModel(const TempModel&) = delete;
    TempModel& operator=(const TempModel&) = delete;

    // The model folder and the folder of drive D.
    std::filesystem::path dir() const { return root_ / "user"; }
    std::filesystem::path drive() const { return root_ / "drive-d"; }

    void WriteFile(const std::filesystem::path& file, const std::string& bytes) const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // A file of the model folder.
    void Write(const std::string& name, const std::string& bytes) const {
        WriteFile(dir() / name, bytes);
    }
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path root_;
    std::optional<std::string> oldDrives_;
};

// LoadErrorText comes from support/model_text.h.

} // namespace kestro::testing_support
