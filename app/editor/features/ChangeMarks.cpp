/*
 * Marks edited lines in two steps. OnModified notes where an edit starts and how many lines there
 * are before it; Flush compares that with the count afterwards and sets the markers. The queries
 * and MarkSaved flush first, so they never miss an edit still waiting for the timer.
 */
#include "app/editor/features/ChangeMarks.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace orvelin {

TChangeMarks::TChangeMarks(QsciScintilla& editor) : TEditorFeature(editor) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &TChangeMarks::Flush);
}

int TChangeMarks::ModEventMask() const {
    return TSci::SC_MOD_BEFOREINSERT | TSci::SC_MOD_BEFOREDELETE;
}

void TChangeMarks::OnModified(const TModification& modification) {
    // The previous edit is complete by now.
    Flush();
    pending_ = true;
    // Both values are read before the text changes, so they describe the old text.
    firstLine_ = static_cast<int>(Sci().Call(TSci::SCI_LINEFROMPOSITION, modification.position));
    linesBefore_ = static_cast<int>(Sci().Call(TSci::SCI_GETLINECOUNT));
    flushTimer_.start();
}

void TChangeMarks::Flush() {
    if (!pending_) return;
    pending_ = false;
    flushTimer_.stop();
    const int lines = static_cast<int>(Sci().Call(TSci::SCI_GETLINECOUNT));
    // An insertion touched its first line and every line it added; a deletion only the line
    // it joined into.
    const int last = std::min(lines - 1, firstLine_ + std::max(0, lines - linesBefore_));
    for (int line = firstLine_; line <= last; ++line) {
        Sci().Call(TSci::SCI_MARKERDELETE, line, kSavedMarker);
        // A line can hold the same marker twice, and SCI_MARKERDELETE takes off one copy at a
        // time.
        if (!(Sci().Call(TSci::SCI_MARKERGET, line) & MarkerBit(kModifiedMarker)))
            Sci().Call(TSci::SCI_MARKERADD, line, kModifiedMarker);
    }
}

bool TChangeMarks::IsModified(int line) {
    Flush();
    return Sci().Call(TSci::SCI_MARKERGET, line) & MarkerBit(kModifiedMarker);
}

bool TChangeMarks::IsSaved(int line) {
    Flush();
    return Sci().Call(TSci::SCI_MARKERGET, line) & MarkerBit(kSavedMarker);
}

void TChangeMarks::MarkSaved() {
    Flush();
    const int modified = MarkerBit(kModifiedMarker);
    for (TSciLine line = Sci().Call(TSci::SCI_MARKERNEXT, 0, modified); line >= 0;
         line = Sci().Call(TSci::SCI_MARKERNEXT, line + 1, modified)) {
        if (!(Sci().Call(TSci::SCI_MARKERGET, line) & MarkerBit(kSavedMarker)))
            Sci().Call(TSci::SCI_MARKERADD, line, kSavedMarker);
    }
}

void TChangeMarks::Reset() {
    // An edit left pending would mark lines of whatever text comes next.
    pending_ = false;
    flushTimer_.stop();
    Sci().Call(TSci::SCI_MARKERDELETEALL, kModifiedMarker);
    Sci().Call(TSci::SCI_MARKERDELETEALL, kSavedMarker);
}

} // namespace orvelin
