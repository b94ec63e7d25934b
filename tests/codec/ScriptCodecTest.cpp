/*
 * Checks the codec's two conversions, its Thai detector, its count of lost characters and its
 * per-byte lookups, for each of the six script rows. Hand-written tables fix the edge cases. Loops
 * over all bytes and seeded random lines then compare the codec with a separate reference or
 * convert there and back. The two conversions read their row from the global CurrentScript, so a
 * test sets it before it calls them; the lookups and the lost count take the row as an argument,
 * and the two must agree.
 */
#include "codec/ScriptCodec.h"
#include "codec/LineKernels.h"

#include "reference/ReferenceCodec.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace orvelin {
namespace {

using test::Bytes;
using test::Hex;
using test::TExactBuffer;

// Every test starts under the Thai row and leaves it so.
class CodecTest : public ::testing::Test {
protected:
    // The row is shared by the whole process, and several tests below end their loops on row 5.
    // Resetting it on both sides keeps a test's result independent of which test ran before it,
    // also when an ASSERT leaves a test early.
    void SetUp() override { CurrentScript = 0; }
    void TearDown() override { CurrentScript = 0; }

    // The reference gets its lead byte and second byte from the codec's own table. What ties those
    // entries to Unicode is therefore the comparison with kBlockStart in the first test, not the
    // random comparison.
    static reference::TRow RowAt(int r) {
        return {ScriptTable[static_cast<std::size_t>(r)].LeadByte,
                ScriptTable[static_cast<std::size_t>(r)].SecondByteBase};
    }
};

// Rebuilds each row's first code point from its two table bytes. For row 0, lead E0 and base B8
// give 0x0 << 12 plus 0x38 << 6, which is U+0E00.
TEST_F(CodecTest, TableRowsSitAtTheirUnicodeBlocks) {
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(reference::BlockStart(RowAt(r)), reference::kBlockStart[r]);
        // Both second bytes of a row are continuation bytes, and bit 0 of the base is free.
        const unsigned base = ScriptTable[static_cast<std::size_t>(r)].SecondByteBase;
        // A row covers two runs of 64 code points: U+0E01 is E0 B8 81 and U+0E40 is E0 B9 80. With
        // an even base, the second run's byte differs from the first's in bit 0 alone.
        EXPECT_EQ(base % 2, 0u);
        EXPECT_GE(base, 0x80u);
        EXPECT_LE(base + 1, 0xBFu);
    }
}

enum class TOp { Decode, Encode };

// Both in and out are hex text that Bytes turns into the raw line, so NUL and ill-formed UTF-8 can
// be written plainly. The row becomes CurrentScript for the case.
struct TCase {
    TOp op;
    int row;
    const char* in;
    const char* out;
    const char* what;
};

