// The validator and the count of unassigned bytes, every kernel set the processor runs
// against slow oracles written here from the definitions: UTF-8 decoded code point by code
// point and each one's range checked, and the unassigned bytes by their ranges. Lines sit in
// heap buffers of exactly their size, so that AddressSanitizer sees any read past either end.
#include "codec/CodecKernels.h"

#include "codec/KernelSets.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvelin {
namespace {

using detail::TCodecKernels;
using test::Bytes;
using test::Hex;
using test::Kernels;

// ---- Oracles ----

// Decodes each sequence by its bit pattern (110xxxxx, 1110xxxx, 11110xxx, then 10xxxxxx
// bytes), then rejects the code points the sequence's length may not carry: overlong forms,
// surrogates, and anything above U+10FFFF.
bool OracleValid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned b = static_cast<unsigned char>(s[i]);
        std::size_t length;
        std::uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (s.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::size_t OracleUnassigned(std::string_view s) {
    std::size_t count = 0;
    for (char ch : s) {
        const unsigned b = static_cast<unsigned char>(ch);
        if ((b >= 0x80 && b <= 0xA0) || (b >= 0xDB && b <= 0xDE) || b >= 0xFC) ++count;
    }
    return count;
}

std::string Utf8(std::uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// ---- Lines in exact buffers ----

// A line in a heap allocation of exactly its length, which may be rewritten in place.
class TLine {
public:
    explicit TLine(std::size_t size) : size_(size), data_(new unsigned char[size]) {}
    explicit TLine(std::string_view bytes) : TLine(bytes.size()) {
        for (std::size_t i = 0; i < size_; ++i) data_[i] = static_cast<unsigned char>(bytes[i]);
    }
    unsigned char& operator[](std::size_t i) { return data_[i]; }
    const unsigned char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view View() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<unsigned char[]> data_;
};

// Every kernel set's judgement of the line against `want`; false at the first that differs,
// which it reports.
bool AllJudge(const TLine& line, bool want, const std::string& what = {}) {
    for (const TCodecKernels* k : Kernels()) {
        if (k->validUtf8(line.data(), line.size()) != want) {
            ADD_FAILURE() << k->name << " calls the line " << (want ? "ill-formed" : "well-formed")
                          << (what.empty() ? "" : ", ") << what << ", length " << line.size()
                          << ": " << Hex(line.View());
            return false;
        }
    }
    return true;
}

bool AllCount(const TLine& line) {
    const std::size_t want = OracleUnassigned(line.View());
    for (const TCodecKernels* k : Kernels()) {
        const std::size_t got = k->countUnassigned(line.data(), line.size());
        if (got != want) {
            ADD_FAILURE() << k->name << " counts " << got << " unassigned bytes, want " << want
                          << ", length " << line.size() << ": " << Hex(line.View());
            return false;
        }
    }
    return true;
}

TEST(Utf8ValidationTest, SimdKernelsAreTested) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(ORVELIN_CODEC_NO_SIMD)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    EXPECT_EQ(Kernels().size(), avx2 ? 3u : 2u);
    if (!avx2) std::cout << "[ NOTE     ] no AVX2 here: its kernels go untested\n";
#else
    EXPECT_EQ(Kernels().size(), 1u);
#endif
}

// ---- Named cases ----

struct TCase {
    const char* name;
    const char* hex;
    bool valid;
};

constexpr TCase kCases[] = {
    {"empty", "", true},
    {"ASCII, NUL and DEL", "00 41 7A 0A 7F", true},
    {"smallest two-byte form", "C2 80", true},
    {"largest two-byte form", "DF BF", true},
    {"overlong C0", "C0 80", false},
    {"overlong C1", "C1 BF", false},
    {"smallest three-byte form", "E0 A0 80", true},
    {"overlong three-byte form", "E0 9F BF", false},
    {"overlong three-byte NUL", "E0 80 80", false},
    {"last before the surrogates", "ED 9F BF", true},
    {"first surrogate", "ED A0 80", false},
    {"last surrogate", "ED BF BF", false},
    {"first after the surrogates", "EE 80 80", true},
    {"largest three-byte form", "EF BF BF", true},
    {"smallest four-byte form", "F0 90 80 80", true},
    {"overlong four-byte form", "F0 8F BF BF", false},
    {"U+10FFFF", "F4 8F BF BF", true},
    {"above U+10FFFF", "F4 90 80 80", false},
    {"F5 lead", "F5 80 80 80", false},
    {"F7 lead", "F7 BF BF BF", false},
    {"five-byte form", "F8 88 80 80 80", false},
    {"FE", "FE", false},
    {"FF", "FF", false},
    {"lone continuation 80", "80", false},
    {"lone continuation BF", "BF", false},
    {"continuation after a finished sequence", "C3 A9 A9", false},
    {"continuation after a four-byte form", "F0 9F 98 80 80", false},
    {"two-byte form cut by the end", "41 C3", false},
    {"three-byte lead at the end", "E0", false},
    {"three-byte form cut by the end", "E0 B8", false},
    {"four-byte lead at the end", "F0", false},
    {"four-byte form cut after two bytes", "F0 90", false},
    {"four-byte form cut after three bytes", "F0 90 80", false},
    {"lead byte, then ASCII", "E0 41 81", false},
    {"lead byte, then a lead byte", "C3 C3 A9", false},
    {"three-byte form, ASCII third byte", "E0 B8 41", false},
    {"four-byte form, ASCII fourth byte", "F0 90 80 41", false},
    {"four-byte form, lead byte fourth", "F4 8F BF F4", false},
    {"Thai KO KAI", "E0 B8 81", true},
    {"Thai word", "E0 B8 AA E0 B8 A7 E0 B8 B1 E0 B8 AA E0 B8 94 E0 B8 B5", true},
    {"TIS-620 Thai word", "CA C7 D1 CA B4 D5", false},
    {"TIS-620 KO KAI", "A1", false},
};

// Each case alone, then inside ASCII at offsets around the 16- and 32-byte block edges (a
// case stays as valid or invalid as it is when ASCII surrounds it).
TEST(Utf8ValidationTest, NamedCasesAtManyOffsets) {
    constexpr std::size_t kBefore[] = {0, 1, 13, 15, 16, 28, 29, 30, 31, 32, 33, 61, 63, 64, 100};
    constexpr std::size_t kAfter[] = {0, 1, 5, 40};
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Bytes(c.hex);
        ASSERT_EQ(OracleValid(bytes), c.valid) << "the oracle";
        for (const std::size_t before : kBefore) {
            for (const std::size_t after : kAfter) {
                const std::string line = std::string(before, 'a') + bytes + std::string(after, 'z');
                ASSERT_TRUE(AllJudge(TLine(line), c.valid,
                                     std::to_string(before) + " bytes before, " +
                                         std::to_string(after) + " after"));
            }
        }
    }
}

// ---- Random lines ----

// A random character, with the bounds of each length of sequence, Thai and the edges of the
// surrogates often among them.
std::string RandomCharacter(std::mt19937& rng) {
    static constexpr std::uint32_t kBounds[] = {
        0x00,   0x7F,   0x80,    0x7FF,   0x800,   0xFFF,   0x1000,   0xD7FF,
        0xE000, 0xFFFF, 0x10000, 0x3FFFF, 0x40000, 0xFFFFF, 0x100000, 0x10FFFF};
    std::uniform_int_distribution<int> pct(0, 99);
    const int p = pct(rng);
    const auto in = [&](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(rng);
    };
    if (p < 35) return Utf8(in(0x20, 0x7E));
    if (p < 60) return Utf8(in(0x0E01, 0x0E5B));
    if (p < 70) return Utf8(in(0x80, 0x7FF));
    if (p < 80) {
        const std::uint32_t cp = in(0x800, 0xFFFF - 0x800);
        return Utf8(cp < 0xD800 ? cp : cp + 0x800);
    }
    if (p < 88) return Utf8(in(0x10000, 0x10FFFF));
    return Utf8(kBounds[in(0, std::size(kBounds) - 1)]);
}

// Bytes of every kind: ASCII, each bound of a lead byte's second-byte range, C0, C1, F5..FF.
constexpr unsigned char kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                          0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                          0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};

