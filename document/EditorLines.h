// What the document commands need of the editor: its list of lines.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvelin {

class TLineList;

class TEditorLines {
public:
    virtual ~TEditorLines() = default;

    // The number of lines. 0 only for an editor that holds no line at all (at start, after
    // New, after opening an empty file); an editor showing one empty line holds 1.
    virtual std::size_t Count() const = 0;

    // Line i, counted from 0, as bytes without its break.
    virtual std::string Line(std::size_t i) const = 0;

    // Calls visit(line) for every line from the first to the last; the view is valid during
    // the call only. The same lines as Line(0) .. Line(Count() - 1), without a copy each.
    virtual void VisitLines(const std::function<void(std::string_view)>& visit) const;

    // All lines at once, without a copy, where the editor holds them so: each line but the
    // last followed by its break (CR LF, LF or CR), valid until the lines change. nullopt where
    // the editor cannot give them so; meaningless when Count() is 0.
    virtual std::optional<std::string_view> Text() const { return std::nullopt; }

    // The bytes of all lines with one byte for each break between them: what a buffer for
    // them needs.
    virtual std::size_t TextSize() const;

    // Removes every line. The undo and redo history go, the caret goes to line 1, column 1.
    virtual void Clear() = 0;

    // Makes room for `bytes` more bytes of lines and breaks, so that appending them in several
    // calls moves no text that is already there. Only a hint.
    virtual void ReserveFor(std::size_t /*bytes*/) {}

    // Appends the lines at the end, as they are, in one go. They carry no change marks and
    // cannot be undone.
    virtual void AppendLines(const TLineList& lines) = 0;

    // The editor's own save: every line followed by CR LF, through TSafeFileWriter; then every
    // line marked as modified is marked as saved too. Throws the file layer's errors, and
    // marks nothing then.
    virtual void SaveToFileAndMarkSaved(const QString& path) = 0;
};

// Writes every line of `lines` followed by CR LF to `path`, streaming through a buffer:
// nothing at all for no lines.
void WriteLinesCrLf(const QString& path, const TEditorLines& lines);

} // namespace orvelin
