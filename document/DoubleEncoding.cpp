#include "document/DoubleEncoding.h"

#include "codec/LineKernels.h"

#include <datrie/trie.h>
#include <thai/thwchar.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvelin {
namespace {

// How many times over a line may have been encoded; more is not looked for.
constexpr int kMostRounds = 4;
// The fewest Thai characters a line given back holds: two, for the abbreviations (ม.ค.).
constexpr std::size_t kFewestThai = 2;
// A line with at least this share of its Thai in dictionary words reads as Thai: it is undone
// only where that gains this much more.
constexpr double kWordShare = 0.5;
constexpr double kWordShareGain = 0.25;

struct TDecoded {
    char32_t cp;
    std::size_t length; // 0 where no well-formed character begins
};

// The well-formed UTF-8 character at s[i] (the Unicode standard's table: no overlong form, no
// surrogate, nothing past U+10FFFF).
inline TDecoded DecodeAt(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const std::size_t n = s.size() - i;
    const unsigned b0 = p[0];
    if (b0 < 0x80) return {b0, 1};
    unsigned low = 0x80, high = 0xBF;
    std::size_t length;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {0, 0};
    }
    if (n < length || p[1] < low || p[1] > high) return {0, 0};
    cp = (cp << 6) | (p[1] & 0x3Fu);
    for (std::size_t k = 2; k < length; ++k) {
        if ((p[k] & 0xC0u) != 0x80) return {0, 0};
        cp = (cp << 6) | (p[k] & 0x3Fu);
    }
    return {cp, length};
}

bool IsThai(char32_t cp) {
    return (cp >= 0x0E01 && cp <= 0x0E3A) || (cp >= 0x0E3F && cp <= 0x0E5B);
}

constexpr char32_t kReplacement = 0xFFFD;

// The byte Windows-874 read as the character, or -1. A byte it leaves undefined comes out as
// the C1 control of the same value.
int Windows874Byte(char32_t cp) {
    if (cp >= 0x80 && cp <= 0x9F) return static_cast<int>(cp);
    return AnsiByteOf(0, cp);
}

// The byte Windows-1252 or Latin-1 read as the character, or -1. Latin-1 gives every byte of
// 0x80..0x9F as a C1 control, Windows-1252 the five it leaves undefined.
int Windows1252Byte(char32_t cp) {
    if (cp <= 0xFF) return static_cast<int>(cp);
    switch (cp) {
    case 0x20AC:
        return 0x80;
    case 0x201A:
        return 0x82;
    case 0x0192:
        return 0x83;
    case 0x201E:
        return 0x84;
    case 0x2026:
        return 0x85;
    case 0x2020:
        return 0x86;
    case 0x2021:
        return 0x87;
    case 0x02C6:
        return 0x88;
    case 0x2030:
        return 0x89;
    case 0x0160:
        return 0x8A;
    case 0x2039:
        return 0x8B;
    case 0x0152:
        return 0x8C;
    case 0x017D:
        return 0x8E;
    case 0x2018:
        return 0x91;
    case 0x2019:
        return 0x92;
    case 0x201C:
        return 0x93;
    case 0x201D:
        return 0x94;
    case 0x2022:
        return 0x95;
    case 0x2013:
        return 0x96;
    case 0x2014:
        return 0x97;
    case 0x02DC:
        return 0x98;
    case 0x2122:
        return 0x99;
    case 0x0161:
        return 0x9A;
    case 0x203A:
        return 0x9B;
    case 0x0153:
        return 0x9C;
    case 0x017E:
        return 0x9E;
    case 0x0178:
        return 0x9F;
    default:
        return -1;
    }
}

// One wrong reading undone: each character of the line back to the byte it was read from.
// Fails where the line is no well-formed UTF-8 or a character is none a byte reads as; a
// U+FFFD stands for a byte that was lost, and is counted in `lost`.
bool Undo(std::string_view line, int (*byteOf)(char32_t), std::string& bytes, std::size_t& lost) {
    bytes.clear();
    lost = 0;
    for (std::size_t i = 0; i < line.size();) {
        const TDecoded d = DecodeAt(line, i);
        if (d.length == 0) return false;
        i += d.length;
        if (d.cp == kReplacement) {
            ++lost;
            continue;
        }
        const int b = byteOf(d.cp);
        if (b < 0) return false;
        bytes += static_cast<char>(b);
    }
    return true;
}

