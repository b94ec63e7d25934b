#include "document/TextConversion.h"

#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/AnsiFold.h"
#include "document/DoubleEncoding.h"
#include "document/LineList.h"

#include <algorithm>
#include <stdexcept>

namespace orvelin {
namespace {

// The row whose ANSI form is Thai Windows' code page.
constexpr std::size_t kThaiRow = 0;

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

// The first bytes of `bytes`, at most `most` of them, without a UTF-8 sequence that the cut
// would split (a lead byte among the last three and what follows it).
std::size_t WholeSequences(std::string_view bytes, std::size_t most) {
    if (bytes.size() <= most) return bytes.size();
    std::size_t cut = most;
    for (std::size_t back = 1; back <= 3; ++back) {
        const auto b = static_cast<unsigned char>(bytes[most - back]);
        if (b < 0x80) break;
        if (b >= 0xC0) {
            cut = most - back;
            break;
        }
    }
    return cut;
}

void NoteLoss(TConversionReport& report, std::size_t lineNumber, char32_t value) {
    if (report.losses.size() < TConversionReport::kListedLosses)
        report.losses.push_back({lineNumber, value});
}

// The code point of a well-formed UTF-8 sequence of two to four bytes.
char32_t CodePoint(std::string_view sequence) {
    const auto* p = reinterpret_cast<const unsigned char*>(sequence.data());
    const std::size_t n = sequence.size();
    char32_t c = p[0] & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (p[k] & 0x3Fu);
    return c;
}

// The traces of double encoding in a run of lines, found a stretch at a time as the lines are
// taken in order: only a line that holds one is judged.
class TTraces {
public:
    explicit TTraces(std::string_view text) : text_(text), next_(FindDoubleEncodingTrace(text)) {}

