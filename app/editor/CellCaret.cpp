/*
 * Moves positions that fall inside a character cell to one of its edges, and finds the Thai word
 * ends that lie within a longer run. The functions work on a single line: they turn the document
 * position into an offset from the line's start, ask its cells, and add the start again. Cells()
 * may be null, and each caller then has an answer that needs no cells. KeepSelectionOnCells
 * applies the snapping to the control's selection; the others only compute positions.
 */
#include "app/editor/CellCaret.h"

#include "app/editor/EditorLine.h"
#include "app/editor/Scintilla.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>

namespace orvelin {

namespace {

bool IsAscii(QsciScintillaBase& e, TSciPos position) {
    // The mask tests the top bit, so it works whether the control returns the byte signed or
    // unsigned. At the document's end the control returns 0, which counts as ASCII.
    return (TScintilla(e).Call(TSci::SCI_GETCHARAT, position) & 0x80) == 0;
}

TSciPos LineOf(QsciScintillaBase& e, TSciPos position) {
    return TScintilla(e).Call(TSci::SCI_LINEFROMPOSITION, position);
}

} // namespace

TSciPos SnapToCell(QsciScintillaBase& e, TSciPos position, TSnap snap) {
    // Between two ASCII characters there is always a boundary: no need to read the line.
    if (position <= 0 || (IsAscii(e, position) && IsAscii(e, position - 1))) return position;
    const TEditorLine line(e, LineOf(e, position));
    const TLineCells* cells = line.Cells();
    // Without cells there is no boundary to move to, so the position stays.
    if (!cells) return position;
    const auto offset = static_cast<std::size_t>(position - line.Start());
    if (cells->IsBoundary(offset)) return position;
    const std::size_t start = cells->Floor(offset);
    const std::size_t end = cells->Ceil(offset);
    std::size_t to = end;
    if (snap == TSnap::Backward) {
        to = start;
    } else if (snap == TSnap::Nearest) {
        const std::string_view bytes = line.Bytes();
        const int left = ColumnAfter(bytes.substr(start, offset - start));
        const int right = ColumnAfter(bytes.substr(offset, end - offset));
        // Widths before and after the position decide. Between a base and its mark, left is 1 and
        // right is 0: the caret already appears after the cell, so it goes to the end. With 1 and
        // 1 the tie goes to the start.
        to = right == 0 || right < left ? end : start;
    }
    return line.Start() + static_cast<TSciPos>(to);
}

bool KeepSelectionOnCells(QsciScintillaBase& e, TSnap caretSnap) {
    bool moved = false;
    // A corner in virtual space stands beyond the text, inside no cell, and is left alone.
    if (TScintilla(e).Call(TSci::SCI_GETSELECTIONMODE) == TSci::SC_SEL_RECTANGLE) {
        // The corners first: moving one lays the rows out again.
        if (TScintilla(e).Call(TSci::SCI_GETRECTANGULARSELECTIONCARETVIRTUALSPACE) == 0) {
            const TSciPos caret = TScintilla(e).Call(TSci::SCI_GETRECTANGULARSELECTIONCARET);
            const TSciPos to = SnapToCell(e, caret, caretSnap);
            if (to != caret) {
                TScintilla(e).Call(TSci::SCI_SETRECTANGULARSELECTIONCARET, to);
                moved = true;
            }
        }
        if (TScintilla(e).Call(TSci::SCI_GETRECTANGULARSELECTIONANCHORVIRTUALSPACE) == 0) {
            const TSciPos anchor = TScintilla(e).Call(TSci::SCI_GETRECTANGULARSELECTIONANCHOR);
            const TSciPos to = SnapToCell(e, anchor, TSnap::Nearest);
            if (to != anchor) {
                TScintilla(e).Call(TSci::SCI_SETRECTANGULARSELECTIONANCHOR, to);
                moved = true;
            }
        }
        caretSnap = TSnap::Nearest; // each row's two edges are columns of the rectangle
    }
    // Read after the corners have moved, since the number of ranges and their ends may have
    // changed with them.
    const TSciPos ranges = TScintilla(e).Call(TSci::SCI_GETSELECTIONS);
    for (TSciPos n = 0; n < ranges; ++n) {
        const TSciPos caret = TScintilla(e).Call(TSci::SCI_GETSELECTIONNCARET, n);
        const TSciPos anchor = TScintilla(e).Call(TSci::SCI_GETSELECTIONNANCHOR, n);
        const bool caretVirtual =
            TScintilla(e).Call(TSci::SCI_GETSELECTIONNCARETVIRTUALSPACE, n) > 0;
        const bool anchorVirtual =
            TScintilla(e).Call(TSci::SCI_GETSELECTIONNANCHORVIRTUALSPACE, n) > 0;
        const TSciPos newCaret = caretVirtual ? caret : SnapToCell(e, caret, caretSnap);
        // An empty selection stays empty.
        const TSciPos newAnchor = anchorVirtual     ? anchor
                                  : anchor == caret ? newCaret
                                                    : SnapToCell(e, anchor, TSnap::Nearest);
        // Only ends that changed are written, so a selection already on boundaries is not touched
        // and the result is false.
        if (newCaret != caret) TScintilla(e).Call(TSci::SCI_SETSELECTIONNCARET, n, newCaret);
        if (newAnchor != anchor) TScintilla(e).Call(TSci::SCI_SETSELECTIONNANCHOR, n, newAnchor);
        moved = moved || newCaret != caret || newAnchor != anchor;
    }
    return moved;
}

TSciPos CellEndAfter(QsciScintillaBase& e, TSciPos position) {
    const TEditorLine line(e, LineOf(e, position));
    // This also covers a position within the line's break, which is past the last cell.
    if (position >= line.End()) return position;
    const TLineCells* cells = line.Cells();
    if (!cells) return TScintilla(e).Call(TSci::SCI_POSITIONAFTER, position);
    return line.Start() +
           static_cast<TSciPos>(cells->CellEnd(static_cast<std::size_t>(position - line.Start())));
}

// Relies on the stops being in ascending order: the first one past `from` is the nearest, and if
// it is not before `to`, no later one is. With stops at 3, 6 and 9, going from 0 to 9 gives 3,
// from 9 to 0 gives 6, and from 3 to 6 gives -1.
TSciPos ThaiWordStopBetween(QsciScintillaBase& e, TSciPos from, TSciPos to) {
    if (from == to) return -1;
    const TEditorLine line(e, LineOf(e, from));
    const TLineCells* cells = line.Cells();
    if (!cells) return -1;
    const std::vector<std::size_t> stops = cells->ThaiWordStops();
    const auto at = [&](std::size_t stop) { return line.Start() + static_cast<TSciPos>(stop); };
    if (to > from) {
        for (const std::size_t stop : stops)
            if (at(stop) > from) return at(stop) < to ? at(stop) : -1;
    } else {
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (at(*it) < from) return at(*it) > to ? at(*it) : -1;
    }
    return -1;
}

// Without cells the range stays as it came. It can only shrink: [0, 9) around 4, with stops at 3
// and 6, becomes [3, 6).
void NarrowToThaiWord(QsciScintillaBase& e, TSciPos at, TSciPos& start, TSciPos& end) {
    const TEditorLine line(e, LineOf(e, at));
    const TLineCells* cells = line.Cells();
    if (!cells) return;
    for (const std::size_t stop : cells->ThaiWordStops()) {
        const TSciPos p = line.Start() + static_cast<TSciPos>(stop);
        // A stop exactly at `at` begins the word that holds the character there, so it moves the
        // start and not the end.
        if (p <= at) start = std::max(start, p);
        if (p > at) {
            end = std::min(end, p);
            // The first stop past `at` is the nearest end; later ones could not narrow the range
            // further.
            break;
        }
    }
}

} // namespace orvelin
