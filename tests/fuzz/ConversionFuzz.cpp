// Any text converted as orvelin-conv converts it, every target, break rule and row: whole, and
// streamed in small pieces read in small reads on a few threads, the bytes and the report must
// be those of converting it line by line by the editor's rules.
#include "codec/CodecAppend.h"
#include "codec/ScriptCodec.h"
#include "document/ConversionStream.h"
#include "document/LineList.h"
#include "document/TextConversion.h"
#include "support/OpenModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace orvelin;

struct TExpected {
    std::string out;
    std::size_t lines = 0, converted = 0, lossy = 0, ambiguous = 0;
};

TExpected LineByLine(std::string_view text, TTextTarget target, TBreakRule rule, std::size_t row) {
    TExpected e;
    CurrentScript = static_cast<std::int32_t>(row);
    ForEachLine(text, [&](std::string_view line, TLineBreak brk) {
        ++e.lines;
        std::string out;
        if (target == TTextTarget::Utf8) {
            const TOpenChoice choice = ScriptOpenLineChoice(line);
            const bool kept = OpenKeepsLineAsRead(line);
            out = test::OpenedLine(line);
            e.lossy += !kept && UnassignedAnsiBytes(line) > 0;
            e.ambiguous += choice == TOpenChoice::EncodedUtf8;
        } else {
            out = ScriptUtf8ToAnsi(line);
            e.lossy += ScriptAnsiToUtf8(out) != line;
        }
        e.converted += out != line;
        e.out += out;
        if (rule == TBreakRule::Keep)
            e.out += LineBreakBytes(brk);
        else
            e.out += rule == TBreakRule::CrLf ? "\r\n" : "\n";
    });
    CurrentScript = 0;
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
    const std::size_t row = data[0] % 6;
    const auto target = (data[0] & 0x10) != 0 ? TTextTarget::Ansi : TTextTarget::Utf8;
    const auto rule = static_cast<TBreakRule>(data[1] % 3);
    const std::size_t pieceBytes = 1 + data[2] % 32, readBytes = 1 + data[2] / 32;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    const TExpected e = LineByLine(text, target, rule, row);

    TTextConverter converter(target, rule, row);
    TByteBuffer whole;
    TConversionReport report;
    converter.Convert(text, whole, report);
    Check(std::string(whole.View()), report, e);

    for (const unsigned threads : {1u, 3u}) {
        TConversionStream stream(converter, threads, pieceBytes);
        std::size_t at = 0;
        std::string streamed;
        const bool changed = stream.Run(
            [&](char* to, std::size_t room) {
                const std::size_t n = std::min({room, readBytes, text.size() - at});
                std::memcpy(to, text.data() + at, n);
                at += n;
                return n;
            },
            [&](std::string_view piece, bool) { streamed += piece; }, report);
        Check(streamed, report, e);
        if (changed != (streamed != text)) std::abort();
    }
    return 0;
}
