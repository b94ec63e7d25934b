// The SSE2 kernels: 16 bytes at a time. Blocks without a lead byte (decoder) or without a
// high byte (encoder) are copied whole; the others are worked in registers and written out
// byte by byte without branches, since SSE2 has no byte shuffle.
#include "CodecKernels.h"

#if ORVELIN_CODEC_X86
#include <immintrin.h>
#endif

namespace orvelin::detail {

#if ORVELIN_CODEC_X86

namespace {

#define ORVELIN_SSE2 __attribute__((target("sse2")))
#define ORVELIN_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline

struct alignas(16) TLanes {
    unsigned char b[16];
};

constexpr TLanes Fill(unsigned b) {
    TLanes lanes{};
    for (unsigned char& x : lanes.b) x = static_cast<unsigned char>(b);
    return lanes;
}

constexpr TLanes kC0 = Fill(0xC0), k3F = Fill(0x3F), kA0 = Fill(0xA0), k01 = Fill(0x01),
                 k03 = Fill(0x03), kDB = Fill(0xDB), kDE = Fill(0xDE), kFC = Fill(0xFC),
                 kFF = Fill(0xFF), kE0 = Fill(0xE0), kB8 = Fill(0xB8), kB9 = Fill(0xB9),
                 kBB = Fill(0xBB), kBF = Fill(0xBF), k80 = Fill(0x80), k9C = Fill(0x9C);

constexpr TLanes kLane = [] {
    TLanes lanes{};
    for (unsigned i = 0; i < 16; ++i) lanes.b[i] = static_cast<unsigned char>(i);
    return lanes;
}();

struct TRowLanes {
    TLanes lead, base;
};

constexpr std::array<TRowLanes, 6> kRowLanes = {{
    {Fill(kScriptRows[0].LeadByte), Fill(kScriptRows[0].SecondByteBase)},
    {Fill(kScriptRows[1].LeadByte), Fill(kScriptRows[1].SecondByteBase)},
    {Fill(kScriptRows[2].LeadByte), Fill(kScriptRows[2].SecondByteBase)},
    {Fill(kScriptRows[3].LeadByte), Fill(kScriptRows[3].SecondByteBase)},
    {Fill(kScriptRows[4].LeadByte), Fill(kScriptRows[4].SecondByteBase)},
    {Fill(kScriptRows[5].LeadByte), Fill(kScriptRows[5].SecondByteBase)},
}};

ORVELIN_SSE2_INLINE __m128i Get(const TLanes& lanes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.b));
}

ORVELIN_SSE2_INLINE __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ORVELIN_SSE2_INLINE void Store(unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The first n <= 16 bytes at p, zero after them.
ORVELIN_SSE2_INLINE __m128i LoadPartial(const unsigned char* p, std::size_t n) {
    const TBytes16 b = LoadUpTo16(p, n);
    return _mm_set_epi64x(static_cast<long long>(b.hi), static_cast<long long>(b.lo));
}

ORVELIN_SSE2_INLINE std::uint32_t Mask(__m128i v) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
}

// 0xFF in the lanes whose bit is set in the low 16 bits of `bits`.
ORVELIN_SSE2_INLINE __m128i BitsToBytes(std::uint32_t bits) {
    __m128i x = _mm_cvtsi32_si128(static_cast<int>(bits));
    x = _mm_unpacklo_epi8(x, x);
    x = _mm_unpacklo_epi16(x, x);
    x = _mm_unpacklo_epi32(x, x); // lanes 0..7 hold bits 0..7, lanes 8..15 bits 8..15
    const __m128i select = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm_cmpeq_epi8(_mm_and_si128(x, select), select);
}

// ---- Decoder ----

