#include "app/editor/features/TrailingSpaces.h"

#include <Qsci/qsciscintilla.h>

#include <QTimer>

namespace orvelin {

using B = QsciScintillaBase;

TTrailingSpaces::TTrailingSpaces(QsciScintilla& editor) : TEditorFeature(editor) {}

int TTrailingSpaces::ModEventMask() const {
    return B::SC_MOD_BEFOREINSERT | B::SC_MOD_BEFOREDELETE;
}

void TTrailingSpaces::OnModified(const TModification& modification) {
    if (trimming_) return;
    editedLine_ =
        static_cast<int>(editor_.SendScintilla(B::SCI_LINEFROMPOSITION, modification.position));
}

void TTrailingSpaces::OnUpdateUi(int updated) {
    if (editedLine_ < 0 || !(updated & B::SC_UPDATE_SELECTION)) return;
    const long caretLine =
        editor_.SendScintilla(B::SCI_LINEFROMPOSITION, editor_.SendScintilla(B::SCI_GETCURRENTPOS));
    if (caretLine == editedLine_) return;
    // The control may be painting: change the text once it is done.
    QTimer::singleShot(0, this, &TTrailingSpaces::TrimLeftLine);
}

void TTrailingSpaces::TrimLeftLine() {
    const int line = editedLine_;
    if (line < 0 || line >= editor_.SendScintilla(B::SCI_GETLINECOUNT)) return;
    const long caretLine =
        editor_.SendScintilla(B::SCI_LINEFROMPOSITION, editor_.SendScintilla(B::SCI_GETCURRENTPOS));
    if (caretLine == line) return; // came back meanwhile
    editedLine_ = -1;
    const long start = editor_.SendScintilla(B::SCI_POSITIONFROMLINE, line);
    const long end = editor_.SendScintilla(B::SCI_GETLINEENDPOSITION, line);
    long keep = end;
    while (keep > start && editor_.SendScintilla(B::SCI_GETCHARAT, keep - 1) == ' ') --keep;
    if (keep == end) return;
    trimming_ = true;
    editor_.SendScintilla(B::SCI_SETTARGETRANGE, keep, end);
    editor_.SendScintilla(B::SCI_REPLACETARGET, 0UL, "");
    trimming_ = false;
}

} // namespace orvelin