// Well-formed Thai characters of the bytes, and the bytes above ASCII that are no part of one.
struct TThaiBytes {
    std::size_t thai = 0;
    std::size_t other = 0;
};

TThaiBytes CountThai(std::string_view bytes) {
    TThaiBytes count;
    for (std::size_t i = 0; i < bytes.size();) {
        const TDecoded d = DecodeAt(bytes, i);
        if (d.length == 0) {
            ++count.other;
            ++i;
            continue;
        }
        if (IsThai(d.cp))
            ++count.thai;
        else if (d.cp >= 0x80)
            count.other += d.length;
        i += d.length;
    }
    return count;
}

// libthai's dictionary of Thai words.
class TThaiDictionary {
public:
    TThaiDictionary() {
        const char* dir = std::getenv("LIBTHAI_DICTDIR");
        const std::string path =
            std::string(dir != nullptr ? dir : ORVELIN_LIBTHAI_DICTDIR) + "/thbrk.tri";
        trie_ = trie_new_from_file(path.c_str());
    }
    ~TThaiDictionary() {
        if (trie_ != nullptr) trie_free(trie_);
    }
    TThaiDictionary(const TThaiDictionary&) = delete;
    TThaiDictionary& operator=(const TThaiDictionary&) = delete;

    bool Ready() const { return trie_ != nullptr; }

    // The characters of a run of Thai that lie in dictionary words, the run broken into words
    // by longest match from its start: a name that the dictionary lacks still shows the words
    // it is made of, where a wrong reading shows next to none.
    std::size_t InWords(const std::vector<thwchar_t>& run) {
        std::size_t inWords = 0;
        TrieState* state = trie_root(trie_);
        for (std::size_t i = 0; i < run.size();) {
            trie_state_rewind(state);
            std::size_t longest = 0;
            for (std::size_t k = i; k < run.size(); ++k) {
                if (!trie_state_walk(state, static_cast<AlphaChar>(run[k]))) break;
                if (trie_state_is_terminal(state)) longest = k + 1 - i;
            }
            // A word of one character is a letter, not a reading.
            if (longest > 1) {
                inWords += longest;
                i += longest;
            } else {
                ++i;
            }
        }
        trie_state_free(state);
        return inWords;
    }

private:
    Trie* trie_ = nullptr;
};

// Loaded once, on first use, and only read after: every thread walks it with states of its
// own.
TThaiDictionary& Dictionary() {
    static TThaiDictionary dictionary;
    return dictionary;
}

// True when a trace of the forms begins at p[0], with n > 0 bytes from there: เธ or เน
// (E0 B9 80 E0 B8 98/99), à¸ or à¹ (C3 A0 C2 B8/B9), and what those become when read wrongly
// once more (Ã and a no-break space, C3 83 C2 A0).
bool TraceAt(const unsigned char* p, std::size_t n) {
    if (p[0] == 0xE0)
        return n >= 6 && p[1] == 0xB9 && p[2] == 0x80 && p[3] == 0xE0 && p[4] == 0xB8 &&
               (p[5] | 1) == 0x99;
    if (p[0] != 0xC3 || n < 4 || p[2] != 0xC2) return false;
    return (p[1] == 0xA0 && (p[3] | 1) == 0xB9) || (p[1] == 0x83 && p[3] == 0xA0);
}

