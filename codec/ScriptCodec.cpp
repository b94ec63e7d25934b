#include "ScriptCodec.h"

#include <cassert>
#include <cstring>

namespace orvelin {

namespace {
constexpr std::array<TScriptRow, 6> kRows = {{
    {0xE0, 0xB8}, // Thai       U+0E00
    {0xE0, 0xBA}, // Lao        U+0E80
    {0xE1, 0x9E}, // Khmer      U+1780
    {0xE1, 0x80}, // Myanmar    U+1000
    {0xE0, 0xB4}, // Malayalam  U+0D00
    {0xE1, 0xA0}, // Mongolian  U+1800
}};
} // namespace

const std::array<TScriptRow, 6> ScriptTable = kRows;

std::int32_t CurrentScript = 0;

namespace {

// What the encoder writes for one byte of the ANSI form: up to three UTF-8 bytes.
struct Expansion {
    std::uint8_t length;
    std::uint8_t bytes[3];
};
using ExpansionTable = std::array<Expansion, 256>;

constexpr bool IsAssigned(unsigned b) {
    return (b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB);
}

constexpr ExpansionTable MakeExpansions(TScriptRow row) {
    ExpansionTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        Expansion& e = table[b];
        if (b < 0x80) {
            e = {1, {static_cast<std::uint8_t>(b), 0, 0}};
        } else if (IsAssigned(b)) {
            const unsigned d = b - 0xA0;
            e = {3,
                 {row.LeadByte, static_cast<std::uint8_t>(row.SecondByteBase | (d >> 6)),
                  static_cast<std::uint8_t>(0x80 | (d & 0x3F))}};
        } else {
            e = {0, {0, 0, 0}};
        }
    }
    return table;
}

constexpr std::array<ExpansionTable, 6> kExpansions = {
    MakeExpansions(kRows[0]), MakeExpansions(kRows[1]), MakeExpansions(kRows[2]),
    MakeExpansions(kRows[3]), MakeExpansions(kRows[4]), MakeExpansions(kRows[5]),
};

std::size_t CurrentRow() {
    assert(CurrentScript >= 0 && CurrentScript < static_cast<std::int32_t>(kRows.size()));
    return static_cast<std::size_t>(CurrentScript);
}

} // namespace

std::string ScriptUtf8ToAnsi(std::string_view line) {
    const TScriptRow& row = ScriptTable[CurrentRow()];
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();

    std::string out(n, '\0'); // folding never lengthens a line
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::size_t i = 0;
    while (i < n) {
        // Copy the run up to the next lead byte as it stands.
        const void* hit = std::memchr(in + i, row.LeadByte, n - i);
        const std::size_t lead =
            hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - in) : n;
        std::memcpy(o, in + i, lead - i);
        o += lead - i;
        if (lead == n) break;

        // Fold the lead byte and the two bytes after it (0 past the end), unchecked. The lead
        // bytes cancel against the block start, and of the second byte only its two low bits
        // survive the modulo 256.
        const unsigned b2 = lead + 1 < n ? in[lead + 1] : 0;
        const unsigned b3 = lead + 2 < n ? in[lead + 2] : 0;
        const unsigned offset = (((b2 & 0x3F) - (row.SecondByteBase & 0x3Fu)) << 6) + (b3 & 0x3F);
        *o++ = static_cast<unsigned char>(offset + 0xA0);
        i = lead + 3 < n ? lead + 3 : n;
    }
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

std::string ScriptAnsiToUtf8(std::string_view line) {
    const ExpansionTable& table = kExpansions[CurrentRow()];
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();

    // Size the result exactly first: a line of Thai grows to three times its length.
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) size += table[in[i]].length;

    std::string out(size, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < n; ++i) {
        const Expansion& e = table[in[i]];
        if (e.length == 1) {
            *o++ = e.bytes[0];
        } else if (e.length == 3) {
            o[0] = e.bytes[0];
            o[1] = e.bytes[1];
            o[2] = e.bytes[2];
            o += 3;
        }
    }
    return out;
}

bool LineHasThaiUtf8(std::string_view line) {
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i + 2 < n) {
        const void* hit = std::memchr(in + i, 0xE0, n - 2 - i);
        if (!hit) return false;
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - in);
        const unsigned b2 = in[at + 1];
        const unsigned b3 = in[at + 2];
        if (b2 == 0xB8 && ((b3 >= 0x81 && b3 <= 0xBA) || b3 == 0xBF)) return true;
        if (b2 == 0xB9 && b3 >= 0x80 && b3 <= 0x9B) return true;
        i = at + 1;
    }
    return false;
}

} // namespace orvelin
