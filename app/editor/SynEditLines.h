// The document commands' view of SynEdit1: its lines as bytes.
#pragma once

#include "document/EditorLines.h"

namespace orvelin {

class TSynEdit;

class TSynEditLines : public TEditorLines {
public:
    explicit TSynEditLines(TSynEdit& editor) : editor_(editor) {}

    std::size_t Count() const override;
    std::string_view Text() const override;
    void Clear() override;
    void ReserveFor(std::size_t bytes) override;
    void AppendLines(std::string_view lines) override;
    void MarkSaved() override;

private:
    TSynEdit& editor_;
};

} // namespace orvelin
