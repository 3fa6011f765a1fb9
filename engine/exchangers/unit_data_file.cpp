/*
 * Opens a unit's data file through the model's path resolution and steps over blank and comment
 * lines, raising a load error when the file cannot be opened.
 */
#include "engine/exchangers/unit_data_file.h"

#include "engine/core/load_error.h"

namespace kestro {

std::FILE* UnitDataFile::Open(const Model& model, const std::string& name) {
    std::FILE* f = std::fopen(model.sys.Resolve(name).c_str(), "r");
    if (f == nullptr) ThrowLoadError("无法打开文件%s!", name.c_str());
    return f;
}

// The reader borrows the handle that file_ owns, so file_ must stay declared before reader_.
UnitDataFile::UnitDataFile(const Model& model, std::string_view name)
    : file_(Open(model, std::string(name))), reader_(file_.get(), std::string(name)) {}

bool UnitDataFile::NextDataLine() {
    while (reader_.Next())
        if (reader_.count() > 0 && !reader_.IsComment()) return true;
    return false;
}

} // namespace kestro
