#include "app/editor/SynEditLines.h"

#include "app/editor/Scintilla.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/features/ChangeMarks.h"

namespace orvelin {

std::size_t TSynEditLines::Count() const {
    if (editor_.HasNoLines()) return 0;
    return static_cast<std::size_t>(TScintilla(editor_).Call(TSci::SCI_GETLINECOUNT));
}

std::string_view TSynEditLines::Text() const {
    // The control holds the lines so: broken at CR LF, LF and CR, a break at the end followed
    // by one more, empty, line.
    return editor_.Bytes();
}

void TSynEditLines::Clear() {
    editor_.ClearAll();
}

void TSynEditLines::ReserveFor(std::size_t bytes) {
    editor_.ReserveBytes(bytes);
}

void TSynEditLines::AppendLines(std::string_view lines) {
    // All lines in one call (after the LF that ends the editor's last line, if it has one): the
    // control takes one big text far faster than many lines.
    if (!editor_.HasNoLines()) editor_.AppendBytes("\n", true);
    editor_.AppendBytes(lines, true);
}

void TSynEditLines::MarkSaved() {
    editor_.Feature<TChangeMarks>().MarkSaved();
}

} // namespace orvelin
