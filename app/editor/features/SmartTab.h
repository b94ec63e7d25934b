// The Tab key: spaces up to the next word of the nearest line above, or to the next tab stop.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QsciScintilla;

namespace orvelin {

// The number of spaces Tab inserts with the caret at `column` (from 1) on a line below which
// `lineAbove(k)` gives the k-th line above (k = 1 is the one just above), as characters
// counted in columns (tabs already expanded), or nothing once there are no more lines.
int SmartTabWidth(int column, const std::function<std::optional<std::u32string>(int)>& lineAbove);

// Runs Tab on the editor as one undo step: a selection is deleted first, then the spaces go in
// at the caret, which ends after them.
void RunSmartTab(QsciScintilla& editor);

} // namespace orvelin
