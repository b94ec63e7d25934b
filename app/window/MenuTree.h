// The main menu as one table: every item with its caption, place, Tag, visibility and handler.
#pragma once

#include <array>

namespace orvelin {

class TForm1;
class TMenuItem;

using TMenuHandler = void (TForm1::*)(TMenuItem* sender);
using TMenuField = TMenuItem* TForm1::*;

struct TMenuRow {
    TMenuField field;    // the form's field that holds the item
    const char* name;    // component name, also the item's objectName
    const char* caption; // "-" makes a separator line
    TMenuField parent;   // the item whose submenu holds it; nullptr for the menu bar
    int tag;
    bool visible;
    TMenuHandler onClick; // nullptr: opens its submenu, or does nothing (separator)
};

// In display order; a parent always comes before its children.
extern const std::array<TMenuRow, 15> kMenuTree;

} // namespace orvelin
