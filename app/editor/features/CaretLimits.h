// Where the caret may rest: whatever moved it, it ends between character cells; and it goes
// past the end of a line up to column 1024, no further. Commands, typing and the mouse
// keep the caret on cells as they run; this catches the rest before the caret is drawn.
#pragma once

#include "app/editor/features/EditorFeature.h"

namespace orvelin {

// The farthest column the caret goes to past the end of a line, counted from 0 as TCaretPlace
// counts.
constexpr int kMaxColumn = 1024;

class TCaretLimits : public TEditorFeature {
    Q_OBJECT
public:
    explicit TCaretLimits(QsciScintilla& editor);

    void OnUpdateUi(int updated) override;
};

} // namespace orvelin
