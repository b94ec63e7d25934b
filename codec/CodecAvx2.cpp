// The AVX2 kernels: 32 bytes at a time, compiled through function attributes so that the
// rest of the program needs no special flags; chosen at run time where the processor has
// AVX2.
//
// Decoder: a block without high bytes is copied whole. A block of ASCII and whole assigned
// characters of the row (checked in registers: every high byte belongs to a lead byte's
// sequence, whose second byte is the row's and third a continuation byte, and whose folded
// value is assigned) has each lead byte replaced in place by its folded value and the two
// bytes it takes squeezed out, eight positions at a time through a byte shuffle looked up by
// their keep mask. At the first other block the line goes on in a second form of the loop, in
// which such a block is folded by the scalar rules, from its start to the first character
// boundary at or past its end, and the blocks go on from there.
// Encoder: a block without high bytes is copied whole. Otherwise the block's lead, second and
// third bytes are worked out in registers and every eight positions (four where bytes are
// left out) are expanded by one byte shuffle looked up by their kinds (ASCII or kept as it
// stands, assigned, left out). A block holding one of the Windows bytes under the Thai row
// goes byte by byte through the encoder's table.
// Validator: each byte is judged with the three before it through byte shuffles used as
// tables; blocks without high bytes are skipped.
//
// Lines are mostly short, so the end of a line costs as much as its middle. The last block
// of a line of 32 bytes or more is the line's last 32 bytes, overlapping what is done: the
// decoder masks the done positions off, the encoder encodes them again over their own
// bytes. Shorter lines are loaded whole, without branches from 16 bytes on, and the zeros
// after them are worked as part of the block (past the end of the result).
#include "codec/CodecKernels.h"

#if ORVELIN_CODEC_X86
#include <immintrin.h>
#endif

namespace orvelin::detail {

#if ORVELIN_CODEC_X86

namespace {

#define ORVELIN_AVX2 __attribute__((target("avx2,popcnt")))
#define ORVELIN_AVX2_INLINE __attribute__((target("avx2,popcnt"), always_inline)) inline

// ---- Tables ----

struct alignas(32) TLanes {
    unsigned char b[32];
};

constexpr TLanes Splat(unsigned b) {
    TLanes lanes{};
    for (unsigned char& x : lanes.b) x = static_cast<unsigned char>(b);
    return lanes;
}

constexpr TLanes Pattern32(std::uint32_t word) {
    TLanes lanes{};
    for (unsigned i = 0; i < 32; ++i)
        lanes.b[i] = static_cast<unsigned char>(word >> (8 * (i % 4)));
    return lanes;
}

// For each 8-bit keep mask: the positions of its set bits, packed into the low bytes; then the
// same for the upper eight lanes of a 128-bit lane, each position plus 8.
constexpr std::array<std::uint64_t, 512> MakeSqueezes() {
    std::array<std::uint64_t, 512> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned k = 0;
        for (unsigned j = 0; j < 8; ++j) {
            if ((mask >> j) & 1) table[mask] |= static_cast<std::uint64_t>(j) << (8 * k++);
        }
        table[256 + mask] = table[mask] + 0x0808080808080808ull;
    }
    return table;
}

struct TConstants {
    TLanes c0, x3f, a0, one, x20, x40, db, de, df, fc, ff, e0, b8, b9, bb, bf, x80, x9c,
        assignedWeights, droppedWeights, wordOnes, upperHalf, fe, x85, x90, x98, x45, x7f, x84;
    // With the constants, so that one register addresses both in the decoder's loop.
    std::array<std::uint64_t, 512> squeezes;
};

constexpr TConstants kConstants = {
    Splat(0xC0),           Splat(0x3F), Splat(0xA0), Splat(0x01),           Splat(0x20),
    Splat(0x40),           Splat(0xDB), Splat(0xDE), Splat(0xDF),           Splat(0xFC),
    Splat(0xFF),           Splat(0xE0), Splat(0xB8), Splat(0xB9),           Splat(0xBB),
    Splat(0xBF),           Splat(0x80), Splat(0x9C), Pattern32(0x08040201), Pattern32(0x80402010),
    Pattern32(0x00010001), Splat(0x08), Splat(0xFE), Splat(0x85),           Splat(0x90),
    Splat(0x98),           Splat(0x45), Splat(0x7F), Splat(0x84),           MakeSqueezes(),
};

// Lanes 0..15 pick the same byte, lanes 16..31 pick nothing: the control at offset d picks
// bytes d.. of a 16-byte source into the first lanes and zero after them.
constexpr std::array<unsigned char, 48> MakeSlide() {
    std::array<unsigned char, 48> slide{};
    for (unsigned i = 0; i < 48; ++i) slide[i] = i < 16 ? static_cast<unsigned char>(i) : 0x80;
    return slide;
}

constexpr std::array<unsigned char, 48> kSlide = MakeSlide();

struct TRowLanes {
    TLanes lead, base;
};

constexpr std::array<TRowLanes, 6> kRowLanes = {{
    {Splat(kScriptRows[0].LeadByte), Splat(kScriptRows[0].SecondByteBase)},
    {Splat(kScriptRows[1].LeadByte), Splat(kScriptRows[1].SecondByteBase)},
    {Splat(kScriptRows[2].LeadByte), Splat(kScriptRows[2].SecondByteBase)},
    {Splat(kScriptRows[3].LeadByte), Splat(kScriptRows[3].SecondByteBase)},
    {Splat(kScriptRows[4].LeadByte), Splat(kScriptRows[4].SecondByteBase)},
    {Splat(kScriptRows[5].LeadByte), Splat(kScriptRows[5].SecondByteBase)},
}};

// For each kind code of four ANSI bytes (bit j: byte j is assigned, bit 4 + j: byte j is
// dropped): the shuffle that lays out their UTF-8 form from a source holding the four third
// bytes in lanes 0..3 and the four second bytes in lanes 4..7, and its length. Lanes with the
// high bit set take the lead byte. ASCII bytes travel in the third-byte lanes.
struct alignas(16) TExpansion {
    std::array<unsigned char, 16> shuffle;
};

constexpr std::array<TExpansion, 256> MakeExpansions() {
    std::array<TExpansion, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        std::array<unsigned char, 16>& s = table[code].shuffle;
        s.fill(0x80);
        unsigned k = 0;
        for (unsigned j = 0; j < 4; ++j) {
            if ((code >> j) & 1) {
                s[k++] = 0x80;
                s[k++] = static_cast<unsigned char>(4 + j);
                s[k++] = static_cast<unsigned char>(j);
            } else if (!((code >> (4 + j)) & 1)) {
                s[k++] = static_cast<unsigned char>(j);
            }
        }
    }
    return table;
}

