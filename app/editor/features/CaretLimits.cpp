/*
 * Snaps a changed selection to cells, then holds a lone caret to the column limit.
 */
#include "app/editor/features/CaretLimits.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/CellCaret.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

TCaretLimits::TCaretLimits(QsciScintilla& editor) : TEditorFeature(editor) {}

void TCaretLimits::OnUpdateUi(int updated) {
    if (!(updated & TSci::SC_UPDATE_SELECTION)) return;
    KeepSelectionOnCells(editor_, TSnap::Nearest);
    const TCaretPlace caret = CaretPlace(editor_);
    // Read after the snap: column 1024 stays, 1025 goes back to 1024 on its line.
    if (caret.column > kMaxColumn && Sci().Call(TSci::SCI_GETSELECTIONEMPTY))
        PlaceCaret(editor_, {caret.line, kMaxColumn});
}

} // namespace orvelin
