// Internal to the codec: the kernels behind the line codec, one set per instruction set, and
// the tables they share. Other layers use ScriptCodec.h and LineKernels.h instead, whose
// kernels are these under the fastest set the processor runs.
//
// Every kernel works on raw bytes under a row given by its index (0..5), follows exactly the
// byte rules in ScriptCodec.h, and reads nothing outside its input. Kernels may write up to
// kOutputSlack bytes past the end of their result, never further, so a caller gives them
// room for the result plus the slack.
#pragma once

#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"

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
inline constexpr std::size_t kOutputSlack = kCodecSlack;

struct TCodecKernels {
    const char* name;
    // Folds the line; `out` has room for n + kOutputSlack bytes. Returns the result's length.
    std::size_t (*utf8ToAnsi)(const unsigned char* in, std::size_t n, std::size_t row,
                              unsigned char* out);
    // The exact length of the line's UTF-8 form under the row.
    std::size_t (*ansiToUtf8Length)(const unsigned char* in, std::size_t n, std::size_t row,
                                    TNoCharacter bytes);
    // Encodes the line; `out` has room for the result plus kOutputSlack bytes, which the
    // caller knows from ansiToUtf8Length or bounds by 3 * n. Returns the result's length.
    std::size_t (*ansiToUtf8)(const unsigned char* in, std::size_t n, std::size_t row,
                              TNoCharacter bytes, unsigned char* out);
    TLineScan (*scanThaiUtf8)(const unsigned char* in, std::size_t n);
    // True when no byte is above 0x7F.
    bool (*validAscii)(const unsigned char* in, std::size_t n);
    // True when the line is well-formed UTF-8 throughout (the Unicode standard's table of
    // well-formed byte sequences: no overlong form, no surrogate, nothing above U+10FFFF).
    bool (*validUtf8)(const unsigned char* in, std::size_t n);
    // The bytes that TIS-620 leaves unassigned (0x80..0xA0, 0xDB..0xDE, 0xFC..0xFF), under
    // every row: what Open's judgement of a line looks for.
    std::size_t (*countUnassigned)(const unsigned char* in, std::size_t n);
};

// The scalar kernels, which the faster sets call where they have no form of their own and
// for the stretches of a line their fast paths do not take.
std::size_t Utf8ToAnsiScalar(const unsigned char* in, std::size_t n, std::size_t row,
                             unsigned char* out);
std::size_t AnsiToUtf8LengthScalar(const unsigned char* in, std::size_t n, std::size_t row,
                                   TNoCharacter bytes);
std::size_t AnsiToUtf8Scalar(const unsigned char* in, std::size_t n, std::size_t row,
                             TNoCharacter bytes, unsigned char* out);
bool ValidAsciiScalar(const unsigned char* in, std::size_t n);
bool ValidUtf8Scalar(const unsigned char* in, std::size_t n);
std::size_t CountUnassignedScalar(const unsigned char* in, std::size_t n);

// Folds from in[i] on, by the fold's rules, until at least in[stop] (or the end) and at the
// start of a character: returns where it stopped, its result written at o, which it moves
// on. A faster kernel hands a stretch it does not take to this and goes on from there.
std::size_t FoldStretchScalar(const unsigned char* in, std::size_t n, std::size_t i,
                              std::size_t stop, std::size_t row, unsigned char*& o);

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

// The ten characters Thai Windows (code page 874) puts into bytes TIS-620 leaves unassigned:
// the ANSI form under the Thai row has them, the other rows do not.
struct TWindowsExtra {
    std::uint8_t byte;
    char32_t codePoint;
};
inline constexpr std::array<TWindowsExtra, 10> kWindowsExtras = {{
    {0x80, 0x20AC}, // euro sign
    {0x85, 0x2026}, // horizontal ellipsis
    {0x91, 0x2018}, // left single quotation mark
    {0x92, 0x2019}, // right single quotation mark
    {0x93, 0x201C}, // left double quotation mark
    {0x94, 0x201D}, // right double quotation mark
    {0x95, 0x2022}, // bullet
    {0x96, 0x2013}, // en dash
    {0x97, 0x2014}, // em dash
    {0xA0, 0x00A0}, // no-break space
}};

// The row whose ANSI form is code page 874 rather than TIS-620 alone.
inline constexpr std::size_t kWindowsRow = 0;

