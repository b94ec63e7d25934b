// What the document commands need of the editor: its lines, read all at once, cleared,
// appended to, and marked saved.
#pragma once

#include "document/LineList.h"

#include <cstddef>
#include <string_view>

namespace orvelin {

class TEditorLines {
public:
    virtual ~TEditorLines() = default;

    // The number of lines. 0 only for an editor that holds no line at all (at start, after
    // New, after opening an empty file); an editor showing one empty line holds 1.
    virtual std::size_t Count() const = 0;

    // All lines at once, without a copy: each line but the last followed by its break (CR LF,
    // LF or CR), valid until the lines change. Empty for no lines, and for one empty line.
    virtual std::string_view Text() const = 0;

    // Removes every line. The undo and redo history go, the caret goes to line 1, column 1.
    virtual void Clear() = 0;

    // Makes room for `bytes` more bytes of lines and breaks, so that appending them in several
    // calls moves no text that is already there. Only a hint.
    virtual void ReserveFor(std::size_t /*bytes*/) {}

    // Appends one or more lines at the end, as they are, in one go: `lines` holds them one LF
    // apart (an empty view is one empty line), the form the control takes them in. After lines
    // already there they start a line of their own. They carry no change marks and cannot be
    // undone.
    virtual void AppendLines(std::string_view lines) = 0;

    // Marks every line marked as modified as saved too: the lines are in a file now.
    virtual void MarkSaved() = 0;
};

// Calls visit(line) for every line of the editor from the first to the last, each a view into
// Text() without its break: the text cut at CR LF, LF and CR as the control cuts it, with one
// more, empty, line after a break at the end. Nothing for no lines.
template <class Visit> void VisitEditorLines(const TEditorLines& editor, Visit&& visit) {
    if (editor.Count() == 0) return;
    bool broken = true; // nothing yet, or the last line ended by a break: one more follows
    ForEachLine(editor.Text(), [&](std::string_view line, TLineBreak brk) {
        visit(line);
        broken = brk != TLineBreak::None;
    });
    if (broken) visit(std::string_view());
}

} // namespace orvelin
