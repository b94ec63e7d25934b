// The SSE2 kernels: 16 bytes at a time. Blocks without a high byte are copied whole.
// Decoder: a block of ASCII and whole assigned characters of the row is checked and folded in
// registers and written out byte by byte without branches, since SSE2 has no byte shuffle;
// any other block is folded by the scalar rules, from its start to the first character
// boundary at or past its end, and the blocks go on from there.
// Encoder: a block with high bytes goes byte by byte through the encoder's table.
#include "codec/CodecKernels.h"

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
                 k02 = Fill(0x02), k03 = Fill(0x03), kDB = Fill(0xDB), kDE = Fill(0xDE),
                 kFC = Fill(0xFC), kFF = Fill(0xFF), kE0 = Fill(0xE0), kB8 = Fill(0xB8),
                 kB9 = Fill(0xB9), kBB = Fill(0xBB), kBF = Fill(0xBF), k80 = Fill(0x80),
                 k9C = Fill(0x9C), kFE = Fill(0xFE), k85 = Fill(0x85), k90 = Fill(0x90),
                 k98 = Fill(0x98);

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

// ---- Decoder ----

// 0xFF at the assigned bytes. As signed bytes A1..DA are -95..-38 and DF..FB are -33..-5,
// while ASCII is positive.
ORVELIN_SSE2_INLINE __m128i AssignedBytes(__m128i v) {
    const __m128i first = _mm_and_si128(_mm_cmpgt_epi8(v, Get(kA0)), _mm_cmpgt_epi8(Get(kDB), v));
    const __m128i second = _mm_and_si128(_mm_cmpgt_epi8(v, Get(kDE)), _mm_cmpgt_epi8(Get(kFC), v));
    return _mm_or_si128(first, second);
}

// Folds a block of ASCII and whole assigned characters of the row: every fresh high byte is
// a lead byte or one of the two bytes after one, and each lead byte is followed by the row's
// second byte (its base, or the base plus one), a continuation byte (80..BF), and folds to an
// assigned byte. Such a sequence is well-formed UTF-8 under every row. `fresh` marks the
// block's positions still to be done, the first of them at the start of a character; v1 and
// v2 are the bytes one and two positions on (zero past the end of the line, which no second
// or third byte matches). Returns false, having written nothing, where the block is not of
// that kind; otherwise writes its result at o and sets `over` to how many positions past the
// block its last character took.
ORVELIN_SSE2_INLINE bool FoldBlock(__m128i v, __m128i v1, __m128i v2, std::uint32_t fresh,
                                   __m128i lead, __m128i base, unsigned char*& o,
                                   std::size_t& over) {
    const __m128i isLead = _mm_cmpeq_epi8(v, lead);
    const std::uint32_t leads = Mask(isLead) & fresh;
    const std::uint32_t taken = (leads << 1) | (leads << 2); // may reach bits 16 and 17
    if ((Mask(v) & fresh & ~(leads | taken)) != 0) return false;
    // (code point - block start + 0xA0) mod 256: two low bits of the second byte's distance
    // from the base, six of the third byte. Past 0xFF it wraps to 00..1F, which is no
    // assigned byte either.
    const __m128i high = _mm_and_si128(_mm_slli_epi16(_mm_sub_epi8(v1, base), 6), Get(kC0));
    const __m128i folded = _mm_add_epi8(_mm_add_epi8(high, _mm_and_si128(v2, Get(k3F))), Get(kA0));
    // As a signed byte a continuation byte is below -64 (0xC0).
    const __m128i second = _mm_cmpeq_epi8(_mm_and_si128(v1, Get(kFE)), base);
    const __m128i third = _mm_cmpgt_epi8(Get(kC0), v2);
    const __m128i whole = _mm_and_si128(_mm_and_si128(second, third), AssignedBytes(folded));
    if ((leads & ~Mask(whole)) != 0) return false;

    const __m128i w = _mm_or_si128(_mm_and_si128(isLead, folded), _mm_andnot_si128(isLead, v));
    const std::uint32_t keep = ~taken & fresh;
    // The bytes from four 32-bit words (general registers on 32-bit x86 too): each byte is
    // stored, and the result moved on past it where it is kept.
    alignas(16) std::uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), w);
    for (unsigned q = 0; q < 4; ++q) {
        const std::uint32_t word = words[q];
        for (unsigned j = 0; j < 4; ++j) {
            *o = static_cast<unsigned char>(word >> (8 * j));
            o += (keep >> (4 * q + j)) & 1;
        }
    }
    over = ((taken >> 16) + 1) >> 1;
    return true;
}

