// The code editor control. The document is bytes: it is read and written only through
// Scintilla's byte interface, never as QString, so that every byte of a line survives.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <string_view>

namespace orvelin {

class TChangeMarks;

class TSynEdit : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSynEdit(QWidget* parent = nullptr);

    // True while the editor holds no line at all: at start and after ClearAll(), until text
    // is put in or typed. An empty editor that was typed in holds one empty line.
    bool HasNoLines() const { return noLines_; }

    // Removes every line and every change mark. Drops the undo and redo history and puts the
    // caret at line 1, column 1 with the view at the top.
    void ClearAll();

    // Appends bytes at the end as they are: no change marks, nothing to undo. `hasLines`
    // ends the "no lines" state even when `bytes` is empty (one empty line put in).
    void AppendBytes(std::string_view bytes, bool hasLines);

    // The whole document as bytes, lines separated by their breaks. Valid until the next
    // change.
    std::string_view Bytes();

    TChangeMarks& Marks() { return *marks_; }

private:
    // Runs `change` with no modification notifications and no undo recording.
    template <typename F> void Silently(F&& change);

    TChangeMarks* marks_;
    bool noLines_ = true;
};

} // namespace orvelin
