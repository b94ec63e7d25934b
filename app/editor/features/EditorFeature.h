// What every feature of the editor is: one behaviour attached to the control when it is made.
// The editor holds its features in one list. It resets them all when it drops its lines, asks
// the control for the edit notifications they declare (their union, and no more) and hands each
// feature those it asked for, and passes every update of the view on to all of them, in the
// order of the list.
#pragma once

#include "app/editor/Scintilla.h"

#include <QObject>

class QsciScintilla;

namespace orvelin {

// One edit notification (SCN_MODIFIED), as far as features read it.
struct TModification {
    int position;
    int type; // SC_MOD_* and SC_PERFORMED_* flags
    const char* text;
    int length;
    int linesAdded;
};

class TEditorFeature : public QObject {
    Q_OBJECT
public:
    // Attaches the feature to `editor`, which owns it from then on.
    explicit TEditorFeature(QsciScintilla& editor);

    // The editor dropped all its lines: whatever the feature kept about them goes.
    virtual void Reset() {}

    // The SC_MOD_* edit notifications the feature needs, 0 for none. Ask for as few as will do:
    // the control's accessibility code answers every notification of inserted or deleted text
    // by counting the characters from the start of the text (640 ms a keystroke at the end of
    // 100 MB); the "before" notifications (SC_MOD_BEFOREINSERT, SC_MOD_BEFOREDELETE) are free
    // of that.
    virtual int ModEventMask() const { return 0; }
    // A notification of a kind ModEventMask() asked for.
    virtual void OnModified(const TModification& /*modification*/) {}

    // The control's styles were set anew, as setting a highlighter does: the feature sets those
    // it owns again.
    virtual void OnStylesReset() {}

    // The view was updated (SCN_UPDATEUI); `updated` holds SC_UPDATE_* flags.
    virtual void OnUpdateUi(int /*updated*/) {}

protected:
    // The control's messages.
    TScintilla Sci() const;

    QsciScintilla& editor_;
};

} // namespace orvelin
