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

namespace {
// Open hands the editor its lines in pieces of about this size.
constexpr std::size_t kOpenPiece = std::size_t{4} << 20;
} // namespace

void OpenDocument(TEditorLines& editor, const QString& path) {
    const std::string file = ReadWholeFile(path);
    // Read in full: from here on nothing but memory can fail, so the old text can go before
    // the new one is built, and the two are never held at once.
    editor.Clear();
    // The editor makes room for the whole text at once, then takes it in pieces as they are
    // made: it never holds the text twice, and no copy of the whole text is made besides its
    // own.
    std::size_t size = 0;
    std::size_t lines = 0;
    ForEachLine(file, [&](std::string_view line, TLineBreak) {
        size += ScriptOpenLineSize(line);
        ++lines;
    });
    editor.ReserveFor(size + (lines > 0 ? lines - 1 : 0));
    TLineList piece;
    piece.Reserve(2 * kOpenPiece);
    ForEachLine(file, [&](std::string_view line, TLineBreak) {
        // As read when it holds UTF-8 Thai, encoded from the ANSI form otherwise.
        piece.AppendBuilt([&](std::string& out) { ScriptOpenLineAppend(line, out); });
        if (piece.JoinedByLf().size() >= kOpenPiece) {
            editor.AppendLines(piece);
            piece.Reuse();
        }
    });
    editor.AppendLines(piece);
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
