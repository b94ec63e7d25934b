// Every kernel set the processor runs (scalar, SSE2, AVX2) against the slow oracles, on lines
// built to hit the places where block-wise code goes wrong: every length and tail, lead bytes
// at and across block edges and at the end of the line, all byte values in every lane. Inputs
// sit in buffers of exactly their size and outputs in buffers of exactly the room a kernel is
// promised, followed by a guard band, so that reads and writes out of bounds show.
#include "codec/CodecKernels.h"
#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"

#include "codec/KernelSets.h"
#include "reference/ReferenceCodec.h"
#include "support/Bytes.h"
#include "support/FirstDifference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace orvelin {
namespace {

using detail::kOutputSlack;
using detail::TCodecKernels;
using test::Bytes;
using test::Hex;
using test::Kernels;
using test::TExactBuffer;

reference::TRow RowAt(std::size_t r) {
    return {ScriptTable[r].LeadByte, ScriptTable[r].SecondByteBase};
}

// An output buffer of exactly `room` bytes, then a guard band that must stay as it was.
class TOutput {
public:
    explicit TOutput(std::size_t room) : room_(room), data_(new unsigned char[room + kGuard]) {
        for (std::size_t i = 0; i < kGuard; ++i) data_[room_ + i] = kFill;
    }
    unsigned char* data() { return data_.get(); }
    std::string Result(std::size_t length) const {
        return {reinterpret_cast<const char*>(data_.get()), length};
    }
    bool GuardIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (data_[room_ + i] != kFill) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kGuard = 64;
    static constexpr unsigned char kFill = 0xA5;
    std::size_t room_;
    std::unique_ptr<unsigned char[]> data_;
};

const unsigned char* Data(std::string_view v) {
    return reinterpret_cast<const unsigned char*>(v.data());
}

// Checks every kernel set on `line` (read through `view`, which may sit inside a larger buffer)
// under row r against the oracles; returns false at the first disagreement, which it reports.
// What the detector must find: the oracle's answer, and whether any byte is above 0x7F.
TLineScan ReferenceScan(std::string_view line) {
    if (reference::HasThaiHit(line)) return TLineScan::Thai;
    for (char ch : line) {
        if (static_cast<unsigned char>(ch) >= 0x80) return TLineScan::NoThai;
    }
    return TLineScan::Ascii;
}

const char* Name(TLineScan scan) {
    switch (scan) {
    case TLineScan::Ascii:
        return "ASCII";
    case TLineScan::NoThai:
        return "no Thai";
    case TLineScan::Thai:
        return "Thai";
    }
    return "?";
}

bool AllAgree(std::string_view view, std::size_t r) {
    const std::string line(view);
    const int row = static_cast<int>(r);
    const std::string wantFolded = reference::Decode(line, row, RowAt(r));
    const std::string wantExpanded = reference::Encode(line, row, RowAt(r));
    const std::string wantDropped = reference::Encode(line, row, RowAt(r), false);
    const TLineScan wantScan = ReferenceScan(line);
    const bool wantThai = reference::HasThaiUtf8(line);
    const bool wantAscii = ReferenceScan(line) == TLineScan::Ascii;
    const bool wantValid = reference::IsValidUtf8(line);
    std::size_t wantUnassigned = 0;
    for (const char ch : line) {
        const auto b = static_cast<unsigned char>(ch);
        wantUnassigned += b >= 0x80 && !reference::IsAssigned(b);
    }
    bool ok = true;
    for (const TCodecKernels* k : Kernels()) {
        const auto where = [&] {
            return std::string(k->name) + ", row " + std::to_string(r) + ", length " +
                   std::to_string(line.size()) + ", input " + Hex(line);
        };
        TOutput folded(view.size() + kOutputSlack);
        const std::size_t foldedLength = k->utf8ToAnsi(Data(view), view.size(), r, folded.data());
        if (foldedLength > view.size() || folded.Result(foldedLength) != wantFolded) {
            ADD_FAILURE() << "decode, " << where() << "\n  got  "
                          << Hex(folded.Result(std::min(foldedLength, view.size()))) << "\n  want "
                          << Hex(wantFolded);
            ok = false;
        }
        if (!folded.GuardIntact()) {
            ADD_FAILURE() << "decode wrote past its room, " << where();
            ok = false;
        }

        for (const TNoCharacter bytes : {TNoCharacter::Keep, TNoCharacter::Drop}) {
            const std::string& want = bytes == TNoCharacter::Keep ? wantExpanded : wantDropped;
            const char* mode = bytes == TNoCharacter::Keep ? "keeping" : "dropping";
            const std::size_t size = k->ansiToUtf8Length(Data(view), view.size(), r, bytes);
            if (size != want.size()) {
                ADD_FAILURE() << "encoded size " << size << ", want " << want.size() << ", " << mode
                              << ", " << where();
                ok = false;
            }
            TOutput expanded(want.size() + kOutputSlack);
            const std::size_t expandedLength =
                k->ansiToUtf8(Data(view), view.size(), r, bytes, expanded.data());
            if (expandedLength != want.size() || expanded.Result(expandedLength) != want) {
                ADD_FAILURE() << "encode, " << mode << ", " << where() << "\n  got  "
                              << Hex(expanded.Result(std::min(expandedLength, want.size())))
                              << " (length " << expandedLength << ")\n  want " << Hex(want);
                ok = false;
            }
            if (!expanded.GuardIntact()) {
                ADD_FAILURE() << "encode wrote past its room, " << mode << ", " << where();
                ok = false;
            }
        }

        // Whatever the bytes, what the encoder makes of them while keeping the bytes without a
        // character folds back to them: what Open reads as the ANSI form, the ANSI save gives
        // back.
        {
            const TExactBuffer opened(wantExpanded);
            TOutput back(wantExpanded.size() + kOutputSlack);
            const std::size_t length =
                k->utf8ToAnsi(Data(opened.View()), wantExpanded.size(), r, back.data());
            if (back.Result(std::min(length, wantExpanded.size())) != line) {
                ADD_FAILURE() << "encode then fold, " << where() << "\n  got  "
                              << Hex(back.Result(std::min(length, wantExpanded.size())));
                ok = false;
            }
        }

        const TLineScan scan = k->scanThaiUtf8(Data(view), view.size());
        if (scan != wantScan) {
            ADD_FAILURE() << "detect: " << Name(scan) << ", want " << Name(wantScan) << ", "
                          << where();
            ok = false;
        }
        const bool thai = detail::HasThaiUtf8(*k, view);
        const bool ascii = k->validAscii(Data(view), view.size());
        const bool valid = k->validUtf8(Data(view), view.size());
        const std::size_t unassigned = k->countUnassigned(Data(view), view.size());
        if (thai != wantThai || ascii != wantAscii || valid != wantValid ||
            unassigned != wantUnassigned) {
            ADD_FAILURE() << "tests: Thai " << thai << ", ASCII " << ascii << ", UTF-8 " << valid
                          << ", unassigned " << unassigned << "; want " << wantThai << ", "
                          << wantAscii << ", " << wantValid << ", " << wantUnassigned << ", "
                          << where();
            ok = false;
        }
    }
    return ok;
}

bool AllAgreeExact(const std::string& line, std::size_t r) {
    const TExactBuffer in(line);
    return AllAgree(in.View(), r);
}

TEST(KernelSetsTest, TheProcessorsKernelsAreOffered) {
    const std::vector<const TCodecKernels*> sets = Kernels();
    EXPECT_STREQ(sets.front()->name, "scalar");
#if (defined(__x86_64__) || defined(__i386__)) && !defined(ORVELIN_CODEC_NO_SIMD)
    __builtin_cpu_init();
    EXPECT_EQ(detail::Sse2Kernels() != nullptr, __builtin_cpu_supports("sse2") != 0);
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    EXPECT_EQ(detail::Avx2Kernels() != nullptr, avx2);
    EXPECT_STREQ(detail::BestKernels().name, avx2 ? "avx2" : "sse2");
    if (!avx2) std::cout << "[ NOTE     ] no AVX2 here: its kernels go untested\n";
#else
    EXPECT_EQ(sets.size(), 1u);
    EXPECT_EQ(&detail::BestKernels(), &detail::ScalarKernels());
#endif
}

// ---- Lines of every length ----

enum class TMix { AnyByte, LeadDense, Utf8Text, AnsiText };

void AppendUtf8(std::string& s, std::uint32_t cp) {
    s += reference::Utf8Of(cp);
}

std::string RandomLine(std::mt19937& rng, std::size_t length, TMix mix, std::size_t r) {
    const TScriptRow row = ScriptTable[r];
    std::uniform_int_distribution<int> byte(0, 255), ascii(0x20, 0x7E), pct(0, 99);
    std::string line;
    while (line.size() < length) {
        const int p = pct(rng);
        switch (mix) {
        case TMix::AnyByte:
            line += static_cast<char>(byte(rng));
            break;
        case TMix::LeadDense: {
            static const unsigned char kPicks[] = {0xB8, 0xB9, 0xBA, 0x80, 0x81, 0x9B, 0x9C,
                                                   0xBB, 0xBF, 0x00, 0xE0, 0xE1, 'a',  0xA1};
            if (p < 35)
                line += static_cast<char>(row.LeadByte);
            else if (p < 50)
                line += static_cast<char>(row.SecondByteBase + (p & 1));
            else
                line += static_cast<char>(kPicks[static_cast<std::size_t>(p) % sizeof kPicks]);
            break;
        }
        case TMix::Utf8Text:
            // Thai and the current row's script, some of it unassigned, among ASCII and other
            // UTF-8; the line may cut the last character.
            if (p < 45)
                AppendUtf8(line, 0x0E00 + static_cast<std::uint32_t>(byte(rng) & 0x7F));
            else if (p < 55)
                AppendUtf8(line, reference::kBlockStart[r] +
                                     static_cast<std::uint32_t>(byte(rng) & 0x7F));
            else if (p < 60)
                AppendUtf8(line, 0x0800 + static_cast<std::uint32_t>(byte(rng) * 200));
            else if (p < 61)
                line += "\xC3\xA9";
            else if (p < 63) {
                // The Windows characters, and characters that are pairs of bytes without a
                // character (U+06C1 is DB 81) or have no form at all (an emoji).
                static const char* const kOthers[] = {
                    "\xE2\x82\xAC", "\xE2\x80\xA6",    "\xE2\x80\x98", "\xE2\x80\x99",
                    "\xE2\x80\x9C", "\xE2\x80\x9D",    "\xE2\x80\xA2", "\xE2\x80\x93",
                    "\xE2\x80\x94", "\xC2\xA0",        "\xDB\x81",     "\xDE\x9F",
                    "\xDC\x85",     "\xF0\x9F\x98\x80"};
                line += kOthers[static_cast<std::size_t>(byte(rng)) % std::size(kOthers)];
            } else
                line += static_cast<char>(ascii(rng));
            break;
        case TMix::AnsiText:
            if (p < 45)
                line += static_cast<char>(0xA1 + byte(rng) % (0xFB - 0xA1 + 1));
            else if (p < 52)
                line += static_cast<char>(0x80 + byte(rng) % 0x80);
            else
                line += static_cast<char>(ascii(rng));
            break;
        }
    }
    line.resize(length);
    return line;
}

TEST(KernelDifferentialTest, RandomLinesOfEveryLength) {
    std::mt19937 rng(620);
    for (const TMix mix : {TMix::AnyByte, TMix::LeadDense, TMix::Utf8Text, TMix::AnsiText}) {
        for (std::size_t length = 0; length <= 300; ++length) {
            for (std::size_t r = 0; r < 6; ++r) {
                for (int copy = 0; copy < 2; ++copy) {
                    ASSERT_TRUE(AllAgreeExact(RandomLine(rng, length, mix, r), r));
                }
            }
        }
    }
}

// Long lines run the kernels' main loops for thousands of blocks; the scalar kernel is the
// oracle here, the reference having been checked against it above.
TEST(KernelDifferentialTest, LongLinesAgreeWithTheScalarKernel) {
    std::mt19937 rng(27);
    const TCodecKernels& scalar = detail::ScalarKernels();
    for (const TMix mix : {TMix::AnyByte, TMix::LeadDense, TMix::Utf8Text, TMix::AnsiText}) {
        for (std::size_t r = 0; r < 6; ++r) {
            const std::string line = RandomLine(rng, 100000 + r, mix, r);
            const TExactBuffer in(line);
            const std::size_t n = line.size();
            TOutput want(n + kOutputSlack);
            const std::size_t wantLength = scalar.utf8ToAnsi(Data(in.View()), n, r, want.data());
            for (const TCodecKernels* k : Kernels()) {
                SCOPED_TRACE(std::string(k->name) + ", row " + std::to_string(r));
                TOutput folded(n + kOutputSlack);
                const std::size_t length = k->utf8ToAnsi(Data(in.View()), n, r, folded.data());
                ASSERT_EQ(length, wantLength);
                EXPECT_TRUE(folded.Result(length) == want.Result(wantLength));
                EXPECT_TRUE(folded.GuardIntact());
                for (const TNoCharacter bytes : {TNoCharacter::Keep, TNoCharacter::Drop}) {
                    const std::size_t wantSize =
                        scalar.ansiToUtf8Length(Data(in.View()), n, r, bytes);
                    TOutput wantUtf8(wantSize + kOutputSlack);
                    scalar.ansiToUtf8(Data(in.View()), n, r, bytes, wantUtf8.data());
                    ASSERT_EQ(k->ansiToUtf8Length(Data(in.View()), n, r, bytes), wantSize);
                    TOutput expanded(wantSize + kOutputSlack);
                    ASSERT_EQ(k->ansiToUtf8(Data(in.View()), n, r, bytes, expanded.data()),
                              wantSize);
                    EXPECT_TRUE(expanded.Result(wantSize) == wantUtf8.Result(wantSize));
                    EXPECT_TRUE(expanded.GuardIntact());
                }
                EXPECT_EQ(k->scanThaiUtf8(Data(in.View()), n),
                          scalar.scanThaiUtf8(Data(in.View()), n));
                EXPECT_EQ(k->validAscii(Data(in.View()), n), scalar.validAscii(Data(in.View()), n));
                EXPECT_EQ(k->validUtf8(Data(in.View()), n), scalar.validUtf8(Data(in.View()), n));
                EXPECT_EQ(k->countUnassigned(Data(in.View()), n),
                          scalar.countUnassigned(Data(in.View()), n));
            }
        }
    }
}

// ---- Lead bytes near block edges and line ends ----

// Positions within three bytes of a 16-byte block edge (so of every 32-byte edge too) or of
// either end of the line.
bool NearAnEdge(std::size_t at, std::size_t length) {
    return at < 3 || at + 3 >= length || (at + 3) % 16 < 6;
}

// A pattern dropped at every position near an edge of lines of every length up to 72 bytes
// (two 32-byte blocks and a tail), over a filler; the pattern may run off the end of the line.
template <typename Check>
void EveryPlacement(const std::string& filler, const std::string& pattern, Check check) {
    for (std::size_t length = 1; length <= 72; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            if (!NearAnEdge(at, length)) continue;
            std::string line;
            while (line.size() < length) line += filler;
            line.resize(length);
            for (std::size_t k = 0; k < pattern.size() && at + k < length; ++k)
                line[at + k] = pattern[k];
            if (!check(line)) return;
        }
    }
}