constexpr std::array<unsigned char, 256> MakeExpansionLengths() {
    std::array<unsigned char, 256> lengths{};
    for (unsigned code = 0; code < 256; ++code) {
        unsigned k = 0;
        for (unsigned j = 0; j < 4; ++j) {
            if ((code >> j) & 1)
                k += 3;
            else if (!((code >> (4 + j)) & 1))
                k += 1;
        }
        lengths[code] = static_cast<unsigned char>(k);
    }
    return lengths;
}

constexpr std::array<TExpansion, 256> kExpansions = MakeExpansions();
constexpr std::array<unsigned char, 256> kExpansionLengths = MakeExpansionLengths();

// The same for eight ANSI bytes none of which is dropped, by their assigned mask: from a
// source holding the eight third bytes in lanes 0..7 and the eight second bytes in lanes
// 8..15, the first 16 bytes of their UTF-8 form and the rest (up to 8 more).
struct TChunkExpansion {
    TExpansion first, rest;
};

constexpr std::array<TChunkExpansion, 256> MakeChunkExpansions() {
    std::array<TChunkExpansion, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        std::array<unsigned char, 32> order{};
        order.fill(0x80);
        unsigned k = 0;
        for (unsigned j = 0; j < 8; ++j) {
            if ((mask >> j) & 1) {
                order[k++] = 0x80;
                order[k++] = static_cast<unsigned char>(8 + j);
            }
            order[k++] = static_cast<unsigned char>(j);
        }
        for (unsigned i = 0; i < 16; ++i) {
            table[mask].first.shuffle[i] = order[i];
            table[mask].rest.shuffle[i] = order[16 + i];
        }
    }
    return table;
}

constexpr std::array<TChunkExpansion, 256> kChunkExpansions = MakeChunkExpansions();

// ---- Loads and stores ----

// The constants, as the compiler must load them. The empty asm hides where the reference
// points, which keeps the compiler from rebuilding each constant out of immediates at every
// call (three instructions instead of one memory operand).
ORVELIN_AVX2_INLINE const TConstants& Constants() {
    const TConstants* p = &kConstants;
    __asm__("" : "+r"(p));
    return *p;
}

ORVELIN_AVX2_INLINE __m256i Get(const TLanes& lanes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.b));
}

ORVELIN_AVX2_INLINE __m128i Get16(const TLanes& lanes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.b));
}

ORVELIN_AVX2_INLINE __m256i Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ORVELIN_AVX2_INLINE void Store(unsigned char* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

ORVELIN_AVX2_INLINE __m128i Load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ORVELIN_AVX2_INLINE void Store16(unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

ORVELIN_AVX2_INLINE __m128i LoadUpTo16Bytes(const unsigned char* p, std::size_t n) {
    const TBytes16 b = LoadUpTo16(p, n);
    return _mm_set_epi64x(static_cast<long long>(b.hi), static_cast<long long>(b.lo));
}

// The n < 32 bytes of a short line, zero after them. From 16 bytes on: the first 16, and
// the last 16 slid down into place, without a branch on the length.
ORVELIN_AVX2_INLINE __m256i LoadShort(const unsigned char* p, std::size_t n) {
    if (n < 16) return _mm256_zextsi128_si256(LoadUpTo16Bytes(p, n));
    const __m128i last = _mm_shuffle_epi8(
        Load16(p + n - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kSlide[32 - n])));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), last, 1);
}

ORVELIN_AVX2_INLINE std::uint32_t Mask(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// The 32 bytes one or two positions on, zero shifted in at the end.
ORVELIN_AVX2_INLINE __m256i Next1(__m256i v) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1);
}

ORVELIN_AVX2_INLINE __m256i Next2(__m256i v) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 2);
}

// ---- Decoder ----

// Writes the lanes of w whose bit is set in `keep`, in order, at o (and up to 8 bytes more).
ORVELIN_AVX2_INLINE void StoreKept(__m256i w, std::uint32_t keep, const TConstants& k,
                                   unsigned char*& o) {
    const unsigned k0 = keep & 0xFF, k1 = (keep >> 8) & 0xFF, k2 = (keep >> 16) & 0xFF,
                   k3 = keep >> 24;
    const __m256i order = _mm256_set_epi64x(
        static_cast<long long>(k.squeezes[256 + k3]), static_cast<long long>(k.squeezes[k2]),
        static_cast<long long>(k.squeezes[256 + k1]), static_cast<long long>(k.squeezes[k0]));
    const __m256i packed = _mm256_shuffle_epi8(w, order);
    const __m128i lo = _mm256_castsi256_si128(packed);
    const __m128i hi = _mm256_extracti128_si256(packed, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), lo);
    o += __builtin_popcount(k0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_unpackhi_epi64(lo, lo));
    o += __builtin_popcount(k1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), hi);
    o += __builtin_popcount(k2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_unpackhi_epi64(hi, hi));
    o += __builtin_popcount(k3);
}

// 0xFF at the assigned bytes. As signed bytes A1..DA are -95..-38 and DF..FB are -33..-5,
// while ASCII is positive.
ORVELIN_AVX2_INLINE __m256i AssignedBytes(__m256i v, const TConstants& k) {
    const __m256i first =
        _mm256_and_si256(_mm256_cmpgt_epi8(v, Get(k.a0)), _mm256_cmpgt_epi8(Get(k.db), v));
    const __m256i second =
        _mm256_and_si256(_mm256_cmpgt_epi8(v, Get(k.de)), _mm256_cmpgt_epi8(Get(k.fc), v));
    return _mm256_or_si256(first, second);
}

// The fold's fast path takes blocks of ASCII and whole assigned characters of the row: every
// high byte is a lead byte or one of the two bytes after one, and each lead byte is followed
// by the row's second byte (its base, or the base plus one), a continuation byte (80..BF),
// and folds to an assigned byte. Such a sequence is well-formed UTF-8 under every row.
//
// Every base is even, so the second byte's distance from it is its low bit.
constexpr bool BasesAreEven() {
    for (const TScriptRow& row : kScriptRows)
        if ((row.SecondByteBase & 1) != 0) return false;
    return true;
}
static_assert(BasesAreEven());

