// Trailing spaces of edited lines are trimmed: when the caret leaves a line that was edited,
// the spaces at its end go (as an edit of their own, which undo can take back).
#pragma once

#include "app/editor/features/EditorFeature.h"

namespace orvelin {

class TTrailingSpaces : public TEditorFeature {
    Q_OBJECT
public:
    explicit TTrailingSpaces(QsciScintilla& editor);

    // Forgets the edited line (after all lines were replaced).
    void Reset() override { editedLine_ = -1; }

    int ModEventMask() const override;
    void OnModified(const TModification& modification) override;
    void OnUpdateUi(int updated) override;

private:
    void TrimLeftLine();

    int editedLine_ = -1; // the caret's line when it was last edited
    bool trimming_ = false;
};

} // namespace orvelin
