#include "app/editor/features/ChangeMarks.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace orvelin {

using B = QsciScintillaBase;

TChangeMarks::TChangeMarks(QsciScintilla& editor) : TEditorFeature(editor) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &TChangeMarks::Flush);
}

int TChangeMarks::ModEventMask() const {
    return B::SC_MOD_BEFOREINSERT | B::SC_MOD_BEFOREDELETE;
}

void TChangeMarks::OnModified(const TModification& modification) {
    // The previous edit is complete by now.
    Flush();
    pending_ = true;
    firstLine_ =
        static_cast<int>(editor_.SendScintilla(B::SCI_LINEFROMPOSITION, modification.position));
    linesBefore_ = static_cast<int>(editor_.SendScintilla(B::SCI_GETLINECOUNT));
    flushTimer_.start();
}

void TChangeMarks::Flush() {
    if (!pending_) return;
    pending_ = false;
    flushTimer_.stop();
    const int lines = static_cast<int>(editor_.SendScintilla(B::SCI_GETLINECOUNT));
    // An insertion touched its first line and every line it added; a deletion only the line
    // it joined into.
    const int last = std::min(lines - 1, firstLine_ + std::max(0, lines - linesBefore_));
    for (int line = firstLine_; line <= last; ++line) {
        editor_.SendScintilla(B::SCI_MARKERDELETE, line, kSavedMarker);
        if (!(editor_.SendScintilla(B::SCI_MARKERGET, line) & MarkerBit(kModifiedMarker)))
            editor_.SendScintilla(B::SCI_MARKERADD, line, kModifiedMarker);
    }
}

bool TChangeMarks::IsModified(int line) {
    Flush();
    return editor_.SendScintilla(B::SCI_MARKERGET, line) & MarkerBit(kModifiedMarker);
}

bool TChangeMarks::IsSaved(int line) {
    Flush();
    return editor_.SendScintilla(B::SCI_MARKERGET, line) & MarkerBit(kSavedMarker);
}

void TChangeMarks::MarkSaved() {
    Flush();
    const int modified = MarkerBit(kModifiedMarker);
    for (long line = editor_.SendScintilla(B::SCI_MARKERNEXT, 0, modified); line >= 0;
         line = editor_.SendScintilla(B::SCI_MARKERNEXT, line + 1, modified)) {
        if (!(editor_.SendScintilla(B::SCI_MARKERGET, line) & MarkerBit(kSavedMarker)))
            editor_.SendScintilla(B::SCI_MARKERADD, line, kSavedMarker);
    }
}

void TChangeMarks::Reset() {
    pending_ = false;
    flushTimer_.stop();
    editor_.SendScintilla(B::SCI_MARKERDELETEALL, kModifiedMarker);
    editor_.SendScintilla(B::SCI_MARKERDELETEALL, kSavedMarker);
}

} // namespace orvelin
