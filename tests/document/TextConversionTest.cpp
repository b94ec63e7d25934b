// The conversion of whole texts against the editor's rules applied one line at a time: the
// converter hands the codec whole runs of lines, and the stream cuts a text into pieces and
// converts them on threads, which must all come out as the lines would one by one, each taken
// by Open with the form of the whole text.
#include "document/TextConversion.h"
#include "document/ConversionStream.h"

#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/LineList.h"
#include "document/OpenRule.h"
#include "support/Bytes.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>

namespace orvelin {
namespace {

using test::Bytes;
using test::Hex;
using TTarget = TTextTarget;
using TEol = TBreakRule;

struct TExpected {
    std::string out;
    std::size_t converted = 0;
    std::size_t breaksChanged = 0;
    std::size_t dropped = 0; // bytes to UTF-8, characters to ANSI
    std::size_t lines = 0;
    std::vector<TLoss> losses;          // every loss
    std::vector<std::size_t> lossy;     // every line with a loss, numbered from 1
    std::vector<std::size_t> ambiguous; // every valid UTF-8 line taken as the ANSI form
};

std::string EncodedLine(std::size_t row, std::string_view line, TNoCharacter bytes) {
    std::string out(AnsiToUtf8Length(row, line, bytes) + kCodecSlack, '\0');
    out.resize(AnsiToUtf8(row, line, bytes, out.data()));
    return out;
}

std::string FoldedLine(std::size_t row, std::string_view line) {
    std::string out(line.size() + kCodecSlack, '\0');
    out.resize(Utf8ToAnsi(row, line, out.data()));
    return out;
}

char32_t CodePointOf(std::string_view c) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.data());
    char32_t v = p[0] & (0x7F >> c.size());
    for (std::size_t k = 1; k < c.size(); ++k) v = (v << 6) | (p[k] & 0x3F);
    return v;
}

// The slow way: frame, then one codec call per line, as Open takes the line in a file of
// `form`; to the ANSI form, "Save Type ANSI" of what Open made of it. What the fold leaves out
// is told character by character.
TExpected OneLineAtATime(std::string_view in, TTarget target, TEol eol, std::size_t row,
                         TFileForm form) {
    TExpected e;
    std::size_t number = 0;
    ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
        ++number;
        std::string out;
        std::size_t lost = 0;
        const TOpenChoice choice = JudgeOpenLine(line, form);
        if (choice == TOpenChoice::EncodedUtf8) e.ambiguous.push_back(number);
        if (target == TTarget::Utf8) {
            if (KeptAsRead(choice)) {
                out = line;
            } else {
                out = EncodedLine(row, line, TNoCharacter::Drop);
                for (const char ch : line) {
                    const auto b = static_cast<unsigned char>(ch);
                    if (b < 0x80 || AnsiByteHasCharacter(row, b)) continue;
                    e.losses.push_back({number, b});
                    ++lost;
                }
            }
        } else {
            // Open keeps the line, or encodes it keeping the bytes without a character.
            const std::string opened =
                KeptAsRead(choice) ? std::string(line) : EncodedLine(row, line, TNoCharacter::Keep);
            out = FoldedLine(row, opened);
            for (std::size_t i = 0; i < opened.size();) {
                const std::size_t n = std::max<std::size_t>(
                    1, Utf8CharacterLength(std::string_view(opened).substr(i)));
                const std::string_view c = std::string_view(opened).substr(i, n);
                if (n > 1 && FoldedLine(row, c).empty()) {
                    e.losses.push_back({number, CodePointOf(c)});
                    ++lost;
                }
                i += n;
            }
        }
        e.dropped += lost;
        if (lost > 0) e.lossy.push_back(number);
        e.converted += out != line;
        e.out += out;
        if (eol == TEol::Keep) {
            e.out += LineBreakBytes(brk);
        } else {
            const TLineBreak wanted = eol == TEol::CrLf ? TLineBreak::CrLf : TLineBreak::Lf;
            e.out += LineBreakBytes(wanted);
            e.breaksChanged += brk != wanted;
        }
    });
    e.lines = number;
    return e;
}

TExpected OneLineAtATime(std::string_view in, TTarget target, TEol eol, std::size_t row) {
    return OneLineAtATime(in, target, eol, row, FileFormOf(in));
}

template <class T> std::vector<T> Listed(const std::vector<T>& all, std::size_t cap) {
    return {all.begin(), all.begin() + std::min(all.size(), cap)};
}