// FoldStretchScalar through a copy of the output pointer: the kernel's own pointer never has
// its address taken, so it stays in a register rather than being reloaded after every store
// through it (a byte store may alias any object whose address has escaped).
inline std::size_t FoldStretch(const unsigned char* in, std::size_t n, std::size_t i,
                               std::size_t stop, std::size_t rowIndex, unsigned char*& o) {
    unsigned char* p = o;
    const std::size_t end = FoldStretchScalar(in, n, i, stop, rowIndex, p);
    o = p;
    return end;
}

ORVELIN_SSE2 std::size_t Utf8ToAnsiSse2(const unsigned char* in, std::size_t n,
                                        std::size_t rowIndex, unsigned char* out) {
    const __m128i lead = Get(kRowLanes[rowIndex].lead);
    const __m128i base = Get(kRowLanes[rowIndex].base);
    unsigned char* o = out;
    std::size_t over = 0;
    if (n < 16) {
        // The whole line in one block, zero after it, which ends any sequence it cuts short.
        const __m128i v = LoadPartial(in, n);
        if (Mask(v) == 0) {
            Store(o, v);
            return n;
        }
        if (!FoldBlock(v, _mm_srli_si128(v, 1), _mm_srli_si128(v, 2), (1u << n) - 1, lead, base, o,
                       over))
            FoldStretch(in, n, 0, n, rowIndex, o);
        return static_cast<std::size_t>(o - out);
    }
    std::size_t i = 0;
    bool copied = true; // the block before i was copied as it stands
    while (i + 16 < n) {
        const __m128i v = Load(in + i);
        if (Mask(v) == 0) {
            Store(o, v);
            o += 16;
            i += 16;
            copied = true;
            continue;
        }
        const __m128i v1 = Load(in + i + 1);
        const __m128i v2 = i + 18 <= n ? Load(in + i + 2) : _mm_srli_si128(v1, 1);
        if (FoldBlock(v, v1, v2, 0xFFFF, lead, base, o, over))
            i += 16 + over;
        else
            i = FoldStretch(in, n, i, i + 16, rowIndex, o);
        copied = false;
    }
    if (i < n) {
        // The line's last 16 bytes, of which the first `done` are done.
        const std::size_t done = i + 16 - n;
        const __m128i v = Load(in + n - 16);
        const std::uint32_t fresh = 0xFFFFu << done & 0xFFFF;
        if ((Mask(v) & fresh) == 0 && copied) {
            // The done bytes were copied as they stand: write them again.
            Store(o - done, v);
            o += n - i;
        } else if (!FoldBlock(v, _mm_srli_si128(v, 1), _mm_srli_si128(v, 2), fresh, lead, base, o,
                              over)) {
            FoldStretch(in, n, i, n, rowIndex, o);
        }
    }
    return static_cast<std::size_t>(o - out);
}

// ---- Encoder ----

// 0xFF at the Windows bytes under the Thai row: those that take three UTF-8 bytes (80, 85 and
// 91..97, as signed bytes -111..-105) in `three`, A0 (two bytes) in `two`.
struct TWindowsLanes {
    __m128i three, two;
};

ORVELIN_SSE2_INLINE TWindowsLanes WindowsLanes(__m128i v) {
    const __m128i quotes = _mm_and_si128(_mm_cmpgt_epi8(v, Get(k90)), _mm_cmpgt_epi8(Get(k98), v));
    return {_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, Get(k80)), _mm_cmpeq_epi8(v, Get(k85))),
                         quotes),
            _mm_cmpeq_epi8(v, Get(kA0))};
}

