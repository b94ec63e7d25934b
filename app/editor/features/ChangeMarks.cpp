#include "app/editor/features/ChangeMarks.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

namespace {
constexpr int kModifiedMask = 1 << TChangeMarks::kModifiedMarker;
} // namespace

TChangeMarks::TChangeMarks(QsciScintilla* editor) : QObject(editor), editor_(editor) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &TChangeMarks::Flush);
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int, int, int, int, int,
                   int) { OnModified(position, type, text, length); });
}

void TChangeMarks::OnModified(int position, int type, const char* /*text*/, int /*length*/) {
    if (!(type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE)))
        return;
    // The previous edit is complete by now.
    Flush();
    pending_ = true;
    firstLine_ =
        static_cast<int>(editor_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
    linesBefore_ = static_cast<int>(editor_->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    flushTimer_.start();
}

void TChangeMarks::Flush() {
    if (!pending_) return;
    pending_ = false;
    flushTimer_.stop();
    const int lines = static_cast<int>(editor_->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    // An insertion touched its first line and every line it added; a deletion only the line
    // it joined into.
    const int last = std::min(lines - 1, firstLine_ + std::max(0, lines - linesBefore_));
    for (int line = firstLine_; line <= last; ++line) {
        editor_->SendScintilla(QsciScintillaBase::SCI_MARKERDELETE, line, kSavedMarker);
        if (!(editor_->SendScintilla(QsciScintillaBase::SCI_MARKERGET, line) & kModifiedMask))
            editor_->SendScintilla(QsciScintillaBase::SCI_MARKERADD, line, kModifiedMarker);
    }
}

bool TChangeMarks::IsModified(int line) {
    Flush();
    return editor_->SendScintilla(QsciScintillaBase::SCI_MARKERGET, line) & kModifiedMask;
}

bool TChangeMarks::IsSaved(int line) {
    Flush();
    return editor_->SendScintilla(QsciScintillaBase::SCI_MARKERGET, line) & (1 << kSavedMarker);
}

void TChangeMarks::MarkSaved() {
    Flush();
    for (long line = editor_->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0, kModifiedMask);
         line >= 0; line = editor_->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, line + 1,
                                                  kModifiedMask)) {
        if (!(editor_->SendScintilla(QsciScintillaBase::SCI_MARKERGET, line) & (1 << kSavedMarker)))
            editor_->SendScintilla(QsciScintillaBase::SCI_MARKERADD, line, kSavedMarker);
    }
}

void TChangeMarks::Reset() {
    pending_ = false;
    flushTimer_.stop();
    editor_->SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, kModifiedMarker);
    editor_->SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, kSavedMarker);
}

} // namespace orvelin