// Checks a conversion's bytes and report against the oracle; false after the first mismatch.
::testing::AssertionResult Matches(const std::string& out, const TConversionReport& report,
                                   const TExpected& e, TTarget target) {
    auto fail = [&](const char* what) {
        return ::testing::AssertionFailure()
               << what << "\n  got  " << Hex(out) << "\n  want " << Hex(e.out);
    };
    if (out != e.out) return fail("bytes");
    if (report.lines != e.lines) return fail("lines");
    if (report.linesConverted != e.converted) return fail("lines converted");
    if (report.breaksChanged != e.breaksChanged) return fail("breaks changed");
    if (report.lossyLineCount != e.lossy.size()) return fail("lossy lines");
    if (report.losses != Listed(e.losses, TConversionReport::kListedLosses)) return fail("losses");
    if (report.ambiguousLineCount != e.ambiguous.size() ||
        report.ambiguousLines != Listed(e.ambiguous, TConversionReport::kListedLines))
        return fail("ambiguous lines");
    const std::size_t dropped =
        target == TTarget::Utf8 ? report.bytesDropped : report.charactersDropped;
    const std::size_t other =
        target == TTarget::Utf8 ? report.charactersDropped : report.bytesDropped;
    if (dropped != e.dropped || other != 0) return fail("dropped");
    return ::testing::AssertionSuccess();
}

// Runs `in` through a stream of the converter, `pieceBytes` at a time, read in reads of at
// most `readBytes`, with a look-ahead that reads the rest of `in` or none.
struct TStreamRun {
    std::string out;
    TConversionReport report;
    bool changed = false;
    int lookAheads = 0;               // times the look-ahead was asked
    std::vector<std::uint64_t> asked; // where it was asked to read from
    std::size_t peak = 0;
};

TStreamRun Stream(const TTextConverter& converter, std::string_view in, unsigned threads,
                  std::size_t pieceBytes, std::size_t readBytes, bool lookAhead,
                  std::size_t holdBytes = TConversionStream::kHoldBytes) {
    TConversionStream stream(converter, threads, pieceBytes, holdBytes);
    std::size_t at = 0;
    TStreamRun run;
    TStreamLookAhead ahead;
    if (lookAhead)
        ahead = [&](std::uint64_t from) {
            ++run.lookAheads;
            run.asked.push_back(from);
            return ValidUtf8(in.substr(from));
        };
    run.changed = stream.Run(
        [&](char* to, std::size_t room) {
            const std::size_t n = std::min({room, readBytes, in.size() - at});
            std::memcpy(to, in.data() + at, n);
            at += n;
            return n;
        },
        [&](std::string_view piece, bool) { run.out.append(piece); }, run.report, ahead);
    run.peak = stream.PeakBytes();
    return run;
}

