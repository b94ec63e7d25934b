/*
 * Maps byte positions to grid columns and back, for reading and for placing the caret. The cells
 * of the line, read through TEditorLine, decide the columns; where Cells() gives null, Scintilla's
 * own column messages are used in both directions, so that the two agree on such a line. Virtual
 * space is kept apart from the position, since no bytes stand there.
 */
#include "app/editor/CaretColumn.h"

#include "app/editor/EditorLine.h"
#include "app/editor/Scintilla.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

int ColumnOf(QsciScintilla& e, TSciPos pos) {
    const TSciLine line = TScintilla(e).Call(TSci::SCI_LINEFROMPOSITION, pos);
    const TEditorLine text(e, line);
    // A line too long to read is counted by the control, a character a column.
    if (!text.Cells()) return static_cast<int>(TScintilla(e).Call(TSci::SCI_GETCOLUMN, pos));
    // Only the bytes before the position are measured, so a position at the line's start gives
    // column 0.
    return ColumnAfter(text.Bytes().substr(0, static_cast<std::size_t>(pos - text.Start())));
}

TCaretPlace CaretPlace(QsciScintilla& e) {
    const TSciPos pos = TScintilla(e).Call(TSci::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(TScintilla(e).Call(TSci::SCI_LINEFROMPOSITION, pos));
    const TSciPos main = TScintilla(e).Call(TSci::SCI_GETMAINSELECTION);
    const int virt =
        static_cast<int>(TScintilla(e).Call(TSci::SCI_GETSELECTIONNCARETVIRTUALSPACE, main));
    // ColumnOf stops at the text's end; the main selection's virtual space carries the count on
    // from there.
    return {line, ColumnOf(e, pos) + virt};
}

TTextPlace PlaceAt(QsciScintilla& e, TCaretPlace place) {
    const TEditorLine text(e, place.line);
    TSciPos pos;
    int reached;
    if (const TLineCells* cells = text.Cells()) {
        const TLineCells::TPlace at = cells->AtColumn(place.column);
        // The offset counts from the line's start, while the control wants a position in the
        // document.
        pos = text.Start() + static_cast<TSciPos>(at.offset);
        reached = at.column;
    } else {
        pos = TScintilla(e).Call(TSci::SCI_FINDCOLUMN, place.line, place.column);
        reached = static_cast<int>(TScintilla(e).Call(TSci::SCI_GETCOLUMN, pos));
    }
    // Virtual space only past the end: a column inside a tab or a wide cell stands before it.
    const bool pastEnd = pos == text.End() && place.column > reached;
    // On a line of 5 columns, column 8 gives its end and 3. If a tab fills columns 0 to 7, column
    // 5 gives the position before the tab and 0.
    return {pos, pastEnd ? place.column - reached : 0};
}

void PlaceCaret(QsciScintilla& e, TCaretPlace place) {
    const TTextPlace at = PlaceAt(e, place);
    TScintilla(e).Call(TSci::SCI_GOTOPOS, at.position);
    if (at.virtualSpace > 0) {
        // Caret and anchor move out together, so the selection stays empty.
        TScintilla(e).Call(TSci::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, at.virtualSpace);
        TScintilla(e).Call(TSci::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, at.virtualSpace);
    }
}

} // namespace orvelin
