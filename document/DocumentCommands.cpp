#include "DocumentCommands.h"

#include "AnsiFold.h"
#include "EditorLines.h"
#include "FileIO.h"
#include "LineList.h"
#include "codec/CodecAppend.h"
#include "codec/ScriptCodec.h"

#include <optional>
#include <string>

namespace orvelin {

void OpenDocument(TEditorLines& editor, const QString& path) {
    TLineList converted;
    {
        const std::string file = ReadWholeFile(path);
        // Read in full: from here on nothing but memory can fail, so the old text can go before
        // the new one is built, and the two are never held at once.
        editor.Clear();
        // A line grows at most threefold (and its break shrinks to one LF): room that stays
        // unwritten is never touched, so it costs address space, not memory.
        converted.Reserve(3 * file.size() + 16);
        ForEachLine(file, [&](std::string_view line, TLineBreak) {
            // As read when it holds UTF-8 Thai, encoded from the ANSI form otherwise.
            converted.AppendBuilt([&](std::string& out) { ScriptOpenLineAppend(line, out); });
        });
    } // the file's bytes go before the editor takes its copy
    editor.AppendLines(converted);
}

void SaveDocumentAnsi(const TEditorLines& editor, const QString& path) {
    // The folded file goes out a piece at a time: the editor's text is the only whole copy.
    TSafeFileWriter writer(path);
    if (editor.Count() == 0) {
        // No lines: an empty file.
    } else if (const std::optional<std::string_view> text = editor.Text()) {
        FoldTextCrLf(*text, [&](std::string_view piece) { writer.Write(piece); });
    } else {
        constexpr std::size_t kBufferSize = std::size_t{1} << 20;
        std::string buffer;
        editor.VisitLines([&](std::string_view line) {
            ScriptUtf8ToAnsiAppend(line, buffer);
            buffer += "\r\n";
            if (buffer.size() >= kBufferSize) {
                writer.Write(buffer);
                buffer.clear();
            }
        });
        writer.Write(buffer);
    }
    writer.Commit();
}

void SaveDocumentUtf8(TEditorLines& editor, const QString& path) {
    editor.SaveToFileAndMarkSaved(path);
}

void SwitchScript(TEditorLines& editor, std::int32_t row) {
    TLineList ansi;
    ansi.Reserve(editor.TextSize());
    editor.VisitLines([&](std::string_view line) {
        ansi.AppendBuilt([&](std::string& out) { ScriptUtf8ToAnsiAppend(line, out); });
    });

    CurrentScript = row;

    TLineList encoded;
    encoded.Reserve(3 * ansi.JoinedByLf().size() + 16);
    for (std::size_t i = 0; i < ansi.Count(); ++i) {
        const std::string_view line = ansi.Line(i);
        encoded.AppendBuilt([&](std::string& out) { ScriptAnsiToUtf8Append(line, out); });
    }
    ansi.Clear();

    editor.Clear();
    editor.AppendLines(encoded);
}

} // namespace orvelin