TEST(TextConversionTest, RunsAndPiecesOfLinesComeOutAsTheLinesOneByOne) {
    // Bytes that make the codec's cases likely: lead bytes of several rows, the bytes after them,
    // bytes that stand for no character under some row or every row, the Windows characters'
    // bytes, a euro sign's UTF-8, ASCII, NUL and both breaks.
    const unsigned char alphabet[] = {0xE0, 0xE0, 0xE1, 0xB8, 0xB9, 0xBA, 0x9E, 0x81, 0xA1,
                                      0x80, 0xBF, 0xDB, 0xFC, 0xC3, 0xA9, 0xE2, 0x82, 0xAC,
                                      0x85, 0x93, 0xA0, 'a',  0x00, '\r', '\n', '\n'};
    // Whole characters: of the Thai row and ASCII alone, which fold and read back without
    // loss (the path that only counts lines), and others that could read as either, that fold
    // into Windows bytes, that the fold leaves out or keeps as bytes.
    const char* const thai[] = {
        "a", " ", "\r", "\n", "\r\n", "\xE0\xB8\x81", "\xE0\xB9\x9B", "\xE0\xB8\xBF"};
    const char* const utf8[] = {"a",
                                "\n",
                                "\r\n",
                                "\xE0\xB8\x81",
                                "\xC3\xB6",
                                "\xC2\xA3",
                                "\xE2\x80\xA6",
                                "\xE2\x80\x9C",
                                "\xC2\xA0",
                                "\xE2\x82\xAC",
                                "\xDB\x81",
                                "\xC3\xA9",
                                "\xE4\xB8\xAD",
                                "\xE0\xBA\xA1",
                                "\xF0\x9F\x98\x80",
                                "\xEF\xBB\xBF",
                                "\xE1\x9E\xA2"};
    // TIS-620 bytes, one of which among valid UTF-8 makes a text of it that is not.
    const char* const tis[] = {"\xA1", "\xCA\xC7\xD1", "\x85", "\x81"};
    std::mt19937 rng(2024);
    int withLoss = 0, withAmbiguous = 0, clean = 0, utf8Texts = 0, mixedWithAmbiguous = 0;
    for (int round = 0; round < 4500; ++round) {
        std::string in;
        std::size_t row = 0;
        switch (round % 3) {
        case 0:
            in.resize(rng() % 60);
            for (char& ch : in) ch = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
            row = rng() % ScriptTable.size();
            break;
        case 1:
            for (std::size_t n = rng() % 40; n > 0; --n) in += thai[rng() % std::size(thai)];
            break;
        default:
            for (std::size_t n = rng() % 40; n > 0; --n) in += utf8[rng() % std::size(utf8)];
            if (rng() % 3 == 0) in.insert(rng() % (in.size() + 1), tis[rng() % std::size(tis)]);
            row = rng() % 4 == 0 ? rng() % ScriptTable.size() : 0;
            break;
        }
        const std::size_t piece = 1 + rng() % 24, reads = 1 + rng() % 9;
        for (TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
            for (TEol eol : {TEol::Keep, TEol::CrLf, TEol::Lf}) {
                const TExpected e = OneLineAtATime(in, target, eol, row);
                const std::string where = "row " + std::to_string(row) + ", target " +
                                          std::to_string(static_cast<int>(target)) + ", eol " +
                                          std::to_string(static_cast<int>(eol)) + ", in " + Hex(in);
                TTextConverter converter(target, eol, row);
                TByteBuffer out;
                TConversionReport report;
                converter.ConvertText(in, out, report);
                ASSERT_TRUE(Matches(std::string(out.View()), report, e, target)) << where;
                // As a run of a text of either form, telling whether it is UTF-8.
                for (const TFileForm form : {TFileForm::Utf8, TFileForm::Mixed}) {
                    out.Clear();
                    report.Clear();
                    bool wellFormed = !ValidUtf8(in);
                    converter.Convert(in, form, out, report, &wellFormed);
                    ASSERT_TRUE(Matches(std::string(out.View()), report,
                                        OneLineAtATime(in, target, eol, row, form), target))
                        << where << ", form " << static_cast<int>(form);
                    ASSERT_EQ(wellFormed, ValidUtf8(in)) << where;
                }
                // One thread and several, with a look-ahead and without, by turns.
                for (const unsigned threads : {1u, 3u}) {
                    const bool lookAhead = (round / 3 + threads) % 2 == 0;
                    const TStreamRun run = Stream(converter, in, threads, piece, reads, lookAhead);
                    ASSERT_TRUE(Matches(run.out, run.report, e, target))
                        << where << ", " << threads << " threads, pieces of " << piece
                        << (lookAhead ? ", look-ahead" : ", held back");
                    ASSERT_EQ(run.changed, run.out != in) << where;
                    ASSERT_LE(run.lookAheads, 1) << where;
                }
                withLoss += !e.lossy.empty();
                withAmbiguous += !e.ambiguous.empty();
                mixedWithAmbiguous += !e.ambiguous.empty() && round % 3 == 2;
                clean += target == TTarget::Ansi && e.lossy.empty() && e.converted > 1;
                utf8Texts += ValidUtf8(in) && round % 3 == 2;
            }
        }
    }
    // The random material reaches the cases that matter.
    EXPECT_GT(withLoss, 1000);
    EXPECT_GT(withAmbiguous, 100);
    EXPECT_GT(mixedWithAmbiguous, 100);
    EXPECT_GT(utf8Texts, 1000);
    EXPECT_GT(clean, 1000);
}

// One line or a few, each showing one rule, with the bytes written and what is named.
struct TFixture {
    const char* what;
    TTarget target;
    std::size_t row;
    const char* in;  // hex
    const char* out; // hex
    std::size_t converted;
    std::vector<TLoss> losses;
    std::vector<std::size_t> ambiguous;
};

