// What assistive technology sees of menus: a menu bar or a menu holds the items a user can see,
// and nothing else. Qt's own menu interfaces list every action, hidden ones too (only marked
// invisible), so a screen reader walking the window finds the hidden script menu and its six
// items; these list the visible actions alone, and an item, as in Qt, holds its submenu.
#pragma once

namespace orvelin {

// Gives every menu bar, menu and menu item of the program these interfaces, in place of Qt's.
// Installed once, however often it is called; call it before the first menu is built.
void MakeMenusAccessible();

} // namespace orvelin
