// The scalar kernels: the codec's first, plain implementation, kept as the reference for the
// SIMD kernels and as the only set on processors without them.
#include "CodecKernels.h"

#include <cstring>

namespace orvelin::detail {

namespace {

// What the encoder writes for one byte of the ANSI form: up to three UTF-8 bytes.
struct Expansion {
    std::uint8_t length;
    std::uint8_t bytes[3];
};
using ExpansionTable = std::array<Expansion, 256>;

constexpr ExpansionTable MakeExpansions(TScriptRow row) {
    ExpansionTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        Expansion& e = table[b];
        if (b < 0x80) {
            e = {1, {static_cast<std::uint8_t>(b), 0, 0}};
        } else if (IsAssignedAnsi(b)) {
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
    MakeExpansions(kScriptRows[0]), MakeExpansions(kScriptRows[1]), MakeExpansions(kScriptRows[2]),
    MakeExpansions(kScriptRows[3]), MakeExpansions(kScriptRows[4]), MakeExpansions(kScriptRows[5]),
};

std::size_t Utf8ToAnsiScalar(const unsigned char* in, std::size_t n, std::size_t rowIndex,
                             unsigned char* out) {
    const TScriptRow& row = kScriptRows[rowIndex];
    unsigned char* o = out;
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
    return static_cast<std::size_t>(o - out);
}

std::size_t AnsiToUtf8SizeScalar(const unsigned char* in, std::size_t n) {
    // Every row expands a byte alike, so the first row's table serves for the length.
    const ExpansionTable& table = kExpansions[0];
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) size += table[in[i]].length;
    return size;
}

std::size_t AnsiToUtf8Scalar(const unsigned char* in, std::size_t n, std::size_t rowIndex,
                             unsigned char* out) {
    const ExpansionTable& table = kExpansions[rowIndex];
    unsigned char* o = out;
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
    return static_cast<std::size_t>(o - out);
}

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

constexpr TCodecKernels kScalar = {
    "scalar",           Utf8ToAnsiScalar, AnsiToUtf8SizeScalar, AnsiToUtf8Scalar,
    ScanThaiUtf8Scalar, ValidUtf8Scalar,  CountUnassignedScalar};

} // namespace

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