const TFixture kFixtures[] = {
    {"UTF-8 without Thai: every line as read",
     TTarget::Utf8,
     0,
     "2F 2F 20 43 61 66 C3 A9 20 4D C3 B6 6C 6C 65 72 20 C2 A3 35 0A",
     "2F 2F 20 43 61 66 C3 A9 20 4D C3 B6 6C 6C 65 72 20 C2 A3 35 0A",
     0,
     {},
     {}},
    {"the same line in a file with a TIS-620 line: taken as TIS-620",
     TTarget::Utf8,
     0,
     "2F 2F 20 43 61 66 C3 A9 20 4D C3 B6 6C 6C 65 72 20 C2 A3 35 0A A1 0A",
     "2F 2F 20 43 61 66 E0 B8 A3 E0 B8 89 20 4D E0 B8 A3 E0 B8 96 6C 6C 65 72 20 E0 B8 A2 E0 B8 "
     "83 35 0A E0 B8 81 0A",
     2,
     {},
     {1}},
    {"Thai Windows punctuation: ellipsis, quotes, bullet, en dash",
     TTarget::Utf8,
     0,
     "85 93 94 95 96 0A",
     "E2 80 A6 E2 80 9C E2 80 9D E2 80 A2 E2 80 93 0A",
     1,
     {},
     {}},
    {"the euro sign and the no-break space",
     TTarget::Utf8,
     0,
     "80 35 A0 A1",
     "E2 82 AC 35 C2 A0 E0 B8 81",
     1,
     {},
     {}},
    {"a byte without a character is named and left out",
     TTarget::Utf8,
     0,
     "78 0A A1 81 A2 0A 81 FF 0A",
     "78 0A E0 B8 81 E0 B8 82 0A 0A",
     2,
     {{2, 0x81}, {3, 0x81}, {3, 0xFF}},
     {}},
    {"under another row Thai Windows' bytes are no characters",
     TTarget::Utf8,
     1,
     "A1 85 0A",
     "E0 BA 81 0A",
     1,
     {{1, 0x85}},
     {}},
    {"a TIS-620 file is left as it is",
     TTarget::Ansi,
     0,
     "A1 D2 C3 20 85 93 78 94 0D 0A 28 E0 CD E0 B8 B9 B9 CA EC 29 0D 0A 81 0A",
     "A1 D2 C3 20 85 93 78 94 0D 0A 28 E0 CD E0 B8 B9 B9 CA EC 29 0D 0A 81 0A",
     0,
     {},
     {}},
    {"a character the ANSI form has no byte for is named and left out",
     TTarget::Ansi,
     0,
     "63 61 66 C3 A9 0A",
     "63 61 66 0A",
     1,
     {{1, 0xE9}},
     {}},
    {"a mixed file: its TIS-620 lines byte for byte, its UTF-8 lines folded",
     TTarget::Ansi,
     0,
     "A1 D2 C3 0A E0 B8 81 E0 B8 B2 20 E2 80 9C 41 E2 80 9D E2 80 A6 0A 28 E0 CD E0 B8 B9 B9 CA "
     "EC 29 0A",
     "A1 D2 C3 0A A1 D2 20 93 41 94 85 0A 28 E0 CD E0 B8 B9 B9 CA EC 29 0A",
     1,
     {},
     {}},
    {"a line that could read as either, in a mixed file: as it is",
     TTarget::Ansi,
     0,
     "4D C3 B6 6C 6C 65 72 0A A1 0A",
     "4D C3 B6 6C 6C 65 72 0A A1 0A",
     0,
     {},
     {1}},
    {"the same line in a UTF-8 file: folded",
     TTarget::Ansi,
     0,
     "4D C3 B6 6C 6C 65 72 0A E0 B8 81 0A",
     "4D 6C 6C 65 72 0A A1 0A",
     2,
     {{1, 0xF6}},
     {}},
    {"characters of bytes without one, 中 and an emoji",
     TTarget::Ansi,
     0,
     "DB 81 20 E4 B8 AD F0 9F 98 80 41",
     "DB 81 20 41",
     1,
     {{1, 0x4E2D}, {1, 0x1F600}},
     {}},
};

TEST(TextConversionTest, EachRuleOnASmallText) {
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(f.what);
        const std::string in = Bytes(f.in);
        TTextConverter converter(f.target, TEol::Keep, f.row);
        TByteBuffer out;
        TConversionReport report;
        converter.ConvertText(in, out, report);
        EXPECT_EQ(Hex(out.View()), f.out);
        EXPECT_EQ(report.linesConverted, f.converted);
        EXPECT_EQ(report.losses, f.losses);
        EXPECT_EQ(report.lossyLineCount > 0, !f.losses.empty());
        EXPECT_EQ(f.target == TTarget::Utf8 ? report.bytesDropped : report.charactersDropped,
                  f.losses.size());
        EXPECT_EQ(report.ambiguousLines, f.ambiguous);
        // The stream gives the same, in pieces of a few bytes.
        for (const bool lookAhead : {false, true}) {
            const TStreamRun run = Stream(converter, in, 3, 4, 3, lookAhead);
            EXPECT_EQ(Hex(run.out), f.out);
            EXPECT_EQ(run.report.losses, f.losses);
            EXPECT_EQ(run.report.ambiguousLines, f.ambiguous);
            EXPECT_EQ(run.changed, Bytes(f.out) != in);
        }
    }
}