// Rows 0 and 2 cover both lead bytes; how every row folds is checked below.
TEST(KernelDifferentialTest, LeadBytesAtEveryPositionNearBlockEdges) {
    for (const std::size_t r : {0u, 2u}) {
        const char lead = static_cast<char>(ScriptTable[r].LeadByte);
        const char base = static_cast<char>(ScriptTable[r].SecondByteBase);
        const std::string patterns[] = {
            {lead, base, '\x81'},     // a character of the row
            {lead, lead, base},       // a lead byte taken as a second byte
            {lead, lead, lead, lead}, // lead bytes only
            {lead, base, lead},       // a lead byte taken as a third byte
            {lead, '\0', '\0'},       {lead, '\xFF', '\xFF'},
        };
        for (const std::string& filler :
             {std::string("x"), std::string("\x81"), std::string{lead, 'a', 'b'}}) {
            for (const std::string& pattern : patterns) {
                EveryPlacement(filler, pattern,
                               [&](const std::string& line) { return AllAgreeExact(line, r); });
                if (HasFailure()) return;
            }
        }
    }
}

TEST(KernelDifferentialTest, HighBytesAtEveryPositionNearBlockEdges) {
    const unsigned char kHigh[] = {0x80, 0x9F, 0xA0, 0xA1, 0xDA, 0xDB, 0xDE,
                                   0xDF, 0xE0, 0xE1, 0xFB, 0xFC, 0xFF};
    for (const std::string& filler :
         {std::string("x"), Bytes("A1"), Bytes("FF"), Bytes("A1 61 E0")}) {
        for (const unsigned char b : kHigh) {
            const std::string pattern = {static_cast<char>(b), 'y'};
            EveryPlacement(filler, pattern,
                           [&](const std::string& line) { return AllAgreeExact(line, 2); });
            if (HasFailure()) return;
        }
    }
}

