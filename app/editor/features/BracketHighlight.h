// The bracket highlight: the bracket or quote next to the caret and its partner drawn bold in
// their own colours. Partners of brackets are found forward from an opening and backward from a
// closing bracket, counting nested pairs, among brackets of the same token class; a quote's
// partner is the quote at the other end of its string within the line.
#pragma once

#include "app/editor/features/EditorFeature.h"

#include <utility>

namespace orvelin {

// The partner of the bracket or quote at `pos`, or -1. `stringStyle` is the style of string
// tokens.
TSciPos FindPartner(QsciScintilla& editor, TSciPos pos, int stringStyle);

class TBracketHighlight : public TEditorFeature {
    Q_OBJECT
public:
    explicit TBracketHighlight(QsciScintilla& editor);

    // Works out the highlight for the caret as it stands now.
    void Update();

    // The two highlighted positions, or -1 and -1.
    std::pair<TSciPos, TSciPos> Highlighted() const { return shown_; }

    // The pair's looks: bold on white, and otherwise in the looks of the token it stands in
    // (set each time a pair is shown).
    void OnStylesReset() override;
    void OnUpdateUi(int updated) override;

private:
    std::pair<TSciPos, TSciPos> shown_{-1, -1};
};

} // namespace orvelin
