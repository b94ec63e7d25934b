#include "document/DocumentCommands.h"

#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/AnsiFold.h"
#include "document/EditorLines.h"
#include "document/FileErrors.h"
#include "document/FileIO.h"
#include "document/LineList.h"
#include "document/MemoryRoom.h"
#include "document/OpenRule.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvelin {

namespace {

// Open hands the editor its lines in pieces of about this size.
constexpr std::size_t kOpenPiece = std::size_t{4} << 20;

// A file is measured by up to this many threads, each on a part of at least kMeasurePart.
constexpr unsigned kMeasureThreads = 8;
constexpr std::size_t kMeasurePart = std::size_t{2} << 20;

struct TOpenedSize {
    std::size_t bytes = 0; // of the opened lines, without breaks
    std::size_t lines = 0;
};

// The file's form and the row, read on the thread that starts the work, are handed to each
// part.
struct TOpenWay {
    std::size_t row;
    TFileForm form;
};

TOpenedSize MeasureLines(std::string_view text, TOpenWay way) {
    TOpenedSize size;
    ForEachLine(text, [&](std::string_view line, TLineBreak) {
        size.bytes += OpenedLineSize(way.row, line, way.form);
        ++size.lines;
    });
    return size;
}

// What Open makes of the file's lines, measured in parts side by side. Each part but the last
// ends just after an LF, so a CR LF stays whole and the parts framed one by one give the lines
// of the whole.
TOpenedSize MeasureOpenedLines(std::string_view file, TOpenWay way) {
    const auto threads = static_cast<unsigned>(
        std::min<std::size_t>({kMeasureThreads, std::max(1u, std::thread::hardware_concurrency()),
                               file.size() / kMeasurePart + 1}));
    if (threads < 2) return MeasureLines(file, way);
    std::vector<std::future<TOpenedSize>> parts;
    const std::size_t part = file.size() / threads;
    std::size_t from = 0;
    for (unsigned i = 0; i < threads && from < file.size(); ++i) {
        std::size_t to = file.size();
        if (i + 1 < threads && from + part < file.size()) {
            const void* lf =
                std::memchr(file.data() + from + part, '\n', file.size() - from - part);
            if (lf) to = static_cast<std::size_t>(static_cast<const char*>(lf) - file.data()) + 1;
        }
        parts.push_back(
            std::async(std::launch::async, MeasureLines, file.substr(from, to - from), way));
        from = to;
    }
    TOpenedSize total;
    for (std::future<TOpenedSize>& p : parts) {
        const TOpenedSize size = p.get();
        total.bytes += size.bytes;
        total.lines += size.lines;
    }
    return total;
}

} // namespace

void OpenDocument(TEditorLines& editor, const QString& path) {
    const std::string file = WithEditorErrors(
        path, [&] { return ReadWholeFile(QFile::encodeName(path).toStdString()); });
    // A file of UTF-8 throughout keeps every line as read; only another file is judged line by
    // line.
    const TOpenWay way{CurrentRow(), FileFormOf(file)};
    // Measured before the editor is touched: a thread that cannot be had fails the open with
    // the old text still there.
    const TOpenedSize size = MeasureOpenedLines(file, way);
    // The editor keeps a style byte beside each byte of text, an entry per line and the pieces
    // on their way: a text that would not fit is refused now, the old text still there.
    const std::uint64_t needed = std::uint64_t{2} * size.bytes + std::uint64_t{16} * size.lines +
                                 std::uint64_t{2} * kOpenPiece;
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
    TLineList piece;
    piece.Reserve(2 * kOpenPiece);
    ForEachLine(file, [&](std::string_view line, TLineBreak) {
        piece.AppendBuilt(
            [&](std::string& out) { AppendOpenedLine(way.row, line, way.form, out); });
        if (piece.JoinedByLf().size() >= kOpenPiece) {
            editor.AppendLines(piece.JoinedByLf());
            piece.Reuse();
        }
    });
    if (piece.Count() > 0) editor.AppendLines(piece.JoinedByLf());
}

void SaveDocumentAnsi(const TEditorLines& editor, const QString& path) {
    WithEditorErrors(path, [&] {
        // The folded file goes out a piece at a time: the editor's text is the only whole copy.
        // No lines make an empty file.
        TSafeFileWriter writer(QFile::encodeName(path).toStdString());
        if (editor.Count() > 0)
            FoldTextCrLf(editor.Text(), [&](std::string_view piece) { writer.Write(piece); });
        writer.Commit();
    });
}

void SaveDocumentUtf8(TEditorLines& editor, const QString& path) {
    WithEditorErrors(path, [&] {
        // Lines go out through a buffer; a line longer than the buffer goes out on its own. No
        // lines make an empty file.
        constexpr std::size_t kBufferSize = std::size_t{1} << 20;
        TSafeFileWriter writer(QFile::encodeName(path).toStdString());
        std::string buffer;
        buffer.reserve(kBufferSize);
        VisitEditorLines(editor, [&](std::string_view line) {
            if (buffer.size() + line.size() + 2 > kBufferSize) {
                if (!buffer.empty()) writer.Write(buffer);
                buffer.clear();
                if (line.size() + 2 > kBufferSize) {
                    writer.Write(line);
                    writer.Write("\r\n");
                    return;
                }
            }
            buffer += line;
            buffer += "\r\n";
        });
        if (!buffer.empty()) writer.Write(buffer);
        writer.Commit();
    });
    // Reached only once the file is complete: a failed write has thrown, and marks nothing.
    editor.MarkSaved();
}

void SwitchScript(TEditorLines& editor, std::int32_t row) {
    // Each character of the old row moves to the same position of the new one; every other
    // byte stays where it is. The lines never grow.
    const std::size_t from = CurrentRow();
    TLineList moved;
    moved.Reserve(editor.Text().size() + 1);
    VisitEditorLines(editor, [&](std::string_view line) {
        moved.AppendBuilt([&](std::string& out) {
            AppendWritten(out, line.size(), [&](char* at) {
                return SwitchRow(from, static_cast<std::size_t>(row), line, at);
            });
        });
    });

    CurrentScript = row;

    editor.Clear();
    if (moved.Count() > 0) editor.AppendLines(moved.JoinedByLf());
}

} // namespace orvelin
