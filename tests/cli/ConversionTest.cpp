// The buffer conversion against the editor's rules applied one line at a time: the converter
// hands the codec whole runs of lines, which must come out as the lines would one by one.
#include "cli/Conversion.h"

#include "codec/ScriptCodec.h"
#include "document/LineList.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace orvelin::conv {
namespace {

using test::Hex;

struct Expected {
    std::string out;
    std::size_t converted = 0;
    std::size_t breaksChanged = 0;
    std::size_t dropped = 0;
    std::vector<std::size_t> lossy; // every lossy line, numbered from 1
};

// The slow way: frame, then one codec call per line, as Open and "Save Type ANSI" do.
Expected OneLineAtATime(std::string_view in, TTarget target, TEol eol) {
    Expected e;
    std::size_t number = 0;
    ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
        ++number;
        std::string out;
        if (target == TTarget::Utf8) {
            out = LineHasThaiUtf8(line) ? std::string(line) : ScriptAnsiToUtf8(line);
            if (!LineHasThaiUtf8(line)) {
                // ASCII stays one byte, every other byte becomes three or none.
                std::size_t high = 0;
                for (char ch : line) high += static_cast<unsigned char>(ch) >= 0x80;
                const std::size_t kept = (out.size() - (line.size() - high)) / 3;
                e.dropped += high - kept;
                if (high > kept) e.lossy.push_back(number);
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
    return e;
}

TEST(ConversionTest, RunsOfLinesComeOutAsTheLinesOneByOne) {
    // Bytes that make the codec's cases likely: lead bytes of several rows, the bytes after them,
    // bytes that stand for no character, ASCII, NUL and both breaks.
    const unsigned char alphabet[] = {0xE0, 0xE0, 0xE1, 0xB8, 0xB9, 0xBA, 0x9E, 0x81, 0xA1, 0x80,
                                      0xBF, 0xDB, 0xFC, 0xC3, 0xA9, 'a',  0x00, '\r', '\n', '\n'};
    std::mt19937 rng(2024);
    int withLoss = 0, withCut = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string in(rng() % 40, ' ');
        for (char& ch : in) ch = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
        const auto row = static_cast<std::int32_t>(rng() % ScriptTable.size());
        for (TTarget target : {TTarget::Utf8, TTarget::Ansi}) {
            for (TEol eol : {TEol::Keep, TEol::CrLf, TEol::Lf}) {
                TConverter converter(target, eol, row);
                std::string out;
                TConversionReport report;
                converter.Convert(in, out, report);
                CurrentScript = row;
                const Expected e = OneLineAtATime(in, target, eol);
                const std::string where = "row " + std::to_string(row) + ", target " +
                                          std::to_string(static_cast<int>(target)) + ", eol " +
                                          std::to_string(static_cast<int>(eol)) + ", in " + Hex(in);
                ASSERT_EQ(Hex(out), Hex(e.out)) << where;
                ASSERT_EQ(report.changed, out != in) << where;
                ASSERT_EQ(report.linesConverted, e.converted) << where;
                ASSERT_EQ(report.breaksChanged, e.breaksChanged) << where;
                ASSERT_EQ(report.lossyLineCount, e.lossy.size()) << where;
                const std::size_t listed =
                    std::min(e.lossy.size(), TConversionReport::kListedLines);
                ASSERT_EQ(report.lossyLines,
                          std::vector<std::size_t>(e.lossy.begin(), e.lossy.begin() + listed))
                    << where;
                if (target == TTarget::Utf8) {
                    ASSERT_EQ(report.bytesDropped, e.dropped) << where;
                } else {
                    ASSERT_EQ(report.foreignBytes > 0, !e.lossy.empty()) << where;
                }
                withLoss += !e.lossy.empty();
            }
        }
        // How often a line with a break has the row's lead byte among its last two bytes.
        const char lead = static_cast<char>(ScriptTable[static_cast<std::size_t>(row)].LeadByte);
        ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
            const std::size_t at = line.find_last_of(lead);
            withCut +=
                brk != TLineBreak::None && at != std::string_view::npos && at + 3 > line.size();
        });
    }
    // The random material reaches the cases that matter.
    EXPECT_GT(withLoss, 1000);
    EXPECT_GT(withCut, 1000);
}

TEST(ConversionTest, LossyLinesAreListedUpToACapAndCountedBeyond) {
    std::string in;
    for (int i = 0; i < 25; ++i) in += i % 2 ? "ok\n" : "\x80\n"; // lines 1, 3, ..., 25 drop
    TConverter converter(TTarget::Utf8, TEol::Keep, 0);
    std::string out;
    TConversionReport report;
    converter.Convert(in, out, report);
    EXPECT_EQ(report.lossyLineCount, 13u);
    EXPECT_EQ(report.bytesDropped, 13u);
    EXPECT_EQ(report.lossyLines, (std::vector<std::size_t>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
    EXPECT_EQ(report.lines, 25u);
}

} // namespace
} // namespace orvelin::conv
