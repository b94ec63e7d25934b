// The main menu as one table: every item with its caption, place, Tag, visibility and handler.
#pragma once

#include <array>

namespace orvelin {

class TForm1;
class TMenuItem;

using TMenuHandler = void (TForm1::*)(TMenuItem* sender);
using TMenuField = TMenuItem* TForm1::*;

struct TMenuRow {
    TMenuField Item;     // the form's field that holds the item
    const char* Name;    // component name, also the item's objectName
    const char* Caption; // "-" makes a separator line
    TMenuField Parent;   // the item whose submenu holds it; nullptr for the menu bar
    int Tag;
    bool Visible;
    TMenuHandler OnClick; // nullptr: opens its submenu, or does nothing (separator)
};

// In display order; a parent always comes before its children.
extern const std::array<TMenuRow, 15> MenuTree;

} // namespace orvelin
