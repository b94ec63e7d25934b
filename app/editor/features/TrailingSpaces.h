// Trailing spaces of edited lines are trimmed: when the caret leaves a line that was edited,
// the spaces at its end go (as an edit of their own, which undo can take back).
#pragma once

#include <QObject>

class QsciScintilla;

namespace orvelin {

class TTrailingSpaces : public QObject {
    Q_OBJECT
public:
    explicit TTrailingSpaces(QsciScintilla& editor);

    // Forgets the edited line (after all lines were replaced).
    void Reset() { editedLine_ = -1; }

private:
    void TrimLeftLine();

    QsciScintilla& editor_;
    int editedLine_ = -1; // the caret's line when it was last edited
    bool trimming_ = false;
};

} // namespace orvelin
