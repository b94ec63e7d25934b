#include "app/editor/features/SmartTab.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/EditorLine.h"
#include "app/editor/Scintilla.h"
#include "app/editor/TextCells.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

namespace {
bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t';
}
} // namespace

int SmartTabWidth(int column, const std::function<std::optional<std::u32string>(int)>& lineAbove) {
    for (int k = 1;; ++k) {
        const std::optional<std::u32string> line = lineAbove(k);
        if (!line) break;
        if (static_cast<int>(line->size()) < column) continue; // does not reach the column
        // Over the rest of a word, then over the blanks after it; the end of the line counts as
        // one column past its last character.
        std::size_t i = static_cast<std::size_t>(column - 1);
        while (i < line->size() && !IsBlank((*line)[i])) ++i;
        while (i < line->size() && IsBlank((*line)[i])) ++i;
        const int width = static_cast<int>(i) + 1 - column;
        if (width > 0) return width;
        break;
    }
    return kTabWidth - (column - 1) % kTabWidth;
}

void RunSmartTab(QsciScintilla& e) {
    const TScintilla sci(e);
    sci.BeginUndoAction();
    if (!sci.SelectionEmpty()) sci.ReplaceSelection("");
    const TCaretPlace caret = CaretPlace(e);
    const int width = SmartTabWidth(caret.column + 1, [&](int k) -> std::optional<std::u32string> {
        if (caret.line - k < 0) return std::nullopt;
        return ColumnText(LineBytes(e, caret.line - k));
    });
    // The caret may stand past the end of its line: fill up to it as well.
    const TTextPlace at = PlaceAt(e, caret);
    const std::string spaces(static_cast<std::size_t>(at.virtualSpace + width), ' ');
    sci.InsertText(at.position, spaces.c_str());
    sci.GoTo(at.position + static_cast<TSciPos>(spaces.size()));
    sci.EndUndoAction();
}

} // namespace orvelin