// Well-formed text of exactly `length` bytes; then, for half the lines, one damage: a byte
// overwritten with an interesting one, a byte taken out (or put in), or the line cut short
// and padded with an interesting byte. Some lines are TIS-620 text instead.
std::string RandomLine(std::mt19937& rng, std::size_t length) {
    std::uniform_int_distribution<int> pct(0, 99);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kInteresting) - 1);
    std::string line;
    if (pct(rng) < 8) {
        std::uniform_int_distribution<int> ansi(0xA1, 0xFB), ascii(0x20, 0x7E);
        while (line.size() < length)
            line += static_cast<char>(pct(rng) < 60 ? ansi(rng) : ascii(rng));
        return line;
    }
    for (;;) {
        const std::string c = RandomCharacter(rng);
        if (line.size() + c.size() > length) break;
        line += c;
    }
    while (line.size() < length) line += 'x';
    if (length == 0 || pct(rng) < 50) return line;
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, length - 1)(rng);
    const char bad = static_cast<char>(kInteresting[pick(rng)]);
    switch (pct(rng) % 4) {
    case 0:
        line[at] = bad;
        break;
    case 1:
        line.erase(at, 1);
        line += 'x';
        break;
    case 2:
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), bad);
        line.pop_back();
        break;
    case 3:
        line.resize(at);
        line.append(length - at, bad);
        break;
    }
    return line;
}