    // True when `line`, a view into the text past the lines asked about before, holds two
    // traces, as a line to give back does.
    bool In(std::string_view line) {
        const auto start = static_cast<std::size_t>(line.data() - text_.data());
        const std::size_t end = start + line.size();
        if (next_ != std::string_view::npos && next_ < start)
            next_ = FindDoubleEncodingTrace(text_, start);
        if (next_ == std::string_view::npos || next_ >= end) return false;
        next_ = FindDoubleEncodingTrace(text_, next_ + 1);
        return next_ != std::string_view::npos && next_ < end;
    }

private:
    std::string_view text_;
    std::size_t next_;
};

} // namespace

void TConversionReport::Append(const TConversionReport& next) {
    for (const TLoss& loss : next.losses) {
        if (losses.size() >= kListedLosses) break;
        losses.push_back({loss.line + lines, loss.value});
    }
    AppendListed(ambiguousLines, next.ambiguousLines, lines);
    AppendListed(repairableLines, next.repairableLines, lines);
    AppendListed(unrepairableLines, next.unrepairableLines, lines);
    repairableLineCount += next.repairableLineCount;
    unrepairableLineCount += next.unrepairableLineCount;
    lines += next.lines;
    linesConverted += next.linesConverted;
    breaksChanged += next.breaksChanged;
    bytesDropped += next.bytesDropped;
    charactersDropped += next.charactersDropped;
    lossyLineCount += next.lossyLineCount;
    ambiguousLineCount += next.ambiguousLineCount;
}

void TConversionReport::Clear() {
    losses.clear();
    ambiguousLines.clear();
    repairableLines.clear();
    unrepairableLines.clear();
    repairableLineCount = unrepairableLineCount = 0;
    lines = linesConverted = breaksChanged = bytesDropped = charactersDropped = lossyLineCount =
        ambiguousLineCount = 0;
}

TTextConverter::TTextConverter(TTextTarget target, TBreakRule breaks, std::size_t row,
                               TRepairRule repair)
    : target_(target), breaks_(breaks), row_(row), repair_(repair) {
    if (row >= ScriptTable.size()) throw std::out_of_range("script row");
}

void TTextConverter::ConvertText(std::string_view text, TByteBuffer& out,
                                 TConversionReport& report) {
    Convert(text, FileFormOf(text), out, report);
}

void TTextConverter::Convert(std::string_view lines, TFileForm form, TByteBuffer& out,
                             TConversionReport& report, bool* wellFormed) {
    scratchUsed_ = 0;
    // Whether the lines are well-formed UTF-8 is worked out only while it may still be.
    bool valid = wellFormed != nullptr;
    struct TTell {
        bool* to;
        const bool& valid;
        ~TTell() {
            if (to != nullptr) *to = valid;
        }
    } tell{wellFormed, valid};
    if (breaks_ == TBreakRule::Keep) {
        ConvertRun(lines, form, out, report, valid);
        scratchPeak_ = scratchUsed_;
        return;
    }
    // The lines are the same with any breaks, and the codec copies CR and LF, so the breaks are
    // rewritten first and the result converted as it stands: a run of short lines at a time, and
    // a long line where it stands, its new break written after it, so that no copy of the text
    // grows with it. Breaks are ASCII and no UTF-8 sequence holds one, so the runs are
    // well-formed exactly when the lines are.
    const TLineBreak wanted = breaks_ == TBreakRule::CrLf ? TLineBreak::CrLf : TLineBreak::Lf;
    const std::string_view bytes = LineBreakBytes(wanted);
    std::size_t normalizedPeak = 0;
    normalized_.Clear();
    auto flush = [&] {
        if (normalized_.empty()) return;
        normalizedPeak = std::max(normalizedPeak, normalized_.size());
        ConvertRun(normalized_.View(), form, out, report, valid);
        normalized_.Clear();
    };
    ForEachLine(lines, [&](std::string_view line, TLineBreak brk) {
        if (brk != wanted) ++report.breaksChanged;
        if (line.size() >= kRunBytes) {
            flush();
            ConvertRun(line, form, out, report,
                       valid); // a line without a break converts as the line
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

void TTextConverter::ConvertRun(std::string_view lines, TFileForm form, TByteBuffer& out,
                                TConversionReport& report, bool& wellFormed) {
    if (target_ == TTextTarget::Utf8)
        ToUtf8(lines, form, out, report, wellFormed);
    else
        ToAnsi(lines, form, out, report, wellFormed);
}

std::string_view TTextConverter::Repaired(std::string_view line, std::size_t number,
                                          TConversionReport& report) {
    repaired_.clear();
    switch (RepairLine(line, repaired_)) {
    case TRepairVerdict::Clean:
        return {};
    case TRepairVerdict::Unrepairable:
        Note(report.unrepairableLineCount, report.unrepairableLines, number);
        return {};
    case TRepairVerdict::Repaired:
        Note(report.repairableLineCount, report.repairableLines, number);
        break;
    }
    return repair_ == TRepairRule::Repair ? std::string_view(repaired_) : std::string_view();
}

bool TTextConverter::EncodesTo(std::string_view ansi, std::string_view utf8, TNoCharacter bytes) {
    std::size_t at = 0;
    for (std::size_t from = 0; from < ansi.size(); from += kCheckBytes) {
        const std::string_view part = ansi.substr(from, kCheckBytes);
        scratch_.Clear();
        const std::size_t n =
            AnsiToUtf8(row_, part, bytes, scratch_.Room(3 * part.size() + kCodecSlack));
        scratchUsed_ = std::max(scratchUsed_, n);
        if (utf8.substr(at, n) != std::string_view(scratch_.data(), n)) return false;
        at += n;
    }
    return at == utf8.size();
}

void TTextConverter::ToUtf8(std::string_view in, TFileForm form, TByteBuffer& out,
                            TConversionReport& report, bool& wellFormed) {
    if (form == TFileForm::Utf8 || wellFormed) {
        const bool valid = ValidUtf8(in);
        wellFormed = wellFormed && valid;
        if (valid && form == TFileForm::Utf8 && !AnyLineMayBeDoubleEncoded(in)) {
            // Every line of well-formed UTF-8 in a UTF-8 text is kept as read.
            out.Append(in);
            report.lines += CountFoldedLines(in, row_).lines;
            return;
        }
    }
    // Runs of lines kept as read alternate with runs that are encoded, each run in one call; a
    // line of ASCII is the same either way and joins the run it is in.
    constexpr TNoCharacter kDrop = TNoCharacter::Drop;
    const char* const base = in.data();
    bool encodeRun = false;
    std::size_t runStart = 0;
    std::size_t runSize = 0; // what the run becomes
    auto flush = [&](std::size_t end) {
        if (end == runStart) return;
        const std::string_view run(base + runStart, end - runStart);
        if (encodeRun)
            out.Commit(AnsiToUtf8(row_, run, kDrop, out.Room(runSize + kCodecSlack)));
        else
            out.Append(run);
        runStart = end;
        runSize = 0;
    };
    std::size_t number = report.lines;
    TTraces traces(in);
    ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
        ++number;
        const std::size_t breakSize = LineBreakBytes(brk).size();
        const TOpenChoice choice = JudgeOpenLine(line, form);
        if (choice == TOpenChoice::Ascii) {
            runSize += line.size() + breakSize;
            return;
        }
        const bool encode = !KeptAsRead(choice);
        if (encode != encodeRun) {
            flush(static_cast<std::size_t>(line.data() - base));
            encodeRun = encode;
        }
        if (!encode) {
            if (const std::string_view back =
                    traces.In(line) ? Repaired(line, number, report) : std::string_view();
                !back.empty()) {
                // The line given back goes out in place of the line, its break after it.
                flush(static_cast<std::size_t>(line.data() - base));
                out.Append(back);
                out.Append(LineBreakBytes(brk));
                runStart = static_cast<std::size_t>(line.data() - base) + line.size() + breakSize;
                ++report.linesConverted;
                return;
            }
            runSize += line.size() + breakSize;
            return;
        }
        const std::size_t size = AnsiToUtf8Length(row_, line, kDrop);
        runSize += size + breakSize;
        // Only a byte TIS-620 leaves unassigned can stand for no character under a row.
        if (CountUnassigned(line) > 0) {
            const std::size_t dropped = AnsiToUtf8Length(row_, line, TNoCharacter::Keep) - size;
            if (dropped > 0) {
                report.bytesDropped += dropped;
                ++report.lossyLineCount;
                for (std::size_t i = 0;
                     i < line.size() && report.losses.size() < TConversionReport::kListedLosses;
                     ++i) {
                    const auto b = static_cast<unsigned char>(line[i]);
                    if (b >= 0x80 && !AnsiByteHasCharacter(row_, b)) NoteLoss(report, number, b);
                }
            }
        }
        if (choice == TOpenChoice::EncodedUtf8)
            Note(report.ambiguousLineCount, report.ambiguousLines, number);
        // A line whose length stays can still change; only such a line is encoded twice.
        const bool changed = size != line.size() || !EncodesTo(line, line, kDrop);
        report.linesConverted += changed ? 1 : 0;
    });
    flush(in.size());
    report.lines = number;
}

void TTextConverter::ToAnsi(std::string_view in, TFileForm form, TByteBuffer& out,
                            TConversionReport& report, bool& wellFormed) {
    // The fold is tried on the whole run first where it may stand for all its lines: in a UTF-8
    // text, where every line of well-formed UTF-8 is kept as read, and under the Thai row. In
    // any other text a line that could read as either is taken as the ANSI form; under the
    // Thai row such a line holds a character other than ASCII, Thai, the Windows characters
    // and those made of bytes without one (any of these makes it Thai or gives it a byte
    // TIS-620 leaves unassigned), which the fold leaves out. A text that is no UTF-8 from its
    // first bytes on, as TIS-620 is, is not tried.
    constexpr std::size_t kProbe = 4096;
    if ((form == TFileForm::Utf8 ||
         (row_ == kThaiRow && ValidUtf8(in.substr(0, WholeSequences(in, kProbe))))) &&
        !AnyLineMayBeDoubleEncoded(in)) {
        const std::size_t at = out.size();
        FoldLinesKeepingBreaks(in, row_, out);
        const std::string_view folded(out.data() + at, out.size() - at);
        // The fold's bytes encode back to the run exactly, bytes without a character left
        // out, when the run holds nothing the fold leaves out and nothing that is no UTF-8:
        // what the encoder makes so is always well-formed. One pass of the encoder tells for
        // the whole run, and only a run that fails is looked at line by line.
        constexpr TNoCharacter kDrop = TNoCharacter::Drop;
        if (AnsiToUtf8Length(row_, folded, kDrop) == in.size() && EncodesTo(folded, in, kDrop)) {
            // Nothing is lost: only the lines are counted, a block at a time.
            const TFoldedLines lines = CountFoldedLines(in, row_);
            report.lines += lines.lines;
            report.linesConverted += lines.withLead;
            return;
        }
        out.Resize(at);
    }
    const bool valid = ValidUtf8(in);
    wellFormed = wellFormed && valid;
    ToAnsiByLine(in, form, !(valid && form == TFileForm::Utf8), out, report);
}

void TTextConverter::ToAnsiByLine(std::string_view in, TFileForm form, bool judge, TByteBuffer& out,
                                  TConversionReport& report) {
    std::size_t number = report.lines;
    TTraces traces(in);
    ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
        ++number;
        const std::string_view lineBreak = LineBreakBytes(brk);
        if (ValidAscii(line)) {
            out.Append(line);
            out.Append(lineBreak);
            return;
        }
        if (judge) {
            // A line Open takes as the ANSI form gives back its own bytes when folded.
            const TOpenChoice choice = JudgeOpenLine(line, form);
            if (choice == TOpenChoice::EncodedUtf8)
                Note(report.ambiguousLineCount, report.ambiguousLines, number);
            if (!KeptAsRead(choice)) {
                out.Append(line);
                out.Append(lineBreak);
                return;
            }
        }
        // A line given back is folded in place of the line.
        const std::string_view back =
            traces.In(line) ? Repaired(line, number, report) : std::string_view();
        if (!back.empty()) line = back;
        const std::size_t at = out.size();
        out.Commit(Utf8ToAnsi(row_, line, out.Room(line.size() + kCodecSlack)));
        const std::string_view folded(out.data() + at, out.size() - at);
        if (!back.empty() && folded == line) ++report.linesConverted;
        if (folded != line) {
            ++report.linesConverted;
            constexpr TNoCharacter kKeep = TNoCharacter::Keep;
            const bool readsBack = AnsiToUtf8Length(row_, folded, kKeep) == line.size() &&
                                   EncodesTo(folded, line, kKeep);
            if (const std::size_t lost = readsBack ? 0 : CountLostByFold(row_, line); lost > 0) {
                report.charactersDropped += lost;
                ++report.lossyLineCount;
                for (std::size_t i = 0;
                     i < line.size() && report.losses.size() < TConversionReport::kListedLosses;) {
                    const std::size_t length =
                        static_cast<unsigned char>(line[i]) < 0x80
                            ? 1
                            : std::max<std::size_t>(1, Utf8CharacterLength(line.substr(i)));
                    const std::string_view character = line.substr(i, length);
                    if (length > 1 && CountLostByFold(row_, character) > 0)
                        NoteLoss(report, number, CodePoint(character));
                    i += length;
                }
            }
        }
        out.Append(lineBreak);
    });
    report.lines = number;
}

} // namespace orvelin
