// The keyboard's way into the menu bar. The menu has no access keys and no shortcuts: a lone
// Alt press and release selects its first menu, and so does F10, the key desktop toolkits give
// the menu bar. The arrow keys then walk the menus, Enter chooses, Escape goes back to the
// editor.
#pragma once

class QMainWindow;
class QMenuBar;

namespace orvelin {

// Makes F10 anywhere in `window` select the first menu of its menu bar as Alt does (and leave
// the menu bar again when it is selected).
void ReachMenuBarByF10(QMainWindow& window);

// Makes `bar` draw the item the keyboard has selected (after Alt or F10, and while the arrows
// walk the bar) as selected, as it draws an item whose menu is open, so that a keyboard user
// sees where the keys are: the editor's caret is hidden meanwhile.
void ShowKeyboardSelection(QMenuBar& bar);

} // namespace orvelin