TEST(Utf8ValidationTest, RandomLinesOfEveryLength) {
    std::mt19937 rng(2553);
    std::size_t valid = 0, invalid = 0;
    for (std::size_t length = 0; length <= 130; ++length) {
        for (int copy = 0; copy < 300; ++copy) {
            const std::string text = RandomLine(rng, length);
            const bool want = OracleValid(text);
            (want ? valid : invalid) += 1;
            const TLine line(text);
            ASSERT_TRUE(AllJudge(line, want));
            ASSERT_TRUE(AllCount(line));
        }
    }
    // The lines must give both answers often, or they test little.
    EXPECT_GT(valid, 10000u);
    EXPECT_GT(invalid, 10000u);
}

// ---- Sequences near block edges ----

// Positions within four bytes of a 16-byte block edge (so of every 32-byte edge too) or of
// either end of the line, for a sequence of `size` bytes.
bool NearAnEdge(std::size_t at, std::size_t size, std::size_t length) {
    return at < 4 || at + size + 4 > length || (at + 4) % 16 < 8 || (at + size + 4) % 16 < 8;
}

// `length` bytes of well-formed filler built from `unit`, ASCII where a whole unit does not fit.
std::string Filler(const std::string& unit, std::size_t length) {
    std::string s(length % unit.size(), 'y');
    while (s.size() < length) s += unit;
    return s;
}

struct TSequence {
    const char* hex;
    bool valid;
};

