// The code editor control. The document is bytes: it is read and written only through
// Scintilla's byte interface, never as QString, so that every byte of a line survives.
#pragma once

#include <Qsci/qsciscintilla.h>

namespace orvelin {

class TSynEdit : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSynEdit(QWidget* parent = nullptr);

    // Removes every line. Drops the undo and redo history and puts the caret at line 1,
    // column 1.
    void ClearAll();
};

} // namespace orvelin
