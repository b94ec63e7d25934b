// One line of the editor read from the control, with its character cells.
#pragma once

#include "app/editor/Scintilla.h"
#include "app/editor/TextCells.h"

#include <optional>
#include <string>

namespace orvelin {

// The bytes of line `line` (from 0) without its break, however long.
std::string LineBytes(QsciScintillaBase& editor, TSciLine line);

class TEditorLine {
public:
    // Line `line` (from 0). A line longer than TLineCells::kMaxAnalysedLine is not read:
    // Cells() is then empty, and callers step by the control's own characters, as it does.
    TEditorLine(QsciScintillaBase& editor, TSciLine line);
    TEditorLine(const TEditorLine&) = delete;
    TEditorLine& operator=(const TEditorLine&) = delete;

    TSciPos Start() const { return start_; }
    TSciPos End() const { return end_; }
    // The line's bytes without its break.
    std::string_view Bytes() const { return bytes_; }
    const TLineCells* Cells() const { return cells_ ? &*cells_ : nullptr; }

private:
    TSciPos start_ = 0;
    TSciPos end_ = 0;
    std::string bytes_;
    std::optional<TLineCells> cells_;
};

} // namespace orvelin
