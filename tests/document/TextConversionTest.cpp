// The conversion of whole texts against the editor's rules applied one line at a time: the
// converter hands the codec whole runs of lines, and the stream cuts a text into pieces and
// converts them on threads, which must all come out as the lines would one by one.
#include "document/TextConversion.h"
#include "document/ConversionStream.h"

#include "codec/CodecAppend.h"
#include "codec/ScriptCodec.h"
#include "document/LineList.h"
#include "reference/ReferenceCodec.h"
#include "support/Bytes.h"
#include "support/OpenModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace orvelin {
namespace {

using test::Hex;
using TTarget = TTextTarget;
using TEol = TBreakRule;

bool HasHigh(std::string_view line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

struct Expected {
    std::string out;
    std::size_t converted = 0;
    std::size_t breaksChanged = 0;
    std::size_t dropped = 0;
    std::size_t lines = 0;
    std::vector<std::size_t> lossy;     // every lossy line, numbered from 1
    std::vector<std::size_t> ambiguous; // every valid UTF-8 line taken as the ANSI form
};

// The slow way: frame, then one codec call per line, as Open and "Save Type ANSI" do.
Expected OneLineAtATime(std::string_view in, TTarget target, TEol eol) {
    Expected e;
    std::size_t number = 0;
    ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
        ++number;
        std::string out;
        if (target == TTarget::Utf8) {
            const bool kept = OpenKeepsLineAsRead(line);
            out = test::OpenedLine(line);
            if (!kept && HasHigh(line) && reference::IsValidUtf8(line))
                e.ambiguous.push_back(number);
            if (!kept) {
                // ASCII stays one byte, every other byte becomes three or none.
                std::size_t high = 0;
                for (char ch : line) high += static_cast<unsigned char>(ch) >= 0x80;
                const std::size_t converted = (out.size() - (line.size() - high)) / 3;
                e.dropped += high - converted;
                if (high > converted) e.lossy.push_back(number);
            }
        } else {
            out = ScriptUtf8ToAnsi(line);
            // A line of ASCII and the row's characters alone comes back when opened again.
            if (ScriptAnsiToUtf8(out) != line) e.lossy.push_back(number);
        }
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

std::vector<std::size_t> Listed(const std::vector<std::size_t>& all) {
    return {all.begin(), all.begin() + std::min(all.size(), TConversionReport::kListedLines)};
}

// Checks a conversion's bytes and report against the oracle; false after the first mismatch.
::testing::AssertionResult Matches(const std::string& out, const TConversionReport& report,
                                   const Expected& e, TTarget target) {
    auto fail = [&](const char* what) {
        return ::testing::AssertionFailure()
               << what << "\n  got  " << Hex(out) << "\n  want " << Hex(e.out);
    };
    if (out != e.out) return fail("bytes");
    if (report.linesConverted != e.converted) return fail("lines converted");
    if (report.breaksChanged != e.breaksChanged) return fail("breaks changed");
    if (report.lossyLineCount != e.lossy.size() || report.lossyLines != Listed(e.lossy))
        return fail("lossy lines");
    if (report.ambiguousLineCount != e.ambiguous.size() ||
        report.ambiguousLines != Listed(e.ambiguous))
        return fail("ambiguous lines");
    if (target == TTarget::Utf8 && report.bytesDropped != e.dropped) return fail("dropped");
    if (target == TTarget::Ansi && (report.foreignBytes > 0) != !e.lossy.empty())
        return fail("foreign bytes");
    return ::testing::AssertionSuccess();
}

// Runs `in` through a stream of the converter, `pieceBytes` at a time, read in reads of at
// most `readBytes`.
bool Stream(const TTextConverter& converter, const std::string& in, unsigned threads,
            std::size_t pieceBytes, std::size_t readBytes, std::string& out,
            TConversionReport& report) {
    TConversionStream stream(converter, threads, pieceBytes);
    std::size_t at = 0;
    out.clear();
    return stream.Run(
        [&](char* to, std::size_t room) {
            const std::size_t n = std::min({room, readBytes, in.size() - at});
            std::memcpy(to, in.data() + at, n);
            at += n;
            return n;
        },
        [&](std::string_view piece, bool) { out.append(piece); }, report);
}

TEST(TextConversionTest, RunsAndPiecesOfLinesComeOutAsTheLinesOneByOne) {
    // Bytes that make the codec's cases likely: lead bytes of several rows, the bytes after them,
    // bytes that stand for no character, a euro sign's, ASCII, NUL and both breaks.
    const unsigned char alphabet[] = {0xE0, 0xE0, 0xE1, 0xB8, 0xB9, 0xBA, 0x9E, 0x81,
                                      0xA1, 0x80, 0xBF, 0xDB, 0xFC, 0xC3, 0xA9, 0xE2,
                                      0x82, 0xAC, 'a',  0x00, '\r', '\n', '\n'};
    std::mt19937 rng(2024);
    int withLoss = 0, withCut = 0, withAmbiguous = 0;
    // Every other text is made of whole characters of the row and ASCII only, which fold and
    // read back without loss: the path that only counts lines.
    const char* const tokens[] = {
        "a", " ", "\r", "\n", "\r\n", "\xE0\xB8\x81", "\xE0\xB9\x9B", "\xE0\xB8\xBF"};
    int clean = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string in;
        std::size_t row = 0;
        if (round % 2 == 0) {
            in.resize(rng() % 60);
            for (char& ch : in) ch = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
            row = rng() % ScriptTable.size();
        } else {
            for (std::size_t n = rng() % 40; n > 0; --n) in += tokens[rng() % std::size(tokens)];
        }
        const std::size_t piece = 1 + rng() % 24, reads = 1 + rng() % 9;
        for (TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
            for (TEol eol : {TEol::Keep, TEol::CrLf, TEol::Lf}) {
                CurrentScript = static_cast<std::int32_t>(row);
                const Expected e = OneLineAtATime(in, target, eol);
                CurrentScript = 0;
                const std::string where = "row " + std::to_string(row) + ", target " +
                                          std::to_string(static_cast<int>(target)) + ", eol " +
                                          std::to_string(static_cast<int>(eol)) + ", in " + Hex(in);
                TTextConverter converter(target, eol, row);
                TByteBuffer out;
                TConversionReport report;
                converter.Convert(in, out, report);
                ASSERT_TRUE(Matches(std::string(out.View()), report, e, target)) << where;
                ASSERT_EQ(report.lines, e.lines) << where;
                for (const unsigned threads : {1u, 3u}) {
                    std::string streamed;
                    TConversionReport streamReport;
                    const bool changed =
                        Stream(converter, in, threads, piece, reads, streamed, streamReport);
                    ASSERT_TRUE(Matches(streamed, streamReport, e, target))
                        << where << ", " << threads << " threads, pieces of " << piece;
                    ASSERT_EQ(changed, streamed != in) << where;
                    ASSERT_EQ(streamReport.lines, e.lines) << where;
                }
                withLoss += !e.lossy.empty();
                withAmbiguous += !e.ambiguous.empty();
                clean += target == TTarget::Ansi && e.lossy.empty() && e.converted > 1;
            }
        }
        // How often a line with a break has the row's lead byte among its last two bytes.
        const char lead = static_cast<char>(ScriptTable[row].LeadByte);
        ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
            const std::size_t at = line.find_last_of(lead);
            withCut +=
                brk != TLineBreak::None && at != std::string_view::npos && at + 3 > line.size();
        });
    }
    // The random material reaches the cases that matter.
    EXPECT_GT(withLoss, 1000);
    EXPECT_GT(withCut, 500);
    EXPECT_GT(withAmbiguous, 100);
    EXPECT_GT(clean, 1000);
}

