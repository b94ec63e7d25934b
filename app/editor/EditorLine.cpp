#include "app/editor/EditorLine.h"

#include "app/editor/Scintilla.h"

#include <Qsci/qsciscintillabase.h>

namespace orvelin {

namespace {
// Copied out rather than pointed at: a pointer into the control's buffer would move its gap.
// The range API writes a NUL after the bytes.
std::string Range(QsciScintillaBase& e, TSciPos start, TSciPos end) {
    std::string bytes(static_cast<std::size_t>(end - start) + 1, '\0');
    TScintilla(e).CallRange(TSci::SCI_GETTEXTRANGE, start, end, bytes.data());
    bytes.pop_back();
    return bytes;
}
} // namespace

std::string LineBytes(QsciScintillaBase& e, TSciLine line) {
    return Range(e, TScintilla(e).Call(TSci::SCI_POSITIONFROMLINE, line),
                 TScintilla(e).Call(TSci::SCI_GETLINEENDPOSITION, line));
}

TEditorLine::TEditorLine(QsciScintillaBase& e, TSciLine line) {
    start_ = TScintilla(e).Call(TSci::SCI_POSITIONFROMLINE, line);
    end_ = TScintilla(e).Call(TSci::SCI_GETLINEENDPOSITION, line);
    if (start_ < 0 || end_ < start_) {
        start_ = end_ = 0;
        return;
    }
    if (static_cast<std::size_t>(end_ - start_) > TLineCells::kMaxAnalysedLine) return;
    bytes_ = Range(e, start_, end_);
    cells_.emplace(bytes_);
}

} // namespace orvelin
