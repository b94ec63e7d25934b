#include "TextConversion.h"

#include "AnsiFold.h"
#include "LineList.h"
#include "codec/CodecAppend.h"
#include "codec/ScriptCodec.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvelin {
namespace {

// True when some byte of the bytes is 0x80 or above; eight at a time.
bool HasHighByte(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & kHigh) return true;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
}

// Lines whose breaks are rewritten are gathered into runs of about this many bytes, and a line
// this long or longer is converted where it stands.
constexpr std::size_t kRunBytes = std::size_t{1} << 20;

// A fold's read-back is encoded this many bytes of the fold at a time.
constexpr std::size_t kCheckBytes = std::size_t{64} << 10;

void Note(std::size_t& count, std::vector<std::size_t>& listed, std::size_t lineNumber) {
    if (listed.size() < TConversionReport::kListedLines) listed.push_back(lineNumber);
    ++count;
}

void AppendListed(std::vector<std::size_t>& to, const std::vector<std::size_t>& from,
                  std::size_t offset) {
    for (std::size_t i = 0; i < from.size() && to.size() < TConversionReport::kListedLines; ++i)
        to.push_back(from[i] + offset);
}

} // namespace

void TConversionReport::Append(const TConversionReport& next) {
    AppendListed(lossyLines, next.lossyLines, lines);
    AppendListed(ambiguousLines, next.ambiguousLines, lines);
    lines += next.lines;
    linesConverted += next.linesConverted;
    breaksChanged += next.breaksChanged;
    bytesDropped += next.bytesDropped;
    foreignBytes += next.foreignBytes;
    lossyLineCount += next.lossyLineCount;
    ambiguousLineCount += next.ambiguousLineCount;
}

void TConversionReport::Clear() {
    lossyLines.clear();
    ambiguousLines.clear();
    lines = linesConverted = breaksChanged = bytesDropped = foreignBytes = lossyLineCount =
        ambiguousLineCount = 0;
}

TTextConverter::TTextConverter(TTextTarget target, TBreakRule breaks, std::size_t row)
    : target_(target), breaks_(breaks), row_(row) {
    if (row >= ScriptTable.size()) throw std::out_of_range("script row");
}

void TTextConverter::Convert(std::string_view lines, TByteBuffer& out, TConversionReport& report) {
    scratchUsed_ = 0;
    if (breaks_ == TBreakRule::Keep) {
        ConvertRun(lines, out, report);
        scratchPeak_ = scratchUsed_;
        return;
    }
    // The lines are the same with any breaks, and the codec copies CR and LF, so the breaks are
    // rewritten first and the result converted as it stands: a run of short lines at a time, and
    // a long line where it stands, its new break written after it, so that no copy of the text
    // grows with it.
    const TLineBreak wanted = breaks_ == TBreakRule::CrLf ? TLineBreak::CrLf : TLineBreak::Lf;
    const std::string_view bytes = LineBreakBytes(wanted);
    std::size_t normalizedPeak = 0;
    normalized_.Clear();
    auto flush = [&] {
        if (normalized_.empty()) return;
        normalizedPeak = std::max(normalizedPeak, normalized_.size());
        ConvertRun(normalized_.View(), out, report);
        normalized_.Clear();
    };
    ForEachLine(lines, [&](std::string_view line, TLineBreak brk) {
        if (brk != wanted) ++report.breaksChanged;
        if (line.size() >= kRunBytes) {
            flush();
            ConvertRun(line, out, report); // a line without a break converts as the line
            out.Append(bytes);
            return;
        }
        normalized_.Append(line);
        normalized_.Append(bytes);
        if (normalized_.size() >= kRunBytes) flush();
    });
    flush();
    scratchPeak_ = normalizedPeak + scratchUsed_;
}

void TTextConverter::ConvertRun(std::string_view lines, TByteBuffer& out,
                                TConversionReport& report) {
    if (target_ == TTextTarget::Utf8)
        ToUtf8(lines, out, report);
    else
        ToAnsi(lines, out, report);
}

