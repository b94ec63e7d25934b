#include "app/editor/SynEditLines.h"

#include "app/editor/features/ChangeMarks.h"
#include "app/editor/TSynEdit.h"
#include "document/LineList.h"

namespace orvelin {

std::size_t TSynEditLines::Count() const {
    if (editor_.HasNoLines()) return 0;
    return static_cast<std::size_t>(editor_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
}

std::string TSynEditLines::Line(std::size_t i) const {
    const auto line = static_cast<unsigned long>(i);
    const long start = editor_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long end = editor_.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    if (start < 0 || end <= start) return {};
    const auto* bytes = reinterpret_cast<const char*>(
        editor_.SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, start, end - start));
    return {bytes, static_cast<std::size_t>(end - start)};
}

std::size_t TSynEditLines::TextSize() const {
    return static_cast<std::size_t>(editor_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH)) + 1;
}

void TSynEditLines::VisitLines(const std::function<void(std::string_view)>& visit) const {
    if (editor_.HasNoLines()) return;
    // The whole text at once; the control breaks lines at CR LF, LF and CR, and a break at the
    // end is followed by one more, empty, line.
    const std::string_view text = editor_.Bytes();
    TLineBreak last = TLineBreak::None;
    ForEachLine(text, [&](std::string_view line, TLineBreak brk) {
        visit(line);
        last = brk;
    });
    if (text.empty() || last != TLineBreak::None) visit({});
}

std::optional<std::string_view> TSynEditLines::Text() const {
    return editor_.Bytes();
}

void TSynEditLines::Clear() {
    editor_.ClearAll();
}

void TSynEditLines::ReserveFor(std::size_t bytes) {
    editor_.ReserveBytes(bytes);
}

void TSynEditLines::AppendLines(const TLineList& lines) {
    if (lines.Count() == 0) return;
    // All lines in one call (after the LF that ends the editor's last line, if it has one): the
    // control takes one big text far faster than many lines. The list already holds them the
    // way the control does, separated by LF.
    if (Count() > 0) editor_.AppendBytes("\n", true);
    editor_.AppendBytes(lines.JoinedByLf(), true);
}

void TSynEditLines::SaveToFileAndMarkSaved(const QString& path) {
    WriteLinesCrLf(path, *this);
    editor_.Marks().MarkSaved();
}

} // namespace orvelin