TEST(KernelDifferentialTest, ThaiAndNearMissesAtEveryPositionNearBlockEdges) {
    const char* const kPatterns[] = {
        "E0 B8 81", "E0 B8 BA", "E0 B8 BF",    "E0 B9 80",       "E0 B9 9B", // hits
        "E0 B8 80", "E0 B8 BB", "E0 B8 BE",    "E0 B8 C0",       "E0 B9 9C", // near misses
        "E0 BA 81", "E1 B8 81", "E0 E0 B8 81", "E0 B8 E0 B9 80",
    };
    for (const std::string& filler :
         {std::string("x"), Bytes("E0"), Bytes("E0 B8"), Bytes("B8 81")}) {
        for (const char* pattern : kPatterns) {
            EveryPlacement(filler, Bytes(pattern),
                           [&](const std::string& line) { return AllAgreeExact(line, 0); });
            if (HasFailure()) return;
        }
    }
}

// ---- All byte values ----

TEST(KernelDifferentialTest, EveryByteValueInEveryLane) {
    std::string all;
    for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (std::size_t shift = 0; shift < 256; ++shift) {
        const std::string line = all.substr(shift) + all.substr(0, shift);
        for (std::size_t r = 0; r < 6; ++r) ASSERT_TRUE(AllAgreeExact(line, r));
    }
}

