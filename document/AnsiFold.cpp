#include "document/AnsiFold.h"

#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/ByteBuffer.h"
#include "document/LineList.h"
#include "document/LineRunner.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The text is folded a piece at a time, each piece with one call of the codec, and its LFs
// are then made CR LF while the fold is still in the cache. That gives the bytes of folding
// line by line, since the fold takes a character only where its bytes are well-formed UTF-8,
// which holds no CR or LF, and never makes a CR or LF of its own (the LFs are counted before
// and after all the same). A piece that holds a CR is folded line by line instead.
//
// Pieces are cut before a byte that is no UTF-8 continuation byte, so that no character
// reaches over the cut, and never between a CR and its LF; a piece may end inside a line.

namespace orvelin {
namespace {

constexpr std::size_t kEmitAt = std::size_t{1} << 20;

// The most threads that fold the segments of a long text side by side.
constexpr unsigned kMostThreads = 8;

// Room past the end of a buffer that the 16-byte loads and stores may touch.
constexpr std::size_t kSlack = 16;

struct TPieceScan {
    bool plain;      // no CR
    std::size_t lfs; // the LFs in the piece, when plain
};

// With `crBreaks`, a CR is a break like an LF and counts among the LFs. Without, any CR makes
// the piece not plain.
TPieceScan ScanPiece(std::string_view piece, bool crBreaks = false) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    std::size_t lfs = 0;
#if defined(__SSE2__)
    const __m128i lfLanes = _mm_set1_epi8('\n');
    const __m128i crLanes = _mm_set1_epi8('\r');
    // The breaks are counted per lane, up to 255 blocks at a time, and then summed.
    __m128i counts = _mm_setzero_si128();
    unsigned counted = 0;
    auto sum = [&] {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        lfs += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        counts = _mm_setzero_si128();
        counted = 0;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i isLf = _mm_cmpeq_epi8(v, lfLanes);
        const __m128i isCr = _mm_cmpeq_epi8(v, crLanes);
        if (!crBreaks && _mm_movemask_epi8(isCr) != 0) return {false, 0};
        counts = _mm_sub_epi8(counts, _mm_or_si128(isLf, isCr));
        if (++counted == 255) sum();
    }
    sum();
#endif
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '\r' && !crBreaks) return {false, 0};
        lfs += c == '\n' || c == '\r' ? 1 : 0;
    }
    return {true, lfs};
}

// Copies the n bytes at p to o, each LF as CR LF. p may be read, and o written, up to kSlack
// bytes past the end of the copy, which has room for n + lfs bytes. Returns the end of the
// copy, or nullptr when the bytes hold a CR or a number of LFs other than `lfs` (writing
// nothing past that room).
char* ExpandBreaks(const char* p, std::size_t n, std::size_t lfs, char* o) {
    std::size_t i = 0;
    std::size_t seen = 0;
#if defined(__SSE2__)
    const __m128i lfLanes = _mm_set1_epi8('\n');
    const __m128i crLanes = _mm_set1_epi8('\r');
    auto load = [](const char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    auto store = [](char* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); };
    for (; i + 16 <= n; i += 16) {
        const __m128i v = load(p + i);
        auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfLanes)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, crLanes)) != 0) return nullptr;
        if (lf == 0) {
            store(o, v);
            o += 16;
            continue;
        }
        // Each stretch up to an LF is stored 16 bytes wide; what lies past it is written over.
        std::size_t from = i;
        do {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(lf));
            if (++seen > lfs) return nullptr; // a fold made an LF: no room for its CR
            store(o, load(p + from));
            o += at - from;
            o[0] = '\r';
            o[1] = '\n';
            o += 2;
            from = at + 1;
            lf &= lf - 1;
        } while (lf != 0);
        store(o, load(p + from));
        o += i + 16 - from;
    }
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '\r') return nullptr;
        if (c == '\n') {
            if (++seen > lfs) return nullptr;
            *o++ = '\r';
        }
        *o++ = c;
    }
    return seen == lfs ? o : nullptr;
}

