// The key map: which key, with exactly which modifiers, runs which command.
#pragma once

#include "app/editor/EditorCommand.h"

#include <Qt>

#include <optional>
#include <span>

class QKeyEvent;

namespace orvelin {

struct TKeyBinding {
    TEditorCommand command;
    int key;                         // a Qt::Key
    Qt::KeyboardModifiers modifiers; // Shift, Control and Alt: all must match exactly
};

// Every binding, as many as the key map in KeyMap.cpp lists.
extern const std::span<const TKeyBinding> kKeyMap;

// The key of a press as the key map names it: letters and digits by their key on the main
// block, whatever the keyboard layout makes them type (Shift+3 still is 3, a Thai layout's
// letters still are their Latin keys), keypad Enter as Enter.
int MapKey(const QKeyEvent& event);

// The command bound to a press, if any.
std::optional<TEditorCommand> CommandFor(const QKeyEvent& event);

} // namespace orvelin