// What each byte becomes in UTF-8: 1 for ASCII, 3 for assigned bytes, for the other high
// bytes `none` (1 where they are kept, 0 where they are left out), or under the Thai row
// (`windows`) 3 for the Windows bytes, 2 for A0.
ORVELIN_SSE2_INLINE __m128i EncodedLengths(__m128i v, __m128i none, bool windows) {
    const __m128i ascii = _mm_cmpgt_epi8(v, Get(kFF));
    const __m128i assigned = AssignedBytes(v);
    const __m128i lengths =
        _mm_or_si128(_mm_and_si128(ascii, Get(k01)), _mm_and_si128(assigned, Get(k03)));
    const __m128i other = _mm_andnot_si128(_mm_or_si128(ascii, assigned), Get(kFF));
    if (Mask(other) == 0) return lengths;
    if (windows) {
        const TWindowsLanes extra = WindowsLanes(v);
        const __m128i rest = _mm_andnot_si128(_mm_or_si128(extra.three, extra.two), other);
        return _mm_or_si128(
            _mm_or_si128(lengths, _mm_and_si128(rest, none)),
            _mm_or_si128(_mm_and_si128(extra.three, Get(k03)), _mm_and_si128(extra.two, Get(k02))));
    }
    return _mm_or_si128(lengths, _mm_and_si128(other, none));
}

ORVELIN_SSE2_INLINE std::size_t Sum(__m128i sums) {
    alignas(16) std::uint64_t parts[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), sums);
    return static_cast<std::size_t>(parts[0] + parts[1]);
}

ORVELIN_SSE2 std::size_t AnsiToUtf8LengthSse2(const unsigned char* in, std::size_t n,
                                              std::size_t rowIndex, TNoCharacter bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i none = bytes == TNoCharacter::Keep ? Get(k01) : zero;
    const bool windows = rowIndex == kWindowsRow;
    if (n < 16) {
        // The zeros after the end count as ASCII: take them off again.
        return Sum(_mm_sad_epu8(EncodedLengths(LoadPartial(in, n), none, windows), zero)) -
               (16 - n);
    }
    __m128i sums = zero;
    std::size_t size = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(in + i);
        if (Mask(v) == 0)
            size += 16;
        else
            sums = _mm_add_epi64(sums, _mm_sad_epu8(EncodedLengths(v, none, windows), zero));
    }
    if (i < n) {
        // The line's last 16 bytes with the done ones masked off.
        const __m128i fresh =
            _mm_cmpgt_epi8(Get(kLane), _mm_set1_epi8(static_cast<char>(i + 16 - n - 1)));
        const __m128i lengths =
            _mm_and_si128(EncodedLengths(Load(in + n - 16), none, windows), fresh);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(lengths, zero));
    }
    return size + Sum(sums);
}

// One byte at a time through the packed table: a 4-byte store, then the length.
inline void ExpandBytes(const unsigned char* in, std::size_t count,
                        const std::array<std::uint32_t, 256>& words, unsigned char*& o) {
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint32_t w = words[in[j]];
        std::memcpy(o, &w, 4);
        o += w >> 24;
    }
}

ORVELIN_SSE2 std::size_t AnsiToUtf8Sse2(const unsigned char* in, std::size_t n,
                                        std::size_t rowIndex, TNoCharacter bytes,
                                        unsigned char* out) {
    const std::array<std::uint32_t, 256>& words = EncodeWords(rowIndex, bytes);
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

// ---- ASCII ----

// Four blocks at a time, their bytes ORed: a high byte anywhere sets the top bit.
ORVELIN_SSE2 bool ValidAsciiSse2(const unsigned char* in, std::size_t n) {
    if (n < 16) return Mask(LoadPartial(in, n)) == 0;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i v = _mm_or_si128(_mm_or_si128(Load(in + i), Load(in + i + 16)),
                                       _mm_or_si128(Load(in + i + 32), Load(in + i + 48)));
        if (Mask(v) != 0) return false;
    }
    for (; i + 16 <= n; i += 16)
        if (Mask(Load(in + i)) != 0) return false;
    // The line's last 16 bytes, some of them seen already.
    return i == n || Mask(Load(in + n - 16)) == 0;
}

constexpr TCodecKernels kSse2 = {"sse2",         Utf8ToAnsiSse2,     AnsiToUtf8LengthSse2,
                                 AnsiToUtf8Sse2, ScanThaiUtf8Sse2,   ValidAsciiSse2,
                                 ValidUtf8Sse2,  CountUnassignedSse2};

} // namespace

const TCodecKernels* Sse2Kernels() {
    static const bool kSupported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return kSupported ? &kSse2 : nullptr;
}

#else

const TCodecKernels* Sse2Kernels() {
    return nullptr;
}

#endif

} // namespace orvelin::detail