// Lines longer than the converter's runs (a megabyte) and than the blocks its read-back check
// encodes (64 KB), with a lossy byte somewhere in some of them, come out of the converter and
// of streams of small pieces as the lines would one by one, under every break rule.
TEST(TextConversionTest, LongLinesComeOutAsTheLinesOneByOne) {
    // The first five are well-formed UTF-8: texts of them alone are UTF-8 throughout.
    const char* const tokens[] = {
        "\xE0\xB8\x81", "\xE0\xB9\x9B", " abc ",        "M\xC3\xB6",
        "\t",           "\xCA\xC7\xD1", "\xA1\x80\x80", "\xE0\xB8\xAA\xE0",
    };
    // A character the ANSI form has no byte for, 中, and bytes without a character; E0 B8 C1 is
    // no UTF-8, each of its bytes written as it is.
    const char* const lossy[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\x81", "\xE0\xB8\xC1", "\xFC"};
    const char* const breaks[] = {"\n", "\r\n", "\r", ""};
    std::mt19937 rng(77);
    for (int round = 0; round < 8; ++round) {
        const bool utf8 = round % 2 == 0;
        std::string in;
        for (int line = 0; line < 4; ++line) {
            // A short line, then a long one of one or two tokens over and over, so that it is
            // Thai UTF-8, TIS-620 or neither throughout, with a lossy byte in every other one.
            in += "$x = 1;";
            in += breaks[rng() % 3];
            auto token = [&] { return tokens[rng() % (utf8 ? 5 : std::size(tokens))]; };
            const std::string unit = std::string(token()) + (rng() % 2 ? token() : "");
            const std::size_t size = (std::size_t{1} << 20) + rng() % (200 << 10);
            std::string longLine;
            while (longLine.size() < size) longLine += unit;
            if (rng() % 3 != 0) {
                // Anywhere, or in the last block the read-back encodes.
                std::size_t at = rng() % 2 ? rng() % longLine.size() : longLine.size() - rng() % 64;
                // Between two characters, where the text is to stay UTF-8.
                while (utf8 && at > 0 && (static_cast<unsigned char>(longLine[at]) & 0xC0) == 0x80)
                    --at;
                longLine.insert(at, lossy[rng() % (utf8 ? 2 : std::size(lossy))]);
            }
            in += longLine;
            in += breaks[line == 3 ? rng() % 4 : rng() % 3];
        }
        if (utf8) {
            ASSERT_TRUE(ValidUtf8(in));
        }
        for (TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
            for (TEol eol : {TEol::Keep, TEol::CrLf, TEol::Lf}) {
                const TExpected e = OneLineAtATime(in, target, eol, 0);
                const std::string where = "round " + std::to_string(round) + ", target " +
                                          std::to_string(static_cast<int>(target)) + ", eol " +
                                          std::to_string(static_cast<int>(eol));
                TTextConverter converter(target, eol, 0);
                TByteBuffer out;
                TConversionReport report;
                converter.ConvertText(in, out, report);
                ASSERT_TRUE(out.View() == e.out) << where;
                ASSERT_TRUE(Matches(e.out, report, e, target)) << where;
                for (const unsigned threads : {1u, 3u}) {
                    const bool lookAhead = (round / 2 + threads) % 2 == 0;
                    const TStreamRun run =
                        Stream(converter, in, threads, 64 << 10, 100000, lookAhead);
                    ASSERT_TRUE(run.out == e.out) << where << ", " << threads << " threads";
                    ASSERT_TRUE(Matches(e.out, run.report, e, target)) << where;
                }
            }
        }
    }
}

TEST(TextConversionTest, LossesAreListedUpToACapAndCountedBeyond) {
    struct TCase {
        TTarget target;
        std::string line; // every other line of 25; the others are ASCII
        char32_t value;
    };
    const TCase cases[] = {
        {TTarget::Utf8, "\xA1\x81", 0x81},
        {TTarget::Ansi, "caf\xC3\xA9", 0xE9},
    };
    for (const TCase& c : cases) {
        std::string in;
        for (int i = 0; i < 25; ++i) in += i % 2 ? "ok\n" : c.line + "\n"; // lines 1, 3, ..., 25
        TTextConverter converter(c.target, TEol::Keep, 0);
        TByteBuffer out;
        TConversionReport report;
        converter.ConvertText(in, out, report);
        EXPECT_EQ(report.lossyLineCount, 13u);
        EXPECT_EQ(c.target == TTarget::Utf8 ? report.bytesDropped : report.charactersDropped, 13u);
        std::vector<TLoss> listed;
        for (std::size_t line = 1; listed.size() < TConversionReport::kListedLosses; line += 2)
            listed.push_back({line, c.value});
        EXPECT_EQ(report.losses, listed);
        EXPECT_EQ(report.lines, 25u);
        // Reports of texts one after the other number their losses on, up to the cap.
        TConversionReport two;
        two.Append(report);
        two.Append(report);
        EXPECT_EQ(two.lossyLineCount, 26u);
        EXPECT_EQ(two.losses, listed);
        TConversionReport after;
        after.lines = 100;
        after.Append(report);
        EXPECT_EQ(after.losses.front(), (TLoss{101, c.value}));
    }
}

// A line far longer than a piece is held twice at most, as read and as converted: what the
// stream holds at its peak, by its own count, is that line and its result, beside the pieces
// of short lines in flight and the converters' scratch, which do not grow with the line. A
// second copy of the line (a scratch conversion of it, its breaks rewritten into a buffer of
// their own, two long lines read at once) shows as the line's size again.
TEST(TextConversionTest, ALongLineIsHeldOnlyAsReadAndAsConverted) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    auto repeat = [](std::string_view unit, std::size_t bytes) {
        std::string s;
        s.reserve(bytes + unit.size());
        while (s.size() < bytes) s += unit;
        return s;
    };
    const std::string shortUtf8 =
        repeat("$a = '\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1';\r\n", 2 * kMB);
    const std::string shortAnsi = repeat("$a = '\xCA\xC7\xD1';\n", 2 * kMB);
    struct TCase {
        TTarget target;
        std::vector<std::string> longLines; // each followed by short lines
        const std::string& shortLines;
    };
    const TCase cases[] = {
        // "สวัสดี abc": UTF-8 Thai that folds to a third and reads back.
        {TTarget::Ansi,
         {repeat("\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94"
                 "\xE0\xB8\xB5 abc",
                 64 * kMB)},
         shortUtf8},
        // The same in TIS-620, three times as long in UTF-8.
        {TTarget::Utf8, {repeat("\xCA\xC7\xD1\xCA\xB4\xD5 abc", 32 * kMB)}, shortAnsi},
        // Two long lines one after the other: only one of them is read at a time.
        {TTarget::Ansi,
         {repeat("\xE0\xB8\x81 x", 40 * kMB), repeat("\xE0\xB8\x82 y", 48 * kMB)},
         shortUtf8},
    };
    for (const TCase& c : cases) {
        std::string text = c.shortLines;
        std::size_t longest = 0, converted = 0;
        for (const std::string& line : c.longLines) {
            text += line;
            text += "\n";
            text += c.shortLines;
            TTextConverter alone(c.target, TEol::Keep, 0);
            TByteBuffer out;
            TConversionReport report;
            alone.ConvertText(line, out, report);
            if (line.size() + out.size() > longest + converted) {
                longest = line.size();
                converted = out.size();
            }
        }
        for (TEol eol : {TEol::Keep, TEol::Lf}) {
            TTextConverter converter(c.target, eol, 0);
            TByteBuffer whole;
            TConversionReport wholeReport;
            converter.ConvertText(text, whole, wholeReport);
            for (const unsigned threads : {1u, 3u}) {
                const std::string where = "target " + std::to_string(static_cast<int>(c.target)) +
                                          ", eol " + std::to_string(static_cast<int>(eol)) + ", " +
                                          std::to_string(c.longLines.size()) + " long lines, " +
                                          std::to_string(threads) + " threads";
                TConversionStream stream(converter, threads);
                std::size_t at = 0;
                std::string out;
                TConversionReport report;
                stream.Run(
                    [&](char* to, std::size_t room) {
                        const std::size_t n = std::min({room, kMB, text.size() - at});
                        text.copy(to, n, at);
                        at += n;
                        return n;
                    },
                    [&](std::string_view piece, bool) { out.append(piece); }, report);
                ASSERT_TRUE(out == whole.View()) << where;
                ASSERT_EQ(report.lines, wholeReport.lines) << where;
                // Per slot in flight: a piece with what was carried into it, its result (three
                // times as long at most) and the converter's scratch.
                const std::size_t pieces = (threads > 1 ? threads + 2 : 1) * (6 * kMB);
                EXPECT_GE(stream.PeakBytes(), longest + converted) << where;
                EXPECT_LE(stream.PeakBytes(), longest + converted + pieces)
                    << where << ": " << stream.PeakBytes() - longest - converted
                    << " bytes beside the longest line and its result";
            }
        }
    }
}

