// Thai that was encoded twice, given back line by line.
//
// A line of UTF-8 Thai read by a program as Windows-874 (or TIS-620) and written out again as
// UTF-8 turns each Thai character into three, beginning เธ or เน; read as Windows-1252 (or
// Latin-1) instead, each becomes à¸ or à¹ and one more character. Either may have happened
// more than once. Undoing the wrong reading maps every character of the line back to the byte
// it was read from and takes the bytes as UTF-8 again.
//
// A line is given back only where that is clearly the better reading: every non-ASCII
// character takes part, the bytes are well-formed UTF-8 with at least three Thai characters,
// and the result breaks into the words of libthai's dictionary clearly better than the line
// as it stands. Real Thai is never touched: เธอ ("she") is also what อ becomes, but a line of
// real words reads better as it is. Where a byte was lost on the way (the wrong reading gave
// U+FFFD for it, or dropped it) the line is left, and said to be double-encoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelin {

enum class TRepairVerdict : std::uint8_t {
    Clean,        // not double-encoded, or not clearly
    Repaired,     // double-encoded and given back
    Unrepairable, // double-encoded, but a byte was lost: left as it is
};

// Judges a line (bytes without a break) and, when it is given back, appends what it was
// before it was encoded twice to `out`; otherwise leaves `out` alone. Safe to call from several
// threads at once.
TRepairVerdict RepairLine(std::string_view line, std::string& out);

// False for a line that cannot be double-encoded Thai (not two traces of the forms above,
// one for each Thai character it would give back): a cheap test that most lines stop at.
bool MayBeDoubleEncoded(std::string_view line);

// Where the first trace of those forms in `text` begins from `from` on, or npos. One pass over
// a text finds the few lines to judge: those with two traces.
std::size_t FindDoubleEncodingTrace(std::string_view text, std::size_t from = 0);

// MayBeDoubleEncoded for some line of a text of many lines, in one pass.
bool AnyLineMayBeDoubleEncoded(std::string_view text);

// True when libthai's dictionary could be loaded (LIBTHAI_DICTDIR, or where libthai keeps it):
// without it no line is given back.
bool ThaiDictionaryAvailable();

// The share (0 to 1) of the Thai characters of the UTF-8 text that lie in dictionary words,
// as libthai breaks the text into words; 0 where it holds no Thai.
double ThaiWordShare(std::string_view utf8);

} // namespace orvelin