// Folds a block whose lead bytes sit at the set bits of `leads`; v1 and v2 are the bytes one
// and two positions on (0 past the end of the line), `valid` marks the block's positions
// still to be done. Returns how many positions past the block the last sequence took.
ORVELIN_SSE2_INLINE std::size_t FoldLeads(__m128i v, __m128i v1, __m128i v2, std::uint32_t leads,
                                          std::uint32_t valid, __m128i base, unsigned char*& o) {
    const std::uint32_t real =
        (leads & ((leads << 1) | (leads << 2))) == 0 ? leads : ResolveLeads(leads);
    const __m128i isLead = BitsToBytes(real);
    // (code point - block start + 0xA0) mod 256: two low bits of the second byte's distance
    // from the base, six of the third byte.
    const __m128i high = _mm_and_si128(_mm_slli_epi16(_mm_sub_epi8(v1, base), 6), Get(kC0));
    const __m128i folded = _mm_add_epi8(_mm_add_epi8(high, _mm_and_si128(v2, Get(k3F))), Get(kA0));
    const __m128i w = _mm_or_si128(_mm_and_si128(isLead, folded), _mm_andnot_si128(isLead, v));

    const std::uint32_t taken = (real << 1) | (real << 2); // may reach bits 16 and 17
    const std::uint32_t keep = ~taken & valid;
    alignas(16) unsigned char bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), w);
    for (unsigned k = 0; k < 16; ++k) {
        *o = bytes[k];
        o += (keep >> k) & 1;
    }
    return ((taken >> 16) + 1) >> 1;
}

[[maybe_unused]] ORVELIN_SSE2 std::size_t Utf8ToAnsiSse2(const unsigned char* in, std::size_t n,
                                                         std::size_t rowIndex, unsigned char* out) {
    const __m128i lead = Get(kRowLanes[rowIndex].lead);
    const __m128i base = Get(kRowLanes[rowIndex].base);
    unsigned char* o = out;
    if (n < 16) {
        // The whole line in one block, zero after it, which is what a sequence cut short takes.
        const __m128i v = LoadPartial(in, n);
        const std::uint32_t leads = Mask(_mm_cmpeq_epi8(v, lead));
        if (leads == 0) {
            Store(o, v);
            return n;
        }
        FoldLeads(v, _mm_srli_si128(v, 1), _mm_srli_si128(v, 2), leads, (1u << n) - 1, base, o);
        return static_cast<std::size_t>(o - out);
    }
    std::size_t i = 0;
    bool copied = true; // the block before i was copied as it stands
    while (i + 16 < n) {
        const __m128i v = Load(in + i);
        const std::uint32_t leads = Mask(_mm_cmpeq_epi8(v, lead));
        if (leads == 0) {
            Store(o, v);
            o += 16;
            i += 16;
            copied = true;
            continue;
        }
        const __m128i v1 = Load(in + i + 1);
        const __m128i v2 = i + 18 <= n ? Load(in + i + 2) : _mm_srli_si128(v1, 1);
        i += 16 + FoldLeads(v, v1, v2, leads, 0xFFFF, base, o);
        copied = false;
    }
    if (i < n) {
        // The line's last 16 bytes, of which the first `done` are done.
        const std::size_t done = i + 16 - n;
        const __m128i v = Load(in + n - 16);
        const std::uint32_t fresh = 0xFFFFu << done & 0xFFFF;
        const std::uint32_t leads = Mask(_mm_cmpeq_epi8(v, lead)) & fresh;
        if (leads == 0 && copied) {
            // The done bytes were copied as they stand: write them again.
            Store(o - done, v);
            o += n - i;
        } else {
            FoldLeads(v, _mm_srli_si128(v, 1), _mm_srli_si128(v, 2), leads, fresh, base, o);
        }
    }
    return static_cast<std::size_t>(o - out);
}

// ---- Encoder ----

// 0xFF at the assigned bytes. As signed bytes A1..DA are -95..-38 and DF..FB are -33..-5,
// while ASCII is positive.
ORVELIN_SSE2_INLINE __m128i AssignedBytes(__m128i v) {
    const __m128i first = _mm_and_si128(_mm_cmpgt_epi8(v, Get(kA0)), _mm_cmpgt_epi8(Get(kDB), v));
    const __m128i second = _mm_and_si128(_mm_cmpgt_epi8(v, Get(kDE)), _mm_cmpgt_epi8(Get(kFC), v));
    return _mm_or_si128(first, second);
}

// What each byte becomes in UTF-8: 1 for ASCII, 3 for assigned bytes, 0 for the others.
ORVELIN_SSE2_INLINE __m128i EncodedLengths(__m128i v) {
    const __m128i ascii = _mm_cmpgt_epi8(v, Get(kFF));
    return _mm_or_si128(_mm_and_si128(ascii, Get(k01)), _mm_and_si128(AssignedBytes(v), Get(k03)));
}

ORVELIN_SSE2_INLINE std::size_t Sum(__m128i sums) {
    alignas(16) std::uint64_t parts[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), sums);
    return static_cast<std::size_t>(parts[0] + parts[1]);
}