// Lines of UTF-8 with Thai, about `bytes` of them.
std::string Utf8Lines(std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += "$a = 1; // \xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3\n";
    return s;
}

const std::string kMoeller = "$n = 'M\xC3\xB6ller';\n"; // could read as either
const std::string kTisLine = "$t = '\xA1\xD2\xC3';\n";  // no UTF-8
// Kept as UTF-8, and taken as TIS-620 (M, RO RUA, THO THUNG).
const std::string kMoellerKept = kMoeller;
const std::string kMoellerTaken = "$n = 'M\xE0\xB8\xA3\xE0\xB8\x96ller';\n";

// A line that could read as either, and what follows it, is taken by the form of the whole
// text: without a look-ahead the stream holds it back until the text says, with one it asks
// once. Either way the bytes are those of the whole text's conversion, in order, whatever the
// pieces and threads.
TEST(TextConversionTest, ALineThatCouldReadAsEitherWaitsForTheWholeText) {
    const std::string before = Utf8Lines(300 << 10), after = Utf8Lines(500 << 10);
    struct TCase {
        const char* what;
        std::string text;
        bool utf8;      // the whole text is UTF-8
        int lookAheads; // times a look-ahead is asked
    };
    const TCase cases[] = {
        {"UTF-8 throughout", before + kMoeller + after, true, 1},
        {"a TIS-620 line long after", before + kMoeller + after + kTisLine + after, false, 1},
        {"a TIS-620 line in the same piece", kMoeller + kTisLine + after, false, 0},
        {"a TIS-620 line before", kTisLine + before + kMoeller + after, false, 0},
        {"no line that could read as either", before + after + kTisLine, false, 0},
        {"at the very end", before + kMoeller, true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ValidUtf8(c.text), c.utf8);
        for (const TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
            const TExpected e = OneLineAtATime(c.text, target, TEol::Keep, 0);
            if (target == TTarget::Utf8 && c.text.find(kMoeller) != std::string::npos) {
                // Kept as read in a UTF-8 text, taken as TIS-620 in any other.
                const std::string& moeller = c.utf8 ? kMoellerKept : kMoellerTaken;
                EXPECT_NE(e.out.find(moeller), std::string::npos);
            }
            TTextConverter converter(target, TEol::Keep, 0);
            for (const unsigned threads : {1u, 4u}) {
                for (const bool lookAhead : {false, true}) {
                    const TStreamRun run =
                        Stream(converter, c.text, threads, 64 << 10, 50000, lookAhead);
                    EXPECT_TRUE(Matches(run.out, run.report, e, target))
                        << threads << " threads, " << (lookAhead ? "look-ahead" : "held back");
                    EXPECT_EQ(run.lookAheads, lookAhead ? c.lookAheads : 0);
                    // From the end of the piece that holds the line: a line start past it.
                    for (const std::uint64_t from : run.asked) {
                        const std::string_view upTo = std::string_view(c.text).substr(0, from);
                        EXPECT_NE(upTo.find(kMoeller), std::string_view::npos) << from;
                        EXPECT_TRUE(upTo.empty() || upTo.back() == '\n') << from;
                    }
                }
            }
        }
    }
}