// An assigned byte is the character's distance from its block start plus 0xA0: U+0E5B gives 0x5B +
// 0xA0 = FB. Decoding leaves out a whole character that has no byte, but keeps bytes that form no
// character. A character such as DB 81 is also kept, because neither of its bytes stands for a
// character in the row.
const TCase kCases[] = {
    {TOp::Decode, 0, "", "", "empty line"},
    {TOp::Encode, 0, "", "", "empty line"},
    {TOp::Decode, 0, "3C 3F 70 68 70", "3C 3F 70 68 70", "ASCII unchanged"},
    {TOp::Encode, 0, "3C 3F 70 68 70", "3C 3F 70 68 70", "ASCII unchanged"},
    {TOp::Decode, 0, "E0 B8 81", "A1", "U+0E01"},
    {TOp::Decode, 0, "E0 B8 BA", "DA", "U+0E3A"},
    {TOp::Decode, 0, "E0 B8 BF", "DF", "U+0E3F"},
    {TOp::Decode, 0, "E0 B9 80", "E0", "U+0E40"},
    {TOp::Decode, 0, "E0 B9 9B", "FB", "U+0E5B"},
    {TOp::Decode, 0, "E0 B8 80", "", "U+0E00 has no byte"},
    {TOp::Decode, 0, "E0 B8 BB E0 B8 BE E0 B9 9C E0 B9 A0", "", "U+0E3B, U+0E3E, U+0E5C, U+0E60"},
    {TOp::Decode, 0, "E0 BA 81 E0 A4 95", "", "Lao and U+0915 behind the Thai lead byte"},
    {TOp::Decode, 0, "E0 41 42", "E0 41 42", "a lead byte that begins no character stays"},
    {TOp::Decode, 0, "E0 E0 B8 81", "E0 A1", "a stray lead byte before a Thai letter"},
    {TOp::Decode, 0, "C3 A9", "", "two-byte character without a byte: left out"},
    {TOp::Decode, 0, "F0 9F 98 80", "", "four-byte character: left out"},
    {TOp::Decode, 0, "B8 81 BF", "B8 81 BF", "stray continuation bytes kept"},
    {TOp::Decode, 0, "61 62 E0", "61 62 E0", "lone lead byte at the end"},
    {TOp::Decode, 0, "61 E0 B8", "61 E0 B8", "lead and second byte at the end"},
    {TOp::Decode, 0, "E0 B8 C1", "E0 B8 C1", "third byte no continuation byte"},
    {TOp::Decode, 0, "00 E0 B8 81 00", "00 A1 00", "NUL is content"},
    {TOp::Decode, 0, "EF BB BF E0 B8 81", "A1", "a byte order mark has no byte"},
    {TOp::Decode, 0, "E0 B9 8F E0 B8 9B E0 B8 9F 41", "EF BB BF 41", "what Open makes of a mark"},
    {TOp::Decode, 0, "E2 82 AC 35", "80 35", "euro sign: Thai Windows' 0x80"},
    {TOp::Decode, 0, "E2 80 9C 61 E2 80 9D E2 80 A6", "93 61 94 85", "curly quotes, ellipsis"},
    {TOp::Decode, 0, "C2 A0 E2 80 93 E2 80 94 E2 80 98 E2 80 99 E2 80 A2", "A0 96 97 91 92 95",
     "no-break space, dashes, single quotes, bullet"},
    {TOp::Decode, 0, "E2 82 B9 C2 A3", "", "rupee and pound signs: no byte"},
    {TOp::Decode, 1, "E2 82 AC", "", "no euro sign under Lao"},
    {TOp::Decode, 0, "DB 81 DC 9F", "DB 81 DC 9F", "characters whose bytes stand for no character"},
    {TOp::Decode, 1, "E0", "E0", "lone lead byte, Lao"},
    {TOp::Decode, 2, "E1", "E1", "lone lead byte, Khmer"},
    {TOp::Decode, 1, "E0 BA 81", "A1", "U+0E81 under Lao"},
    {TOp::Decode, 1, "E0 B8 81", "", "Thai under Lao"},
    {TOp::Decode, 2, "E0 B8 81", "", "Thai under Khmer"},
    {TOp::Decode, 2, "E1 9E 81 E1 9F 80", "A1 E0", "Khmer"},
    {TOp::Decode, 3, "E1 80 81 E1 81 9B", "A1 FB", "Myanmar"},
    {TOp::Decode, 4, "E0 B4 81", "A1", "Malayalam"},
    {TOp::Decode, 5, "E1 A1 9B", "FB", "Mongolian"},
    {TOp::Encode, 0, "A1", "E0 B8 81", "first letter"},
    {TOp::Encode, 0, "DA DF E0 FB", "E0 B8 BA E0 B8 BF E0 B9 80 E0 B9 9B", "range ends"},
    {TOp::Encode, 0, "80 85 91 92 93 94 95 96 97 A0",
     "E2 82 AC E2 80 A6 E2 80 98 E2 80 99 E2 80 9C E2 80 9D E2 80 A2 E2 80 93 E2 80 94 C2 A0",
     "Thai Windows' ten characters"},
    {TOp::Encode, 0, "81 84 86 90 98 9F DB DE FC FF", "81 84 86 90 98 9F DB DE FC FF",
     "bytes that stand for no character stay"},
    {TOp::Encode, 1, "80 85 A0", "80 85 A0", "the ten are Thai Windows' only"},
    {TOp::Encode, 0, "C3 A9", "E0 B8 A3 E0 B8 89", "UTF-8 e-acute read as two letters"},
    {TOp::Encode, 0, "E2 82 AC", "E0 B9 82 82 E0 B8 8C", "euro sign read as TIS-620 keeps 0x82"},
    {TOp::Encode, 0, "E9", "E0 B9 89", "Latin-1 e-acute"},
    {TOp::Encode, 0, "EF BB BF 41", "E0 B9 8F E0 B8 9B E0 B8 9F 41", "byte order mark"},
    {TOp::Encode, 0, "00 A1 00", "00 E0 B8 81 00", "NUL is content"},
    {TOp::Encode, 1, "A1", "E0 BA 81", "Lao"},
    {TOp::Encode, 2, "A1 E0", "E1 9E 81 E1 9F 80", "Khmer"},
    {TOp::Encode, 3, "FB", "E1 81 9B", "Myanmar"},
    {TOp::Encode, 4, "A1 FB", "E0 B4 81 E0 B5 9B", "Malayalam"},
    {TOp::Encode, 5, "A1 FB", "E1 A0 81 E1 A1 9B", "Mongolian"},
};