ORVELIN_SSE2 std::size_t AnsiToUtf8SizeSse2(const unsigned char* in, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    if (n < 16) {
        // The zeros after the end count as ASCII: take them off again.
        return Sum(_mm_sad_epu8(EncodedLengths(LoadPartial(in, n)), zero)) - (16 - n);
    }
    __m128i sums = zero;
    std::size_t size = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(in + i);
        if (Mask(v) == 0)
            size += 16;
        else
            sums = _mm_add_epi64(sums, _mm_sad_epu8(EncodedLengths(v), zero));
    }
    if (i < n) {
        // The line's last 16 bytes with the done ones masked off.
        const __m128i fresh =
            _mm_cmpgt_epi8(Get(kLane), _mm_set1_epi8(static_cast<char>(i + 16 - n - 1)));
        const __m128i lengths = _mm_and_si128(EncodedLengths(Load(in + n - 16)), fresh);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(lengths, zero));
    }
    return size + Sum(sums);
}

// One byte at a time through the packed table: a 4-byte store, then the length.
inline void ExpandBytes(const unsigned char* in, std::size_t count,
                        const std::array<std::uint32_t, 256>& words, unsigned char*& o) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t w = words[in[k]];
        std::memcpy(o, &w, 4);
        o += w >> 24;
    }
}

ORVELIN_SSE2 std::size_t AnsiToUtf8Sse2(const unsigned char* in, std::size_t n,
                                        std::size_t rowIndex, unsigned char* out) {
    const std::array<std::uint32_t, 256>& words = EncodeWords(rowIndex, TNoCharacter::Drop);
    unsigned char* o = out;
    if (n < 16) {
        const __m128i v = LoadPartial(in, n);
        if (Mask(v) == 0) {
            Store(o, v);
            return n;
        }
        ExpandBytes(in, n, words, o);
        return static_cast<std::size_t>(o - out);
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(in + i);
        if (Mask(v) == 0) {
            Store(o, v);
            o += 16;
        } else {
            ExpandBytes(in + i, 16, words, o);
        }
    }
    if (i < n) {
        // The line's last 16 bytes, of which the first `done` are done.
        const std::size_t done = i + 16 - n;
        const __m128i v = Load(in + n - 16);
        if (Mask(v) == 0) {
            // ASCII throughout, so the done bytes were written as they stand: write them again.
            Store(o - done, v);
            o += n - i;
        } else {
            ExpandBytes(in + i, n - i, words, o);
        }
    }
    return static_cast<std::size_t>(o - out);
}

// ---- Detector ----

// 0xFF where an assigned Thai character begins: E0 B8 81..BA, E0 B8 BF or E0 B9 80..9B.
// As signed bytes 81..BA are -127..-70 and 80..9B are -128..-101.
ORVELIN_SSE2_INLINE __m128i ThaiAt(__m128i b0, __m128i b1, __m128i b2) {
    const __m128i afterB8 =
        _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(b2, Get(k80)), _mm_cmpgt_epi8(Get(kBB), b2)),
                     _mm_cmpeq_epi8(b2, Get(kBF)));
    const __m128i afterB9 = _mm_cmpgt_epi8(Get(k9C), b2);
    const __m128i tail = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b1, Get(kB8)), afterB8),
                                      _mm_and_si128(_mm_cmpeq_epi8(b1, Get(kB9)), afterB9));
    return _mm_and_si128(_mm_cmpeq_epi8(b0, Get(kE0)), tail);
}

// The sequences that begin at p..p+15 and a mask of the high bytes at p..p+17.
ORVELIN_SSE2_INLINE std::uint32_t ThaiFrom(const unsigned char* p, std::uint32_t& high) {
    const __m128i b0 = Load(p), b1 = Load(p + 1), b2 = Load(p + 2);
    high |= Mask(_mm_or_si128(b0, b2));
    return Mask(ThaiAt(b0, b1, b2));
}

