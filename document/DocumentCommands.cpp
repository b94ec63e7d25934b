#include "DocumentCommands.h"

#include "EditorLines.h"
#include "FileIO.h"
#include "LineList.h"
#include "codec/CodecAppend.h"
#include "codec/ScriptCodec.h"

#include <algorithm>
#include <cstring>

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

namespace {

// Folds lines into the ANSI form, each followed by CR LF, from views that stay valid between
// calls. Lines that lie one after the other in memory, one LF apart (as the editor's text holds
// them), are folded a run at a time: the same bytes as line by line, as long as no fold reaches
// over a line end (a lead byte in a line's last two bytes ends a run) and no fold makes an LF of
// its own (counted, and the run is then done line by line).
class TAnsiFolder {
public:
    explicit TAnsiFolder(std::string& out)
        : out_(out),
          lead_(static_cast<char>(ScriptTable[static_cast<std::size_t>(CurrentScript)].LeadByte)) {}

    void Add(std::string_view line) {
        const bool follows =
            lines_ > 0 && line.data() == start_ + length_ + 1 && start_[length_] == '\n';
        if (!follows || length_ + line.size() > kMostInARun) Flush();
        if (lines_ == 0) {
            start_ = line.data();
            length_ = line.size();
        } else {
            length_ += 1 + line.size();
        }
        ++lines_;
        // A fold would reach over this line's end: the run ends with it.
        const std::size_t n = line.size();
        if ((n >= 1 && line[n - 1] == lead_) || (n >= 2 && line[n - 2] == lead_)) Flush();
    }

    void Flush() {
        if (lines_ == 0) return;
        const std::string_view run(start_, length_);
        folded_.clear();
        ScriptUtf8ToAnsiAppend(run, folded_);
        const auto breaks =
            static_cast<std::size_t>(std::count(folded_.begin(), folded_.end(), '\n'));
        if (breaks == lines_ - 1) {
            const char* p = folded_.data();
            const char* const end = p + folded_.size();
            for (;;) {
                const auto* lf = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                out_.append(p, static_cast<std::size_t>((lf ? lf : end) - p));
                out_ += "\r\n";
                if (!lf) break;
                p = lf + 1;
            }
        } else {
            // A character folded into LF: line by line, cut where the run's own LFs are.
            std::size_t from = 0;
            for (std::size_t i = 0; i < lines_; ++i) {
                const std::size_t end = i + 1 < lines_ ? run.find('\n', from) : run.size();
                ScriptUtf8ToAnsiAppend(run.substr(from, end - from), out_);
                out_ += "\r\n";
                from = end + 1;
            }
        }
        lines_ = 0;
    }

private:
    static constexpr std::size_t kMostInARun = 1 << 20;
    std::string& out_;
    const char lead_;
    std::string folded_;
    const char* start_ = nullptr;
    std::size_t length_ = 0;
    std::size_t lines_ = 0;
};

} // namespace

void SaveDocumentAnsi(const TEditorLines& editor, const QString& path) {
    // One buffer holds the whole folded file, which is written at once.
    std::string file;
    file.reserve(editor.TextSize() + editor.Count()); // each LF becomes CR LF at most
    if (editor.StableLineViews()) {
        TAnsiFolder folder(file);
        editor.VisitLines([&](std::string_view line) { folder.Add(line); });
        folder.Flush();
    } else {
        editor.VisitLines([&](std::string_view line) {
            ScriptUtf8ToAnsiAppend(line, file);
            file += "\r\n";
        });
    }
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
