#pragma once
// A 1-based table of named element records; record 0 is the spare that absorbs lines naming no
// element.

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/text.h"

namespace kestro {

template <class Record> class ElementTable {
    static_assert(std::is_trivially_copyable_v<Record>);

public:
    // count + 1 zero-filled records, names (at most 11 characters, checked by the caller) copied
    // into records 1..count.
    void Allocate(const std::vector<std::string>& names) {
        count = static_cast<int>(names.size());
        rec.assign(count + 1, Record{});
        for (int i = 1; i <= count; ++i) {
            const std::string& name = names[i - 1];
            std::memcpy(rec[i].name, name.data(), std::min(name.size(), sizeof(rec[i].name) - 1));
        }
    }

    // Element number 1..count of a name compared without regard to case, 0 if none.
    int Find(std::string_view name) const {
        for (int i = 1; i <= count; ++i)
            if (platform::EqualsNoCase(NameOf(i), name)) return i;
        return 0;
    }

    std::string_view NameOf(int i) const {
        const char* n = rec[i].name;
        return std::string_view(n, strnlen(n, sizeof(rec[i].name)));
    }

    Record& operator[](int i) { return rec[i]; }
    const Record& operator[](int i) const { return rec[i]; }

    std::vector<Record> rec{Record{}}; // 0..count
    int count = 0;
};

} // namespace kestro
