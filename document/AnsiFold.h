// The ANSI form of a whole text: every line folded by the line codec under a row given and
// followed by CR LF, made a piece at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace orvelin {

class TByteBuffer;

// Folds a run of whole lines under `row`, each line keeping its break (CR LF, LF or CR; the
// last may have none), and appends the result to `out`: the bytes of folding line by line.
void FoldLinesKeepingBreaks(std::string_view lines, std::size_t row, TByteBuffer& out);

// The lines of a text as ForEachLine cuts it, and those of them that hold a byte that begins
// a character the fold makes one byte of (the row's lead byte, and under the Thai row 0xE2
// and 0xC2): for a text that folds with nothing lost and reads back, the lines it changes.
struct TFoldedLines {
    std::size_t lines = 0;
    std::size_t withLead = 0;
};
TFoldedLines CountFoldedLines(std::string_view text, std::size_t row);

// Folds the lines of `text` under `row` (cut as ForEachLine cuts them, plus the empty line after a
// break at the very end, or the one empty line of an empty text) and hands the result to `emit` in
// pieces of about a megabyte, in order; each piece is valid during the call only. The bytes are
// exactly those of folding line by line, each line followed by CR LF.
//
// The text is cut after line breaks into segments of about `segmentBytes` that the line runner
// folds side by side on a few threads where there are two or more, each `pieceBytes` at a time
// (about). Small values are for the tests.
void FoldTextCrLf(std::size_t row, std::string_view text,
                  const std::function<void(std::string_view)>& emit,
                  std::size_t pieceBytes = std::size_t{256} << 10,
                  std::size_t segmentBytes = std::size_t{8} << 20);

} // namespace orvelin