// d = folded value - 0xA0, 0..7F for such a sequence, is assigned in 01..3A and 3F..5B. As
// signed bytes, d + 0x7F lies below -0x25 (0xDB) exactly for d in 01..5B, and d + 0x45 lies
// below -0x7C (0x84) exactly for d in 3B..3E, the hole between.
constexpr bool InRange(unsigned d) {
    return static_cast<signed char>(static_cast<unsigned char>(d + 0x7F)) <
           static_cast<signed char>(0xDB);
}
constexpr bool InHole(unsigned d) {
    return static_cast<signed char>(static_cast<unsigned char>(d + 0x45)) <
           static_cast<signed char>(0x84);
}
constexpr bool AssignedAsTested() {
    for (unsigned d = 0; d < 0x80; ++d)
        if ((InRange(d) && !InHole(d)) != IsAssignedAnsi(d + 0xA0)) return false;
    return true;
}
static_assert(AssignedAsTested());

// Folds a block the fast path takes: writes the result at o (the lead bytes replaced by their
// folded values, the two bytes after each squeezed out) and returns 0; or, having written
// nothing, returns the fresh positions where the block is not of that kind. `fresh` marks the
// block's positions still to be done, the first of them at the start of a character; v1 and
// v2 are the bytes one and two positions on (zero past the end of the line, which no second
// or third byte matches).
ORVELIN_AVX2_INLINE std::uint32_t FoldBlock(__m256i v, __m256i v1, __m256i v2, std::uint32_t fresh,
                                            __m256i lead, __m256i base, const TConstants& k,
                                            unsigned char*& o) {
    const __m256i isLead = _mm256_cmpeq_epi8(v, lead);
    const std::uint32_t leads = Mask(isLead) & fresh;
    // The block's positions of the lead bytes and the two after each, where their sequences
    // do not overlap, which they do not where each is followed by a second and a third byte.
    const std::uint32_t covered = leads * 7;
    const __m256i d = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v1, 6), Get(k.x40)),
                                      _mm256_and_si256(v2, Get(k.x3f)));
    const __m256i folded = _mm256_add_epi8(d, Get(k.a0));
    // As a signed byte a continuation byte is below -0x40 (0xC0).
    const __m256i second = _mm256_cmpeq_epi8(_mm256_and_si256(v1, Get(k.fe)), base);
    const __m256i third = _mm256_cmpgt_epi8(Get(k.c0), v2);
    const __m256i inRange = _mm256_cmpgt_epi8(Get(k.db), _mm256_add_epi8(d, Get(k.x7f)));
    const __m256i inHole = _mm256_cmpgt_epi8(Get(k.x84), _mm256_add_epi8(d, Get(k.x45)));
    const __m256i whole =
        _mm256_and_si256(_mm256_and_si256(second, third), _mm256_andnot_si256(inHole, inRange));
    // Where every lead byte passes, the positions it covers are high bytes, so the high bytes
    // are all covered exactly where they are the covered positions. The check comes before
    // the store: with both in flight at once the loop runs short of registers.
    const std::uint32_t high = Mask(v) & fresh;
    const std::uint32_t bad = (high ^ covered) | (leads & ~Mask(whole));
    if (bad != 0) return bad;
    // What is kept: ASCII and the lead bytes.
    StoreKept(_mm256_blendv_epi8(v, folded, isLead), fresh & (~high | leads), k, o);
    return 0;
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

ORVELIN_AVX2 __attribute__((noinline)) std::size_t FoldChecked(const unsigned char* in,
                                                               std::size_t n, std::size_t rowIndex,
                                                               unsigned char* out, std::size_t i,
                                                               unsigned char* o);

// Every row's lead byte is E0 or E1; the decoder's loop has a form for each, with the lead byte
// as a constant.
constexpr bool LeadsAreE0OrE1() {
    for (const TScriptRow& row : kScriptRows)
        if (row.LeadByte != 0xE0 && row.LeadByte != 0xE1) return false;
    return true;
}
static_assert(LeadsAreE0OrE1());

// Bit r set where row r's lead byte is E1.
constexpr unsigned kE1Rows = [] {
    unsigned rows = 0;
    for (std::size_t r = 0; r < kScriptRows.size(); ++r)
        if (kScriptRows[r].LeadByte == 0xE1) rows |= 1u << r;
    return rows;
}();

// Folds in[i, n) onto the result so far, which ends at o, i at the start of a character (i is
// 0 for a line shorter than a block); kLead is the row's lead byte. Checked (kChecked): a
// block the fast path does not take is folded by the scalar rules from its start to the first
// character boundary at or past its end, and the blocks go on from there. Unchecked, the form
// every line takes: at the first such block the rest of the line goes to the checked form, by
// a call in tail position, so that this form calls nothing else.
template <bool kChecked, unsigned kLead>
ORVELIN_AVX2_INLINE std::size_t FoldFrom(const unsigned char* in, std::size_t n,
                                         std::size_t rowIndex, unsigned char* out, std::size_t i,
                                         unsigned char* o, bool copied) {
    const TConstants& k = Constants();
    const __m256i lead = Get(kRowLanes[rowIndex].lead);
    const __m256i base = Get(kRowLanes[rowIndex].base);
    if (n < 32) {
        // The whole line in one block, zero after it, which ends any sequence it cuts short.
        const __m256i v = LoadShort(in, n);
        if (Mask(v) == 0) {
            Store(o, v);
            return n;
        }
        if (FoldBlock(v, Next1(v), Next2(v), (1u << n) - 1, lead, base, k, o) != 0) {
            if constexpr (!kChecked) return FoldChecked(in, n, rowIndex, out, 0, o);
            FoldStretch(in, n, 0, n, rowIndex, o);
        }
        return static_cast<std::size_t>(o - out);
    }
    // `copied`: the block before i was copied as it stands.
    while (i + 32 < n) {
        const __m256i v = Load(in + i);
        if (Mask(v) == 0) {
            Store(o, v);
            o += 32;
            i += 32;
            copied = true;
            continue;
        }
        const __m256i v1 = Load(in + i + 1);
        const __m256i v2 = i + 34 <= n ? Load(in + i + 2) : Next1(v1);
        copied = false;
        if (FoldBlock(v, v1, v2, ~0u, lead, base, k, o) == 0) {
            // The last character runs two positions past the block where it begins at the
            // block's last position, one where it begins at the one before: in a block the
            // fast path takes, every lead byte begins a character. Worked out from the bytes
            // rather than from the masks, which keeps the step from block to block short.
            i += 32 + 2 * static_cast<std::size_t>(in[i + 31] == kLead) +
                 static_cast<std::size_t>(in[i + 30] == kLead);
            continue;
        }
        if constexpr (!kChecked) return FoldChecked(in, n, rowIndex, out, i, o);
        i = FoldStretch(in, n, i, i + 32, rowIndex, o);
    }
    if (i < n) {
        // The line's last 32 bytes, of which the first `done` are done.
        const std::size_t done = i + 32 - n;
        const __m256i v = Load(in + n - 32);
        const std::uint32_t fresh = ~0u << done;
        if ((Mask(v) & fresh) == 0 && copied) {
            // The done bytes were copied as they stand: write them again.
            Store(o - done, v);
            o += n - i;
        } else if (FoldBlock(v, Next1(v), Next2(v), fresh, lead, base, k, o) != 0) {
            if constexpr (!kChecked) return FoldChecked(in, n, rowIndex, out, i, o);
            FoldStretch(in, n, i, n, rowIndex, o);
        }
    }
    return static_cast<std::size_t>(o - out);
}

