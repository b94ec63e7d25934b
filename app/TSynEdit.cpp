#include "TSynEdit.h"

namespace orvelin {

TSynEdit::TSynEdit(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
}

void TSynEdit::ClearAll() {
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
}

} // namespace orvelin
