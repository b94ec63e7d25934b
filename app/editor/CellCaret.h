// The caret and the selection on character-cell boundaries: never between a character and
// the vowels or tone marks written on it.
#pragma once

#include "app/editor/Scintilla.h"

namespace orvelin {

// Which way a position inside a cell goes: to the cell's start, to its end, or to the nearer
// of the two on screen (the end where the rest of the cell takes no column).
enum class TSnap { Backward, Forward, Nearest };

TSciPos SnapToCell(QsciScintillaBase& editor, TSciPos position, TSnap snap);

// Moves the caret (by `caretSnap`) and every other end of the selection (to the nearest
// boundary) out of the cells they stand in. A rectangle's corner moves by `caretSnap` as well,
// and each of its rows is then held to whole cells. True when anything moved.
bool KeepSelectionOnCells(QsciScintillaBase& editor, TSnap caretSnap);

// The end of the cell right of `position`, within its line; the line's end stays.
TSciPos CellEndAfter(QsciScintillaBase& editor, TSciPos position);

// The first Thai word end strictly between `from` and `to` (in the direction from one to the
// other) on the line of `from`, or -1 where there is none.
TSciPos ThaiWordStopBetween(QsciScintillaBase& editor, TSciPos from, TSciPos to);

// Narrows [start, end), a word around the character at `at`, to the Thai word that holds
// that character.
void NarrowToThaiWord(QsciScintillaBase& editor, TSciPos at, TSciPos& start, TSciPos& end);

} // namespace orvelin