#if defined(__x86_64__) || defined(__i386__)
// The same 32 positions at a time, where the processor has AVX2: returns the first trace, or
// where fewer than 37 bytes are left to look at.
__attribute__((target("avx2"))) std::size_t FindTraceAvx2(const unsigned char* p, std::size_t n,
                                                          std::size_t i) {
    // No lambdas here: they would not take the function's instruction set.
#define ORVELIN_SPLAT(b) _mm256_set1_epi8(static_cast<char>(b))
#define ORVELIN_AT(k) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + (k)))
    const __m256i e0 = ORVELIN_SPLAT(0xE0), b9 = ORVELIN_SPLAT(0xB9), x80 = ORVELIN_SPLAT(0x80),
                  b8 = ORVELIN_SPLAT(0xB8), x99 = ORVELIN_SPLAT(0x99), c3 = ORVELIN_SPLAT(0xC3),
                  a0 = ORVELIN_SPLAT(0xA0), c2 = ORVELIN_SPLAT(0xC2), x83 = ORVELIN_SPLAT(0x83),
                  one = ORVELIN_SPLAT(0x01);
    for (; i + 32 + 5 <= n; i += 32) {
        const __m256i v0 = ORVELIN_AT(0);
        const __m256i isC3 = _mm256_cmpeq_epi8(v0, c3);
        const __m256i tail =
            _mm256_and_si256(_mm256_cmpeq_epi8(ORVELIN_AT(4), b8),
                             _mm256_cmpeq_epi8(_mm256_or_si256(ORVELIN_AT(5), one), x99));
        if (_mm256_movemask_epi8(_mm256_or_si256(tail, isC3)) == 0) continue;
        const __m256i v1 = ORVELIN_AT(1), v2 = ORVELIN_AT(2), v3 = ORVELIN_AT(3);
        const __m256i thai = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(v0, e0), _mm256_cmpeq_epi8(v1, b9)),
            _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(v2, x80), _mm256_cmpeq_epi8(v3, e0)), tail));
        const __m256i latin = _mm256_and_si256(
            _mm256_and_si256(isC3, _mm256_cmpeq_epi8(v2, c2)),
            _mm256_or_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(v1, a0),
                                 _mm256_cmpeq_epi8(_mm256_or_si256(v3, one), b9)),
                _mm256_and_si256(_mm256_cmpeq_epi8(v1, x83), _mm256_cmpeq_epi8(v3, a0))));
        const unsigned hits =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(thai, latin)));
        if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
    }
#undef ORVELIN_AT
#undef ORVELIN_SPLAT
    return i; // no trace before i: the rest goes to the 16-byte and byte loops
}

bool HaveAvx2() {
    static const bool kHave = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return kHave;
}
#endif

// Where the first trace begins from `from` on, or npos. The text is scanned 16 positions at
// a time, each compared with the traces' first six bytes at once: Thai text, whose every third
// byte is 0xE0, passes at several gigabytes a second.
std::size_t FindTrace(std::string_view text, std::size_t from) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = from;
#if defined(__x86_64__) || defined(__i386__)
    if (HaveAvx2() && i + 37 <= n) {
        i = FindTraceAvx2(p, n, i);
        if (i < n && TraceAt(p + i, n - i)) return i;
    }
#endif
#if defined(__SSE2__)
    const auto splat = [](unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); };
    const __m128i e0 = splat(0xE0), b9 = splat(0xB9), x80 = splat(0x80), b8 = splat(0xB8),
                  x99 = splat(0x99), c3 = splat(0xC3), a0 = splat(0xA0), c2 = splat(0xC2),
                  x83 = splat(0x83), one = splat(0x01);
    const auto at = [&](std::size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
    };
    for (; i + 16 + 5 <= n; i += 16) {
        // Most blocks are done by the two rarest tests: a ธ or น (E0 B8 98/99) three bytes on,
        // or an Ã (C3).
        const __m128i v0 = at(0);
        const __m128i isC3 = _mm_cmpeq_epi8(v0, c3);
        const __m128i tail =
            _mm_and_si128(_mm_cmpeq_epi8(at(4), b8), _mm_cmpeq_epi8(_mm_or_si128(at(5), one), x99));
        if (_mm_movemask_epi8(_mm_or_si128(tail, isC3)) == 0) continue;
        const __m128i v1 = at(1), v2 = at(2), v3 = at(3);
        const __m128i thai = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(v0, e0), _mm_cmpeq_epi8(v1, b9)),
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v2, x80), _mm_cmpeq_epi8(v3, e0)), tail));
        const __m128i latin = _mm_and_si128(
            _mm_and_si128(isC3, _mm_cmpeq_epi8(v2, c2)),
            _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v1, a0),
                                       _mm_cmpeq_epi8(_mm_or_si128(v3, one), splat(0xB9))),
                         _mm_and_si128(_mm_cmpeq_epi8(v1, x83), _mm_cmpeq_epi8(v3, a0))));
        if (const int hits = _mm_movemask_epi8(_mm_or_si128(thai, latin)); hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; i < n; ++i)
        if (TraceAt(p + i, n - i)) return i;
    return std::string_view::npos;
}

