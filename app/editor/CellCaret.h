// The caret and the selection on character-cell boundaries: never between a character and
// the vowels or tone marks written on it.
#pragma once

class QsciScintillaBase;

namespace orvelin {

// Which way a position inside a cell goes: to the cell's start, to its end, or to the nearer
// of the two on screen (the end where the rest of the cell takes no column).
enum class TSnap { Backward, Forward, Nearest };

long SnapToCell(QsciScintillaBase& editor, long position, TSnap snap);

// Moves the caret (by `caretSnap`) and every other end of the selection (to the nearest
// boundary) out of the cells they stand in. A rectangle's corner moves by `caretSnap` as well,
// and each of its rows is then held to whole cells. True when anything moved.
bool KeepSelectionOnCells(QsciScintillaBase& editor, TSnap caretSnap);

// The end of the cell right of `position`, within its line; the line's end stays.
long CellEndAfter(QsciScintillaBase& editor, long position);

// The first Thai word end strictly between `from` and `to` (in the direction from one to the
// other) on the line of `from`, or -1 where there is none.
long ThaiWordStopBetween(QsciScintillaBase& editor, long from, long to);

// Narrows [start, end), a word around the character at `at`, to the Thai word that holds
// that character.
void NarrowToThaiWord(QsciScintillaBase& editor, long at, long& start, long& end);

} // namespace orvelin
