#include "document/DocumentCommands.h"

#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/AnsiFold.h"
#include "document/ByteBuffer.h"
#include "document/EditorLines.h"
#include "document/FileErrors.h"
#include "document/FileIO.h"
#include "document/LineList.h"
#include "document/LineRunner.h"
#include "document/MemoryRoom.h"
#include "document/OpenRule.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvelin {

namespace {

// The path as the file layer takes it: the bytes the system names the file by, and on Windows
// UTF-8, which the layer hands to the system in UTF-16 (QFile::encodeName gives the ANSI code
// page there, which has no Thai in most).
std::string FilePath(const QString& path) {
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// The line runner's pieces for the commands: the editor takes the opened lines a piece at a
// time, and the saves write them so. Bigger than a stream's: the editor's text is in memory,
// and each piece costs the control a call.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// The most threads a command's lines are worked on by.
constexpr unsigned kMostThreads = 8;

unsigned CommandThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

struct TOpenedSize {
    std::size_t bytes = 0; // of the opened lines, without breaks
    std::size_t lines = 0;
};

// The file's form and the row, read once by the command, handed to each piece.
struct TOpenWay {
    std::size_t row;
    TFileForm form;
};

// What Open makes of the file's lines, measured a piece at a time side by side. The pieces are
// whole lines, so the lines of the pieces are the lines of the whole.
TOpenedSize MeasureOpenedLines(TLineRunner& runner, std::string_view file, TOpenWay way) {
    std::vector<TOpenedSize> sizes(runner.Depth());
    TOpenedSize total;
    runner.Run(
        file,
        [&](TLineRunner::TPiece& piece) {
            TOpenedSize size;
            ForEachLine(piece.text, [&](std::string_view line, TLineBreak) {
                size.bytes += OpenedLineSize(way.row, line, way.form);
                ++size.lines;
            });
            sizes[piece.slot] = size;
        },
        [&](TLineRunner::TPiece& piece) {
            total.bytes += sizes[piece.slot].bytes;
            total.lines += sizes[piece.slot].lines;
        });
    return total;
}

// Applies `line` (which appends one line's result to the string it is given) to every line of
// the piece, the results one LF apart in the piece's buffer, the form the editor takes lines in.
template <class Line>
void JoinLinesByLf(TLineRunner::TPiece& piece, std::string& scratch, Line&& line) {
    bool first = true;
    ForEachLine(piece.text, [&](std::string_view text, TLineBreak) {
        if (!first) piece.out.Append("\n");
        first = false;
        scratch.clear();
        line(text, scratch);
        piece.out.Append(scratch);
    });
}

// The editor's text ends with a break, or is one empty line: one more, empty, line follows the
// lines of its text.
bool EndsWithEmptyLine(const TEditorLines& editor) {
    const std::string_view text = editor.Text();
    return editor.Count() > 0 && (text.empty() || text.back() == '\n' || text.back() == '\r');
}

} // namespace

void OpenDocument(TEditorLines& editor, const QString& path) {
    const std::string file = WithEditorErrors(path, [&] { return ReadWholeFile(FilePath(path)); });
    // A file of UTF-8 throughout keeps every line as read; only another file is judged line by
    // line.
    const TOpenWay way{CurrentRow(), FileFormOf(file)};
    TLineRunner runner(CommandThreads(), kPiece);
    // Measured before the editor is touched: a thread that cannot be had fails the open with
    // the old text still there.
    const TOpenedSize size = MeasureOpenedLines(runner, file, way);
    // The editor keeps a style byte beside each byte of text, an entry per line and the pieces
    // on their way (three times their text at most): a text that would not fit is refused now,
    // the old text still there.
    const std::uint64_t needed = std::uint64_t{2} * size.bytes + std::uint64_t{16} * size.lines +
                                 std::uint64_t{3} * runner.Depth() * kPiece;
    if (const std::optional<std::uint64_t> room = AvailableMemory(); room && needed > *room)
        throw EFOpenError(path, QString::fromStdString("it is too big for the editor: it needs " +
                                                       ReadableSize(needed) + " of memory, with " +
                                                       ReadableSize(*room) + " available"));
    // Read in full and measured: from here on nothing but memory can fail, so the old text can
    // go before the new one is built, and the two are never held at once.
    editor.Clear();
    // The editor makes room for the whole text at once, then takes it in pieces as they are
    // made: it never holds the text twice, and no copy of the whole text is made besides its
    // own.
    editor.ReserveFor(size.bytes + (size.lines > 0 ? size.lines - 1 : 0));
    std::vector<std::string> scratch(runner.Depth());
    runner.Run(
        file,
        [&](TLineRunner::TPiece& piece) {
            JoinLinesByLf(piece, scratch[piece.slot], [&](std::string_view line, std::string& out) {
                AppendOpenedLine(way.row, line, way.form, out);
            });
        },
        [&](TLineRunner::TPiece& piece) { editor.AppendLines(piece.out.View()); });
}

void SaveDocumentAnsi(const TEditorLines& editor, const QString& path) {
    const std::size_t row = CurrentRow();
    WithEditorErrors(path, [&] {
        // The folded file goes out a piece at a time: the editor's text is the only whole copy.
        // No lines make an empty file.
        TSafeFileWriter writer(FilePath(path));
        if (editor.Count() > 0)
            FoldTextCrLf(row, editor.Text(), [&](std::string_view piece) { writer.Write(piece); });
        writer.Commit();
    });
}

void SaveDocumentUtf8(TEditorLines& editor, const QString& path) {
    WithEditorErrors(path, [&] {
        // The lines go out a piece at a time, each line followed by CR LF. No lines make an
        // empty file.
        TSafeFileWriter writer(FilePath(path));
        const std::string_view text = editor.Text();
        const bool emptyLast = EndsWithEmptyLine(editor);
        // One thread: the lines are only copied, which the write costs more than.
        TLineRunner runner(1, kPiece);
        runner.Run(
            text,
            [&](TLineRunner::TPiece& piece) {
                ForEachLine(piece.text, [&](std::string_view line, TLineBreak) {
                    piece.out.Append(line);
                    piece.out.Append("\r\n");
                });
                if (emptyLast && piece.offset + piece.text.size() == text.size())
                    piece.out.Append("\r\n");
            },
            [&](TLineRunner::TPiece& piece) { writer.Write(piece.out.View()); });
        if (emptyLast && text.empty()) writer.Write("\r\n");
        writer.Commit();
    });
    // Reached only once the file is complete: a failed write has thrown, and marks nothing.
    editor.MarkSaved();
}

void SwitchScript(TEditorLines& editor, std::int32_t row) {
    // Each character of the old row moves to the same position of the new one; every other
    // byte stays where it is. The lines never grow.
    const std::size_t from = CurrentRow();
    const auto to = static_cast<std::size_t>(row);
    const std::string_view text = editor.Text();
    const std::size_t count = editor.Count();
    // The whole text is moved before the editor is touched: its text is what is moved.
    TByteBuffer moved;
    moved.Room(text.size() + 1);
    TLineRunner runner(CommandThreads(), kPiece);
    std::vector<std::string> scratch(runner.Depth());
    runner.Run(
        text,
        [&](TLineRunner::TPiece& piece) {
            JoinLinesByLf(piece, scratch[piece.slot], [&](std::string_view line, std::string& out) {
                AppendWritten(out, line.size(),
                              [&](char* at) { return SwitchRow(from, to, line, at); });
            });
        },
        [&](TLineRunner::TPiece& piece) {
            if (piece.offset > 0) moved.Append("\n");
            moved.Append(piece.out.View());
        });
    if (EndsWithEmptyLine(editor) && !text.empty()) moved.Append("\n");

    CurrentScript = row;

    editor.Clear();
    if (count > 0) editor.AppendLines(moved.View());
}

} // namespace orvelin