// Each sequence at every position near an edge of lines up to 100 bytes (three 32-byte blocks
// and a tail), between well-formed filler: ASCII, Thai, or four-byte forms, so that the bytes
// before a block are of every kind. The line is valid exactly when the sequence is; those cut
// short end the line or are followed by the filler.
TEST(Utf8ValidationTest, SequencesAtEveryPositionNearBlockEdges) {
    const TSequence kSequences[] = {
        {"C2 80", true},
        {"DF BF", true},
        {"E0 A0 80", true},
        {"E0 B8 81", true},
        {"ED 9F BF", true},
        {"EF BF BF", true},
        {"F0 90 80 80", true},
        {"F4 8F BF BF", true},
        {"C3 A9 E0 B8 81", true},
        {"80", false},
        {"BF", false},
        {"C0 80", false},
        {"C1 BF", false},
        {"E0 9F BF", false},
        {"ED A0 80", false},
        {"F0 8F BF BF", false},
        {"F4 90 80 80", false},
        {"F5 80 80 80", false},
        {"FF", false},
        {"C2", false},
        {"E0 B8", false},
        {"F0 90 80", false},
        {"E0 B8 81 81", false},
        {"E0 B8 41", false},
        {"F0 90 80 C2 80", false},
    };
    const std::string units[] = {"a", Bytes("E0 B8 81"), Bytes("F0 9F 98 80")};
    for (const TSequence& s : kSequences) {
        const std::string bytes = Bytes(s.hex);
        ASSERT_EQ(OracleValid(bytes), s.valid) << s.hex;
        for (const std::string& unit : units) {
            for (std::size_t length = bytes.size(); length <= 100; ++length) {
                for (std::size_t at = 0; at + bytes.size() <= length; ++at) {
                    if (!NearAnEdge(at, bytes.size(), length)) continue;
                    const std::string text =
                        Filler(unit, at) + bytes + Filler(unit, length - at - bytes.size());
                    ASSERT_EQ(OracleValid(text), s.valid) << Hex(text);
                    ASSERT_TRUE(
                        AllJudge(TLine(text), s.valid, std::string("at ") + std::to_string(at)));
                }
            }
        }
    }
}

// ---- Every short sequence ----

// Every two bytes, and every three bytes from E0..EF, each checked in three places: alone (a
// short line), across the edge of the first 32-byte block (a block and a tail), and ending a
// line of two whole blocks.
// The three places for a sequence of `size` bytes, in lines of ASCII that keep their buffers
// while the sequence in them is rewritten.
class TPlaces {
public:
    explicit TPlaces(std::size_t size) : size_(size) {
        for (const std::size_t before : {std::size_t{0}, std::size_t{31}, 64 - size}) {
            const std::size_t length = before == 31 ? 40 : before + size;
            lines_.push_back({TLine(std::string(before, 'a') + std::string(size, 'b') +
                                    std::string(length - before - size, 'z')),
                              before});
        }
    }
    // False at the first kernel set that judges the sequence unlike the oracle.
    bool Check(const std::string& sequence) {
        const bool want = OracleValid(sequence);
        for (auto& [line, at] : lines_) {
            for (std::size_t k = 0; k < size_; ++k)
                line[at + k] = static_cast<unsigned char>(sequence[k]);
            if (!AllJudge(line, want)) return false;
        }
        return true;
    }

private:
    std::size_t size_;
    std::vector<std::pair<TLine, std::size_t>> lines_;
};

// Every two bytes, and every three bytes from E0..EF, each checked in three places: alone (a
// short line), across the edge of the first 32-byte block (a block and a tail), and ending a
// line of two whole blocks.
TEST(Utf8ValidationTest, EveryTwoByteAndThreeByteSequence) {
    TPlaces pairs(2);
    std::size_t valid = 0;
    for (unsigned pair = 0; pair < 0x10000; ++pair) {
        const std::string s = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
        if (OracleValid(s)) ++valid;
        ASSERT_TRUE(pairs.Check(s));
    }
    // The oracle's count: two ASCII bytes, or C2..DF and a continuation byte.
    EXPECT_EQ(valid, 128u * 128 + 30 * 64);
    TPlaces triples(3);
    valid = 0;
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
        for (unsigned pair = 0; pair < 0x10000; ++pair) {
            const std::string s = {static_cast<char>(lead), static_cast<char>(pair >> 8),
                                   static_cast<char>(pair & 0xFF)};
            if (OracleValid(s)) ++valid;
            ASSERT_TRUE(triples.Check(s));
        }
    }
    // One three-byte form for each of U+0800..U+FFFF but the surrogates.
    EXPECT_EQ(valid, 0x10000u - 0x800 - 0x800);
}