TEST_F(CodecTest, EdgeCases) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::string(c.op == TOp::Decode ? "decode" : "encode") + " row " +
                     std::to_string(c.row) + ": " + c.what);
        // This must come before the conversion, which receives the line alone.
        CurrentScript = c.row;
        const TExactBuffer in(Bytes(c.in));
        const std::string got =
            c.op == TOp::Decode ? ScriptUtf8ToAnsi(in.View()) : ScriptAnsiToUtf8(in.View());
        // Comparing hex rather than raw strings keeps a failure readable when the line holds NULs
        // or ill-formed bytes.
        EXPECT_EQ(Hex(got), Hex(Bytes(c.out)));
    }
}

struct TDetectCase {
    const char* in;
    bool hit;
    const char* what;
};

// In these cases a line is a hit when it has at least one Thai character and no more invalid bytes
// than Thai characters. E0 E0 B8 81 has one of each and passes; E0 B8 E0 B8 81 has two invalid
// bytes against one character and fails. Well-formed foreign characters do not count against the
// line.
const TDetectCase kDetectCases[] = {
    {"", false, "empty line"},
    {"3C 3F 70 68 70", false, "ASCII"},
    {"E0 B8 81", true, "U+0E01"},
    {"41 42 E0 B9 80 43", true, "U+0E40 inside a line"},
    {"E0 B8 BA", true, "U+0E3A"},
    {"E0 B8 BF", true, "U+0E3F"},
    {"E0 B9 9B", true, "U+0E5B"},
    {"E0 B8 80", false, "U+0E00 is unassigned"},
    {"E0 B8 BB", false, "U+0E3B is unassigned"},
    {"E0 B9 9C", false, "U+0E5C is unassigned"},
    {"E0 BA 81", false, "Lao"},
    {"41 E0", false, "lead byte at the end"},
    {"41 E0 B8", false, "lead and second byte at the end"},
    {"E0 B8 CD", false, "TIS-620 word (SARA E, THO THONG, O ANG)"},
    {"E0 B9 D7 E8 CD A7 A8 D2 A1", false, "TIS-620 word (SARA E, NO NU, ...)"},
    {"E0 E0 B8 81", true, "one Thai character and one stray byte"},
    {"E0 B8 E0 B8 81", false, "one Thai character and two stray bytes"},
    {"28 E0 CD E0 B8 B9 B9 CA EC 29", false, "TIS-620 (Athens), E0 B8 B9 among bytes of no UTF-8"},
    {"E0 B8 81 E0 B8 82 FF FF", true, "two Thai characters, two stray bytes"},
    {"E0 B8 81 ED A0 80", false, "a surrogate is three invalid bytes"},
    {"E0 B8 81 C0 80", false, "an overlong form is two invalid bytes"},
    {"E0 B8 81 E0 B8 82 F4 90 80", false, "above U+10FFFF, cut short: three invalid bytes"},
    {"C3 A9 E0 B8 81", true, "foreign UTF-8 and Thai"},
    {"EF BB BF E0 B8 81", true, "byte order mark and Thai"},
    {"00 E0 B8 81", true, "after a NUL"},
};