bool TTextConverter::EncodesTo(std::string_view ansi, std::string_view utf8) {
    std::size_t at = 0;
    for (std::size_t from = 0; from < ansi.size(); from += kCheckBytes) {
        const std::string_view part = ansi.substr(from, kCheckBytes);
        scratch_.Clear();
        const std::size_t n =
            ScriptAnsiToUtf8To(row_, part, scratch_.Room(3 * part.size() + kCodecSlack));
        scratchUsed_ = std::max(scratchUsed_, n);
        if (utf8.substr(at, n) != std::string_view(scratch_.data(), n)) return false;
        at += n;
    }
    return at == utf8.size();
}

void TTextConverter::ToUtf8(std::string_view in, TByteBuffer& out, TConversionReport& report) {
    // Runs of lines kept as read alternate with runs that are encoded, each run in one call; a
    // line of ASCII is the same either way and joins the run it is in.
    const char* const base = in.data();
    bool encodeRun = false;
    std::size_t runStart = 0;
    std::size_t runSize = 0; // what the run becomes
    auto flush = [&](std::size_t end) {
        if (end == runStart) return;
        const std::string_view run(base + runStart, end - runStart);
        if (encodeRun)
            out.Commit(ScriptAnsiToUtf8To(row_, run, out.Room(runSize + kCodecSlack)));
        else
            out.Append(run);
        runStart = end;
        runSize = 0;
    };
    std::size_t number = report.lines;
    ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
        ++number;
        const std::size_t breakSize = LineBreakBytes(brk).size();
        const TOpenChoice choice = ScriptOpenLineChoice(line);
        if (choice == TOpenChoice::Ascii) {
            runSize += line.size() + breakSize;
            return;
        }
        const bool encode = choice != TOpenChoice::AsRead;
        if (encode != encodeRun) {
            flush(static_cast<std::size_t>(line.data() - base));
            encodeRun = encode;
        }
        if (!encode) {
            runSize += line.size() + breakSize;
            return;
        }
        const std::size_t size = ScriptAnsiToUtf8Size(line);
        runSize += size + breakSize;
        if (const std::size_t dropped = UnassignedAnsiBytes(line); dropped > 0) {
            report.bytesDropped += dropped;
            Note(report.lossyLineCount, report.lossyLines, number);
        }
        if (choice == TOpenChoice::EncodedUtf8)
            Note(report.ambiguousLineCount, report.ambiguousLines, number);
        // A line whose length stays can still change; only such a line is encoded twice.
        const bool changed = size != line.size() || !EncodesTo(line, line);
        report.linesConverted += changed ? 1 : 0;
    });
    flush(in.size());
    report.lines = number;
}

void TTextConverter::ToAnsi(std::string_view in, TByteBuffer& out, TConversionReport& report) {
    const std::size_t at = out.size();
    FoldLinesKeepingBreaks(in, row_, out);
    // The fold reads back exactly when the text holds nothing but ASCII and the row's
    // characters: one pass of the encoder tells for the whole run, and only a run that fails
    // is looked at line by line.
    const std::string_view folded(out.data() + at, out.size() - at);
    if (ScriptAnsiToUtf8Size(folded) == in.size() && EncodesTo(folded, in)) {
        // Nothing is lost: only the lines are counted, a block at a time.
        const TFoldedLines lines = CountFoldedLines(in, row_);
        report.lines += lines.lines;
        report.linesConverted += lines.withLead;
        return;
    }
    const unsigned char lead = ScriptTable[row_].LeadByte;
    std::size_t number = report.lines;
    ForEachLine(in, [&](std::string_view line, TLineBreak) {
        ++number;
        if (!HasHighByte(line)) return;
        // Folding changes every line with a lead byte (three bytes, or what is left of them at
        // the end, into one) and no other.
        if (std::memchr(line.data(), lead, line.size()) != nullptr) ++report.linesConverted;
        if (const std::size_t foreign = ForeignToRow(row_, line); foreign > 0) {
            report.foreignBytes += foreign;
            Note(report.lossyLineCount, report.lossyLines, number);
        }
    });
    report.lines = number;
}

} // namespace orvelin
