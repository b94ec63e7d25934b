// The conversion of whole texts by the editor's line rules, for orvelin-conv: every line as
// Open takes it (to UTF-8), or folded as "Save Type ANSI" folds it (to the ANSI form), with a
// choice of breaks and a report of what changed and what is lost.
#pragma once

#include "ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvelin {

// Utf8: every line as Open takes it. Ansi: every line folded as "Save Type ANSI" folds it.
enum class TTextTarget : std::uint8_t { Utf8, Ansi };

// Keep: each line keeps the break it had, and a last line without one stays without one.
// CrLf and Lf: every line, the last one too, followed by that break.
enum class TBreakRule : std::uint8_t { Keep, CrLf, Lf };

struct TConversionReport {
    // Line numbers listed at most, of each kind; the rest are only counted.
    static constexpr std::size_t kListedLines = 10;

    std::size_t lines = 0;          // lines of the input
    std::size_t linesConverted = 0; // lines whose bytes change, breaks not counted
    std::size_t breaksChanged = 0;  // lines whose break changes
    std::size_t bytesDropped = 0;   // to UTF-8: bytes that stand for no character
    std::size_t foreignBytes = 0;   // to ANSI: non-ASCII bytes that are no character of the row
    std::size_t lossyLineCount = 0; // lines that drop or keep such bytes
    std::vector<std::size_t> lossyLines; // the first of them, numbered from 1
    // To UTF-8: lines of well-formed UTF-8 with a non-ASCII byte that were taken as the ANSI form
    // (their bytes read as either; "Moeller", a pound sign).
    std::size_t ambiguousLineCount = 0;
    std::vector<std::size_t> ambiguousLines; // the first of them, numbered from 1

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
    TTextConverter(TTextTarget target, TBreakRule breaks, std::size_t row);

    // Converts `lines`, whole lines of a text of which only the last may lack a break (a text
    // cut after line breaks gives such runs; converting the runs one after the other gives the
    // bytes of converting the whole), appends the result to `out` and adds what it did to
    // `report`, its lines numbered from report.lines on.
    void Convert(std::string_view lines, TByteBuffer& out, TConversionReport& report);

    TTextTarget Target() const { return target_; }
    TBreakRule Breaks() const { return breaks_; }
    std::size_t Row() const { return row_; }
    // The most bytes the converter's own buffers held at once during the last Convert, beside
    // the lines and the result.
    std::size_t ScratchPeak() const { return scratchPeak_; }

private:
    // Converts whole lines whose breaks are as they are to stay.
    void ConvertRun(std::string_view lines, TByteBuffer& out, TConversionReport& report);
    void ToUtf8(std::string_view lines, TByteBuffer& out, TConversionReport& report);
    void ToAnsi(std::string_view lines, TByteBuffer& out, TConversionReport& report);
    // True when the ANSI bytes encode to exactly `utf8`; encoded a block at a time into
    // scratch_, so that the check holds no copy of a long text.
    bool EncodesTo(std::string_view ansi, std::string_view utf8);

    TTextTarget target_;
    TBreakRule breaks_;
    std::size_t row_;
    TByteBuffer normalized_; // a run of lines with their breaks rewritten
    TByteBuffer scratch_;
    std::size_t scratchUsed_ = 0; // the most scratch_ held during the last Convert
    std::size_t scratchPeak_ = 0;
};

} // namespace orvelin
