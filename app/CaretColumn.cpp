/*
 * Converts between the caret's byte position and a line and column, leaving the tab arithmetic to
 * Scintilla. Reading adds the main selection's virtual space to the column; placing goes the other
 * way, through a position in the text and a remainder.
 */
#include "CaretColumn.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

using B = QsciScintillaBase;

TCaretPlace CaretPlace(QsciScintilla& e) {
    const long pos = e.SendScintilla(B::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(e.SendScintilla(B::SCI_LINEFROMPOSITION, pos));
    const long main = e.SendScintilla(B::SCI_GETMAINSELECTION);
    const int virt = static_cast<int>(e.SendScintilla(B::SCI_GETSELECTIONNCARETVIRTUALSPACE, main));
    return {line, static_cast<int>(e.SendScintilla(B::SCI_GETCOLUMN, pos)) + virt};
}

TTextPlace PlaceAt(QsciScintilla& e, TCaretPlace place) {
    const long pos = e.SendScintilla(B::SCI_FINDCOLUMN, place.line, place.column);
    const int reached = static_cast<int>(e.SendScintilla(B::SCI_GETCOLUMN, pos));
    // On a line five columns long, column 8 reaches 5 and leaves 3 columns of virtual space.
    return {pos, place.column > reached ? place.column - reached : 0};
}

void PlaceCaret(QsciScintilla& e, TCaretPlace place) {
    const TTextPlace at = PlaceAt(e, place);
    e.SendScintilla(B::SCI_GOTOPOS, at.position);
    if (at.virtualSpace > 0) {
        // GOTOPOS leaves one selection, number 0. Its caret and anchor need the same virtual
        // space, or the columns between them would be selected.
        e.SendScintilla(B::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, at.virtualSpace);
        e.SendScintilla(B::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, at.virtualSpace);
    }
}

} // namespace orvelin
