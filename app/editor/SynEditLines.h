// The document commands' view of SynEdit1: its lines as bytes.
#pragma once

#include "document/EditorLines.h"

namespace orvelin {

class TSynEdit;

class TSynEditLines : public TEditorLines {
public:
    explicit TSynEditLines(TSynEdit& editor) : editor_(editor) {}

    std::size_t Count() const override;
    std::string Line(std::size_t i) const override;
    std::size_t TextSize() const override;
    std::optional<std::string_view> Text() const override;
    void VisitLines(const std::function<void(std::string_view)>& visit) const override;
    void Clear() override;
    void ReserveFor(std::size_t bytes) override;
    void AppendLines(const TLineList& lines) override;
    void SaveToFileAndMarkSaved(const QString& path) override;

private:
    TSynEdit& editor_;
};

} // namespace orvelin
