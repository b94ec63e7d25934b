// The conversion of one file's bytes by the editor's line rules, with a report of what it
// changed and what it loses. Nothing here touches a file.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin::conv {

// --to utf8: every line as Open takes it: a line with UTF-8 Thai as it is, every other line
// encoded from the ANSI form. --to ansi: every line folded as "Save Type ANSI" folds it.
enum class TTarget : std::uint8_t { Utf8, Ansi };

// Keep: each line keeps the break it had, and a last line without one stays without one.
// CrLf and Lf: every line, the last one too, followed by that break.
enum class TEol : std::uint8_t { Keep, CrLf, Lf };

struct TConversionReport {
    // Line numbers listed in lossyLines at most; the rest are only counted.
    static constexpr std::size_t kListedLines = 10;

    std::size_t lines = 0;          // lines of the input
    std::size_t linesConverted = 0; // lines whose bytes change, breaks not counted
    std::size_t breaksChanged = 0;  // lines whose break changes
    std::size_t bytesDropped = 0;   // to UTF-8: bytes that stand for no character
    std::size_t foreignBytes = 0;   // to ANSI: non-ASCII bytes that are no character of the row
    std::size_t lossyLineCount = 0; // lines that drop or keep such bytes
    std::vector<std::size_t> lossyLines; // the first of them, numbered from 1
    bool changed = false;                // the output differs from the input

    bool Lossy() const { return lossyLineCount > 0; }
};

// Converts buffers under one target, line-break rule and script row. The codec runs under
// CurrentScript, which making a converter and Convert set to the converter's row where it is
// another. One converter is not for use from several threads at once (it keeps a scratch
// buffer between calls); converters of one row, each on its own thread, are, once made: they
// only read CurrentScript then.
class TConverter {
public:
    TConverter(TTarget target, TEol eol, std::int32_t scriptRow);

    // Replaces `out` with the converted bytes (its capacity is reused) and `report` with what
    // the conversion did. The codec sees runs of lines at once, each with its breaks, so that a
    // whole file costs a few calls and allocations, not one per line.
    void Convert(std::string_view in, std::string& out, TConversionReport& report);

private:
    void ToUtf8(std::string_view in, std::string& out, TConversionReport& report) const;
    void ToAnsi(std::string_view in, std::string& out, TConversionReport& report) const;
    // True when the encoder gives the line back as it is.
    bool EncodesToItself(std::string_view line) const;

    TTarget target_;
    TEol eol_;
    std::int32_t row_;
    std::uint8_t lead_; // the row's UTF-8 lead byte
    struct TEncoded {
        std::uint8_t size;
        char bytes[3];
    };
    std::array<TEncoded, 256> encoded_{};         // what the encoder makes of each byte
    std::array<std::uint8_t, 256> encodedSize_{}; // and how many bytes that is
    std::bitset<65536> rowCharacter_;             // second and third bytes of the row's characters
    std::string normalized_;                      // the input with its breaks rewritten
};

} // namespace orvelin::conv