// The question is about Thai whatever row is current, so the same expectations hold for all six. A
// detector that followed CurrentScript would fail here, for example by accepting the Lao case
// under row 1.
TEST_F(CodecTest, DetectorCasesUnderEveryRow) {
    for (int r = 0; r < 6; ++r) {
        CurrentScript = r;
        for (const TDetectCase& c : kDetectCases) {
            SCOPED_TRACE(std::string("row ") + std::to_string(r) + ": " + c.what);
            const TExactBuffer in(Bytes(c.in));
            EXPECT_EQ(LineHasThaiUtf8(in.View()), c.hit);
        }
    }
}

struct TFoldCase {
    int row;
    const char* in;
    const char* ansi; // what the fold writes
    // Counts characters, not bytes: the nine bytes E4 B8 AD F0 9F 98 80 C3 B1 give 3. Bytes that
    // begin no character are kept and so add nothing.
    std::size_t lost; // characters it leaves out
    const char* what;
};

// The DB 81 and DB 85 cases show when a character without a form may stay as its own bytes. Under
// row 0, 0x85 reads back as the ellipsis, so DB 85 is dropped and counted; under row 1 the byte
// stands for nothing and DB 85 stays.
const TFoldCase kFoldCases[] = {
    {0, "41 E0 B8 81 E0 B9 9B", "41 A1 FB", 0, "ASCII and Thai characters"},
    {0, "63 61 66 C3 A9", "63 61 66", 1, "café: é has no form, and is never written as Thai"},
    {0, "E4 B8 AD F0 9F 98 80 C3 B1", "", 3, "中, an emoji and ñ"},
    {0, "E0 B8 80", "", 1, "U+0E00, which the ANSI form does not assign"},
    {0, "E0 B9 9C", "", 1, "U+0E5C, past the last assigned position"},
    {0, "E0 BA 81", "", 1, "Lao under the Thai row"},
    {1, "E0 BA 81", "A1", 0, "Lao under the Lao row"},
    {2, "E1 9E 81 E0 B8 81", "A1", 1, "Thai under the Khmer row"},
    {0, "41 E0 B8", "41 E0 B8", 0, "a character cut short: two bytes of no character, kept"},
    {0, "E0 41 42", "E0 41 42", 0, "a lead byte followed by ASCII stays a byte"},
    {0, "E0 B8 CD", "E0 B8 CD", 0, "TIS-620 bytes in the editor are written back as they are"},
    {0, "81 FF", "81 FF", 0, "bytes without a character stay"},
    {0, "E2 82 AC E2 80 A6 E2 80 98 E2 80 99 E2 80 9C E2 80 9D E2 80 A2 E2 80 93 E2 80 94 C2 A0",
     "80 85 91 92 93 94 95 96 97 A0", 0, "the ten Windows characters under the Thai row"},
    {1, "E2 80 A6 C2 A0", "", 2, "the Windows characters have no form under the Lao row"},
    {0, "DB 81", "DB 81", 0, "U+06C1, whose two bytes stand for no character: as they are"},
    {0, "DB 85", "", 1, "U+06C5: 0x85 is the ellipsis under the Thai row"},
    {1, "DB 85", "DB 85", 0, "U+06C5 under the Lao row, where 0x85 is no character"},
    {0, "EF BB BF E0 B8 81", "A1", 1, "a byte order mark has no form"},
};

TEST_F(CodecTest, TheFoldWritesOnlyWhatReadsBack) {
    for (const TFoldCase& c : kFoldCases) {
        SCOPED_TRACE(std::string("row ") + std::to_string(c.row) + ": " + c.what);
        const TExactBuffer in(Bytes(c.in));
        const auto row = static_cast<std::size_t>(c.row);
        // The fold takes its row from here and CountLostByFold takes it as an argument. Both come
        // from c.row, or the count would describe a different fold.
        CurrentScript = c.row;
        const std::string folded = ScriptUtf8ToAnsi(in.View());
        EXPECT_EQ(Hex(folded), Hex(Bytes(c.ansi)));
        EXPECT_EQ(CountLostByFold(row, in.View()), c.lost);
        // Nothing lost: what was written reads back as the line, where the line has no byte
        // that begins no character but reads as one in the ANSI form.
        if (c.lost == 0 && ValidUtf8(in.View())) {
            // The ValidUtf8 condition is needed because lost may be 0 for ill-formed input too. In
            // 41 E0 B8 the two high bytes are kept, but they would read back as U+0E40 and U+0E18,
            // not as the original line.
            EXPECT_EQ(Hex(ScriptAnsiToUtf8(folded)), Hex(in.View()));
        }
    }
}

