/*
 * Qt parenthood makes the editor the owner; Sci() wraps the control on each call.
 */
#include "app/editor/features/EditorFeature.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

TEditorFeature::TEditorFeature(QsciScintilla& editor) : QObject(&editor), editor_(editor) {}

TScintilla TEditorFeature::Sci() const {
    return TScintilla(editor_);
}

} // namespace orvelin
