// The bracket highlight: the bracket or quote next to the caret and its partner drawn bold in
// their own colours. Partners of brackets are found forward from an opening and backward from a
// closing bracket, counting nested pairs, among brackets of the same token class; a quote's
// partner is the quote at the other end of its string within the line.
#pragma once

#include "app/editor/features/EditorFeature.h"

#include <functional>
#include <utility>

namespace orvelin {

// The partner of the bracket or quote at `pos`, or -1. `stringStyle` is the style of string
// tokens.
TSciPos FindPartner(QsciScintilla& editor, TSciPos pos, int stringStyle);

class TBracketHighlight : public TEditorFeature {
    Q_OBJECT
public:
    // `styleLooks` gives the bracket style the colours and weight of a token style, bold.
    TBracketHighlight(QsciScintilla& editor, int stringStyle,
                      std::function<void(int style)> styleLooks);

    // Works out the highlight for the caret as it stands now.
    void Update();

    // The two highlighted positions, or -1 and -1.
    std::pair<TSciPos, TSciPos> Highlighted() const { return shown_; }

    void OnUpdateUi(int updated) override;

private:
    int stringStyle_;
    std::function<void(int)> styleLooks_;
    std::pair<TSciPos, TSciPos> shown_{-1, -1};
};

} // namespace orvelin
