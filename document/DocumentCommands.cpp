#include "DocumentCommands.h"

#include "EditorLines.h"
#include "FileIO.h"
#include "LineList.h"
#include "codec/CodecAppend.h"
#include "codec/ScriptCodec.h"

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
    // One buffer holds the whole folded file, which is written at once.
    std::string file;
    file.reserve(editor.TextSize() + editor.Count()); // each LF becomes CR LF at most
    editor.VisitLines([&](std::string_view line) {
        ScriptUtf8ToAnsiAppend(line, file);
        file += "\r\n";
    });
    TSafeFileWriter writer(path);
    writer.Write(file);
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
