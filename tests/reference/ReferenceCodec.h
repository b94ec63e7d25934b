// Oracles for the line codec, written the slow and obvious way from the rules of the ANSI
// form: code points and ranges, no tables and no shortcuts. The codec's kernels are tested
// against these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelin::reference {

struct Row {
    unsigned lead;
    unsigned secondBase;
};

// The first code point of each row's Unicode block, as the Unicode standard places them.
inline constexpr std::uint32_t kBlockStart[6] = {0x0E00, 0x0E80, 0x1780, 0x1000, 0x0D00, 0x1800};

inline std::uint32_t BlockStart(Row r) {
    return ((r.lead & 0x0F) << 12) | ((r.secondBase & 0x3F) << 6);
}

inline bool IsAssigned(unsigned b) {
    return (0xA1 <= b && b <= 0xDA) || (0xDF <= b && b <= 0xFB);
}

// UTF-8 of a code point of U+0800..U+FFFF.
inline std::string Utf8Of(std::uint32_t cp) {
    return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

inline std::string Encode(std::string_view line, Row r) {
    std::string out;
    for (char ch : line) {
        const unsigned b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else if (IsAssigned(b))
            out += Utf8Of(BlockStart(r) + (b - 0xA0));
    }
    return out;
}

inline std::string Decode(std::string_view line, Row r) {
    std::string out;
    std::size_t i = 0;
    auto at = [&](std::size_t k) -> unsigned {
        return k < line.size() ? static_cast<unsigned char>(line[k]) : 0u;
    };
    while (i < line.size()) {
        const unsigned c = at(i);
        if (c == r.lead) {
            const std::int64_t cp =
                ((c & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
            std::int64_t v = (cp - static_cast<std::int64_t>(BlockStart(r)) + 0xA0) % 256;
            if (v < 0) v += 256;
            out += static_cast<char>(v);
            i += 3;
        } else {
            out += static_cast<char>(c);
            i += 1;
        }
    }
    return out;
}

// True when the line holds the UTF-8 form of an assigned Thai character: U+0E01..U+0E3A or
// U+0E3F..U+0E5B.
inline bool HasThaiUtf8(std::string_view line) {
    for (std::size_t i = 0; i + 2 < line.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(line[i]);
        const auto b1 = static_cast<unsigned char>(line[i + 1]);
        const auto b2 = static_cast<unsigned char>(line[i + 2]);
        if (b0 != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) continue;
        const std::uint32_t cp = ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        if ((0x0E01 <= cp && cp <= 0x0E3A) || (0x0E3F <= cp && cp <= 0x0E5B)) return true;
    }
    return false;
}

} // namespace orvelin::reference
