#include "app/editor/features/CaretLimits.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/CellCaret.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

using B = QsciScintillaBase;

TCaretLimits::TCaretLimits(QsciScintilla& editor) : TEditorFeature(editor) {}

void TCaretLimits::OnUpdateUi(int updated) {
    if (!(updated & B::SC_UPDATE_SELECTION)) return;
    KeepSelectionOnCells(editor_, TSnap::Nearest);
    const TCaretPlace caret = CaretPlace(editor_);
    if (caret.column > kMaxColumn && editor_.SendScintilla(B::SCI_GETSELECTIONEMPTY))
        PlaceCaret(editor_, {caret.line, kMaxColumn});
}

} // namespace orvelin