// The folding of every second and third byte, at three alignments against the blocks.
TEST(KernelDifferentialTest, EveryBytePairAfterALeadByte) {
    for (std::size_t r = 0; r < 6; ++r) {
        for (const std::string& start : {std::string(), std::string("a"), std::string("ab")}) {
            std::string line = start;
            for (unsigned pair = 0; pair < 65536; ++pair) {
                line += static_cast<char>(ScriptTable[r].LeadByte);
                line += static_cast<char>(pair >> 8);
                line += static_cast<char>(pair & 0xFF);
            }
            ASSERT_TRUE(AllAgreeExact(line, r));
        }
    }
}

TEST(KernelDifferentialTest, DetectorOnEveryThreeByteSequenceFromE0) {
    for (const TCodecKernels* k : Kernels()) {
        for (unsigned pair = 0; pair < 65536; ++pair) {
            const std::string line = {'\xE0', static_cast<char>(pair >> 8),
                                      static_cast<char>(pair & 0xFF)};
            const TExactBuffer in(line);
            ASSERT_EQ(k->scanThaiUtf8(Data(in.View()), 3), ReferenceScan(line))
                << k->name << ", " << Hex(line);
        }
    }
}

// ---- Bounds ----

// Bytes past the end of the view must not take part, even where reading them is possible:
// a lead byte at the end takes zeros, and a character cut by the end is no Thai.
TEST(KernelDifferentialTest, BytesPastTheViewNeverTakePart) {
    std::mt19937 rng(5);
    for (std::size_t length = 0; length <= 80; ++length) {
        for (std::size_t r = 0; r < 6; ++r) {
            std::string backing = RandomLine(rng, length, TMix::Utf8Text, r);
            const std::string lead(1, static_cast<char>(ScriptTable[r].LeadByte));
            // End the view on a lead byte, on a lead and second byte, or just before a character.
            const std::string endings[] = {lead, lead + "\xB8", std::string()};
            for (const std::string& ending : endings) {
                std::string text = backing.substr(0, length - std::min(length, ending.size()));
                text += ending;
                text.resize(length);
                const std::string withTail = text + "\xE0\xB8\x81\xB8\x81\xE0\xB9\x80";
                ASSERT_TRUE(AllAgree(std::string_view(withTail).substr(0, length), r));
            }
        }
    }
}

