// Change marks: two flags per line, modified and saved, kept as Scintilla markers so that
// they move with their lines.
//
// Every edit of the user (typing, deleting, pasting, undo and redo alike) marks the lines it
// touches modified and clears their saved flag; MarkSaved() flags every modified line saved.
// Lines that code puts in, and removing all lines, carry no marks. Only the "before" insert
// and delete notifications are asked of the control, one per edit and free of its costly
// accessibility work; the lines an edit touched are marked once it is complete.
#pragma once

#include <QObject>
#include <QTimer>

class QsciScintilla;

namespace orvelin {

class TChangeMarks : public QObject {
    Q_OBJECT
public:
    static constexpr int kModifiedMarker = 1;
    static constexpr int kSavedMarker = 2;

    explicit TChangeMarks(QsciScintilla* editor);

    // The notifications this feature needs; the editor asks for no others.
    static constexpr int kEventMask = 0x400 | 0x800; // SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE

    bool IsModified(int line);
    bool IsSaved(int line);

    // Every line flagged modified is flagged saved as well.
    void MarkSaved();

    // Drops every mark and any edit not yet marked.
    void Reset();

    // Marks the lines of the last edit now rather than when the event loop next runs.
    void Flush();

private:
    void OnModified(int position, int type, const char* text, int length);

    QsciScintilla* editor_;
    // The edit seen last, not yet marked: its first line and the line count before it.
    bool pending_ = false;
    int firstLine_ = 0;
    int linesBefore_ = 0;
    QTimer flushTimer_;
};

} // namespace orvelin
