// The conversion of whole texts by the editor's line rules, for orvelin-conv: every line as
// Open takes it (to UTF-8), or as Open takes it and "Save Type ANSI" then writes it (to the
// ANSI form), with a choice of breaks and a report of what changed and what is lost.
//
// How Open takes a line depends on the file it belongs to (see OpenRule.h): in a file that is
// well-formed UTF-8 as a whole every line is kept as read, in any other file a line that could
// read as either is taken as the ANSI form. The converter is told which, for each run of lines.
#pragma once

#include "codec/LineKernels.h"
#include "document/ByteBuffer.h"
#include "document/OpenRule.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvelin {

// Utf8: every line as Open takes it; a byte of the ANSI form that stands for no character is
// left out. Ansi: the bytes "Save Type ANSI" writes once Open has taken the line: a line Open
// takes as the ANSI form stays as it is, a line Open keeps as read is folded.
enum class TTextTarget : std::uint8_t { Utf8, Ansi };

// What becomes of the lines that look double-encoded (see DoubleEncoding.h): Report only
// counts them; Repair gives them back (to UTF-8 as UTF-8 Thai, to the ANSI form repaired, then
// folded). Either way a line that lost bytes on the way is only counted.
enum class TRepairRule : std::uint8_t { Report, Repair };

// Keep: each line keeps the break it had, and a last line without one stays without one.
// CrLf and Lf: every line, the last one too, followed by that break.
enum class TBreakRule : std::uint8_t { Keep, CrLf, Lf };

// One thing a conversion leaves out: to UTF-8 a byte that stands for no character (its value),
// to the ANSI form a character the ANSI form has no byte for (its code point).
struct TLoss {
    std::size_t line; // numbered from 1
    char32_t value;
    bool operator==(const TLoss&) const = default;
};

struct TConversionReport {
    // Line numbers listed at most, of each kind; the rest are only counted.
    static constexpr std::size_t kListedLines = 10;
    // Losses listed at most; the rest are only counted.
    static constexpr std::size_t kListedLosses = 10;

    std::size_t lines = 0;             // lines of the input
    std::size_t linesConverted = 0;    // lines whose bytes change, breaks not counted
    std::size_t breaksChanged = 0;     // lines whose break changes
    std::size_t bytesDropped = 0;      // to UTF-8: bytes that stand for no character
    std::size_t charactersDropped = 0; // to ANSI: characters the ANSI form has no byte for
    std::size_t lossyLineCount = 0;    // lines that leave something out
    std::vector<TLoss> losses;         // the first of what is left out, in text order
    // Lines of well-formed UTF-8 with a non-ASCII byte that were taken as the ANSI form, in a
    // text that is not UTF-8 as a whole (their bytes read as either: "Moeller", a pound sign).
    std::size_t ambiguousLineCount = 0;
    std::vector<std::size_t> ambiguousLines; // the first of them, numbered from 1
    // Lines that look double-encoded and can be given back: given back under
    // TRepairRule::Repair, only counted otherwise.
    std::size_t repairableLineCount = 0;
    std::vector<std::size_t> repairableLines; // the first of them, numbered from 1
    // Lines that look double-encoded but lost bytes on the way: left as they are.
    std::size_t unrepairableLineCount = 0;
    std::vector<std::size_t> unrepairableLines; // the first of them, numbered from 1

    bool Lossy() const { return lossyLineCount > 0; }
    // Adds the report of the text that follows this one: its lines are numbered on from here.
    void Append(const TConversionReport& next);
    // Back to nothing, keeping the lists' room.
    void Clear();
};

// Converts runs of whole lines under one target, break rule and script row. One converter is for
// one thread at a time (it keeps scratch buffers from call to call); copies are independent.
class TTextConverter {
public:
    TTextConverter(TTextTarget target, TBreakRule breaks, std::size_t row,
                   TRepairRule repair = TRepairRule::Report);

    // Converts `lines`, whole lines of a text of which only the last may lack a break (a text
    // cut after line breaks gives such runs; converting the runs one after the other gives the
    // bytes of converting the whole), appends the result to `out` and adds what it did to
    // `report`, its lines numbered from report.lines on. `form` is the form of the whole text
    // the lines belong to, which decides how a line that could read as either is taken; the
    // lines themselves need not be well-formed UTF-8 under either. With `wellFormed`, it is
    // set to whether `lines` are well-formed UTF-8 throughout.
    void Convert(std::string_view lines, TFileForm form, TByteBuffer& out,
                 TConversionReport& report, bool* wellFormed = nullptr);

    // Converts a whole text, as the form of the text itself says.
    void ConvertText(std::string_view text, TByteBuffer& out, TConversionReport& report);

    TTextTarget Target() const { return target_; }
    TBreakRule Breaks() const { return breaks_; }
    std::size_t Row() const { return row_; }
    TRepairRule Repair() const { return repair_; }
    // The most bytes the converter's own buffers held at once during the last Convert, beside
    // the lines and the result.
    std::size_t ScratchPeak() const { return scratchPeak_; }

private:
    // Converts whole lines whose breaks are as they are to stay.
    void ConvertRun(std::string_view lines, TFileForm form, TByteBuffer& out,
                    TConversionReport& report, bool& wellFormed);
    void ToUtf8(std::string_view lines, TFileForm form, TByteBuffer& out, TConversionReport& report,
                bool& wellFormed);
    void ToAnsi(std::string_view lines, TFileForm form, TByteBuffer& out, TConversionReport& report,
                bool& wellFormed);
    // To the ANSI form one line at a time: each line judged, unless `judge` is false (every
    // line is kept as read), and every line kept as read folded and its losses named.
    void ToAnsiByLine(std::string_view lines, TFileForm form, bool judge, TByteBuffer& out,
                      TConversionReport& report);
    // Judges a line Open keeps as read for double encoding and notes what it finds; returns
    // the line to write in its place where it is given back, else an empty view. The text
    // it returns lives in repaired_ until the next call.
    std::string_view Repaired(std::string_view line, std::size_t number, TConversionReport& report);
    // True when the ANSI bytes encode to exactly `utf8`; encoded a block at a time into
    // scratch_, so that the check holds no copy of a long text.
    bool EncodesTo(std::string_view ansi, std::string_view utf8, TNoCharacter bytes);

    TTextTarget target_;
    TBreakRule breaks_;
    std::size_t row_;
    TRepairRule repair_;
    std::string repaired_;
    TByteBuffer normalized_; // a run of lines with their breaks rewritten
    TByteBuffer scratch_;
    std::size_t scratchUsed_ = 0; // the most scratch_ held during the last Convert
    std::size_t scratchPeak_ = 0;
};

} // namespace orvelin
