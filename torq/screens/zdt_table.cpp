/*
 * Edits a screen's element rectangles in memory and turns them back into block text. Add appends
 * an element of kind 0, the caller fills in its kind and parameters, and Write emits what belongs
 * to that kind. Save stages Write's text beside the target and renames it into place. All the
 * methods work on the one public vector, so an index from At or FirstUnconfigured holds only until
 * the next Remove.
 */
#include "torq/screens/zdt_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace kestro::torq {
namespace {

void Line(std::string& out, const std::string& text) {
    out += text;
    out += '\n';
}

std::string Numbers(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        if (!s.empty()) s += ' ';
        s += std::to_string(v);
    }
    return s;
}

} // namespace

bool ZdtTable::Add(int x0, int y0, int x1, int y1) {
    const ZdtRect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    // A click without a drag gives equal corners: (5,5) to (5,9) has width 0 and is refused, since
    // exclusive edges would leave it no point for At to hit.
    if (r.width() == 0 || r.height() == 0 || elements.size() >= kMaxElements) return false;
    ZdtElement e;
    e.rect = r;
    elements.push_back(std::move(e));
    return true;
}

bool ZdtTable::Remove(std::size_t index) {
    if (index >= elements.size()) return false;
    // The guard avoids moving the last element onto itself. Table order changes here: removing
    // index 0 of three puts old element 2 in front of element 1, so At may then answer differently
    // where the two overlap.
    if (index + 1 != elements.size()) elements[index] = std::move(elements.back());
    elements.pop_back();
    return true;
}

std::optional<std::size_t> ZdtTable::At(int x, int y) const {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].rect.Contains(x, y)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> ZdtTable::FirstUnconfigured() const {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].kind == 0) return i;
    }
    return std::nullopt;
}

std::string ZdtTable::Write() const {
    std::string out;
    for (const ZdtElement& e : elements) {
        if (e.kind < 1 || e.kind > 5) continue;
        Line(out, ZdtHeader(e.kind));
        Line(out, Numbers({e.rect.left, e.rect.top, e.rect.right, e.rect.bottom}));
        // The order of lines within a case is the file format; a reader tells the fields apart by
        // position alone.
        switch (e.kind) {
        case 1:
            Line(out, e.digit.tag);
            Line(out, Numbers({e.digit.type, e.digit.width, e.digit.decimals}));
            Line(out, std::to_string(e.digit.colour));
            Line(out, e.digit.smallFont ? "1" : "0");
            break;
        case 2:
            Line(out, e.bar.tag);
            Line(out, Numbers({e.bar.lower, e.bar.upper}));
            Line(out, Numbers({e.bar.marker, e.bar.liquid, e.bar.blank}));
            Line(out, std::to_string(e.bar.show));
            break;
        case 3:
            Line(out, e.jump.target);
            Line(out, e.jump.nonPopup ? "1" : "0");
            break;
        case 4:
            Line(out, e.modifier.tag);
            Line(out, std::to_string(e.modifier.base));
            Line(out, std::to_string(e.modifier.inactive));
            Line(out, std::to_string(e.modifier.active));
            Line(out, e.modifier.blink ? "1" : "0");
            break;
        case 5:
            Line(out, e.text.tag);
            Line(out, e.text.text0);
            Line(out, e.text.text1);
            Line(out, std::to_string(e.text.colour0));
            Line(out, std::to_string(e.text.colour1));
            break;
        }
    }
    return out;
}

bool ZdtTable::Save(const std::filesystem::path& file, std::string& error) const {
    const std::string text = Write();
    std::filesystem::path staged = file;
    staged += ".new";
    std::FILE* f = std::fopen(staged.c_str(), "w");
    if (f == nullptr) {
        error = staged.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Kept before fclose, which may overwrite errno, so that a failed write is reported with its
    // own reason.
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = staged.string() + ": " + std::strerror(written ? errno : writeErrno);
        std::remove(staged.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(staged, file, ec);
    if (ec) {
        error = file.string() + ": " + ec.message();
        std::remove(staged.c_str());
        return false;
    }
    return true;
}

} // namespace kestro::torq