// The checked form, from a block the unchecked one did not take; kept out of line.
ORVELIN_AVX2 __attribute__((noinline)) std::size_t FoldChecked(const unsigned char* in,
                                                               std::size_t n, std::size_t rowIndex,
                                                               unsigned char* out, std::size_t i,
                                                               unsigned char* o) {
    if ((kE1Rows >> rowIndex) & 1) return FoldFrom<true, 0xE1>(in, n, rowIndex, out, i, o, false);
    return FoldFrom<true, 0xE0>(in, n, rowIndex, out, i, o, false);
}

ORVELIN_AVX2 std::size_t Utf8ToAnsiAvx2(const unsigned char* in, std::size_t n,
                                        std::size_t rowIndex, unsigned char* out) {
    if (((kE1Rows >> rowIndex) & 1) == 0) [[likely]]
        return FoldFrom<false, 0xE0>(in, n, rowIndex, out, 0, out, true);
    return FoldFrom<false, 0xE1>(in, n, rowIndex, out, 0, out, true);
}

// ---- Encoder ----

// The sum of the four 64-bit lanes.
ORVELIN_AVX2_INLINE std::size_t Sum(__m256i sums) {
    std::uint64_t parts[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(parts), sums);
    return static_cast<std::size_t>(parts[0] + parts[1] + parts[2] + parts[3]);
}

ORVELIN_AVX2_INLINE std::size_t Count(std::uint32_t bits) {
    return static_cast<std::size_t>(__builtin_popcount(bits));
}

// 0xFF at the Windows bytes that take three UTF-8 bytes under the Thai row: 80, 85 and
// 91..97 (as signed bytes -111..-105).
ORVELIN_AVX2_INLINE __m256i WindowsThree(__m256i v, const TConstants& k) {
    const __m256i quotes =
        _mm256_and_si256(_mm256_cmpgt_epi8(v, Get(k.x90)), _mm256_cmpgt_epi8(Get(k.x98), v));
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, Get(k.x80)), _mm256_cmpeq_epi8(v, Get(k.x85))),
        quotes);
}

// The Windows bytes among `other`, the positions of the block's high bytes that are not
// assigned.
ORVELIN_AVX2_INLINE std::uint32_t WindowsBytes(__m256i v, std::uint32_t other,
                                               const TConstants& k) {
    return Mask(_mm256_or_si256(WindowsThree(v, k), _mm256_cmpeq_epi8(v, Get(k.a0)))) & other;
}

// The length of the UTF-8 form of the block's positions in `lanes`, from their count:
// assigned bytes take two bytes more, and the other high bytes one less where they are left
// out; under the Thai row (`windows`) the Windows bytes take three, or two for A0.
ORVELIN_AVX2_INLINE std::size_t EncodedSize(__m256i v, std::uint32_t lanes, bool windows, bool drop,
                                            const TConstants& k) {
    std::size_t size = Count(lanes);
    const std::uint32_t high = Mask(v) & lanes;
    if (high == 0) return size;
    const std::uint32_t assigned = Mask(AssignedBytes(v, k)) & lanes;
    size += 2 * Count(assigned);
    std::uint32_t other = high & ~assigned;
    if (other == 0) return size;
    if (windows) {
        const std::uint32_t extra = WindowsBytes(v, other, k);
        if (extra != 0) {
            const std::uint32_t three = Mask(WindowsThree(v, k)) & extra;
            size += 2 * Count(three) + Count(extra & ~three);
            other &= ~extra;
        }
    }
    return drop ? size - Count(other) : size;
}

ORVELIN_AVX2 std::size_t AnsiToUtf8LengthAvx2(const unsigned char* in, std::size_t n,
                                              std::size_t rowIndex, TNoCharacter bytes) {
    const TConstants& k = Constants();
    const bool windows = rowIndex == kWindowsRow;
    const bool drop = bytes == TNoCharacter::Drop;
    // A short line with the zeros after it masked off.
    if (n < 32) return EncodedSize(LoadShort(in, n), (1u << n) - 1, windows, drop, k);
    std::size_t size = 0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) size += EncodedSize(Load(in + i), ~0u, windows, drop, k);
    // The line's last 32 bytes without the done ones.
    if (i < n) size += EncodedSize(Load(in + n - 32), ~0u << (i + 32 - n), windows, drop, k);
    return size;
}

ORVELIN_AVX2_INLINE __m256i Pair(const TExpansion& low, const TExpansion& high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(low.shuffle.data())),
                                   Load16(high.shuffle.data()), 1);
}

// At the assigned bytes (0xFF in `assigned`): the second byte, the base plus 1 from E0 on,
// and the third byte, 0x80 | (b - 0xA0) & 0x3F, that is b - 0x20 below E0 and b - 0x60 from
// E0 on. Every other byte stays as it is in the third-byte lanes, which is its UTF-8 form
// when it is ASCII or kept as it stands.
struct TTrail {
    __m256i second, third;
};

ORVELIN_AVX2_INLINE TTrail Trail(__m256i v, __m256i assigned, __m256i base, const TConstants& k) {
    const __m256i fromE0 = _mm256_cmpgt_epi8(v, Get(k.df));
    const __m256i minus = _mm256_and_si256(
        assigned, _mm256_or_si256(_mm256_and_si256(fromE0, Get(k.x40)), Get(k.x20)));
    return {_mm256_sub_epi8(base, fromE0), _mm256_sub_epi8(v, minus)};
}

