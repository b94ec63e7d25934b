// Change marks: two flags per line, modified and saved, kept as Scintilla markers
// (kModifiedMarker and kSavedMarker) so that they move with their lines.
//
// Every edit of the user (typing, deleting, pasting, undo and redo alike) marks the lines it
// touches modified and clears their saved flag; MarkSaved() flags every modified line saved.
// Lines that code puts in, and removing all lines, carry no marks. Only the "before" insert
// and delete notifications are asked of the control, one per edit and free of its costly
// accessibility work; the lines an edit touched are marked once it is complete.
#pragma once

#include "app/editor/features/EditorFeature.h"
#include "app/editor/features/Markers.h"

#include <QTimer>

namespace orvelin {

class TChangeMarks : public TEditorFeature {
    Q_OBJECT
public:
    explicit TChangeMarks(QsciScintilla& editor);

    bool IsModified(int line);
    bool IsSaved(int line);

    // Every line flagged modified is flagged saved as well.
    void MarkSaved();

    // Drops every mark and any edit not yet marked.
    void Reset() override;

    // Marks the lines of the last edit now rather than when the event loop next runs.
    void Flush();

    int ModEventMask() const override;
    void OnModified(const TModification& modification) override;

private:
    // The edit seen last, not yet marked: its first line and the line count before it.
    bool pending_ = false;
    int firstLine_ = 0;
    int linesBefore_ = 0;
    QTimer flushTimer_;
};

} // namespace orvelin
