// The scalar kernels: the codec's first, plain implementation, kept as the reference for the
// SIMD kernels and as the only set on processors without them.
#include "codec/CodecKernels.h"

#include <cstring>

namespace orvelin::detail {

namespace {

// The row's character at the well-formed three-byte sequence at p, as its byte of the ANSI
// form, or 0 where the sequence is no assigned character of the row.
unsigned RowByte(const TScriptRow& row, const unsigned char* p) {
    if (p[0] != row.LeadByte || (p[1] & ~1u) != row.SecondByteBase) return 0;
    const unsigned b = (((p[1] & 1u) << 6) | (p[2] & 0x3Fu)) + 0xA0;
    return IsAssignedAnsi(b) ? b : 0;
}

// The Windows byte of the well-formed sequence at p of `length` bytes, or 0.
unsigned ExtraByte(const unsigned char* p, std::size_t length) {
    char32_t cp = 0;
    if (length == 2)
        cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    else if (length == 3)
        cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    else
        return 0;
    for (const TWindowsExtra& e : kWindowsExtras)
        if (e.codePoint == cp) return e.byte;
    return 0;
}

} // namespace

std::size_t FoldStretchScalar(const unsigned char* in, std::size_t n, std::size_t i,
                              std::size_t stop, std::size_t rowIndex, unsigned char*& o) {
    const TScriptRow& row = kScriptRows[rowIndex];
    while (i < n && i < stop) {
        const unsigned b = in[i];
        if (b < 0x80) {
            *o++ = static_cast<unsigned char>(b);
            ++i;
            continue;
        }
        const std::size_t length = WellFormedLength(in + i, n - i);
        if (length == 0) {
            // A byte that begins no character is written as it stands.
            *o++ = static_cast<unsigned char>(b);
            ++i;
            continue;
        }
        if (length == 3) {
            if (const unsigned ansi = RowByte(row, in + i); ansi != 0) {
                *o++ = static_cast<unsigned char>(ansi);
                i += 3;
                continue;
            }
        }
        if (rowIndex == kWindowsRow) {
            if (const unsigned extra = ExtraByte(in + i, length); extra != 0) {
                *o++ = static_cast<unsigned char>(extra);
                i += length;
                continue;
            }
        }
        // A character whose every byte stands for no character of the ANSI form is what Open
        // makes of those bytes, so it is written as them; any other character has no form in
        // the ANSI form and is left out.
        bool asBytes = true;
        for (std::size_t k = 0; k < length; ++k)
            asBytes = asBytes && IsNoCharacter(rowIndex, in[i + k]);
        if (asBytes) {
            std::memcpy(o, in + i, length);
            o += length;
        }
        i += length;
    }
    return i;
}

std::size_t Utf8ToAnsiScalar(const unsigned char* in, std::size_t n, std::size_t rowIndex,
                             unsigned char* out) {
    unsigned char* o = out;
    FoldStretchScalar(in, n, 0, n, rowIndex, o);
    return static_cast<std::size_t>(o - out);
}

std::size_t AnsiToUtf8LengthScalar(const unsigned char* in, std::size_t n, std::size_t row,
                                   TNoCharacter bytes) {
    const std::array<std::uint32_t, 256>& words = EncodeWords(row, bytes);
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) size += words[in[i]] >> 24;
    return size;
}

std::size_t AnsiToUtf8Scalar(const unsigned char* in, std::size_t n, std::size_t row,
                             TNoCharacter bytes, unsigned char* out) {
    const std::array<std::uint32_t, 256>& words = EncodeWords(row, bytes);
    unsigned char* o = out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t word = words[in[i]];
        // Three bytes stored always, the result moved on by the count: the bytes past it are
        // written over next, or lie in the slack.
        o[0] = static_cast<unsigned char>(word);
        o[1] = static_cast<unsigned char>(word >> 8);
        o[2] = static_cast<unsigned char>(word >> 16);
        o += word >> 24;
    }
    return static_cast<std::size_t>(o - out);
}

namespace {

bool HasThaiUtf8Scalar(const unsigned char* in, std::size_t n) {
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

TLineScan ScanThaiUtf8Scalar(const unsigned char* in, std::size_t n) {
    if (HasThaiUtf8Scalar(in, n)) return TLineScan::Thai;
    for (std::size_t i = 0; i < n; ++i) {
        if (in[i] >= 0x80) return TLineScan::NoThai;
    }
    return TLineScan::Ascii;
}

constexpr TCodecKernels kScalar = {"scalar",         Utf8ToAnsiScalar,     AnsiToUtf8LengthScalar,
                                   AnsiToUtf8Scalar, ScanThaiUtf8Scalar,   ValidAsciiScalar,
                                   ValidUtf8Scalar,  CountUnassignedScalar};

} // namespace

bool ValidAsciiScalar(const unsigned char* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (in[i] >= 0x80) return false;
    return true;
}

bool ValidUtf8Scalar(const unsigned char* in, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = WellFormedLength(in + i, n - i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::size_t CountUnassignedScalar(const unsigned char* in, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += IsUnassignedAnsi(in[i]) ? 1 : 0;
    return count;
}

const TCodecKernels& ScalarKernels() {
    return kScalar;
}

const TCodecKernels& BestKernels() {
    static const TCodecKernels& best = []() -> const TCodecKernels& {
        if (const TCodecKernels* k = Avx2Kernels()) return *k;
        if (const TCodecKernels* k = Sse2Kernels()) return *k;
        return kScalar;
    }();
    return best;
}

} // namespace orvelin::detail