// Expands a block without bytes left out, eight positions at a time: the assigned bytes
// (0xFF in `assignedLanes`, set bits of `assigned`) into three bytes, the others as they
// stand. Returns the end of what it wrote; writes up to 16 bytes more.
ORVELIN_AVX2_INLINE unsigned char* ExpandChunks(__m256i v, __m256i assignedLanes,
                                                std::uint32_t assigned, __m256i lead, __m256i base,
                                                const TConstants& k, unsigned char* o) {
    const TTrail t = Trail(v, assignedLanes, base, k);
    const __m256i chunks02 = _mm256_unpacklo_epi64(t.third, t.second); // chunk 0 | chunk 2
    const __m256i chunks13 = _mm256_unpackhi_epi64(t.third, t.second); // chunk 1 | chunk 3
    const unsigned m0 = assigned & 0xFF, m1 = (assigned >> 8) & 0xFF, m2 = (assigned >> 16) & 0xFF,
                   m3 = assigned >> 24;
    const TChunkExpansion &e0 = kChunkExpansions[m0], &e1 = kChunkExpansions[m1],
                          &e2 = kChunkExpansions[m2], &e3 = kChunkExpansions[m3];
    const __m256i f02 = Pair(e0.first, e2.first), r02 = Pair(e0.rest, e2.rest);
    const __m256i f13 = Pair(e1.first, e3.first), r13 = Pair(e1.rest, e3.rest);
    const __m256i first02 = _mm256_blendv_epi8(_mm256_shuffle_epi8(chunks02, f02), lead, f02);
    const __m256i rest02 = _mm256_blendv_epi8(_mm256_shuffle_epi8(chunks02, r02), lead, r02);
    const __m256i first13 = _mm256_blendv_epi8(_mm256_shuffle_epi8(chunks13, f13), lead, f13);
    const __m256i rest13 = _mm256_blendv_epi8(_mm256_shuffle_epi8(chunks13, r13), lead, r13);

    Store16(o, _mm256_castsi256_si128(first02));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_castsi256_si128(rest02));
    o += 8 + 2 * __builtin_popcount(m0);
    Store16(o, _mm256_castsi256_si128(first13));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_castsi256_si128(rest13));
    o += 8 + 2 * __builtin_popcount(m1);
    Store16(o, _mm256_extracti128_si256(first02, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(rest02, 1));
    o += 8 + 2 * __builtin_popcount(m2);
    Store16(o, _mm256_extracti128_si256(first13, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(rest13, 1));
    o += 8 + 2 * __builtin_popcount(m3);
    return o;
}

// Expands a block whose high bytes that are not assigned are all left out, four positions at
// a time. Returns the end of what it wrote; writes up to 16 bytes more.
ORVELIN_AVX2_INLINE unsigned char* ExpandGroups(__m256i v, __m256i assigned, __m256i lead,
                                                __m256i base, const TConstants& k,
                                                unsigned char* o) {
    const __m256i high = _mm256_cmpgt_epi8(_mm256_setzero_si256(), v);
    const __m256i dropped = _mm256_andnot_si256(assigned, high);
    // The kind code of every four positions, summed into their 32-bit lane.
    const __m256i kinds = _mm256_or_si256(_mm256_and_si256(assigned, Get(k.assignedWeights)),
                                          _mm256_and_si256(dropped, Get(k.droppedWeights)));
    const __m256i codes =
        _mm256_madd_epi16(_mm256_maddubs_epi16(kinds, Get(k.one)), Get(k.wordOnes));
    std::uint32_t code[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(code), codes);

    // Each 128-bit lane of these holds two groups of four: third bytes, then second bytes.
    const TTrail t = Trail(v, assigned, base, k);
    const __m256i groups01 = _mm256_unpacklo_epi32(t.third, t.second); // groups 0, 1 | 4, 5
    const __m256i groups23 = _mm256_unpackhi_epi32(t.third, t.second); // groups 2, 3 | 6, 7

    const __m256i upper = Get(k.upperHalf); // an odd group's source is the upper half of its lane
    const __m256i s04 = Pair(kExpansions[code[0]], kExpansions[code[4]]);
    const __m256i s15 = _mm256_add_epi8(Pair(kExpansions[code[1]], kExpansions[code[5]]), upper);
    const __m256i s26 = Pair(kExpansions[code[2]], kExpansions[code[6]]);
    const __m256i s37 = _mm256_add_epi8(Pair(kExpansions[code[3]], kExpansions[code[7]]), upper);
    const __m256i r04 = _mm256_blendv_epi8(_mm256_shuffle_epi8(groups01, s04), lead, s04);
    const __m256i r15 = _mm256_blendv_epi8(_mm256_shuffle_epi8(groups01, s15), lead, s15);
    const __m256i r26 = _mm256_blendv_epi8(_mm256_shuffle_epi8(groups23, s26), lead, s26);
    const __m256i r37 = _mm256_blendv_epi8(_mm256_shuffle_epi8(groups23, s37), lead, s37);

    Store16(o, _mm256_castsi256_si128(r04));
    o += kExpansionLengths[code[0]];
    Store16(o, _mm256_castsi256_si128(r15));
    o += kExpansionLengths[code[1]];
    Store16(o, _mm256_castsi256_si128(r26));
    o += kExpansionLengths[code[2]];
    Store16(o, _mm256_castsi256_si128(r37));
    o += kExpansionLengths[code[3]];
    Store16(o, _mm256_extracti128_si256(r04, 1));
    o += kExpansionLengths[code[4]];
    Store16(o, _mm256_extracti128_si256(r15, 1));
    o += kExpansionLengths[code[5]];
    Store16(o, _mm256_extracti128_si256(r26, 1));
    o += kExpansionLengths[code[6]];
    Store16(o, _mm256_extracti128_si256(r37, 1));
    o += kExpansionLengths[code[7]];
    return o;
}

// Expands all 32 positions of a block with high bytes at o, where the high bytes that are
// not assigned (`other`) are no Windows bytes under the Thai row: they are kept as they stand
// or all left out. Returns the end of the result.
ORVELIN_AVX2_INLINE unsigned char* Expand(__m256i v, __m256i assignedLanes, std::uint32_t assigned,
                                          std::uint32_t other, bool drop, __m256i lead,
                                          __m256i base, const TConstants& k, unsigned char* o) {
    if (drop && other != 0) return ExpandGroups(v, assignedLanes, lead, base, k, o);
    return ExpandChunks(v, assignedLanes, assigned, lead, base, k, o);
}

// One byte at a time through the encoder's table: a 4-byte store, then the length. Out of
// line, for the blocks with a Windows byte, which real text seldom has; returns the end of
// what it wrote.
__attribute__((noinline)) unsigned char* ExpandBytes(const unsigned char* in, std::size_t count,
                                                     std::size_t rowIndex, TNoCharacter bytes,
                                                     unsigned char* o) {
    const std::array<std::uint32_t, 256>& words = EncodeWords(rowIndex, bytes);
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint32_t w = words[in[j]];
        std::memcpy(o, &w, 4);
        o += w >> 24;
    }
    return o;
}