// Ties four routines together for every pair of row and byte: the encoder's output, whether the
// byte has a character, the lookup from character to byte, and the fold back.
TEST_F(CodecTest, EveryByteThroughTheEncoderInEveryRow) {
    for (int r = 0; r < 6; ++r) {
        CurrentScript = r;
        for (unsigned b = 0; b < 256; ++b) {
            SCOPED_TRACE("row " + std::to_string(r) + " byte " + std::to_string(b));
            const TExactBuffer in(std::string(1, static_cast<char>(b)));
            const std::string got = ScriptAnsiToUtf8(in.View());
            // Built from the reference alone, without the codec's table. In row 1, byte A1 gives
            // the block start U+0E80 plus 1, which is U+0E81. The Windows extras are asked for in
            // row 0 only, so in the other rows a byte such as 0x85 falls through to the last
            // branch.
            std::string want;
            if (b < 0x80)
                want = std::string(1, static_cast<char>(b)); // ASCII: itself
            else if (reference::IsAssigned(b))
                want = reference::Utf8Of(reference::kBlockStart[r] + (b - 0xA0));
            else if (r == 0 && reference::WindowsExtra(b) != 0)
                want = reference::Utf8OfAny(reference::WindowsExtra(b));
            else
                want = in.View(); // stands for no character: kept as the byte
            EXPECT_EQ(Hex(got), Hex(want));
            // A high byte has a character exactly when encoding changes it. ASCII has one too but
            // encodes to itself, hence the second condition.
            EXPECT_EQ(
                AnsiByteHasCharacter(static_cast<std::size_t>(r), static_cast<unsigned char>(b)),
                want != in.View() || b < 0x80);
            // The character a byte stands for has that byte, and no other.
            std::int64_t cp = -1;
            // Repeats the choice made for want, this time keeping the code point. It stays -1 for
            // a byte without a character, and the reverse lookup is then skipped.
            if (b < 0x80)
                cp = b;
            else if (reference::IsAssigned(b))
                cp = reference::kBlockStart[r] + (b - 0xA0);
            else if (r == 0 && reference::WindowsExtra(b) != 0)
                cp = reference::WindowsExtra(b);
            if (cp >= 0) {
                EXPECT_EQ(AnsiByteOf(static_cast<std::size_t>(r), static_cast<char32_t>(cp)),
                          static_cast<int>(b));
            }
            // Whatever the encoder made folds back to the byte.
            const TExactBuffer encoded(got);
            // This holds for bytes without a character as well: the encoder leaves such a byte
            // alone, and on its own it is no UTF-8 character, so the fold keeps it.
            EXPECT_EQ(Hex(ScriptUtf8ToAnsi(encoded.View())), Hex(in.View()));
        }
    }
}

// Characters near a row's block that the ANSI form has no byte for.
TEST_F(CodecTest, CharactersWithoutAByteHaveNone) {
    // The formula alone would give some of these a byte: U+0E3B is 0x3B + 0xA0 = DB, which stands
    // for no character. The lookup must refuse the gaps and the block's ends, not just other
    // blocks.
    for (const char32_t cp : {char32_t{0x0E00}, char32_t{0x0E3B}, char32_t{0x0E5C},
                              char32_t{0x0E81}, char32_t{0x00E9}, char32_t{0x20B9}})
        EXPECT_EQ(AnsiByteOf(0, cp), -1) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(AnsiByteOf(1, 0x2026), -1); // the ellipsis is Thai Windows' only
    EXPECT_EQ(AnsiByteOf(1, 0x0E01), -1);
}

