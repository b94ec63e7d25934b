// Lines and columns of the caret, with columns counted as the editor's grid shows them: a
// character cell's combining marks take none, tabs run to the next stop, and beyond the end of
// a line (virtual space) columns go on as far as the caret stands.
#pragma once

#include "app/editor/Scintilla.h"

class QsciScintilla;

namespace orvelin {

struct TCaretPlace {
    int line;   // from 0
    int column; // from 0
};

TCaretPlace CaretPlace(QsciScintilla& editor);

// The column of a byte position, which stands at a character start.
int ColumnOf(QsciScintilla& editor, TSciPos position);

// The position of (line, column): the last cell boundary of the line that does not pass the
// column, and the virtual space beyond it where the line is shorter.
struct TTextPlace {
    TSciPos position;
    int virtualSpace;
};
TTextPlace PlaceAt(QsciScintilla& editor, TCaretPlace place);

// Puts the caret, with no selection, at (line, column), in virtual space where the line is
// shorter.
void PlaceCaret(QsciScintilla& editor, TCaretPlace place);

} // namespace orvelin