// The encoder writes the bytes of a block as a whole, so the ends of a line are handled by
// encoding more than is asked for: a short line with the zeros after it, whose expansions
// land past the result and are not counted; and the last 32 bytes of a longer line, which
// are encoded again from where their first bytes' encoding began, writing the same bytes
// over it. A block with a Windows byte under the Thai row is encoded byte by byte instead,
// only its positions still to be done.
ORVELIN_AVX2 std::size_t AnsiToUtf8Avx2(const unsigned char* in, std::size_t n,
                                        std::size_t rowIndex, TNoCharacter bytes,
                                        unsigned char* out) {
    const TConstants& k = Constants();
    const __m256i lead = Get(kRowLanes[rowIndex].lead);
    const __m256i base = Get(kRowLanes[rowIndex].base);
    const bool windows = rowIndex == kWindowsRow;
    const bool drop = bytes == TNoCharacter::Drop;
    if (n < 32) {
        const __m256i v = LoadShort(in, n);
        const std::uint32_t high = Mask(v);
        if (high == 0) {
            Store(out, v);
            return n;
        }
        const __m256i assignedLanes = AssignedBytes(v, k);
        const std::uint32_t assigned = Mask(assignedLanes);
        const std::uint32_t other = high & ~assigned;
        if (windows && other != 0 && WindowsBytes(v, other, k) != 0)
            return static_cast<std::size_t>(ExpandBytes(in, n, rowIndex, bytes, out) - out);
        unsigned char* end = Expand(v, assignedLanes, assigned, other, drop, lead, base, k, out);
        return static_cast<std::size_t>(end - out) - (32 - n);
    }
    unsigned char* o = out;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = Load(in + i);
        const std::uint32_t high = Mask(v);
        if (high == 0) {
            Store(o, v);
            o += 32;
            continue;
        }
        const __m256i assignedLanes = AssignedBytes(v, k);
        const std::uint32_t assigned = Mask(assignedLanes);
        const std::uint32_t other = high & ~assigned;
        if (other == 0)
            o = ExpandChunks(v, assignedLanes, assigned, lead, base, k, o);
        else if (windows && WindowsBytes(v, other, k) != 0)
            o = ExpandBytes(in + i, 32, rowIndex, bytes, o);
        else
            o = Expand(v, assignedLanes, assigned, other, drop, lead, base, k, o);
    }
    if (i < n) {
        // The line's last 32 bytes, of which the first `done` are done.
        const std::size_t done = i + 32 - n;
        const __m256i v = Load(in + n - 32);
        const std::uint32_t high = Mask(v);
        if (high == 0) {
            // ASCII throughout, so the done bytes were written as they stand: write them again.
            Store(o - done, v);
            o += n - i;
        } else {
            const __m256i assignedLanes = AssignedBytes(v, k);
            const std::uint32_t assigned = Mask(assignedLanes);
            const std::uint32_t other = high & ~assigned;
            if (windows && other != 0 && WindowsBytes(v, other, k) != 0) {
                o = ExpandBytes(in + i, n - i, rowIndex, bytes, o);
            } else {
                const std::uint32_t doneMask = (1u << done) - 1;
                const std::size_t doneLength =
                    done + 2 * Count(assigned & doneMask) - (drop ? Count(other & doneMask) : 0);
                o = Expand(v, assignedLanes, assigned, other, drop, lead, base, k, o - doneLength);
            }
        }
    }
    return static_cast<std::size_t>(o - out);
}

// ---- Detector ----

// 0xFF where an assigned Thai character begins: E0 B8 81..BA, E0 B8 BF or E0 B9 80..9B.
// As signed bytes 81..BA are -127..-70 and 80..9B are -128..-101.
ORVELIN_AVX2_INLINE __m256i ThaiAt(__m256i b0, __m256i b1, __m256i b2, const TConstants& k) {
    const __m256i afterB8 = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpgt_epi8(b2, Get(k.x80)), _mm256_cmpgt_epi8(Get(k.bb), b2)),
        _mm256_cmpeq_epi8(b2, Get(k.bf)));
    const __m256i afterB9 = _mm256_cmpgt_epi8(Get(k.x9c), b2);
    const __m256i tail =
        _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b1, Get(k.b8)), afterB8),
                        _mm256_and_si256(_mm256_cmpeq_epi8(b1, Get(k.b9)), afterB9));
    return _mm256_and_si256(_mm256_cmpeq_epi8(b0, Get(k.e0)), tail);
}

ORVELIN_AVX2_INLINE __m128i ThaiAt16(__m128i b0, __m128i b1, __m128i b2, const TConstants& k) {
    const __m128i afterB8 = _mm_or_si128(
        _mm_and_si128(_mm_cmpgt_epi8(b2, Get16(k.x80)), _mm_cmpgt_epi8(Get16(k.bb), b2)),
        _mm_cmpeq_epi8(b2, Get16(k.bf)));
    const __m128i afterB9 = _mm_cmpgt_epi8(Get16(k.x9c), b2);
    const __m128i tail = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b1, Get16(k.b8)), afterB8),
                                      _mm_and_si128(_mm_cmpeq_epi8(b1, Get16(k.b9)), afterB9));
    return _mm_and_si128(_mm_cmpeq_epi8(b0, Get16(k.e0)), tail);
}

// The sequences that begin at p..p+31; the high bytes at p..p+31 are added to `high`. A
// block without high bytes begins none, and one without E0 B8 or E0 B9 begins none either
// (common in TIS-620 text, where every block has high bytes).
ORVELIN_AVX2_INLINE std::uint32_t ThaiFrom(const unsigned char* p, std::uint32_t& high,
                                           const TConstants& k) {
    const __m256i b0 = Load(p);
    const std::uint32_t leadHigh = Mask(b0);
    high |= leadHigh;
    if (leadHigh == 0) return 0;
    const __m256i b1 = Load(p + 1);
    const __m256i pairs = _mm256_and_si256(
        _mm256_cmpeq_epi8(b0, Get(k.e0)),
        _mm256_or_si256(_mm256_cmpeq_epi8(b1, Get(k.b8)), _mm256_cmpeq_epi8(b1, Get(k.b9))));
    if (Mask(pairs) == 0) return 0;
    return Mask(ThaiAt(b0, b1, Load(p + 2), k));
}