// Lines longer than the converter's runs (a megabyte) and than the blocks its read-back check
// encodes (64 KB), with a lossy byte somewhere in some of them, come out of the converter and
// of streams of small pieces as the lines would one by one, under every break rule.
TEST(TextConversionTest, LongLinesComeOutAsTheLinesOneByOne) {
    const char* const tokens[] = {
        "\xE0\xB8\x81", "\xE0\xB9\x9B",     " abc ",     "\xCA\xC7\xD1",
        "\xA1\x80\x80", "\xE0\xB8\xAA\xE0", "M\xC3\xB6", "\t",
    };
    // E0 B8 C1 folds into a byte of the row that reads back as another character: only the
    // read-back tells the loss.
    const char* const lossy[] = {"\x80", "\xE2\x82\xAC", "\xE0\xB8\xC1", "\xE0\xB8\xC1", "\xFC"};
    const char* const breaks[] = {"\n", "\r\n", "\r", ""};
    std::mt19937 rng(77);
    for (int round = 0; round < 6; ++round) {
        std::string in;
        for (int line = 0; line < 4; ++line) {
            // A short line, then a long one of one or two tokens over and over, so that it is
            // Thai UTF-8, TIS-620 or neither throughout, with a lossy byte in every other one.
            in += "$x = 1;";
            in += breaks[rng() % 3];
            const std::string unit = std::string(tokens[rng() % std::size(tokens)]) +
                                     (rng() % 2 ? tokens[rng() % std::size(tokens)] : "");
            const std::size_t size = (std::size_t{1} << 20) + rng() % (200 << 10);
            std::string longLine;
            while (longLine.size() < size) longLine += unit;
            if (rng() % 3 != 0) {
                // Anywhere, or in the last block the read-back encodes.
                const std::size_t at =
                    rng() % 2 ? rng() % longLine.size() : longLine.size() - rng() % 64;
                longLine.insert(at, lossy[rng() % std::size(lossy)]);
            }
            in += longLine;
            in += breaks[line == 3 ? rng() % 4 : rng() % 3];
        }
        for (TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
            for (TEol eol : {TEol::Keep, TEol::CrLf, TEol::Lf}) {
                const Expected e = OneLineAtATime(in, target, eol);
                const std::string where = "round " + std::to_string(round) + ", target " +
                                          std::to_string(static_cast<int>(target)) + ", eol " +
                                          std::to_string(static_cast<int>(eol));
                TTextConverter converter(target, eol, 0);
                TByteBuffer out;
                TConversionReport report;
                converter.Convert(in, out, report);
                ASSERT_TRUE(out.View() == e.out) << where;
                ASSERT_TRUE(Matches(e.out, report, e, target)) << where;
                ASSERT_EQ(report.lines, e.lines) << where;
                for (const unsigned threads : {1u, 3u}) {
                    std::string streamed;
                    TConversionReport streamReport;
                    Stream(converter, in, threads, 64 << 10, 100000, streamed, streamReport);
                    ASSERT_TRUE(streamed == e.out) << where << ", " << threads << " threads";
                    ASSERT_TRUE(Matches(e.out, streamReport, e, target)) << where;
                    ASSERT_EQ(streamReport.lines, e.lines) << where;
                }
            }
        }
    }
}

