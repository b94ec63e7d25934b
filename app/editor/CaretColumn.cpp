#include "app/editor/CaretColumn.h"

#include "app/editor/EditorLine.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

using B = QsciScintillaBase;

int ColumnOf(QsciScintilla& e, long pos) {
    const long line = e.SendScintilla(B::SCI_LINEFROMPOSITION, pos);
    const TEditorLine text(e, line);
    // A line too long to read is counted by the control, a character a column.
    if (!text.Cells()) return static_cast<int>(e.SendScintilla(B::SCI_GETCOLUMN, pos));
    return ColumnAfter(text.Bytes().substr(0, static_cast<std::size_t>(pos - text.Start())));
}

TCaretPlace CaretPlace(QsciScintilla& e) {
    const long pos = e.SendScintilla(B::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(e.SendScintilla(B::SCI_LINEFROMPOSITION, pos));
    const long main = e.SendScintilla(B::SCI_GETMAINSELECTION);
    const int virt = static_cast<int>(e.SendScintilla(B::SCI_GETSELECTIONNCARETVIRTUALSPACE, main));
    return {line, ColumnOf(e, pos) + virt};
}

TTextPlace PlaceAt(QsciScintilla& e, TCaretPlace place) {
    const TEditorLine text(e, place.line);
    long pos;
    int reached;
    if (const TLineCells* cells = text.Cells()) {
        const TLineCells::TPlace at = cells->AtColumn(place.column);
        pos = text.Start() + static_cast<long>(at.offset);
        reached = at.column;
    } else {
        pos = e.SendScintilla(B::SCI_FINDCOLUMN, place.line, place.column);
        reached = static_cast<int>(e.SendScintilla(B::SCI_GETCOLUMN, pos));
    }
    // Virtual space only past the end: a column inside a tab or a wide cell stands before it.
    const bool pastEnd = pos == text.End() && place.column > reached;
    return {pos, pastEnd ? place.column - reached : 0};
}

void PlaceCaret(QsciScintilla& e, TCaretPlace place) {
    const TTextPlace at = PlaceAt(e, place);
    e.SendScintilla(B::SCI_GOTOPOS, at.position);
    if (at.virtualSpace > 0) {
        e.SendScintilla(B::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, at.virtualSpace);
        e.SendScintilla(B::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, at.virtualSpace);
    }
}

} // namespace orvelin