ORVELIN_AVX2_INLINE std::uint32_t ThaiFrom16(const unsigned char* p, std::uint32_t& high,
                                             const TConstants& k) {
    const __m128i b0 = Load16(p), b1 = Load16(p + 1), b2 = Load16(p + 2);
    high |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(b0, b2)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(ThaiAt16(b0, b1, b2, k)));
}

ORVELIN_AVX2 TLineScan ScanThaiUtf8Avx2(const unsigned char* in, std::size_t n) {
    const TConstants& k = Constants();
    std::uint32_t high = 0;
    if (n < 18) {
        // Zeros after the end never hit.
        const __m256i v = LoadShort(in, n);
        high = Mask(v);
        if (Mask(ThaiAt(v, Next1(v), Next2(v), k)) != 0) return TLineScan::Thai;
    } else if (n < 34) {
        // The sequences that begin in the first 16 positions and in the last 16 that can
        // start one.
        if ((ThaiFrom16(in, high, k) | ThaiFrom16(in + n - 18, high, k)) != 0)
            return TLineScan::Thai;
    } else {
        for (std::size_t p = 0; p + 34 <= n; p += 32) {
            if (ThaiFrom(in + p, high, k) != 0) return TLineScan::Thai;
        }
        // The last 32 positions that can start a sequence, and the line's last bytes.
        if (ThaiFrom(in + n - 34, high, k) != 0) return TLineScan::Thai;
        high |= Mask(Load(in + n - 32));
    }
    return high != 0 ? TLineScan::NoThai : TLineScan::Ascii;
}

// ---- Validator ----

// A byte pair (the byte before a position and the byte at it) is looked up three times, by
// the earlier byte's high nibble, its low nibble and the later byte's high nibble; each table
// gives the kinds of fault the pair may be, and a fault is there where all three agree. The
// third and fourth bytes of longer sequences are checked apart: they must be continuation
// bytes exactly where a lead byte two or three positions back calls for one.
namespace fault {
constexpr unsigned char kTooShort = 1 << 0;  // a lead byte, then no continuation byte
constexpr unsigned char kTooLong = 1 << 1;   // ASCII, then a continuation byte
constexpr unsigned char kOverlong3 = 1 << 2; // E0 80..9F
constexpr unsigned char kTooLarge = 1 << 3;  // F4 90..BF, or F5..FF 90..BF
constexpr unsigned char kSurrogate = 1 << 4; // ED A0..BF
constexpr unsigned char kOverlong2 = 1 << 5; // C0 or C1, then a continuation byte
// F0 80..8F and F5..FF 80..8F; one bit serves both, since no earlier byte is both F0 and
// F5..FF.
constexpr unsigned char kOverlong4OrTooLarge = 1 << 6;
// Two continuation bytes in a row: a fault unless a lead byte earlier calls for the second.
constexpr unsigned char kTwoContinuations = 1 << 7;
// The faults that do not hang on the earlier byte's low nibble.
constexpr unsigned char kAnyLow = kTooShort | kTooLong | kTwoContinuations;
} // namespace fault

// Each table repeated in both 128-bit lanes, since the byte shuffle looks up within a lane.
constexpr TLanes NibbleTable(const std::array<unsigned char, 16>& table) {
    TLanes lanes{};
    for (unsigned i = 0; i < 32; ++i) lanes.b[i] = table[i % 16];
    return lanes;
}

constexpr std::array<unsigned char, 16> MakeEarlierHigh() {
    using namespace fault;
    std::array<unsigned char, 16> t{};
    for (unsigned i = 0x0; i <= 0x7; ++i) t[i] = kTooLong;
    for (unsigned i = 0x8; i <= 0xB; ++i) t[i] = kTwoContinuations;
    t[0xC] = kTooShort | kOverlong2;
    t[0xD] = kTooShort;
    t[0xE] = kTooShort | kOverlong3 | kSurrogate;
    t[0xF] = kTooShort | kTooLarge | kOverlong4OrTooLarge;
    return t;
}

constexpr std::array<unsigned char, 16> MakeEarlierLow() {
    using namespace fault;
    std::array<unsigned char, 16> t{};
    for (unsigned i = 0; i < 16; ++i) t[i] = kAnyLow;
    t[0x0] |= kOverlong2 | kOverlong3 | kOverlong4OrTooLarge;                       // C0, E0, F0
    t[0x1] |= kOverlong2;                                                           // C1
    t[0x4] |= kTooLarge;                                                            // F4
    for (unsigned i = 0x5; i <= 0xF; ++i) t[i] |= kTooLarge | kOverlong4OrTooLarge; // F5..FF
    t[0xD] |= kSurrogate;                                                           // ED
    return t;
}

constexpr std::array<unsigned char, 16> MakeLaterHigh() {
    using namespace fault;
    std::array<unsigned char, 16> t{};
    for (unsigned i = 0x0; i <= 0x7; ++i) t[i] = kTooShort;
    for (unsigned i = 0xC; i <= 0xF; ++i) t[i] = kTooShort;
    constexpr unsigned char kContinuation = kTooLong | kOverlong2 | kTwoContinuations;
    t[0x8] = kContinuation | kOverlong3 | kOverlong4OrTooLarge;
    t[0x9] = kContinuation | kOverlong3 | kTooLarge;
    t[0xA] = kContinuation | kSurrogate | kTooLarge;
    t[0xB] = kContinuation | kSurrogate | kTooLarge;
    return t;
}

// 0xFF less the smallest byte that, in each of the last three lanes, begins a sequence the
// block cannot finish: F0 and up three lanes from the end, E0 two lanes, C0 in the last.
constexpr TLanes MakeUnfinished() {
    TLanes lanes = Splat(0xFF);
    lanes.b[29] = 0xF0 - 1;
    lanes.b[30] = 0xE0 - 1;
    lanes.b[31] = 0xC0 - 1;
    return lanes;
}

struct TValidConstants {
    TLanes earlierHigh, earlierLow, laterHigh, unfinished, x0f, x80, thirdFrom, fourthFrom;
};