// Lines rich in what the codec must get right: lead bytes, continuation bytes, ends of lines.
std::string RandomLine(std::mt19937& rng) {
    // Holds lead bytes, the ends of the continuation range, and bytes on both sides of the
    // assigned ranges' limits, such as DA and DB or FB and FC.
    static const unsigned char kInteresting[] = {0xE0, 0xE1, 0xB8, 0xB9, 0xBA, 0x80, 0x81, 0xBF,
                                                 0xA0, 0xA1, 0xDA, 0xDB, 0xDF, 0xFB, 0xFC, 0x00};
    // Lengths run from the empty line to 48 bytes, past the 16 and 32 bytes of an SSE2 or AVX2
    // register. The upper bound of pick relies on the array's elements being one byte each.
    std::uniform_int_distribution<int> length(0, 48), kind(0, 9), any(0, 255), ascii(0x20, 0x7E),
        pick(0, sizeof kInteresting - 1);
    std::string line(static_cast<std::size_t>(length(rng)), '\0');
    for (char& ch : line) {
        const int k = kind(rng);
        // Of the ten kinds, three give printable ASCII, four a byte from the list and three any
        // byte at all. Uniform bytes alone would seldom form a complete three-byte character.
        ch = static_cast<char>(k < 3 ? ascii(rng) : k < 7 ? kInteresting[pick(rng)] : any(rng));
    }
    return line;
}

TEST_F(CodecTest, RandomLinesMatchTheReference) {
    // A fixed seed makes a failure repeatable. The generator is not restarted between rows, so
    // each row gets 10000 lines of its own.
    std::mt19937 rng(20261220);
    for (int r = 0; r < 6; ++r) {
        CurrentScript = r;
        for (int i = 0; i < 10000; ++i) {
            const std::string line = RandomLine(rng);
            const TExactBuffer in(line);
            // ASSERT stops at the first mismatch, and the message carries the input in hex, so
            // that one line can be moved into the tables above.
            ASSERT_EQ(Hex(ScriptUtf8ToAnsi(in.View())), Hex(reference::Decode(line, r, RowAt(r))))
                << "decode, row " << r << ", input " << Hex(line);
            ASSERT_EQ(Hex(ScriptAnsiToUtf8(in.View())), Hex(reference::Encode(line, r, RowAt(r))))
                << "encode, row " << r << ", input " << Hex(line);
            ASSERT_EQ(LineHasThaiUtf8(in.View()), reference::HasThaiUtf8(line))
                << "detect, input " << Hex(line);
        }
    }
}

TEST_F(CodecTest, AsciiAndAssignedBytesRoundTripInEveryRow) {
    std::string all; // every byte the ANSI form can carry, in one line
    for (unsigned b = 0; b < 256; ++b) {
        if (b < 0x80 || reference::IsAssigned(b)) all += static_cast<char>(b);
    }
    std::mt19937 rng(7);
    // The upper bound size() - 1 needs a line that is not empty, which the ASCII bytes guarantee.
    std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1), length(0, 40);
    // The line with every such byte goes first, so each one is tried in every row whatever the
    // random lines happen to draw.
    std::vector<std::string> lines = {all};
    for (int i = 0; i < 2000; ++i) {
        std::string line(length(rng), '\0');
        for (char& ch : line) ch = all[pick(rng)];
        lines.push_back(line);
    }
    for (int r = 0; r < 6; ++r) {
        CurrentScript = r;
        for (const std::string& line : lines) {
            // The temporary buffer lives until the end of the full expression. The result is held
            // in a string of its own, so nothing points into the buffer afterwards.
            const std::string encoded = ScriptAnsiToUtf8(TExactBuffer(line).View());
            ASSERT_EQ(Hex(ScriptUtf8ToAnsi(TExactBuffer(encoded).View())), Hex(line))
                << "row " << r;
        }
    }
}

TEST_F(CodecTest, ResultsDoNotDependOnTheInputsSurroundings) {
    // The routines take a view: bytes just past its end must not take part.
    const std::string backing = Bytes("41 E0 B8 81 E0 B8 81");
    // The byte just after the cut is 81, which would complete E0 B8 81. A read past the view's end
    // would thus show up as A1 in the fold and as a hit in the detector.
    const std::string_view cut = std::string_view(backing).substr(0, 3); // "41 E0 B8"
    EXPECT_EQ(Hex(ScriptUtf8ToAnsi(cut)), "41 E0 B8");
    EXPECT_FALSE(LineHasThaiUtf8(std::string_view(backing).substr(0, 3)));
}

} // namespace
} // namespace orvelin
