// The character cells of one line, as the editor lays text out in its grid: a base character
// with the vowels and tone marks written above or below it is one cell, and the caret stands
// only between cells. Columns count what the grid shows: a combining mark takes none, a tab
// runs to the next stop, every other character takes one.
//
// Cells are Unicode's extended grapheme clusters, with one change for Thai: a Thai vowel or
// tone mark that follows no Thai character (at the start of a line, after a space or a Latin
// letter) is a cell of its own rather than part of the character before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin {

// Tab stops every 8 columns.
inline constexpr int kTabWidth = 8;

// A mark written on the character before it, taking no column of its own (Unicode's
// non-spacing and enclosing marks: Thai vowels above and below, tone marks).
bool IsCombiningMark(char32_t c);

// The column reached after `bytes` when they start in column `column` (from 0).
int ColumnAfter(std::string_view bytes, int column = 0);

// The line one character per column, from column 0: a tab as the spaces it spans, a combining
// mark not at all, a byte that begins no well-formed sequence as U+FFFD.
std::u32string ColumnText(std::string_view line);

class TLineCells {
public:
    // Lines longer than this are taken character by character, as the control itself steps:
    // finding their cells would cost more than a keystroke may.
    static constexpr std::size_t kMaxAnalysedLine = std::size_t{1} << 20;

    // `line`: the bytes of one line without its break; they must outlive the object.
    explicit TLineCells(std::string_view line);

    bool IsBoundary(std::size_t offset) const;
    // The cell boundary at or before `offset`, and the one at or after it.
    std::size_t Floor(std::size_t offset) const;
    std::size_t Ceil(std::size_t offset) const;
    // The end of the cell that starts at or spans `offset`; the line's length at its end.
    std::size_t CellEnd(std::size_t offset) const;

    // The last boundary that does not pass `column`, and the column it stands in.
    struct TPlace {
        std::size_t offset;
        int column;
    };
    TPlace AtColumn(int column) const;

    // Where a word ends inside Thai text, by the platform's dictionary (Thai is written without
    // spaces between words), and where Thai meets a letter or digit of another script:
    // ascending. Empty for a line without Thai.
    std::vector<std::size_t> ThaiWordStops() const;

private:
    std::size_t NextCharacter(std::size_t offset) const;

    std::string_view line_;
    // Every boundary, ascending, 0 and the line's length included; empty where every character
    // start is one (a line without combining text, or one too long to analyse).
    std::vector<std::uint32_t> boundaries_;
    bool hasThai_ = false;
};

} // namespace orvelin
