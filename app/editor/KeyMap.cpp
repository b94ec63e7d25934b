/*
 * Turns a key press into an editor command in two steps: MapKey reduces the press to the one key
 * name the table uses, then CommandFor looks that name and the held modifiers up in the table. The
 * tables are constant and nothing is remembered between presses, so the answer rests on the event
 * alone. A press without a binding gives an empty result, on which TSynEdit::keyPressEvent either
 * types the character or ignores the press.
 */
#include "app/editor/KeyMap.h"

#include <QKeyEvent>

namespace orvelin {

namespace {
using enum TEditorCommand;
// The combinations the bindings below are written with. None holds Meta, which CommandFor compares
// too, so a press with Meta down finds no command.
constexpr Qt::KeyboardModifiers kN = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kS = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kC = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kA = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCS = kC | kS;
constexpr Qt::KeyboardModifiers kSA = kS | kA;
constexpr Qt::KeyboardModifiers kCSA = kC | kS | kA;

// Keys must be written as MapKey returns them, or the row is never found: Return and not Enter,
// Tab with Shift and not Backtab, the digit and not the character Shift makes of it. A command may
// have several rows, but a key with its modifiers belongs in one only, since the first match wins.
const TKeyBinding kBindings[] = {
    {ecUp, Qt::Key_Up, kN},
    {ecSelUp, Qt::Key_Up, kS},
    {ecScrollUp, Qt::Key_Up, kC},
    {ecColSelUp, Qt::Key_Up, kSA},
    {ecDown, Qt::Key_Down, kN},
    {ecSelDown, Qt::Key_Down, kS},
    {ecScrollDown, Qt::Key_Down, kC},
    {ecColSelDown, Qt::Key_Down, kSA},
    {ecLeft, Qt::Key_Left, kN},
    {ecSelLeft, Qt::Key_Left, kS},
    {ecWordLeft, Qt::Key_Left, kC},
    {ecSelWordLeft, Qt::Key_Left, kCS},
    {ecColSelLeft, Qt::Key_Left, kSA},
    {ecRight, Qt::Key_Right, kN},
    {ecSelRight, Qt::Key_Right, kS},
    {ecWordRight, Qt::Key_Right, kC},
    {ecSelWordRight, Qt::Key_Right, kCS},
    {ecColSelRight, Qt::Key_Right, kSA},
    {ecPageUp, Qt::Key_PageUp, kN},
    {ecSelPageUp, Qt::Key_PageUp, kS},
    {ecPageTop, Qt::Key_PageUp, kC},
    {ecSelPageTop, Qt::Key_PageUp, kCS},
    {ecColSelPageUp, Qt::Key_PageUp, kSA},
    {ecColSelPageTop, Qt::Key_PageUp, kCSA},
    {ecPageDown, Qt::Key_PageDown, kN},
    {ecSelPageDown, Qt::Key_PageDown, kS},
    {ecPageBottom, Qt::Key_PageDown, kC},
    {ecSelPageBottom, Qt::Key_PageDown, kCS},
    {ecColSelPageDown, Qt::Key_PageDown, kSA},
    {ecColSelPageBottom, Qt::Key_PageDown, kCSA},
    {ecLineStart, Qt::Key_Home, kN},
    {ecSelLineStart, Qt::Key_Home, kS},
    {ecEditorTop, Qt::Key_Home, kC},
    {ecSelEditorTop, Qt::Key_Home, kCS},
    {ecColSelLineStart, Qt::Key_Home, kSA},
    {ecColSelEditorTop, Qt::Key_Home, kCSA},
    {ecLineEnd, Qt::Key_End, kN},
    {ecSelLineEnd, Qt::Key_End, kS},
    {ecEditorBottom, Qt::Key_End, kC},
    {ecSelEditorBottom, Qt::Key_End, kCS},
    {ecColSelLineEnd, Qt::Key_End, kSA},
    {ecColSelEditorBottom, Qt::Key_End, kCSA},
    {ecToggleMode, Qt::Key_Insert, kN},
    {ecPaste, Qt::Key_Insert, kS},
    {ecCopy, Qt::Key_Insert, kC},
    {EcFoldCurrent, Qt::Key_Insert, kSA},
    {ecDeleteChar, Qt::Key_Delete, kN},
    {ecCut, Qt::Key_Delete, kS},
    {ecDeleteLastChar, Qt::Key_Backspace, kN},
    {ecDeleteLastChar, Qt::Key_Backspace, kS},
    {ecDeleteLastWord, Qt::Key_Backspace, kC},
    {ecUndo, Qt::Key_Backspace, kA},
    {ecRedo, Qt::Key_Backspace, kSA},
    {ecLineBreak, Qt::Key_Return, kN},
    {ecTab, Qt::Key_Tab, kN},
    {ecShiftTab, Qt::Key_Tab, kS},
    {ecGotoMarker0, Qt::Key_0, kC},
    {ecGotoMarker1, Qt::Key_1, kC},
    {ecGotoMarker2, Qt::Key_2, kC},
    {ecGotoMarker3, Qt::Key_3, kC},
    {ecGotoMarker4, Qt::Key_4, kC},
    {ecGotoMarker5, Qt::Key_5, kC},
    {ecGotoMarker6, Qt::Key_6, kC},
    {ecGotoMarker7, Qt::Key_7, kC},
    {ecGotoMarker8, Qt::Key_8, kC},
    {ecGotoMarker9, Qt::Key_9, kC},
    {ecSetMarker0, Qt::Key_0, kCS},
    {ecSetMarker1, Qt::Key_1, kCS},
    {ecSetMarker2, Qt::Key_2, kCS},
    {ecSetMarker3, Qt::Key_3, kCS},
    {ecSetMarker4, Qt::Key_4, kCS},
    {ecSetMarker5, Qt::Key_5, kCS},
    {ecSetMarker6, Qt::Key_6, kCS},
    {ecSetMarker7, Qt::Key_7, kCS},
    {ecSetMarker8, Qt::Key_8, kCS},
    {ecSetMarker9, Qt::Key_9, kCS},
    {EcFoldLevel0, Qt::Key_0, kSA},
    {EcFoldLevel1, Qt::Key_1, kSA},
    {EcFoldLevel2, Qt::Key_2, kSA},
    {EcFoldLevel3, Qt::Key_3, kSA},
    {EcFoldLevel4, Qt::Key_4, kSA},
    {EcFoldLevel5, Qt::Key_5, kSA},
    {EcFoldLevel6, Qt::Key_6, kSA},
    {EcFoldLevel7, Qt::Key_7, kSA},
    {EcFoldLevel8, Qt::Key_8, kSA},
    {EcFoldLevel9, Qt::Key_9, kSA},
    {ecSelectAll, Qt::Key_A, kC},
    {ecMatchBracket, Qt::Key_B, kCS},
    {ecCopy, Qt::Key_C, kC},
    {ecColumnSelect, Qt::Key_C, kCS},
    {ecBlockIndent, Qt::Key_I, kCS},
    {ecLineSelect, Qt::Key_L, kCS},
    {ecLineBreak, Qt::Key_M, kC},
    {EcToggleMarkupWord, Qt::Key_M, kA},
    {ecInsertLine, Qt::Key_N, kC},
    {ecNormalSelect, Qt::Key_N, kCS},
    {ecDeleteWord, Qt::Key_T, kC},
    {ecBlockUnindent, Qt::Key_U, kCS},
    {ecPaste, Qt::Key_V, kC},
    {ecCut, Qt::Key_X, kC},
    {ecDeleteLine, Qt::Key_Y, kC},
    {ecDeleteEOL, Qt::Key_Y, kCS},
    {ecUndo, Qt::Key_Z, kC},
    {ecRedo, Qt::Key_Z, kCS},
    // The Execute key, which common keyboards lack.
    {EcUnFoldCurrent, Qt::Key_Execute, kSA},
};
} // namespace

// A view of the static array above, which outlives every reader; the length follows the rows by
// itself.
const std::span<const TKeyBinding> kKeyMap = kBindings;

namespace {

// X11 key codes (evdev) of the main block's digit and letter keys, for layouts whose keys
// produce other characters. Indexed by key code minus the first one.
constexpr int kFirstKeyCode = 10;
// The rows of the keyboard, each from its first key code.
// clang-format off
constexpr int kKeysByCode[] = {
    Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9, Qt::Key_0, 0, 0, 0, 0, // 10: digits, -, =, Backspace, Tab
    Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T, Qt::Key_Y, Qt::Key_U, Qt::Key_I, Qt::Key_O, Qt::Key_P, 0, 0, 0, 0, // 24: letters, [, ], Return, Ctrl
    Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_F, Qt::Key_G, Qt::Key_H, Qt::Key_J, Qt::Key_K, Qt::Key_L, 0, 0, 0, 0, 0,          // 38: letters, ;, ', `, Shift, backslash
    Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_B, Qt::Key_N, Qt::Key_M,                                              // 52: letters
};
// clang-format on

bool IsLatinLetterOrDigit(int key) {
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

} // namespace

int MapKey(const QKeyEvent& event) {
    const int key = event.key();
    // Has to come before the keypad test, which would hand Key_Enter back unchanged, and no row
    // has that key.
    if (key == Qt::Key_Enter) return Qt::Key_Return;
    // A keypad digit gives 0, which no row uses: Ctrl with keypad 1 does not jump to marker 1, and
    // a plain keypad digit is left to be typed.
    if (event.modifiers() & Qt::KeypadModifier) {
        // Keypad arrows, Home and the like are those keys; keypad digits are no digit keys.
        return IsLatinLetterOrDigit(key) ? 0 : key;
    }
    // A Latin letter or digit the layout produces wins over the key's place, so where the layout
    // has moved A, the shortcut moves with it.
    if (IsLatinLetterOrDigit(key)) return key;
    // Shift+3 on a US layout arrives as the number sign with key code 12: index 2, so Key_3. A
    // code below 10, such as the 0 of an event without one, goes negative and is refused, as are
    // codes past the table; a 0 entry falls through to the checks below.
    const int code = static_cast<int>(event.nativeScanCode()) - kFirstKeyCode;
    if (code >= 0 && code < static_cast<int>(std::size(kKeysByCode)) && kKeysByCode[code] != 0)
        return kKeysByCode[code];
    // Shift+Tab arrives as Backtab.
    if (key == Qt::Key_Backtab) return Qt::Key_Tab;
    // Arrows, Insert, Backspace and the like keep their own names.
    return key;
}

std::optional<TEditorCommand> CommandFor(const QKeyEvent& event) {
    const int key = MapKey(event);
    // The keypad flag is dropped here, so a keypad arrow matches the same row as the arrow key.
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const TKeyBinding& b : kKeyMap) {
        // Equality, not a test for contained flags: Ctrl+Shift+Up runs nothing, although Ctrl+Up
        // and Shift+Up are both bound.
        if (b.key == key && b.modifiers == mods) return b.command;
    }
    return std::nullopt;
}

} // namespace orvelin
