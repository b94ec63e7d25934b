// The editor's lines without an editor: a vector of lines with a modified and a saved flag
// each, as the document commands see them.
#pragma once

#include "document/EditorLines.h"
#include "document/LineList.h"

#include <string>
#include <vector>

namespace orvelin::test {

class FakeEditorLines : public TEditorLines {
public:
    struct Row {
        std::string text;
        bool modified = false;
        bool saved = false;
    };
    std::vector<Row> rows;
    int clears = 0;
    std::size_t reserved = 0; // the room asked for since the last Clear()

    FakeEditorLines() = default;
    FakeEditorLines(std::initializer_list<std::string> lines) {
        for (const std::string& l : lines) rows.push_back({l, true, false});
    }

    std::size_t Count() const override { return rows.size(); }
    std::string Line(std::size_t i) const override { return rows.at(i).text; }
    void Clear() override {
        rows.clear();
        reserved = 0;
        ++clears;
    }
    void ReserveFor(std::size_t bytes) override { reserved += bytes; }
    void AppendLines(const TLineList& lines) override {
        for (std::size_t i = 0; i < lines.Count(); ++i)
            rows.push_back({std::string(lines.Line(i))});
    }
    void SaveToFileAndMarkSaved(const QString& path) override {
        WriteLinesCrLf(path, *this);
        for (Row& r : rows) r.saved = r.saved || r.modified;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Row& r : rows) out.push_back(r.text);
        return out;
    }
};

} // namespace orvelin::test
