#pragma once
// Helpers of the model-file tests: a model file held in memory and read through the common line
// splitter, and the text of a load error.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/load_error.h"
#include "engine/core/tokens.h"
#include "platform/text.h"

namespace kestro::testing_support {

// A file (a parameter section, a whole model file) held in memory, read line by line.
class MemoryFile {
public:
    explicit MemoryFile(std::string text, std::string fileName = "test.unt")
        : text_(std::move(text)), file_(fmemopen(text_.data(), text_.size(), "r"), &std::fclose),
          reader_(file_.get(), std::move(fileName)) {}

    TokenReader& reader() { return reader_; }

private:
    std::string text_;
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
    TokenReader reader_;
};

// The UTF-8 text of the LoadError that f throws, "(no error)" when it throws none.
template <class F> std::string LoadErrorText(F&& f) {
    try {
        f();
    } catch (const LoadError& e) {
        return platform::GbkToUtf8(e.what());
    }
    return "(no error)";
}

} // namespace kestro::testing_support
