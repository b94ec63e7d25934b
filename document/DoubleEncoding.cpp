#include "DoubleEncoding.h"

#include "codec/CodecAppend.h"

#include <datrie/trie.h>
#include <thai/thwchar.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

TDecoded DecodeAt(std::string_view s, std::size_t i) {
    const std::size_t length = WellFormedUtf8Length(s.substr(i));
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    switch (length) {
    case 1:
        return {b(0), 1};
    case 2:
        return {((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu), 2};
    case 3:
        return {((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu), 3};
    case 4:
        return {((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
                    (b(3) & 0x3Fu),
                4};
    default:
        return {0, 0};
    }
}

bool IsThai(char32_t cp) {
    return (cp >= 0x0E01 && cp <= 0x0E3A) || (cp >= 0x0E3F && cp <= 0x0E5B);
}

constexpr char32_t kReplacement = 0xFFFD;

// The byte Windows-874 read as the character, or -1. A byte it leaves undefined comes out as
// the C1 control of the same value.
int Windows874Byte(char32_t cp) {
    if (cp <= 0xA0) return static_cast<int>(cp); // ASCII, C1 controls, the no-break space
    if (IsThai(cp)) return static_cast<int>(cp - 0x0E00 + 0xA0);
    switch (cp) {
    case 0x20AC:
        return 0x80;
    case 0x2026:
        return 0x85;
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
    default:
        return -1;
    }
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

// libthai's dictionary of Thai words, one per thread.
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

TThaiDictionary& Dictionary() {
    thread_local TThaiDictionary dictionary;
    return dictionary;
}

// Where `what` first occurs in `s` from `from` on, or npos: glibc's memmem, which is many
// times faster on long lines than a loop over every lead byte.
std::size_t Find(std::string_view s, std::string_view what, std::size_t from = 0) {
    if (from >= s.size()) return std::string_view::npos;
    const void* at = ::memmem(s.data() + from, s.size() - from, what.data(), what.size());
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - s.data());
}

// Traces of the forms: เธ and เน (E0 B9 80 E0 B8 98/99), à¸ and à¹ (C3 A0 C2 B8/B9), and
// what those become when read wrongly once more (Ã followed by a no-break space).
bool HasTrace(std::string_view line) {
    for (std::size_t at = Find(line, "\xE0\xB9\x80\xE0\xB8"); at != std::string_view::npos;
         at = Find(line, "\xE0\xB9\x80\xE0\xB8", at + 1)) {
        if (at + 5 < line.size() && (line[at + 5] == '\x98' || line[at + 5] == '\x99')) return true;
    }
    for (std::size_t at = Find(line, "\xC3\xA0\xC2"); at != std::string_view::npos;
         at = Find(line, "\xC3\xA0\xC2", at + 1)) {
        if (at + 3 < line.size() && (line[at + 3] == '\xB8' || line[at + 3] == '\xB9')) return true;
    }
    return Find(line, "\xC3\x83\xC2\xA0") != std::string_view::npos;
}

} // namespace

bool MayBeDoubleEncoded(std::string_view line) {
    return HasTrace(line);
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
    double share = ThaiWordShare(line);
    bool repaired = false, lostBytes = false;
    for (int round = 0; round < kMostRounds; ++round) {
        std::size_t lost = 0;
        if (!Undo(current, Windows874Byte, bytes, lost) &&
            !Undo(current, Windows1252Byte, bytes, lost))
            break;
        if (lost > 0 || !IsWellFormedUtf8(bytes)) {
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
        if (share >= kWordShare && next < share + kWordShareGain) break;
        current.swap(bytes);
        share = next;
        repaired = true;
    }
    if (repaired) {
        out += current;
        return TRepairVerdict::Repaired;
    }
    return lostBytes && share < kWordShare ? TRepairVerdict::Unrepairable : TRepairVerdict::Clean;
}

} // namespace orvelin