// A line given back holds two Thai characters at least, and each leaves a trace.
bool HasTrace(std::string_view line) {
    const std::size_t first = FindTrace(line, 0);
    return first != std::string_view::npos && FindTrace(line, first + 1) != std::string_view::npos;
}

} // namespace

bool MayBeDoubleEncoded(std::string_view line) {
    return HasTrace(line);
}

std::size_t FindDoubleEncodingTrace(std::string_view text, std::size_t from) {
    return FindTrace(text, from);
}

bool AnyLineMayBeDoubleEncoded(std::string_view text) {
    std::size_t at = FindTrace(text, 0);
    while (at != std::string_view::npos) {
        const std::size_t next = FindTrace(text, at + 1);
        if (next == std::string_view::npos) return false;
        // Two traces with no break between them are in one line.
        const std::string_view between = text.substr(at, next - at);
        if (between.find_first_of("\r\n") == std::string_view::npos) return true;
        at = next;
    }
    return false;
}

bool ThaiDictionaryAvailable() {
    return Dictionary().Ready();
}

double ThaiWordShare(std::string_view utf8) {
    TThaiDictionary& dictionary = Dictionary();
    if (!dictionary.Ready()) return 0;
    std::size_t thai = 0, inWords = 0;
    std::vector<thwchar_t> run;
    auto endRun = [&] {
        if (run.empty()) return;
        thai += run.size();
        inWords += dictionary.InWords(run);
        run.clear();
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const TDecoded d = DecodeAt(utf8, i);
        if (d.length == 0) {
            endRun();
            ++i;
            continue;
        }
        if (IsThai(d.cp))
            run.push_back(static_cast<thwchar_t>(d.cp));
        else
            endRun();
        i += d.length;
    }
    endRun();
    return thai == 0 ? 0 : static_cast<double>(inWords) / static_cast<double>(thai);
}

TRepairVerdict RepairLine(std::string_view line, std::string& out) {
    if (!HasTrace(line) || !Dictionary().Ready()) return TRepairVerdict::Clean;
    // The readings are undone one after the other for as long as one can be. A step is taken
    // only where it gives well-formed UTF-8 with Thai in it, and not away from a line that
    // reads as Thai words unless the step reads clearly better: real Thai such as เธอ
    // undoes too, into a line of no words.
    std::string current(line), bytes;
    // The share of the line as it stands is worked out only once a step is to be weighed:
    // most lines with a trace are real Thai that undoes into no UTF-8.
    double share = -1;
    const auto lineShare = [&] {
        if (share < 0) share = ThaiWordShare(line);
        return share;
    };
    bool repaired = false, lostBytes = false;
    for (int round = 0; round < kMostRounds; ++round) {
        std::size_t lost = 0;
        if (!Undo(current, Windows874Byte, bytes, lost) &&
            !Undo(current, Windows1252Byte, bytes, lost))
            break;
        if (lost > 0 || !ValidUtf8(bytes)) {
            // Mostly Thai once undone, but with holes where bytes went missing: most of its
            // high bytes begin Thai characters (E0 B8, E0 B9), three bytes to a character
            // less the lost ones.
            std::size_t starts = 0, high = 0;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const auto b = static_cast<unsigned char>(bytes[i]);
                high += b >= 0x80 ? 1 : 0;
                starts += b == 0xE0 && i + 1 < bytes.size() &&
                          (bytes[i + 1] == '\xB8' || bytes[i + 1] == '\xB9');
            }
            lostBytes = starts >= kFewestThai && high <= 3 * starts && high + lost >= 2 * starts;
            break;
        }
        if (bytes == current || CountThai(bytes).thai < kFewestThai) break;
        const double next = ThaiWordShare(bytes);
        const double now = repaired ? share : lineShare();
        if (now >= kWordShare && next < now + kWordShareGain) break;
        current.swap(bytes);
        share = next;
        repaired = true;
    }
    if (repaired) {
        out += current;
        return TRepairVerdict::Repaired;
    }
    return lostBytes && lineShare() < kWordShare ? TRepairVerdict::Unrepairable
                                                 : TRepairVerdict::Clean;
}

} // namespace orvelin
