// Any text converted as orvelin-conv converts it, every target, break rule and row: whole, and
// streamed in small pieces read in small reads on a few threads, held back or with a look-ahead,
// the bytes and the report must be those of converting it line by line by the editor's rules,
// each line taken by Open with the form of the whole text.
#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/ConversionStream.h"
#include "document/LineList.h"
#include "document/OpenRule.h"
#include "document/TextConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace orvelin;

// The four counts are the ones that Check compares with the report's fields.
struct TExpected {
    std::string out;
    std::size_t lines = 0, converted = 0, lossy = 0, ambiguous = 0;
};

TExpected LineByLine(std::string_view text, TTextTarget target, TBreakRule rule, std::size_t row) {
    TExpected e;
    const TFileForm form = FileFormOf(text);
    ForEachLine(text, [&](std::string_view line, TLineBreak brk) {
        ++e.lines;
        const TOpenChoice choice = JudgeOpenLine(line, form);
        e.ambiguous += choice == TOpenChoice::EncodedUtf8;
        std::string out;
        if (target == TTextTarget::Utf8) {
            // A line that Open keeps is copied as it is and can't be lossy; any other is encoded
            // under the row, leaving out bytes without a character.
            const bool kept = KeptAsRead(choice);
            if (kept) {
                out = line;
            } else {
                // The room is the encoded length plus kCodecSlack for the kernel to write in; the
                // second resize cuts the string to the size returned.
                out.resize(AnsiToUtf8Length(row, line, TNoCharacter::Drop) + kCodecSlack);
                out.resize(AnsiToUtf8(row, line, TNoCharacter::Drop, out.data()));
            }
            bool dropped = false;
            for (const char ch : line)
                dropped = dropped || (static_cast<unsigned char>(ch) >= 0x80 &&
                                      !AnsiByteHasCharacter(row, static_cast<unsigned char>(ch)));
            e.lossy += !kept && dropped;
        } else {
            // "Save Type ANSI" of what Open made of the line.
            std::string opened;
            AppendOpenedLine(row, line, form, opened);
            AppendWritten(out, opened.size(),
                          [&](char* at) { return Utf8ToAnsi(row, opened, at); });
            e.lossy += CountLostByFold(row, opened) > 0;
        }
        // Compared before the break is added, so a line whose break alone changes does not count
        // as converted.
        e.converted += out != line;
        e.out += out;
        // Keep writes the break that was found; the other two rules end every line, even a last
        // one that had no break.
        if (rule == TBreakRule::Keep)
            e.out += LineBreakBytes(brk);
        else
            e.out += rule == TBreakRule::CrLf ? "\r\n" : "\n";
    });
    return e;
}

void Check(const std::string& out, const TConversionReport& r, const TExpected& e) {
    if (out != e.out || r.lines != e.lines || r.linesConverted != e.converted ||
        r.lossyLineCount != e.lossy || r.ambiguousLineCount != e.ambiguous)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The row and the two flags share one byte, yet all combinations occur: 0x30 gives row 0, Ansi
    // and a look-ahead, 0x31 the same with row 1.
    const std::size_t row = data[0] % 6;
    const auto target = (data[0] & 0x10) != 0 ? TTextTarget::Ansi : TTextTarget::Utf8;
    const bool lookAhead = (data[0] & 0x20) != 0;
    const auto rule = static_cast<TBreakRule>(data[1] % 3);
    // Pieces are 1 to 32 bytes and reads 1 to 8: a byte of 70 gives pieces of 7 and reads of 3.
    const std::size_t pieceBytes = 1 + data[2] % 32, readBytes = 1 + data[2] / 32;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    const TExpected e = LineByLine(text, target, rule, row);

    TTextConverter converter(target, rule, row);
    TByteBuffer whole;
    TConversionReport report;
    converter.ConvertText(text, whole, report);
    Check(std::string(whole.View()), report, e);

    // The converter and the report are used again for each run, so counts left over from the run
    // before would fail Check.
    for (const unsigned threads : {1u, 3u}) {
        TConversionStream stream(converter, threads, pieceBytes);
        std::size_t at = 0;
        std::string streamed;
        int asked = 0;
        TStreamLookAhead ahead;
        if (lookAhead)
            ahead = [&](std::uint64_t from) {
                ++asked;
                return ValidUtf8(std::string_view(text).substr(from));
            };
        const bool changed = stream.Run(
            [&](char* to, std::size_t room) {
                // Gives 0 once the text is used up, which is how the stream learns of the end.
                const std::size_t n = std::min({room, readBytes, text.size() - at});
                std::memcpy(to, text.data() + at, n);
                at += n;
                return n;
            },
            [&](std::string_view piece, bool) { streamed += piece; }, report, ahead);
        Check(streamed, report, e);
        // Run must return true exactly when its output differs from the input, and may ask the
        // look-ahead once at most.
        if (changed != (streamed != text) || asked > 1) std::abort();
    }
    return 0;
}
