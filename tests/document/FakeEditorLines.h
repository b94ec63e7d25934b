// The editor's lines without an editor: their bytes held as the control holds them, and what
// the document commands asked of it besides.
#pragma once

#include "document/EditorLines.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace orvelin::test {

class TFakeEditorLines : public TEditorLines {
public:
    std::string text;      // each line followed by its break but the last
    bool hasLines = false; // false: no line at all, as at start and after Clear()
    int clears = 0;
    std::size_t reserved = 0; // the room asked for since the last Clear()
    int marked = 0;           // MarkSaved() calls

    TFakeEditorLines() = default;
    TFakeEditorLines(std::initializer_list<std::string> lines) {
        for (const std::string& l : lines) TFakeEditorLines::AppendLines(l);
    }

    // Lines as the control counts them: every CR LF, LF and CR ends one, and one more follows.
    std::size_t Count() const override {
        if (!hasLines) return 0;
        std::size_t count = 1;
        for (std::size_t i = 0; i < text.size(); ++i)
            count += text[i] == '\n' ||
                     (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        return count;
    }
    std::string_view Text() const override { return text; }
    void Clear() override {
        text.clear();
        hasLines = false;
        reserved = 0;
        ++clears;
    }
    void ReserveFor(std::size_t bytes) override { reserved += bytes; }
    void AppendLines(std::string_view lines) override {
        if (hasLines) text += '\n';
        text += lines;
        hasLines = true;
    }
    void MarkSaved() override { ++marked; }

    // The lines, cut as Count() counts them.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        if (!hasLines) return out;
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r' && text[i] != '\n') {
                line += text[i];
                continue;
            }
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.push_back(std::move(line));
            line.clear();
        }
        out.push_back(std::move(line));
        return out;
    }
};

} // namespace orvelin::test