// ---- The grid's public kernels ----

// The public kernels run the best set, and AppendWritten works short results on the stack and
// long ones in place: every way must give the oracle's bytes, and appending must keep what was
// there. The string forms under CurrentScript are the same kernels under the current row. The
// switch between rows and the length of a character are held to the oracle here too.
TEST(KernelDifferentialTest, PublicKernelsAndStringFormsOnShortAndLongLines) {
    std::mt19937 rng(44);
    // Lines up to 320 bytes (encoder) and 960 bytes (decoder) are worked on the stack.
    const std::size_t kLengths[] = {0,   1,   15,  16,  100, 318, 319,  320,  321,
                                    322, 958, 959, 960, 961, 962, 1024, 5000, 70000};
    for (std::size_t r = 0; r < 6; ++r) {
        CurrentScript = static_cast<std::int32_t>(r);
        for (const std::size_t length : kLengths) {
            for (const TMix mix : {TMix::Utf8Text, TMix::AnsiText, TMix::LeadDense}) {
                const std::string line = RandomLine(rng, length, mix, r);
                const TExactBuffer in(line);
                const std::string_view v = in.View();
                const int row = static_cast<int>(r);
                const std::string folded = reference::Decode(line, row, RowAt(r));
                const std::string expanded = reference::Encode(line, row, RowAt(r));
                const std::string dropped = reference::Encode(line, row, RowAt(r), false);
                SCOPED_TRACE("row " + std::to_string(r) + ", length " + std::to_string(length));
                EXPECT_TRUE(ScriptUtf8ToAnsi(v) == folded);
                EXPECT_TRUE(ScriptAnsiToUtf8(v) == expanded);
                EXPECT_EQ(LineHasThaiUtf8(v), reference::HasThaiUtf8(line));

                TOutput out(length + kCodecSlack);
                const std::size_t n = Utf8ToAnsi(r, v, reinterpret_cast<char*>(out.data()));
                EXPECT_TRUE(out.Result(std::min(n, length)) == folded);
                EXPECT_TRUE(out.GuardIntact());
                for (const TNoCharacter mode : {TNoCharacter::Keep, TNoCharacter::Drop}) {
                    const std::string& want = mode == TNoCharacter::Keep ? expanded : dropped;
                    EXPECT_EQ(AnsiToUtf8Length(r, v, mode), want.size());
                    const std::size_t room = AnsiToUtf8Room(r, v, mode);
                    EXPECT_GE(room, want.size());
                    EXPECT_LE(room, 3 * length);
                    TOutput utf8(room + kCodecSlack);
                    const std::size_t m =
                        AnsiToUtf8(r, v, mode, reinterpret_cast<char*>(utf8.data()));
                    EXPECT_TRUE(utf8.Result(std::min(m, room)) == want);
                    EXPECT_TRUE(utf8.GuardIntact());
                }

                std::string gathered = "kept";
                AppendWritten(gathered, length, [&](char* at) { return Utf8ToAnsi(r, v, at); });
                AppendWritten(gathered, AnsiToUtf8Room(r, v, TNoCharacter::Keep),
                              [&](char* at) { return AnsiToUtf8(r, v, TNoCharacter::Keep, at); });
                EXPECT_TRUE(gathered == std::string("kept").append(folded).append(expanded));

                for (std::size_t to = 0; to < 6; ++to) {
                    TOutput moved(length + kCodecSlack);
                    const std::size_t k =
                        SwitchRow(r, to, v, reinterpret_cast<char*>(moved.data()));
                    EXPECT_TRUE(moved.Result(std::min(k, length)) ==
                                reference::Switch(line, row, static_cast<int>(to)))
                        << "switch to row " << to;
                    EXPECT_TRUE(moved.GuardIntact());
                }
                if (length <= 1024) {
                    for (std::size_t i = 0; i < length; ++i)
                        ASSERT_EQ(Utf8CharacterLength(v.substr(i)),
                                  reference::DecodeAt(line, i).length)
                            << "at " << i;
                }
                EXPECT_EQ(ValidUtf8(v), reference::IsValidUtf8(line));
                EXPECT_EQ(ValidAscii(v), ReferenceScan(line) == TLineScan::Ascii);
                EXPECT_EQ(ScanThaiUtf8(v), ReferenceScan(line));
            }
        }
    }
    CurrentScript = 0;
}

