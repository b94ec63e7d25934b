#include "app/editor/KeyMap.h"

#include <QKeyEvent>

namespace orvelin {

namespace {
using enum TEditorCommand;
constexpr Qt::KeyboardModifiers N = Qt::NoModifier;
constexpr Qt::KeyboardModifiers S = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers C = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers A = Qt::AltModifier;
constexpr Qt::KeyboardModifiers CS = C | S;
constexpr Qt::KeyboardModifiers SA = S | A;
constexpr Qt::KeyboardModifiers CSA = C | S | A;

const TKeyBinding kBindings[] = {
    {ecUp, Qt::Key_Up, N},
    {ecSelUp, Qt::Key_Up, S},
    {ecScrollUp, Qt::Key_Up, C},
    {ecColSelUp, Qt::Key_Up, SA},
    {ecDown, Qt::Key_Down, N},
    {ecSelDown, Qt::Key_Down, S},
    {ecScrollDown, Qt::Key_Down, C},
    {ecColSelDown, Qt::Key_Down, SA},
    {ecLeft, Qt::Key_Left, N},
    {ecSelLeft, Qt::Key_Left, S},
    {ecWordLeft, Qt::Key_Left, C},
    {ecSelWordLeft, Qt::Key_Left, CS},
    {ecColSelLeft, Qt::Key_Left, SA},
    {ecRight, Qt::Key_Right, N},
    {ecSelRight, Qt::Key_Right, S},
    {ecWordRight, Qt::Key_Right, C},
    {ecSelWordRight, Qt::Key_Right, CS},
    {ecColSelRight, Qt::Key_Right, SA},
    {ecPageUp, Qt::Key_PageUp, N},
    {ecSelPageUp, Qt::Key_PageUp, S},
    {ecPageTop, Qt::Key_PageUp, C},
    {ecSelPageTop, Qt::Key_PageUp, CS},
    {ecColSelPageUp, Qt::Key_PageUp, SA},
    {ecColSelPageTop, Qt::Key_PageUp, CSA},
    {ecPageDown, Qt::Key_PageDown, N},
    {ecSelPageDown, Qt::Key_PageDown, S},
    {ecPageBottom, Qt::Key_PageDown, C},
    {ecSelPageBottom, Qt::Key_PageDown, CS},
    {ecColSelPageDown, Qt::Key_PageDown, SA},
    {ecColSelPageBottom, Qt::Key_PageDown, CSA},
    {ecLineStart, Qt::Key_Home, N},
    {ecSelLineStart, Qt::Key_Home, S},
    {ecEditorTop, Qt::Key_Home, C},
    {ecSelEditorTop, Qt::Key_Home, CS},
    {ecColSelLineStart, Qt::Key_Home, SA},
    {ecColSelEditorTop, Qt::Key_Home, CSA},
    {ecLineEnd, Qt::Key_End, N},
    {ecSelLineEnd, Qt::Key_End, S},
    {ecEditorBottom, Qt::Key_End, C},
    {ecSelEditorBottom, Qt::Key_End, CS},
    {ecColSelLineEnd, Qt::Key_End, SA},
    {ecColSelEditorBottom, Qt::Key_End, CSA},
    {ecToggleMode, Qt::Key_Insert, N},
    {ecPaste, Qt::Key_Insert, S},
    {ecCopy, Qt::Key_Insert, C},
    {EcFoldCurrent, Qt::Key_Insert, SA},
    {ecDeleteChar, Qt::Key_Delete, N},
    {ecCut, Qt::Key_Delete, S},
    {ecDeleteLastChar, Qt::Key_Backspace, N},
    {ecDeleteLastChar, Qt::Key_Backspace, S},
    {ecDeleteLastWord, Qt::Key_Backspace, C},
    {ecUndo, Qt::Key_Backspace, A},
    {ecRedo, Qt::Key_Backspace, SA},
    {ecLineBreak, Qt::Key_Return, N},
    {ecTab, Qt::Key_Tab, N},
    {ecShiftTab, Qt::Key_Tab, S},
    {ecGotoMarker0, Qt::Key_0, C},
    {ecGotoMarker1, Qt::Key_1, C},
    {ecGotoMarker2, Qt::Key_2, C},
    {ecGotoMarker3, Qt::Key_3, C},
    {ecGotoMarker4, Qt::Key_4, C},
    {ecGotoMarker5, Qt::Key_5, C},
    {ecGotoMarker6, Qt::Key_6, C},
    {ecGotoMarker7, Qt::Key_7, C},
    {ecGotoMarker8, Qt::Key_8, C},
    {ecGotoMarker9, Qt::Key_9, C},
    {ecSetMarker0, Qt::Key_0, CS},
    {ecSetMarker1, Qt::Key_1, CS},
    {ecSetMarker2, Qt::Key_2, CS},
    {ecSetMarker3, Qt::Key_3, CS},
    {ecSetMarker4, Qt::Key_4, CS},
    {ecSetMarker5, Qt::Key_5, CS},
    {ecSetMarker6, Qt::Key_6, CS},
    {ecSetMarker7, Qt::Key_7, CS},
    {ecSetMarker8, Qt::Key_8, CS},
    {ecSetMarker9, Qt::Key_9, CS},
    {EcFoldLevel0, Qt::Key_0, SA},
    {EcFoldLevel1, Qt::Key_1, SA},
    {EcFoldLevel2, Qt::Key_2, SA},
    {EcFoldLevel3, Qt::Key_3, SA},
    {EcFoldLevel4, Qt::Key_4, SA},
    {EcFoldLevel5, Qt::Key_5, SA},
    {EcFoldLevel6, Qt::Key_6, SA},
    {EcFoldLevel7, Qt::Key_7, SA},
    {EcFoldLevel8, Qt::Key_8, SA},
    {EcFoldLevel9, Qt::Key_9, SA},
    {ecSelectAll, Qt::Key_A, C},
    {ecMatchBracket, Qt::Key_B, CS},
    {ecCopy, Qt::Key_C, C},
    {ecColumnSelect, Qt::Key_C, CS},
    {ecBlockIndent, Qt::Key_I, CS},
    {ecLineSelect, Qt::Key_L, CS},
    {ecLineBreak, Qt::Key_M, C},
    {EcToggleMarkupWord, Qt::Key_M, A},
    {ecInsertLine, Qt::Key_N, C},
    {ecNormalSelect, Qt::Key_N, CS},
    {ecDeleteWord, Qt::Key_T, C},
    {ecBlockUnindent, Qt::Key_U, CS},
    {ecPaste, Qt::Key_V, C},
    {ecCut, Qt::Key_X, C},
    {ecDeleteLine, Qt::Key_Y, C},
    {ecDeleteEOL, Qt::Key_Y, CS},
    {ecUndo, Qt::Key_Z, C},
    {ecRedo, Qt::Key_Z, CS},
    // The Execute key, which common keyboards lack.
    {EcUnFoldCurrent, Qt::Key_Execute, SA},
};
} // namespace

const std::span<const TKeyBinding> KeyMap = kBindings;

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
    if (key == Qt::Key_Enter) return Qt::Key_Return;
    if (event.modifiers() & Qt::KeypadModifier) {
        // Keypad arrows, Home and the like are those keys; keypad digits are no digit keys.
        return IsLatinLetterOrDigit(key) ? 0 : key;
    }
    if (IsLatinLetterOrDigit(key)) return key;
    const int code = static_cast<int>(event.nativeScanCode()) - kFirstKeyCode;
    if (code >= 0 && code < static_cast<int>(std::size(kKeysByCode)) && kKeysByCode[code] != 0)
        return kKeysByCode[code];
    // Shift+Tab arrives as Backtab.
    if (key == Qt::Key_Backtab) return Qt::Key_Tab;
    return key;
}

std::optional<TEditorCommand> CommandFor(const QKeyEvent& event) {
    const int key = MapKey(event);
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const TKeyBinding& b : KeyMap) {
        if (b.key == key && b.modifiers == mods) return b.command;
    }
    return std::nullopt;
}

} // namespace orvelin