// What is held back counts among the bytes the stream holds; a look-ahead holds nothing back.
TEST(TextConversionTest, WhatIsHeldBackCountsInThePeak) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    const std::string text = kMoeller + Utf8Lines(3 * kMB) + kTisLine;
    TTextConverter converter(TTarget::Utf8, TEol::Keep, 0);
    for (const unsigned threads : {1u, 3u}) {
        const TStreamRun held = Stream(converter, text, threads, 64 << 10, 64 << 10, false);
        const TStreamRun ahead = Stream(converter, text, threads, 64 << 10, 64 << 10, true);
        EXPECT_EQ(held.out, ahead.out);
        EXPECT_NE(held.out.find(kMoellerTaken), std::string::npos);
        EXPECT_GE(held.peak, 3 * kMB) << threads << " threads";
        EXPECT_LT(ahead.peak, kMB) << threads << " threads";
    }
}

// A hold that grows past its bound takes the text as UTF-8, as it was that far, and the lines
// that could read as either from there on too: the whole text converted as UTF-8.
TEST(TextConversionTest, AHoldPastItsBoundTakesTheTextAsUtf8) {
    const std::string text =
        Utf8Lines(4000) + kMoeller + Utf8Lines(20000) + kTisLine + kMoeller + Utf8Lines(3000);
    ASSERT_FALSE(ValidUtf8(text));
    for (const TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
        SCOPED_TRACE(static_cast<int>(target));
        const TExpected asUtf8 = OneLineAtATime(text, target, TEol::Keep, 0, TFileForm::Utf8);
        const TExpected asMixed = OneLineAtATime(text, target, TEol::Keep, 0, TFileForm::Mixed);
        ASSERT_NE(asUtf8.out, asMixed.out);
        TTextConverter converter(target, TEol::Keep, 0);
        for (const unsigned threads : {1u, 3u}) {
            // A bound below the text between the first such line and the TIS-620 line.
            const TStreamRun small = Stream(converter, text, threads, 512, 300, false, 8000);
            EXPECT_TRUE(Matches(small.out, small.report, asUtf8, target));
            // A bound above it: the TIS-620 line comes while the hold is within it.
            const TStreamRun big = Stream(converter, text, threads, 512, 300, false, 40000);
            EXPECT_TRUE(Matches(big.out, big.report, asMixed, target));
            EXPECT_GE(big.peak, 20000u);
        }
    }
}

// A look-ahead that found the rest UTF-8, with a text that then turns out not to be: the text
// changed while it was read, and the stream ends with an error rather than a result of two
// forms.
TEST(TextConversionTest, ATextThatIsNotWhatTheLookAheadReadEndsTheStream) {
    const std::string text = kMoeller + Utf8Lines(200 << 10) + kTisLine;
    for (const TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
        TTextConverter converter(target, TEol::Keep, 0);
        for (const unsigned threads : {1u, 3u}) {
            TConversionStream stream(converter, threads, 16 << 10);
            std::size_t at = 0;
            int asked = 0;
            TConversionReport report;
            EXPECT_THROW(stream.Run(
                             [&](char* to, std::size_t room) {
                                 const std::size_t n = std::min(room, text.size() - at);
                                 std::memcpy(to, text.data() + at, n);
                                 at += n;
                                 return n;
                             },
                             [](std::string_view, bool) {}, report,
                             [&](std::uint64_t) {
                                 ++asked;
                                 return true;
                             }),
                         EStreamTextChanged);
            EXPECT_EQ(asked, 1);
        }
    }
}