// Where the piece that begins at `from` ends: about `size` bytes on, before a byte that no
// character reaches over and not inside a CR LF.
std::size_t PieceEnd(std::string_view text, std::size_t from, std::size_t size) {
    if (text.size() - from <= size) return text.size();
    auto cuttable = [&](std::size_t c) {
        const auto at = static_cast<unsigned char>(text[c]);
        return text[c - 1] != '\r' && (at < 0x80 || at >= 0xC0);
    };
    for (std::size_t c = from + size; c > from; --c)
        if (cuttable(c)) return c;
    for (std::size_t c = from + size + 1; c < text.size(); ++c)
        if (cuttable(c)) return c;
    return text.size();
}

// Folds a segment of whole lines a piece at a time into a buffer, the pieces one after the
// other. One folder per thread: it keeps its scratch from segment to segment.
class TFolder {
public:
    explicit TFolder(std::size_t row) : row_(row) {}

    void Segment(std::string_view segment, std::size_t pieceBytes, TByteBuffer& out) {
        for (std::size_t from = 0; from < segment.size();) {
            const std::size_t to = PieceEnd(segment, from, pieceBytes);
            Piece(segment.substr(from, to - from), out);
            from = to;
        }
    }

private:
    void Piece(std::string_view piece, TByteBuffer& out) {
        const TPieceScan scan = ScanPiece(piece);
        if (scan.plain && Plain(piece, scan.lfs, out)) return;
        LineByLine(piece, out);
    }

    bool Plain(std::string_view piece, std::size_t lfs, TByteBuffer& out) {
        folded_.clear();
        AppendWritten(folded_, piece.size(), [&](char* at) { return Utf8ToAnsi(row_, piece, at); });
        const std::size_t length = folded_.size();
        folded_.append(kSlack, '\0');
        char* const start = out.Room(length + lfs + kSlack);
        char* const end = ExpandBreaks(folded_.data(), length, lfs, start);
        if (end == nullptr) return false;
        out.Commit(static_cast<std::size_t>(end - start));
        return true;
    }

    void LineByLine(std::string_view piece, TByteBuffer& out) {
        ForEachLine(piece, [&](std::string_view line, TLineBreak brk) {
            folded_.clear();
            AppendWritten(folded_, line.size(),
                          [&](char* at) { return Utf8ToAnsi(row_, line, at); });
            if (brk != TLineBreak::None) folded_ += "\r\n";
            out.Append(folded_);
        });
    }

    const std::size_t row_;
    std::string folded_;
};

// The set bits of a 16-bit mask, without the processor's popcount, which SSE2 code cannot
// count on.
constexpr unsigned Bits16(unsigned m) {
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return (m + (m >> 8)) & 0x1Fu;
}

// The CRs and LFs of n bytes at p.
std::size_t CountBreaks(const char* p, std::size_t n) {
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lfLanes = _mm_set1_epi8('\n');
    const __m128i crLanes = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, lfLanes), _mm_cmpeq_epi8(v, crLanes))));
        count += Bits16(breaks);
    }
#endif
    for (; i < n; ++i) count += p[i] == '\n' || p[i] == '\r' ? 1 : 0;
    return count;
}

} // namespace

