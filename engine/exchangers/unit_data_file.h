#pragma once
// A unit's own data file in the model folder (the reactor file of TREAC, the combustion file of
// THEAT), read line by line through the common line splitter.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/model.h"
#include "engine/core/tokens.h"

namespace kestro {

class UnitDataFile {
public:
    // Opens `name` (GBK, relative to the model folder); "无法打开文件%s!" when it cannot.
    UnitDataFile(const Model& model, std::string_view name);

    // The next line that has words and is no comment ("/"); false at the end of the file.
    bool NextDataLine();
    const TokenReader& line() const { return reader_; }
    const std::string& name() const { return reader_.fileName(); }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    static std::FILE* Open(const Model& model, const std::string& name);

    std::unique_ptr<std::FILE, Closer> file_;
    TokenReader reader_;
};

} // namespace kestro
