#pragma once
// One binary image of the model state, written and read by the same code: every table offers a
// Transfer(StateStream&) that names its items in one order, and the stream either measures,
// saves or restores them.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestro {

class StateStream {
public:
    enum class Mode { Measure, Save, Restore };

    static StateStream Saving() { return StateStream(Mode::Save); }
    // Saves into `buffer`, emptied first: the memory of an earlier image is used again.
    static StateStream Saving(std::string buffer) {
        StateStream s(Mode::Save);
        buffer.clear();
        s.buffer_ = std::move(buffer);
        return s;
    }
    static StateStream Measuring() { return StateStream(Mode::Measure); }
    static StateStream Restoring(std::string image) {
        StateStream s(Mode::Restore);
        s.buffer_ = std::move(image);
        return s;
    }

    Mode mode() const { return mode_; }
    bool saving() const { return mode_ != Mode::Restore; }
    // False once a restore ran past the image's end or met a mismatching Expect().
    bool ok() const { return ok_; }
    std::size_t size() const { return mode_ == Mode::Restore ? position_ : size_; }
    // The image of a Save, or what is left of a Restore image.
    const std::string& image() const { return buffer_; }
    // Hands the image over (to be written, or reused by the next Saving(buffer)).
    std::string TakeImage() { return std::move(buffer_); }
    bool AtEnd() const { return position_ == buffer_.size(); }

    void Bytes(void* data, std::size_t n) {
        switch (mode_) {
        case Mode::Measure:
            size_ += n;
            break;
        case Mode::Save:
            buffer_.append(static_cast<const char*>(data), n);
            size_ += n;
            break;
        case Mode::Restore:
            if (!ok_ || buffer_.size() - position_ < n) {
                ok_ = false;
                return;
            }
            std::memcpy(data, buffer_.data() + position_, n);
            position_ += n;
            break;
        }
    }

    template <class T> void Value(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&value, sizeof value);
    }

    // Records first..last of a table (inclusive).
    template <class T> void Records(std::vector<T>& table, std::size_t first, std::size_t last) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (last < first) return;
        if (last >= table.size()) {
            ok_ = false;
            return;
        }
        Bytes(table.data() + first, (last - first + 1) * sizeof(T));
    }

    // Marks the restore as failed: the image does not fit the running model.
    void Fail() { ok_ = false; }

    // A value that a restore must find unchanged (a count fixed by the model's files).
    template <class T> void Expect(T value) {
        T stored = value;
        Value(stored);
        if (mode_ == Mode::Restore && std::memcmp(&stored, &value, sizeof value) != 0) ok_ = false;
    }

private:
    explicit StateStream(Mode mode) : mode_(mode) {}
    Mode mode_;
    bool ok_ = true;
    std::string buffer_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

} // namespace kestro