// Saturating subtraction of 0x60 leaves the high bit set exactly from E0 on, of 0x70 from F0.
constexpr TValidConstants kValidConstants = {
    NibbleTable(MakeEarlierHigh()),
    NibbleTable(MakeEarlierLow()),
    NibbleTable(MakeLaterHigh()),
    MakeUnfinished(),
    Splat(0x0F),
    Splat(0x80),
    Splat(0xE0 - 0x80),
    Splat(0xF0 - 0x80),
};

// As Constants().
ORVELIN_AVX2_INLINE const TValidConstants& ValidConstants() {
    const TValidConstants* p = &kValidConstants;
    __asm__("" : "+r"(p));
    return *p;
}

// The 32 bytes `shift` (1..3) positions back: the last bytes of `prev`, then the first of v.
template <int shift> ORVELIN_AVX2_INLINE __m256i Back(__m256i v, __m256i prev) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(prev, v, 0x21), 16 - shift);
}

// Nonzero lanes where the block's bytes, after the block `prev`, are not well-formed; a
// sequence that runs past the block is judged with the next block.
ORVELIN_AVX2_INLINE __m256i Faults(__m256i v, __m256i prev, const TValidConstants& c) {
    const __m256i low = Get(c.x0f);
    const __m256i prev1 = Back<1>(v, prev);
    const __m256i earlierHigh =
        _mm256_shuffle_epi8(Get(c.earlierHigh), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low));
    const __m256i earlierLow = _mm256_shuffle_epi8(Get(c.earlierLow), _mm256_and_si256(prev1, low));
    const __m256i laterHigh =
        _mm256_shuffle_epi8(Get(c.laterHigh), _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
    const __m256i pairs = _mm256_and_si256(_mm256_and_si256(earlierHigh, earlierLow), laterHigh);
    // The high bit where E0..FF is two positions back or F0..FF three: here a continuation
    // byte must follow one, which the pair lookup gave as two continuation bytes in a row.
    const __m256i called =
        _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(Back<2>(v, prev), Get(c.thirdFrom)),
                                         _mm256_subs_epu8(Back<3>(v, prev), Get(c.fourthFrom))),
                         Get(c.x80));
    return _mm256_xor_si256(pairs, called);
}

// Nonzero lanes where a sequence begins that the block does not finish.
ORVELIN_AVX2_INLINE __m256i Unfinished(__m256i v, const TValidConstants& c) {
    return _mm256_subs_epu8(v, Get(c.unfinished));
}

ORVELIN_AVX2_INLINE bool None(__m256i faults) {
    return _mm256_testz_si256(faults, faults) != 0;
}

// A block with high bytes is checked at once, so that a line in another encoding stops at its
// first such block. A block without them is well-formed after finished sequences and only
// noted after an unfinished one, where it is a fault; the notes are looked at once, at the end.
// The last part of a line is loaded with zeros after it, which cut any sequence still open as
// a fault within the block, so only a line that ends on a block edge asks whether its last
// block finished its sequences.
ORVELIN_AVX2 bool ValidUtf8Avx2(const unsigned char* in, std::size_t n) {
    const TValidConstants& c = ValidConstants();
    const __m256i zero = _mm256_setzero_si256();
    if (n < 32) {
        const __m256i v = LoadShort(in, n);
        return Mask(v) == 0 || None(Faults(v, zero, c));
    }
    __m256i prev = zero, cut = zero, unfinished = zero;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = Load(in + i);
        if (Mask(v) == 0) {
            cut = _mm256_or_si256(cut, unfinished);
            unfinished = zero;
        } else {
            if (!None(Faults(v, prev, c))) return false;
            unfinished = Unfinished(v, c);
        }
        prev = v;
    }
    const __m256i last = i < n ? Faults(LoadShort(in + i, n - i), prev, c) : unfinished;
    return None(_mm256_or_si256(cut, last));
}

// ---- Unassigned bytes ----

// 0xFF at the high bytes that are not assigned.
ORVELIN_AVX2_INLINE __m256i UnassignedBytes(__m256i v, const TConstants& k) {
    return _mm256_andnot_si256(AssignedBytes(v, k), _mm256_cmpgt_epi8(_mm256_setzero_si256(), v));
}

ORVELIN_AVX2 std::size_t CountUnassignedAvx2(const unsigned char* in, std::size_t n) {
    const TConstants& k = Constants();
    if (n < 32) {
        // The zeros after the end are ASCII and count for nothing.
        return static_cast<std::size_t>(
            __builtin_popcount(Mask(UnassignedBytes(LoadShort(in, n), k))));
    }
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = Load(in + i);
        if (Mask(v) != 0)
            sums = _mm256_add_epi64(
                sums, _mm256_sad_epu8(_mm256_and_si256(UnassignedBytes(v, k), Get(k.one)), zero));
    }
    std::size_t count = Sum(sums);
    if (i < n) {
        // The line's last 32 bytes without the done ones.
        const std::uint32_t fresh = ~0u << (i + 32 - n);
        count += static_cast<std::size_t>(
            __builtin_popcount(Mask(UnassignedBytes(Load(in + n - 32), k)) & fresh));
    }
    return count;
}

// ---- ASCII ----

// Four blocks at a time, their bytes ORed: a high byte anywhere sets the top bit.
ORVELIN_AVX2 bool ValidAsciiAvx2(const unsigned char* in, std::size_t n) {
    if (n < 32) return Mask(LoadShort(in, n)) == 0;
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m256i v = _mm256_or_si256(_mm256_or_si256(Load(in + i), Load(in + i + 32)),
                                          _mm256_or_si256(Load(in + i + 64), Load(in + i + 96)));
        if (Mask(v) != 0) return false;
    }
    for (; i + 32 <= n; i += 32)
        if (Mask(Load(in + i)) != 0) return false;
    // The line's last 32 bytes, some of them seen already.
    return i == n || Mask(Load(in + n - 32)) == 0;
}

constexpr TCodecKernels kAvx2 = {"avx2",         Utf8ToAnsiAvx2,     AnsiToUtf8LengthAvx2,
                                 AnsiToUtf8Avx2, ScanThaiUtf8Avx2,   ValidAsciiAvx2,
                                 ValidUtf8Avx2,  CountUnassignedAvx2};

} // namespace

const TCodecKernels* Avx2Kernels() {
    static const bool kSupported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    }();
    return kSupported ? &kAvx2 : nullptr;
}

#else

const TCodecKernels* Avx2Kernels() {
    return nullptr;
}

#endif

} // namespace orvelin::detail
