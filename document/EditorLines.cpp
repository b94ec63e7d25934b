#include "EditorLines.h"

#include "FileIO.h"

namespace orvelin {

void WriteLinesCrLf(const QString& path, const TEditorLines& lines) {
    constexpr std::size_t kBufferSize = 1 << 20;
    TSafeFileWriter writer(path);
    std::string buffer;
    buffer.reserve(kBufferSize);
    const std::size_t count = lines.Count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = lines.Line(i);
        if (!buffer.empty() && buffer.size() + line.size() + 2 > kBufferSize) {
            writer.Write(buffer);
            buffer.clear();
        }
        buffer += line;
        buffer += "\r\n";
    }
    if (!buffer.empty()) writer.Write(buffer);
    writer.Commit();
}

} // namespace orvelin