// Double-encoded lines: named without repair, given back with it, to UTF-8 as UTF-8 Thai and
// to the ANSI form repaired and then folded; a line that lost a byte is only named; real Thai
// and TIS-620 lines are never touched. The stream gives the same in pieces of a few bytes.
TEST(TextConversionTest, DoubleEncodedLinesAreNamedAndGivenBackOnlyWhenAsked) {
    const std::string thai = "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0"
                             "\xB8\x97\xE0\xB8\xA2"; // ภาษาไทย
    const std::string thaiAnsi = "\xC0\xD2\xC9\xD2\xE4\xB7\xC2";
    // ภาษาไทย read as Windows-874 (0x84 as U+0084), and read as Latin-1.
    const std::string ae = "\xE0\xB9\x80\xE0\xB8\x98", ne = "\xE0\xB9\x80\xE0\xB8\x99";
    const std::string as874 = ae + "\xC2\xA0" + ae + "\xE0\xB8\x92" + ae + "\xE0\xB8\x89" + ae +
                              "\xE0\xB8\x92" + ne + "\xC2\x84" + ae + "\xE2\x80\x94" + ae +
                              "\xE0\xB8\x82";
    std::string asLatin1;
    for (const char c : thai) {
        const auto b = static_cast<unsigned char>(c);
        asLatin1 += static_cast<char>(0xC0 | (b >> 6));
        asLatin1 += static_cast<char>(0x80 | (b & 0x3F));
    }
    // กขค read as Windows-874 with U+FFFD for its undefined bytes: not repairable.
    const std::string lost = ae + "\xEF\xBF\xBD" + ae + "\xEF\xBF\xBD" + ae + "\xEF\xBF\xBD";
    const std::string she = "$s = '\xE0\xB9\x80\xE0\xB8\x98\xE0\xB8\xAD';"; // เธอ, real Thai
    const std::string in = "<?php\n$a = '" + as874 + "';\n$b = '" + asLatin1 + "';\n$c = '" + lost +
                           "';\n" + she + "\n$t = '\xA1';\n";
    const struct {
        TTarget target;
        TRepairRule repair;
        std::string out;
    } cases[] = {
        {TTarget::Utf8, TRepairRule::Report,
         "<?php\n$a = '" + as874 + "';\n$b = '" + asLatin1 + "';\n$c = '" + lost + "';\n" + she +
             "\n$t = '\xE0\xB8\x81';\n"},
        {TTarget::Utf8, TRepairRule::Repair,
         "<?php\n$a = '" + thai + "';\n$b = '" + thai + "';\n$c = '" + lost + "';\n" + she +
             "\n$t = '\xE0\xB8\x81';\n"},
        {TTarget::Ansi, TRepairRule::Repair,
         "<?php\n$a = '" + thaiAnsi + "';\n$b = '" + thaiAnsi + "';\n$c = '" +
             ScriptUtf8ToAnsi(lost) + "';\n$s = '\xE0\xB8\xCD';\n$t = '\xA1';\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target == TTarget::Utf8 ? "utf8" : "ansi") +
                     (c.repair == TRepairRule::Repair ? ", repair" : ""));
        const TTextConverter converter(c.target, TEol::Keep, 0, c.repair);
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{5}}) {
            const TStreamRun run = Stream(converter, in, 3, piece, 7, true);
            EXPECT_EQ(Hex(run.out), Hex(c.out));
            EXPECT_EQ(run.report.repairableLines, (std::vector<std::size_t>{2, 3}));
            EXPECT_EQ(run.report.repairableLineCount, 2u);
            EXPECT_EQ(run.report.unrepairableLines, (std::vector<std::size_t>{4}));
        }
    }
}

// --repair touches no line of a real file, UTF-8 or TIS-620, to either target.
TEST(TextConversionTest, RepairChangesNoRealFile) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    std::size_t files = 0;
    for (const char* folder : {"utf8", "tis620", "mixed", "legacy"}) {
        if (!std::filesystem::is_directory(test::CorpusDir() / folder)) continue;
        for (const auto& e : std::filesystem::directory_iterator(test::CorpusDir() / folder)) {
            const std::string text = test::ReadFileBytes(e.path());
            for (const TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
                TByteBuffer plain, repaired;
                TConversionReport plainReport, repairReport;
                TTextConverter(target, TEol::Keep, 0).ConvertText(text, plain, plainReport);
                TTextConverter(target, TEol::Keep, 0, TRepairRule::Repair)
                    .ConvertText(text, repaired, repairReport);
                EXPECT_TRUE(plain.View() == repaired.View()) << e.path();
                EXPECT_EQ(repairReport.repairableLineCount, 0u) << e.path();
                EXPECT_EQ(repairReport.unrepairableLineCount, 0u) << e.path();
            }
            ++files;
        }
    }
    EXPECT_GE(files, 19u);
}

} // namespace
} // namespace orvelin
