// A growable byte buffer that is never zero-filled: room is handed out raw, for the codec to
// write into, and kept from use to use. It grows by reallocation, which moves a big buffer's
// pages rather than copying them (glibc remaps a block it mapped), so growing a buffer as large
// as a long line does not hold its bytes twice.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace orvelin {

class TByteBuffer {
public:
    TByteBuffer() = default;
    TByteBuffer(TByteBuffer&&) noexcept = default;
    TByteBuffer& operator=(TByteBuffer&&) noexcept = default;

    const char* data() const { return data_.get(); }
    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view View() const { return {data_.get(), size_}; }

    // Room for `n` more bytes after the content; what it held stays. Returns where they go.
    char* Room(std::size_t n) {
        if (capacity_ - size_ < n) Grow(n);
        return data_.get() + size_;
    }
    // Takes `n` bytes written into Room() as content.
    void Commit(std::size_t n) { size_ += n; }
    void Append(std::string_view bytes) {
        if (bytes.empty()) return;
        std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void Resize(std::size_t n) {
        if (n > size_) Room(n - size_);
        size_ = n;
    }
    // Empties the buffer and keeps its room.
    void Clear() { size_ = 0; }
    // Empties the buffer and gives its room back.
    void Release() {
        data_.reset();
        size_ = capacity_ = 0;
    }
    std::size_t Capacity() const { return capacity_; }

private:
    struct TFree {
        void operator()(char* p) const { std::free(p); }
    };

    void Grow(std::size_t n) {
        std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
        while (capacity - size_ < n) capacity *= 2;
        // Uninitialised on purpose.
        char* grown = nullptr;
        if (size_ == 0) {
            Release(); // nothing to keep: the old room goes before the new is taken
            grown = static_cast<char*>(std::malloc(capacity));
        } else {
            grown = static_cast<char*>(std::realloc(data_.get(), capacity));
            if (grown != nullptr) (void)data_.release(); // realloc has taken it over
        }
        if (grown == nullptr) throw std::bad_alloc();
        data_.reset(grown);
        capacity_ = capacity;
    }

    std::unique_ptr<char, TFree> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace orvelin
