// Oracles for the line codec, written the slow and obvious way from the rules of the ANSI
// form: code points and ranges, no tables and no shortcuts. The codec's kernels are tested
// against these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelin::reference {

struct TRow {
    unsigned lead;
    unsigned secondBase;
};

// The first code point of each row's Unicode block, as the Unicode standard places them.
inline constexpr std::uint32_t kBlockStart[6] = {0x0E00, 0x0E80, 0x1780, 0x1000, 0x0D00, 0x1800};

// The row's lead byte and the second byte of its block's first position, from where the block
// starts: the three-byte UTF-8 form of the block's first code point.
inline TRow RowOf(int row) {
    const std::uint32_t start = kBlockStart[row];
    return {0xE0u | (start >> 12), 0x80u | ((start >> 6) & 0x3Fu)};
}

inline std::uint32_t BlockStart(TRow r) {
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
struct TDecoded {
    std::uint32_t cp;
    std::size_t length;
};

inline TDecoded DecodeAt(std::string_view line, std::size_t i) {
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

// The ten characters code page 874 adds to TIS-620 under the Thai row, by byte.
inline std::uint32_t WindowsExtra(unsigned b) {
    switch (b) {
    case 0x80:
        return 0x20AC;
    case 0x85:
        return 0x2026;
    case 0x91:
        return 0x2018;
    case 0x92:
        return 0x2019;
    case 0x93:
        return 0x201C;
    case 0x94:
        return 0x201D;
    case 0x95:
        return 0x2022;
    case 0x96:
        return 0x2013;
    case 0x97:
        return 0x2014;
    case 0xA0:
        return 0x00A0;
    default:
        return 0;
    }
}

// The character the byte stands for under row `row` (0 Thai), or -1 where it stands for none.
inline std::int64_t CharacterOf(unsigned b, int row, TRow r) {
    if (b < 0x80) return b;
    if (IsAssigned(b)) return BlockStart(r) + (b - 0xA0);
    if (row == 0 && WindowsExtra(b) != 0) return WindowsExtra(b);
    return -1;
}

// UTF-8 of any code point.
inline std::string Utf8OfAny(std::uint32_t cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (cp < 0x800)
        return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    if (cp < 0x10000) return Utf8Of(cp);
    return {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
}

// The ANSI form to UTF-8: each byte as its character, a byte without one kept (Open) or left
// out (the converter).
inline std::string Encode(std::string_view line, int row, TRow r, bool keepBytes = true) {
    std::string out;
    for (char ch : line) {
        const std::int64_t cp = CharacterOf(static_cast<unsigned char>(ch), row, r);
        if (cp >= 0)
            out += Utf8OfAny(static_cast<std::uint32_t>(cp));
        else if (keepBytes)
            out += ch;
    }
    return out;
}

// UTF-8 to the ANSI form: what reads back as the line. Each well-formed character that some
// byte stands for becomes that byte; a byte that begins no character stays; a character all
// of whose bytes stand for no character stays as those bytes; any other character goes.
inline std::string Decode(std::string_view line, int row, TRow r) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        const TDecoded d = DecodeAt(line, i);
        if (d.length == 0) {
            out += line[i];
            ++i;
            continue;
        }
        bool found = false;
        for (unsigned b = 0; b < 256 && !found; ++b) {
            if (CharacterOf(b, row, r) == static_cast<std::int64_t>(d.cp)) {
                out += static_cast<char>(b);
                found = true;
            }
        }
        if (!found) {
            bool noCharacters = true;
            for (std::size_t k = 0; k < d.length; ++k)
                noCharacters = noCharacters &&
                               CharacterOf(static_cast<unsigned char>(line[i + k]), row, r) < 0;
            if (noCharacters) out += line.substr(i, d.length);
        }
        i += d.length;
    }
    return out;
}

// The script switch: each well-formed character at an assigned position of row `from`'s block
// becomes the character at the same position of row `to`'s; every other byte stays.
inline std::string Switch(std::string_view line, int from, int to) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        const TDecoded d = DecodeAt(line, i);
        if (d.length == 0) {
            out += line[i];
            ++i;
            continue;
        }
        const std::uint32_t start = kBlockStart[from];
        if (d.cp >= start && d.cp - start < 0x60 && IsAssigned(d.cp - start + 0xA0))
            out += Utf8Of(kBlockStart[to] + (d.cp - start));
        else
            out += line.substr(i, d.length);
        i += d.length;
    }
    return out;
}

// The detector: assigned Thai characters at least as many as the invalid bytes, and at least
// one, with the line read from its first byte.
inline bool HasThaiUtf8(std::string_view line) {
    std::size_t thai = 0, invalid = 0;
    for (std::size_t i = 0; i < line.size();) {
        const TDecoded d = DecodeAt(line, i);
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
        const TDecoded d = DecodeAt(line, i);
        if (d.length == 0) return false;
        i += d.length;
    }
    return true;
}

// Open keeps a line as read when it holds Thai, or when it is valid UTF-8 with a byte that the
// ANSI form cannot carry; every other line is encoded. A line of ASCII is the same either way.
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

// The line as Open puts it into the editor under row `row`, in a file that is not valid UTF-8
// as a whole (a file that is keeps every line as read).
inline std::string Open(std::string_view line, int row, TRow r) {
    return OpenKeepsAsRead(line) ? std::string(line) : Encode(line, row, r);
}

inline std::string Open(std::string_view line, int row) {
    return Open(line, row, RowOf(row));
}

} // namespace orvelin::reference