// ---- Long lines ----

// Lines of about 70 KB run the main loops for thousands of blocks: well-formed, then damaged
// at one place (the start, near the middle's block edges, the end), each by a few kinds.
TEST(Utf8ValidationTest, LongLines) {
    std::mt19937 rng(70);
    for (const std::size_t length : {std::size_t{70000}, std::size_t{70016}, std::size_t{70001}}) {
        std::string text;
        while (text.size() + 4 <= length) text += RandomCharacter(rng);
        while (text.size() < length) text += 'x';
        ASSERT_TRUE(OracleValid(text));
        ASSERT_TRUE(AllJudge(TLine(text), true, "undamaged"));
        // A long line of ASCII after Thai, and the reverse: the ASCII blocks' fast path.
        ASSERT_TRUE(AllJudge(TLine(Filler("a", length / 2) + Filler(Bytes("E0 B8 81"), length / 2)),
                             true, "half ASCII"));
        ASSERT_TRUE(AllCount(TLine(text)));

        const std::size_t mid = length / 2 / 32 * 32;
        for (const std::size_t at :
             {std::size_t{0}, mid - 1, mid, mid + 1, length - 3, length - 2, length - 1}) {
            for (const int bad : {0x80, 0xC0, 0xE0, 0xF0, 0xFF}) {
                std::string damaged = text;
                damaged[at] = static_cast<char>(bad);
                const bool want = OracleValid(damaged);
                ASSERT_TRUE(AllJudge(TLine(damaged), want, "at " + std::to_string(at)));
            }
            // A sequence cut short there, then ASCII to the end (or nothing after it).
            std::string cut = text.substr(0, at) + Bytes("F0 90 80");
            cut.resize(length, 'x');
            ASSERT_FALSE(OracleValid(cut)) << at;
            ASSERT_TRUE(AllJudge(TLine(cut), false, "cut at " + std::to_string(at)));
        }
    }
}

// ---- Unassigned bytes ----

// All 256 byte values, rotated so that each one passes through every lane of a block, and
// every prefix of each rotation, so that each also sits in every lane of a line's tail and of
// a short line.
TEST(Utf8ValidationTest, CountUnassignedOnEveryByteInEveryLane) {
    std::string all;
    for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
    ASSERT_EQ(OracleUnassigned(all), 33u + 4 + 4);
    for (std::size_t shift = 0; shift < 256; ++shift) {
        const std::string rotated = all.substr(shift) + all.substr(0, shift);
        for (std::size_t length = 0; length <= 256; ++length)
            ASSERT_TRUE(AllCount(TLine(std::string_view(rotated).substr(0, length))));
    }
}

// Random bytes of every length, from the whole range and from the ANSI form's high bytes with
// their neighbours, and long lines.
TEST(Utf8ValidationTest, CountUnassignedOnRandomLines) {
    std::mt19937 rng(874);
    std::uniform_int_distribution<int> byte(0, 255), highish(0x70, 0xFF), pct(0, 99);
    for (std::size_t length = 0; length <= 130; ++length) {
        for (int copy = 0; copy < 100; ++copy) {
            const bool wide = copy % 2 == 0;
            std::string text;
            for (std::size_t i = 0; i < length; ++i) {
                if (!wide && pct(rng) < 30)
                    text += 'a'; // ASCII runs make whole blocks skip
                else
                    text += static_cast<char>(wide ? byte(rng) : highish(rng));
            }
            ASSERT_TRUE(AllCount(TLine(text)));
        }
    }
    for (const std::size_t length : {std::size_t{70000}, std::size_t{70017}}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(highish(rng));
        ASSERT_TRUE(AllCount(TLine(text)));
    }
}

} // namespace
} // namespace orvelin
