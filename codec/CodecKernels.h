// Internal to the codec: the kernels behind the line codec, one set per instruction set, and
// the tables they share. Other layers use ScriptCodec.h and CodecAppend.h instead.
//
// Every kernel works on raw bytes under a row given by its index (0..5), follows exactly the
// byte rules in ScriptCodec.h, and reads nothing outside its input. Kernels may write up to
// kOutputSlack bytes past the end of their result, never further, so a caller gives them
// room for the result plus the slack.
#pragma once

#include "CodecAppend.h"
#include "ScriptCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The SIMD kernels exist on x86 only; elsewhere, or with ORVELIN_CODEC_NO_SIMD defined, the
// codec runs on the scalar kernels alone.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(ORVELIN_CODEC_NO_SIMD)
#define ORVELIN_CODEC_X86 1
#else
#define ORVELIN_CODEC_X86 0
#endif

namespace orvelin::detail {

inline constexpr std::array<TScriptRow, 6> kScriptRows = {{
    {0xE0, 0xB8}, // Thai       U+0E00
    {0xE0, 0xBA}, // Lao        U+0E80
    {0xE1, 0x9E}, // Khmer      U+1780
    {0xE1, 0x80}, // Myanmar    U+1000
    {0xE0, 0xB4}, // Malayalam  U+0D00
    {0xE1, 0xA0}, // Mongolian  U+1800
}};

// How far past the end of its result a kernel may write.
inline constexpr std::size_t kOutputSlack = 64;

// What the detector finds in a line.
enum class TLineScan : unsigned char {
    Ascii,  // no byte above 0x7F: the encoder would give the line back unchanged
    NoThai, // high bytes, but no UTF-8 form of an assigned Thai character
    Thai,   // the UTF-8 form of an assigned Thai character (what LineHasThaiUtf8 looks for)
};

struct TCodecKernels {
    const char* name;
    // Folds the line; `out` has room for n + kOutputSlack bytes. Returns the result's length.
    std::size_t (*utf8ToAnsi)(const unsigned char* in, std::size_t n, std::size_t row,
                              unsigned char* out);
    // The exact length of the line's UTF-8 form, the same under every row.
    std::size_t (*ansiToUtf8Size)(const unsigned char* in, std::size_t n);
    // Encodes the line; `out` has room for the result plus kOutputSlack bytes, which the
    // caller knows from ansiToUtf8Size or bounds by 3 * n. Returns the result's length.
    std::size_t (*ansiToUtf8)(const unsigned char* in, std::size_t n, std::size_t row,
                              unsigned char* out);
    TLineScan (*scanThaiUtf8)(const unsigned char* in, std::size_t n);
    // True when the line is well-formed UTF-8 throughout (the Unicode standard's table of
    // well-formed byte sequences: no overlong form, no surrogate, nothing above U+10FFFF).
    bool (*validUtf8)(const unsigned char* in, std::size_t n);
    // The bytes that stand for no character of the ANSI form (0x80..0xA0, 0xDB..0xDE,
    // 0xFC..0xFF): those the encoder drops.
    std::size_t (*countUnassigned)(const unsigned char* in, std::size_t n);
};

// The scalar forms of the last two, which kernel sets without faster ones share.
bool ValidUtf8Scalar(const unsigned char* in, std::size_t n);
std::size_t CountUnassignedScalar(const unsigned char* in, std::size_t n);

// The length of the well-formed UTF-8 sequence that begins at in[0] (n > 0 bytes from there),
// or 0 where none begins: the Unicode standard's table, byte by byte.
constexpr std::size_t WellFormedLength(const unsigned char* in, std::size_t n) {
    const unsigned b0 = in[0];
    if (b0 < 0x80) return 1;
    // The range the second byte must lie in, and the length, by the first byte.
    unsigned low = 0x80, high = 0xBF;
    std::size_t length;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;  // no overlong form
        if (b0 == 0xED) high = 0x9F; // no surrogate
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;  // no overlong form
        if (b0 == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0; // a continuation byte, C0, C1 or F5..FF
    }
    if (n < length || in[1] < low || in[1] > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (in[k] < 0x80 || in[k] > 0xBF) return 0;
    return length;
}

// A byte of the ANSI form that stands for no character.
constexpr bool IsUnassignedAnsi(unsigned b) {
    return b >= 0x80 && !((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB));
}

// The plain byte loops: the reference the others are held to, and the only set off x86.
const TCodecKernels& ScalarKernels();
// 16 bytes at a time; null off x86 or where the processor lacks SSE2 (32-bit x86 only).
const TCodecKernels* Sse2Kernels();
// 32 bytes at a time; null off x86 or where the processor lacks AVX2.
const TCodecKernels* Avx2Kernels();
// The fastest set the processor runs, chosen on the first call.
const TCodecKernels& BestKernels();

// Well-formed assigned Thai characters and invalid bytes of a line, counted from its first
// byte as LineHasThaiUtf8 counts them; byte by byte.
struct TThaiCount {
    std::size_t thai = 0;
    std::size_t invalid = 0;
};
TThaiCount CountThaiAndInvalid(std::string_view line);

// The detector and Open's judgement under a given kernel set.
bool HasThaiUtf8(const TCodecKernels& kernels, std::string_view line);
bool KeepsLineAsRead(const TCodecKernels& kernels, std::string_view line);
TOpenChoice JudgeOpenLine(const TCodecKernels& kernels, std::string_view line);
// ScriptOpenLineAppend and ScriptOpenLineSize under a given kernel set (and row).
void AppendOpened(const TCodecKernels& kernels, std::size_t row, std::string_view line,
                  std::string& out);
std::size_t OpenedSize(const TCodecKernels& kernels, std::string_view line);

// The append forms of CodecAppend.h under a given kernel set and row; the public routines
// are these with BestKernels() and the current row.
void AppendUtf8ToAnsi(const TCodecKernels& kernels, std::size_t row, std::string_view line,
                      std::string& out);
void AppendAnsiToUtf8(const TCodecKernels& kernels, std::size_t row, std::string_view line,
                      std::string& out);

// A byte of the ANSI form that stands for a character.
constexpr bool IsAssignedAnsi(unsigned b) {
    return (b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB);
}

// What the encoder writes for each byte under each row, packed for one 4-byte store: the
// UTF-8 bytes in the low three bytes (little-endian order), their count in the top byte.

constexpr std::array<std::uint32_t, 256> MakeEncodeWords(TScriptRow row) {
    std::array<std::uint32_t, 256> words{};
    for (unsigned b = 0; b < 256; ++b) {
        if (b < 0x80) {
            words[b] = (1u << 24) | b;
        } else if (IsAssignedAnsi(b)) {
            const unsigned d = b - 0xA0;
            words[b] = (3u << 24) | ((0x80u | (d & 0x3F)) << 16) |
                       (static_cast<unsigned>(row.SecondByteBase | (d >> 6)) << 8) | row.LeadByte;
        }
    }
    return words;
}

inline constexpr std::array<std::array<std::uint32_t, 256>, 6> kEncodeWords = {
    MakeEncodeWords(kScriptRows[0]), MakeEncodeWords(kScriptRows[1]),
    MakeEncodeWords(kScriptRows[2]), MakeEncodeWords(kScriptRows[3]),
    MakeEncodeWords(kScriptRows[4]), MakeEncodeWords(kScriptRows[5]),
};

// Up to 16 bytes from p, zero beyond n, as two little-endian halves; reads only p[0, n).
struct TBytes16 {
    std::uint64_t lo;
    std::uint64_t hi;
};

inline TBytes16 LoadUpTo16(const unsigned char* p, std::size_t n) {
    TBytes16 r{0, 0};
    if (n >= 8) {
        std::memcpy(&r.lo, p, 8);
        if (n > 8) {
            std::memcpy(&r.hi, p + n - 8, 8);
            r.hi >>= 8 * (16 - n);
        }
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        r.lo = a | (static_cast<std::uint64_t>(b) << (8 * (n - 4)));
    } else if (n > 0) {
        r.lo = p[0] | (static_cast<std::uint64_t>(p[n / 2]) << (8 * (n / 2))) |
               (static_cast<std::uint64_t>(p[n - 1]) << (8 * (n - 1)));
    }
    return r;
}

// The sequences that begin at the set bits of `leads` when each one takes the two positions
// after it: a candidate inside an earlier sequence is no lead.
constexpr std::uint32_t ResolveLeads(std::uint32_t leads) {
    std::uint32_t real = 0;
    while (leads != 0) {
        const std::uint32_t first = leads & (~leads + 1);
        real |= first;
        leads &= ~(first | (first << 1) | (first << 2));
    }
    return real;
}

} // namespace orvelin::detail