ORVELIN_SSE2 TLineScan ScanThaiUtf8Sse2(const unsigned char* in, std::size_t n) {
    std::uint32_t high = 0;
    if (n <= 16) {
        // Zeros after the end never hit.
        const __m128i v = LoadPartial(in, n);
        high = Mask(v);
        if (Mask(ThaiAt(v, _mm_srli_si128(v, 1), _mm_srli_si128(v, 2))) != 0)
            return TLineScan::Thai;
    } else if (n < 18) {
        const __m128i a = Load(in), b = Load(in + n - 16);
        high = Mask(_mm_or_si128(a, b));
        if (Mask(_mm_or_si128(ThaiAt(a, _mm_srli_si128(a, 1), _mm_srli_si128(a, 2)),
                              ThaiAt(b, _mm_srli_si128(b, 1), _mm_srli_si128(b, 2)))) != 0)
            return TLineScan::Thai;
    } else {
        for (std::size_t p = 0; p + 18 <= n; p += 16) {
            if (ThaiFrom(in + p, high) != 0) return TLineScan::Thai;
        }
        // The last 16 positions that can start a sequence, and the line's last bytes.
        if (ThaiFrom(in + n - 18, high) != 0) return TLineScan::Thai;
    }
    return high != 0 ? TLineScan::NoThai : TLineScan::Ascii;
}

// ---- Validator ----

// Sequence by sequence, as the scalar kernel goes; at an ASCII byte the next 16 bytes (or the
// rest of the line) are looked at together and skipped up to their first high byte. Thai text
// has a high byte in nearly every block, so checking sequences in registers would take a byte
// shuffle, which SSE2 lacks.
ORVELIN_SSE2 bool ValidUtf8Sse2(const unsigned char* in, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            const std::size_t left = n - i;
            const std::uint32_t high = Mask(left >= 16 ? Load(in + i) : LoadPartial(in + i, left));
            if (high == 0) {
                i += left >= 16 ? 16 : left;
            } else {
                i += static_cast<std::size_t>(__builtin_ctz(high));
            }
            continue;
        }
        const std::size_t length = WellFormedLength(in + i, n - i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// ---- Unassigned bytes ----

// 1 at the high bytes that are not assigned, 0 elsewhere.
ORVELIN_SSE2_INLINE __m128i UnassignedOnes(__m128i v) {
    const __m128i high = _mm_cmpgt_epi8(_mm_setzero_si128(), v);
    return _mm_and_si128(_mm_andnot_si128(AssignedBytes(v), high), Get(k01));
}

ORVELIN_SSE2 std::size_t CountUnassignedSse2(const unsigned char* in, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    if (n < 16) {
        // The zeros after the end are ASCII and count for nothing.
        return Sum(_mm_sad_epu8(UnassignedOnes(LoadPartial(in, n)), zero));
    }
    __m128i sums = zero;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(in + i);
        if (Mask(v) != 0) sums = _mm_add_epi64(sums, _mm_sad_epu8(UnassignedOnes(v), zero));
    }
    if (i < n) {
        // The line's last 16 bytes with the done ones masked off.
        const __m128i fresh =
            _mm_cmpgt_epi8(Get(kLane), _mm_set1_epi8(static_cast<char>(i + 16 - n - 1)));
        const __m128i ones = _mm_and_si128(UnassignedOnes(Load(in + n - 16)), fresh);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(ones, zero));
    }
    return Sum(sums);
}

// Bytes TIS-620 leaves unassigned are what the block kernels above do not take: the
// Windows characters, and the bytes Open keeps. A line with none of them is theirs.
std::size_t AnsiToUtf8SizeSse2Rows(const unsigned char* in, std::size_t n, std::size_t row,
                                   TNoCharacter bytes) {
    if (CountUnassignedSse2(in, n) != 0) return AnsiToUtf8SizeScalar(in, n, row, bytes);
    return AnsiToUtf8SizeSse2(in, n);
}

std::size_t AnsiToUtf8Sse2Rows(const unsigned char* in, std::size_t n, std::size_t row,
                               TNoCharacter bytes, unsigned char* out) {
    if (CountUnassignedSse2(in, n) != 0) return AnsiToUtf8Scalar(in, n, row, bytes, out);
    return AnsiToUtf8Sse2(in, n, row, out);
}

constexpr TCodecKernels kSse2 = {
    "sse2",           Utf8ToAnsiScalar, AnsiToUtf8SizeSse2Rows, AnsiToUtf8Sse2Rows,
    ScanThaiUtf8Sse2, ValidUtf8Sse2,    CountUnassignedSse2};

} // namespace

const TCodecKernels* Sse2Kernels() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return supported ? &kSse2 : nullptr;
}

#else

const TCodecKernels* Sse2Kernels() {
    return nullptr;
}

#endif

} // namespace orvelin::detail
