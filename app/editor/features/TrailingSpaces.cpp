/*
 * Notes the line of each coming insertion or deletion and, once a selection update finds the caret
 * on another line, queues a trim for the event loop. The trim checks the caret again and drops the
 * note before it edits.
 */
#include "app/editor/features/TrailingSpaces.h"

#include <Qsci/qsciscintilla.h>

#include <QTimer>

namespace orvelin {

TTrailingSpaces::TTrailingSpaces(QsciScintilla& editor) : TEditorFeature(editor) {}

int TTrailingSpaces::ModEventMask() const {
    return TSci::SC_MOD_BEFOREINSERT | TSci::SC_MOD_BEFOREDELETE;
}

void TTrailingSpaces::OnModified(const TModification& modification) {
    // The trim's own deletion is reported here too and would mark the line as edited again.
    if (trimming_) return;
    editedLine_ = static_cast<int>(Sci().Call(TSci::SCI_LINEFROMPOSITION, modification.position));
}

void TTrailingSpaces::OnUpdateUi(int updated) {
    if (editedLine_ < 0 || !(updated & TSci::SC_UPDATE_SELECTION)) return;
    const TSciPos caretLine =
        Sci().Call(TSci::SCI_LINEFROMPOSITION, Sci().Call(TSci::SCI_GETCURRENTPOS));
    if (caretLine == editedLine_) return;
    // The control may be painting: change the text once it is done.
    QTimer::singleShot(0, this, &TTrailingSpaces::TrimLeftLine);
}

void TTrailingSpaces::TrimLeftLine() {
    const int line = editedLine_;
    if (line < 0 || line >= Sci().Call(TSci::SCI_GETLINECOUNT)) return;
    const TSciPos caretLine =
        Sci().Call(TSci::SCI_LINEFROMPOSITION, Sci().Call(TSci::SCI_GETCURRENTPOS));
    if (caretLine == line) return; // came back meanwhile
    // Several trims may be queued; the later ones now return at once.
    editedLine_ = -1;
    const TSciPos start = Sci().Call(TSci::SCI_POSITIONFROMLINE, line);
    const TSciPos end = Sci().Call(TSci::SCI_GETLINEENDPOSITION, line);
    // A tab stops the scan, so spaces before it stay.
    TSciPos keep = end;
    while (keep > start && Sci().Call(TSci::SCI_GETCHARAT, keep - 1) == ' ') --keep;
    if (keep == end) return;
    trimming_ = true;
    Sci().Call(TSci::SCI_SETTARGETRANGE, keep, end);
    Sci().CallText(TSci::SCI_REPLACETARGET, 0, "");
    trimming_ = false;
}

} // namespace orvelin
