/*
 * Walks the editor's lines from first to last, to add up their size or to write them out with CR
 * LF after each, the last included.
 */
#include "EditorLines.h"

#include "FileErrors.h"
#include "FileIO.h"

#include <QFile>

namespace orvelin {

void TEditorLines::VisitLines(const std::function<void(std::string_view)>& visit) const {
    const std::size_t count = Count();
    for (std::size_t i = 0; i < count; ++i) visit(Line(i));
}

std::size_t TEditorLines::TextSize() const {
    std::size_t size = 0;
    // Each line counts one byte for a break: "ab" and an empty line give 3 + 1 = 4.
    VisitLines([&](std::string_view line) { size += line.size() + 1; });
    return size;
}

void WriteLinesCrLf(const QString& path, const TEditorLines& lines) {
    WithEditorErrors(path, [&] {
        // Lines go out through a buffer; a line longer than the buffer goes out on its own.
        constexpr std::size_t kBufferSize = 1 << 20;
        TSafeFileWriter writer(QFile::encodeName(path).toStdString());
        std::string buffer;
        buffer.reserve(kBufferSize);
        lines.VisitLines([&](std::string_view line) {
            if (buffer.size() + line.size() + 2 > kBufferSize) {
                // What is buffered goes out first, or a long line written directly below would
                // land ahead of earlier ones.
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
        // Reached only when no write threw, so a failed save is never committed.
        writer.Commit();
    });
}

} // namespace orvelin