TEST(TextConversionTest, LossyLinesAreListedUpToACapAndCountedBeyond) {
    std::string in;
    for (int i = 0; i < 25; ++i) in += i % 2 ? "ok\n" : "\x80\n"; // lines 1, 3, ..., 25 drop
    TTextConverter converter(TTarget::Utf8, TEol::Keep, 0);
    TByteBuffer out;
    TConversionReport report;
    converter.Convert(in, out, report);
    EXPECT_EQ(report.lossyLineCount, 13u);
    EXPECT_EQ(report.bytesDropped, 13u);
    EXPECT_EQ(report.lossyLines, (std::vector<std::size_t>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
    EXPECT_EQ(report.lines, 25u);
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
            alone.Convert(line, out, report);
            if (line.size() + out.size() > longest + converted) {
                longest = line.size();
                converted = out.size();
            }
        }
        for (TEol eol : {TEol::Keep, TEol::Lf}) {
            TTextConverter converter(c.target, eol, 0);
            TByteBuffer whole;
            TConversionReport wholeReport;
            converter.Convert(text, whole, wholeReport);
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
                        std::memcpy(to, text.data() + at, n);
                        at += n;
                        return n;
                    },
                    [&](std::string_view piece, bool) { out.append(piece); }, report);
                ASSERT_TRUE(out == whole.View()) << where;
                ASSERT_EQ(report.lines, wholeReport.lines) << where;
                // Per slot in flight: a piece with what was carried into it, its result (three
                // times as long at most) and the converter's scratch.
                const std::size_t pieces = (threads > 1 ? threads + 2 : 1) * 6 * kMB;
                EXPECT_GE(stream.PeakBytes(), longest + converted) << where;
                EXPECT_LE(stream.PeakBytes(), longest + converted + pieces)
                    << where << ": " << stream.PeakBytes() - longest - converted
                    << " bytes beside the longest line and its result";
            }
        }
    }
}

} // namespace
} // namespace orvelin
