// Lines and columns of the caret, with columns counted as the editor shows them: tabs to the
// next stop, and beyond the end of a line (virtual space) as far as the caret stands.
#pragma once

class QsciScintilla;

namespace orvelin {

struct TCaretPlace {
    int line;   // from 0
    int column; // from 0
};

TCaretPlace CaretPlace(QsciScintilla& editor);

// The position of (line, column), clamped to the line's end, and the virtual space beyond it.
struct TTextPlace {
    long position;
    int virtualSpace;
};
TTextPlace PlaceAt(QsciScintilla& editor, TCaretPlace place);

// Puts the caret, with no selection, at (line, column), in virtual space where the line is
// shorter.
void PlaceCaret(QsciScintilla& editor, TCaretPlace place);

} // namespace orvelin