TFoldedLines CountFoldedLines(std::string_view text, std::size_t row) {
    const char lead = static_cast<char>(ScriptTable[row].LeadByte);
    // Under the Thai row the Windows characters fold too: those of 0xE2 and the no-break space.
    const bool windows = row == 0;
    auto folds = [&](char c) { return c == lead || (windows && (c == '\xE2' || c == '\xC2')); };
    const char* const p = text.data();
    const std::size_t n = text.size();
    TFoldedLines count;
    bool leadInLine = false; // the line so far holds a lead byte
    // One break at position at: a CR just before an LF ends no line of its own.
    auto lineEnds = [&](std::size_t at) {
        if (p[at] == '\r' && at + 1 < n && p[at + 1] == '\n') return;
        ++count.lines;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lfLanes = _mm_set1_epi8('\n');
    const __m128i crLanes = _mm_set1_epi8('\r');
    const __m128i leadLanes = _mm_set1_epi8(lead);
    const __m128i e2Lanes = _mm_set1_epi8(windows ? '\xE2' : lead);
    const __m128i c2Lanes = _mm_set1_epi8(windows ? '\xC2' : lead);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, lfLanes), _mm_cmpeq_epi8(v, crLanes))));
        const auto leads = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, leadLanes),
                         _mm_or_si128(_mm_cmpeq_epi8(v, e2Lanes), _mm_cmpeq_epi8(v, c2Lanes)))));
        if (breaks == 0) {
            leadInLine = leadInLine || leads != 0;
            continue;
        }
        unsigned from = 0; // the first position of the block in the current line
        do {
            const auto at = static_cast<unsigned>(__builtin_ctz(breaks));
            const unsigned within = ((1u << at) - 1) & ~((1u << from) - 1);
            if (leadInLine || (leads & within) != 0) ++count.withLead;
            leadInLine = false;
            lineEnds(i + at);
            from = at + 1;
            breaks &= breaks - 1;
        } while (breaks != 0);
        leadInLine = (leads >> from) != 0;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r') {
            count.withLead += leadInLine ? 1 : 0;
            leadInLine = false;
            lineEnds(i);
        } else if (folds(p[i])) {
            leadInLine = true;
        }
    }
    // A last line without a break.
    if (n > 0 && p[n - 1] != '\n' && p[n - 1] != '\r') {
        ++count.lines;
        count.withLead += leadInLine ? 1 : 0;
    }
    return count;
}

void FoldLinesKeepingBreaks(std::string_view lines, std::size_t row, TByteBuffer& out) {
    const TPieceScan scan = ScanPiece(lines, true);
    if (scan.plain) {
        // No fold reaches over a break: folding all at once is folding line by line, as long as
        // no fold makes a CR or an LF of its own, which the count of breaks makes sure of.
        const std::size_t at = out.size();
        const std::size_t n = Utf8ToAnsi(row, lines, out.Room(lines.size() + kCodecSlack));
        if (CountBreaks(out.data() + at, n) == scan.lfs) {
            out.Commit(n);
            return;
        }
    }
    ForEachLine(lines, [&](std::string_view line, TLineBreak brk) {
        out.Commit(Utf8ToAnsi(row, line, out.Room(line.size() + kCodecSlack)));
        out.Append(LineBreakBytes(brk));
    });
}

void FoldTextCrLf(std::size_t row, std::string_view text,
                  const std::function<void(std::string_view)>& emit, std::size_t pieceBytes,
                  std::size_t segmentBytes) {
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    segmentBytes = std::max<std::size_t>(segmentBytes, 1);
    // A text of two segments or more is folded on several threads, a segment each.
    const unsigned threads =
        text.size() < 2 * segmentBytes
            ? 1
            : std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    // On one thread the result goes out a megabyte at a time, while it is in the cache.
    TLineRunner runner(threads, threads > 1 ? segmentBytes : std::min(segmentBytes, kEmitAt));
    std::vector<TFolder> folders(runner.Depth(), TFolder(row));
    // The last line, with a break or without, is followed by CR LF; so is an empty text.
    if (text.empty()) return emit("\r\n");
    runner.Run(
        text,
        [&](TLineRunner::TPiece& piece) {
            folders[piece.slot].Segment(piece.text, pieceBytes, piece.out);
            if (piece.offset + piece.text.size() == text.size()) piece.out.Append("\r\n");
        },
        [&](TLineRunner::TPiece& piece) {
            const std::string_view folded = piece.out.View();
            for (std::size_t from = 0; from < folded.size(); from += kEmitAt)
                emit(folded.substr(from, kEmitAt));
        });
}

} // namespace orvelin