// Lines of whole characters of the row, which the fast paths take block by block with
// characters running over the block edges, and, at every position near an edge, something
// they do not take: a sequence of the row that is cut, ill-formed or unassigned, a character
// of another kind, or a stray continuation byte, some of them followed by one. The kernels
// go from a fast block to the scalar rules and back, and the stretch the scalar rules fold
// may end past the block it began in. Rows 0 and 2 cover both lead bytes and the Windows
// characters.
TEST(KernelDifferentialTest, RowCharactersAroundWhatTheFastPathsDoNotTake) {
    for (const std::size_t r : {0u, 2u}) {
        const char lead = static_cast<char>(ScriptTable[r].LeadByte);
        const char base = static_cast<char>(ScriptTable[r].SecondByteBase);
        const char base1 = static_cast<char>(ScriptTable[r].SecondByteBase + 1);
        const std::string assigned = {lead, base, '\x81'};      // folds to A1
        const std::string assignedHigh = {lead, base1, '\x9B'}; // folds to FB
        const std::string patterns[] = {
            {lead, base, 'a'},                           // an ASCII third byte
            {lead, base, '\xC0'},                        // a third byte past the continuation bytes
            {lead, base, '\x80'},                        // well-formed, folds to A0: unassigned
            {lead, base, '\xBB'},                        // well-formed, folds to DB: unassigned
            {lead, base1, '\x9C'},                       // well-formed, folds to FC: unassigned
            {lead, static_cast<char>(base + 2), '\x81'}, // another second byte
            {lead, 'a'},                                 // a lead byte cut short
            assignedHigh + '\x81',                // a character, then a stray continuation byte
            std::string("\xE2\x80\x94") + '\x81', // em dash, then a stray byte
            "\xC2\xA0",                           // no-break space
            std::string("\xDB\x81") + '\x80',     // a pair of bytes without a character
            "\xF0\x9F\x98\x80",                   // a character with no form
        };
        for (const std::string& filler :
             {assigned, assigned + "a", std::string("ab").append(assigned).append(assignedHigh)}) {
            for (const std::string& pattern : patterns) {
                EveryPlacement(filler, pattern,
                               [&](const std::string& line) { return AllAgreeExact(line, r); });
                if (HasFailure()) return;
            }
        }
    }
}

} // namespace
} // namespace orvelin
