#include "DocumentCommands.h"

#include "EditorLines.h"
#include "FileIO.h"
#include "LineList.h"
#include "codec/ScriptCodec.h"

namespace orvelin {

void OpenDocument(TEditorLines& editor, const QString& path) {
    TLineList lines;
    lines.Frame(ReadWholeFile(path));

    TLineList converted;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const std::string_view line = lines.Line(i);
        if (LineHasThaiUtf8(line))
            converted.Append(line);
        else
            converted.Append(ScriptAnsiToUtf8(line));
    }
    lines.Clear();

    editor.Clear();
    editor.AppendLines(converted);
}

void SaveDocumentAnsi(const TEditorLines& editor, const QString& path) {
    // One buffer holds the whole folded file, which is written at once.
    std::string file;
    editor.VisitLines([&](std::string_view line) {
        file += ScriptUtf8ToAnsi(line);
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
    editor.VisitLines([&](std::string_view line) { ansi.Append(ScriptUtf8ToAnsi(line)); });

    CurrentScript = row;

    TLineList encoded;
    for (std::size_t i = 0; i < ansi.Count(); ++i) encoded.Append(ScriptAnsiToUtf8(ansi.Line(i)));
    ansi.Clear();

    editor.Clear();
    editor.AppendLines(encoded);
}

} // namespace orvelin
