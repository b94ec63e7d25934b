// Byte strings for tests: written and shown as hex, and held in buffers of exactly their size
// so that the sanitizers see any read past the end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvelin::test {

// "E0 B8 81 41" -> the four bytes. Spaces are ignored.
inline std::string Bytes(std::string_view hex) {
    std::string out;
    int high = -1;
    for (char ch : hex) {
        if (ch == ' ') continue;
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else
            throw std::invalid_argument("not a hex digit in test data");
        if (high < 0)
            high = v;
        else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits in test data");
    return out;
}

// The bytes as "E0 B8 81 41".
inline std::string Hex(std::string_view bytes) {
    std::string out;
    char cell[4];
    for (char ch : bytes) {
        std::snprintf(cell, sizeof cell, "%02X", static_cast<unsigned char>(ch));
        if (!out.empty()) out += ' ';
        out += cell;
    }
    return out;
}

// A copy of some bytes on the heap, in an allocation of exactly their length.
class TExactBuffer {
public:
    explicit TExactBuffer(std::string_view bytes)
        : size_(bytes.size()), data_(new char[bytes.size()]) {
        if (size_) std::memcpy(data_.get(), bytes.data(), size_);
    }
    std::string_view View() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

} // namespace orvelin::test