constexpr bool IsWindowsExtra(unsigned b) {
    for (const TWindowsExtra& e : kWindowsExtras)
        if (e.byte == b) return true;
    return false;
}

// A byte of the ANSI form that stands for no character under the row: those Open keeps as
// bytes and the converter leaves out.
constexpr bool IsNoCharacter(std::size_t row, unsigned b) {
    return IsUnassignedAnsi(b) && !(row == kWindowsRow && IsWindowsExtra(b));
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

// The detector under a given kernel set; LineHasThaiUtf8 is this with BestKernels().
bool HasThaiUtf8(const TCodecKernels& kernels, std::string_view line);

// A byte of the ANSI form that stands for a character.
constexpr bool IsAssignedAnsi(unsigned b) {
    return (b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB);
}

// What the encoder writes for each byte under each row, packed for one 4-byte store: the
// UTF-8 bytes in the low three bytes (little-endian order), their count in the top byte.

// The UTF-8 form of a code point below U+10000, packed as above.
constexpr std::uint32_t PackedUtf8(char32_t cp) {
    if (cp < 0x80) return (1u << 24) | cp;
    if (cp < 0x800) return (2u << 24) | ((0x80u | (cp & 0x3F)) << 8) | (0xC0u | (cp >> 6));
    return (3u << 24) | ((0x80u | (cp & 0x3F)) << 16) | ((0x80u | ((cp >> 6) & 0x3F)) << 8) |
           (0xE0u | (cp >> 12));
}

constexpr std::array<std::uint32_t, 256> MakeEncodeWords(std::size_t rowIndex, TScriptRow row,
                                                         TNoCharacter bytes) {
    std::array<std::uint32_t, 256> words{};
    for (unsigned b = 0; b < 256; ++b) {
        if (IsAssignedAnsi(b)) {
            const unsigned d = b - 0xA0;
            words[b] = (3u << 24) | ((0x80u | (d & 0x3F)) << 16) |
                       (static_cast<unsigned>(row.SecondByteBase | (d >> 6)) << 8) | row.LeadByte;
        } else if (rowIndex == kWindowsRow && IsWindowsExtra(b)) {
            for (const TWindowsExtra& e : kWindowsExtras)
                if (e.byte == b) words[b] = PackedUtf8(e.codePoint);
        } else if (b < 0x80 || bytes == TNoCharacter::Keep) {
            words[b] = (1u << 24) | b; // ASCII, or a byte kept as it is: itself
        }
    }
    return words;
}

template <TNoCharacter Bytes>
constexpr std::array<std::array<std::uint32_t, 256>, 6> MakeRowWords() {
    return {MakeEncodeWords(0, kScriptRows[0], Bytes), MakeEncodeWords(1, kScriptRows[1], Bytes),
            MakeEncodeWords(2, kScriptRows[2], Bytes), MakeEncodeWords(3, kScriptRows[3], Bytes),
            MakeEncodeWords(4, kScriptRows[4], Bytes), MakeEncodeWords(5, kScriptRows[5], Bytes)};
}

// By what the encoder does with bytes that stand for no character, then by row.
inline constexpr std::array<std::array<std::array<std::uint32_t, 256>, 6>, 2> kEncodeWords = {
    MakeRowWords<TNoCharacter::Keep>(), MakeRowWords<TNoCharacter::Drop>()};

constexpr const std::array<std::uint32_t, 256>& EncodeWords(std::size_t row, TNoCharacter bytes) {
    return kEncodeWords[bytes == TNoCharacter::Keep ? 0 : 1][row];
}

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

// The Windows bytes as the SIMD kernels test for them in registers: 80, 85 and 91..97 take
// three UTF-8 bytes under the Thai row, A0 takes two. Checked against the encoder's table.
constexpr bool IsWindowsThree(unsigned b) {
    return b == 0x80 || b == 0x85 || (b >= 0x91 && b <= 0x97);
}

constexpr bool WindowsBytesAsTested() {
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint32_t length = EncodeWords(kWindowsRow, TNoCharacter::Drop)[b] >> 24;
        if (IsWindowsExtra(b) != (IsWindowsThree(b) || b == 0xA0)) return false;
        if (IsWindowsThree(b) && length != 3) return false;
        if (b == 0xA0 && length != 2) return false;
    }
    return true;
}
static_assert(WindowsBytesAsTested());

} // namespace orvelin::detail
