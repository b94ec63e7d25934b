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

// True when the line holds the UTF-8 form of an assigned Thai character somewhere:
// U+0E01..U+0E3A or U+0E3F..U+0E5B (what the kernels' scan for Thai finds).
inline bool HasThaiHit(std::string_view line) {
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

// The code point of the well-formed UTF-8 sequence at line[i], with its length; length 0 where
// none begins there. Decoded first, judged after: the shortest form, no surrogate, at most
// U+10FFFF.
struct Decoded {
    std::uint32_t cp;
    std::size_t length;
};

inline Decoded DecodeAt(std::string_view line, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(line[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (length == 0 || b0 >= 0xF8 || i + length > line.size()) return {0, 0};
    std::uint32_t cp = b0 & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(line[i + k]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    const std::uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < shortest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, length};
}

// The detector: assigned Thai characters at least as many as the invalid bytes, and at least
// one, with the line read from its first byte.
inline bool HasThaiUtf8(std::string_view line) {
    std::size_t thai = 0, invalid = 0;
    for (std::size_t i = 0; i < line.size();) {
        const Decoded d = DecodeAt(line, i);
        if (d.length == 0) {
            ++invalid;
            ++i;
            continue;
        }
        if ((0x0E01 <= d.cp && d.cp <= 0x0E3A) || (0x0E3F <= d.cp && d.cp <= 0x0E5B)) ++thai;
        i += d.length;
    }
    return thai > 0 && thai >= invalid;
}

inline bool IsValidUtf8(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const Decoded d = DecodeAt(line, i);
        if (d.length == 0) return false;
        i += d.length;
    }
    return true;
}

// Open keeps a line as read when it holds Thai, or when it is valid UTF-8 with a byte that the
// ANSI form cannot carry; every other line is encoded.
inline bool OpenKeepsAsRead(std::string_view line) {
    if (HasThaiUtf8(line)) return true;
    if (!IsValidUtf8(line)) return false;
    bool ascii = true, unassigned = false;
    for (char ch : line) {
        const unsigned b = static_cast<unsigned char>(ch);
        ascii = ascii && b < 0x80;
        unassigned = unassigned || (b >= 0x80 && !IsAssigned(b));
    }
    return ascii || unassigned;
}

// The line as Open puts it into the editor under row r.
inline std::string Open(std::string_view line, Row r) {
    return OpenKeepsAsRead(line) ? std::string(line) : Encode(line, r);
}

} // namespace orvelin::reference
