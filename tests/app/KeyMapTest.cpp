// The key map: its bindings laid out by key and modifiers, pressed as the platform delivers
// them; nothing else bound, the control's own bindings gone; and the commands whose effect is
// easy to get wrong.
#include "app/AppTestMain.h"
#include "support/EditorFixture.h"

#include "app/editor/EditorCommands.h"
#include "app/editor/KeyMap.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/features/Bookmarks.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeySequence>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace orvelin;
using enum TEditorCommand;

namespace {

// The key map as a grid: per key, the command for each modifier combination, in the order
// alone, Shift, Ctrl, Ctrl+Shift, Alt, Shift+Alt, Ctrl+Shift+Alt. None: no binding. The digit
// keys follow the grid (kDigitColumns).
constexpr auto kNone = static_cast<TEditorCommand>(-1);
struct TGridRow {
    int key;
    TEditorCommand commands[7];
};
const TGridRow kGrid[] = {
    {Qt::Key_Up, {ecUp, ecSelUp, ecScrollUp, kNone, kNone, ecColSelUp, kNone}},
    {Qt::Key_Down, {ecDown, ecSelDown, ecScrollDown, kNone, kNone, ecColSelDown, kNone}},
    {Qt::Key_Left, {ecLeft, ecSelLeft, ecWordLeft, ecSelWordLeft, kNone, ecColSelLeft, kNone}},
    {Qt::Key_Right,
     {ecRight, ecSelRight, ecWordRight, ecSelWordRight, kNone, ecColSelRight, kNone}},
    {Qt::Key_PageUp,
     {ecPageUp, ecSelPageUp, ecPageTop, ecSelPageTop, kNone, ecColSelPageUp, ecColSelPageTop}},
    {Qt::Key_PageDown,
     {ecPageDown, ecSelPageDown, ecPageBottom, ecSelPageBottom, kNone, ecColSelPageDown,
      ecColSelPageBottom}},
    {Qt::Key_Home,
     {ecLineStart, ecSelLineStart, ecEditorTop, ecSelEditorTop, kNone, ecColSelLineStart,
      ecColSelEditorTop}},
    {Qt::Key_End,
     {ecLineEnd, ecSelLineEnd, ecEditorBottom, ecSelEditorBottom, kNone, ecColSelLineEnd,
      ecColSelEditorBottom}},
    {Qt::Key_Insert, {ecToggleMode, ecPaste, ecCopy, kNone, kNone, EcFoldCurrent, kNone}},
    {Qt::Key_Delete, {ecDeleteChar, ecCut, kNone, kNone, kNone, kNone, kNone}},
    {Qt::Key_Backspace,
     {ecDeleteLastChar, ecDeleteLastChar, ecDeleteLastWord, kNone, ecUndo, ecRedo, kNone}},
    {Qt::Key_Return, {ecLineBreak, kNone, kNone, kNone, kNone, kNone, kNone}},
    {Qt::Key_Tab, {ecTab, ecShiftTab, kNone, kNone, kNone, kNone, kNone}},
    {Qt::Key_A, {kNone, kNone, ecSelectAll, kNone, kNone, kNone, kNone}},
    {Qt::Key_B, {kNone, kNone, kNone, ecMatchBracket, kNone, kNone, kNone}},
    {Qt::Key_C, {kNone, kNone, ecCopy, ecColumnSelect, kNone, kNone, kNone}},
    {Qt::Key_I, {kNone, kNone, kNone, ecBlockIndent, kNone, kNone, kNone}},
    {Qt::Key_L, {kNone, kNone, kNone, ecLineSelect, kNone, kNone, kNone}},
    {Qt::Key_M, {kNone, kNone, ecLineBreak, kNone, EcToggleMarkupWord, kNone, kNone}},
    {Qt::Key_N, {kNone, kNone, ecInsertLine, ecNormalSelect, kNone, kNone, kNone}},
    {Qt::Key_T, {kNone, kNone, ecDeleteWord, kNone, kNone, kNone, kNone}},
    {Qt::Key_U, {kNone, kNone, kNone, ecBlockUnindent, kNone, kNone, kNone}},
    {Qt::Key_V, {kNone, kNone, ecPaste, kNone, kNone, kNone, kNone}},
    {Qt::Key_X, {kNone, kNone, ecCut, kNone, kNone, kNone, kNone}},
    {Qt::Key_Y, {kNone, kNone, ecDeleteLine, ecDeleteEOL, kNone, kNone, kNone}},
    {Qt::Key_Z, {kNone, kNone, ecUndo, ecRedo, kNone, kNone, kNone}},
    {Qt::Key_Execute, {kNone, kNone, kNone, kNone, kNone, EcUnFoldCurrent, kNone}},
};
const Qt::KeyboardModifiers kColumns[7] = {
    Qt::NoModifier,
    Qt::ShiftModifier,
    Qt::ControlModifier,
    Qt::ControlModifier | Qt::ShiftModifier,
    Qt::AltModifier,
    Qt::ShiftModifier | Qt::AltModifier,
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
};
// Digit key d: Ctrl goes to bookmark d, Ctrl+Shift sets it, Shift+Alt folds to level d.
struct TDigitColumn {
    Qt::KeyboardModifiers modifiers;
    TEditorCommand first;
};
const TDigitColumn kDigitColumns[] = {
    {Qt::ControlModifier, ecGotoMarker0},
    {Qt::ControlModifier | Qt::ShiftModifier, ecSetMarker0},
    {Qt::ShiftModifier | Qt::AltModifier, EcFoldLevel0},
};

// The designed command of a key of the grid with exactly these modifiers.
std::optional<TEditorCommand> Designed(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        for (const TDigitColumn& c : kDigitColumns) {
            if (c.modifiers == modifiers)
                return static_cast<TEditorCommand>(static_cast<int>(c.first) + key - Qt::Key_0);
        }
        return std::nullopt;
    }
    for (const TGridRow& row : kGrid) {
        for (int c = 0; c < 7; ++c) {
            if (row.key == key && kColumns[c] == modifiers && row.commands[c] != kNone)
                return row.commands[c];
        }
    }
    return std::nullopt;
}

// One key of the keyboard as X reports it: its key code, the key of the grid it is, and the Qt
// key and text it gives without and with Shift.
struct TKeyCap {
    quint32 code;
    int gridKey; // 0: no key of the grid
    int key, shiftedKey;
    QString text, shiftedText;
    bool keypad = false;
    bool takesShift = true; // false: with Shift it is another key (keypad digits)
    bool thai = false;
};

int KeyOfCharacter(QChar c) {
    return c.toUpper().unicode();
}

// The keys of a US keyboard, and the letter and digit keys once more as a Thai layout gives
// them, whose characters are no Latin ones (X's "th" layout: Kedmanee).
std::vector<TKeyCap> KeyCaps() {
    std::vector<TKeyCap> caps;
    struct TLayoutRow {
        quint32 firstCode;
        const char16_t* us;
        const char16_t* usShifted;
        const char16_t* thai;
        const char16_t* thaiShifted;
    };
    const TLayoutRow rows[] = {
        {10, u"1234567890", u"!@#$%^&*()", u"ๅ/-ภถุึคตจ", u"+๑๒๓๔ู฿๕๖๗"},
        {24, u"qwertyuiop", u"QWERTYUIOP", u"ๆไำพะัีรนย", u"๐\"ฎฑธํ๊ณฯญ"},
        {38, u"asdfghjkl", u"ASDFGHJKL", u"ฟหกดเ้่าส", u"ฤฆฏโฌ็๋ษศ"},
        {52, u"zxcvbnm", u"ZXCVBNM", u"ผปแอิืท", u"()ฉฮฺ์?"},
    };
    for (const TLayoutRow& row : rows) {
        const QString us = QString::fromUtf16(row.us),
                      usShifted = QString::fromUtf16(row.usShifted);
        const QString thai = QString::fromUtf16(row.thai);
        const QString thaiShifted = QString::fromUtf16(row.thaiShifted);
        for (qsizetype i = 0; i < us.size(); ++i) {
            const quint32 code = row.firstCode + static_cast<quint32>(i);
            const int gridKey = KeyOfCharacter(us[i]);
            caps.push_back({code, gridKey, gridKey, KeyOfCharacter(usShifted[i]), us.mid(i, 1),
                            usShifted.mid(i, 1)});
            caps.push_back({code, gridKey, KeyOfCharacter(thai[i]), KeyOfCharacter(thaiShifted[i]),
                            thai.mid(i, 1), thaiShifted.mid(i, 1), false, true, true});
        }
    }
    struct TOtherKey {
        quint32 code;
        int key, shiftedKey;
        const char* text;
        const char* shiftedText;
    };
    const TOtherKey others[] = {
        {9, Qt::Key_Escape, Qt::Key_Escape, "\x1b", "\x1b"},
        {20, Qt::Key_Minus, Qt::Key_Underscore, "-", "_"},
        {21, Qt::Key_Equal, Qt::Key_Plus, "=", "+"},
        {22, Qt::Key_Backspace, Qt::Key_Backspace, "\b", "\b"},
        {23, Qt::Key_Tab, Qt::Key_Backtab, "\t", "\t"},
        {34, Qt::Key_BracketLeft, Qt::Key_BraceLeft, "[", "{"},
        {35, Qt::Key_BracketRight, Qt::Key_BraceRight, "]", "}"},
        {36, Qt::Key_Return, Qt::Key_Return, "\r", "\r"},
        {47, Qt::Key_Semicolon, Qt::Key_Colon, ";", ":"},
        {48, Qt::Key_Apostrophe, Qt::Key_QuoteDbl, "'", "\""},
        {49, Qt::Key_QuoteLeft, Qt::Key_AsciiTilde, "`", "~"},
        {51, Qt::Key_Backslash, Qt::Key_Bar, "\\", "|"},
        {59, Qt::Key_Comma, Qt::Key_Less, ",", "<"},
        {60, Qt::Key_Period, Qt::Key_Greater, ".", ">"},
        {61, Qt::Key_Slash, Qt::Key_Question, "/", "?"},
        {65, Qt::Key_Space, Qt::Key_Space, " ", " "},
        {67, Qt::Key_F1, Qt::Key_F1, "", ""},
        {76, Qt::Key_F10, Qt::Key_F10, "", ""},
        {96, Qt::Key_F12, Qt::Key_F12, "", ""},
        {110, Qt::Key_Home, Qt::Key_Home, "", ""},
        {111, Qt::Key_Up, Qt::Key_Up, "", ""},
        {112, Qt::Key_PageUp, Qt::Key_PageUp, "", ""},
        {113, Qt::Key_Left, Qt::Key_Left, "", ""},
        {114, Qt::Key_Right, Qt::Key_Right, "", ""},
        {115, Qt::Key_End, Qt::Key_End, "", ""},
        {116, Qt::Key_Down, Qt::Key_Down, "", ""},
        {117, Qt::Key_PageDown, Qt::Key_PageDown, "", ""},
        {118, Qt::Key_Insert, Qt::Key_Insert, "", ""},
        {119, Qt::Key_Delete, Qt::Key_Delete, "\x7f", "\x7f"},
        {0, Qt::Key_Execute, Qt::Key_Execute, "", ""}, // on few keyboards: no key code here
    };
    for (const TOtherKey& o : others) {
        caps.push_back({o.code, o.key, o.key, o.shiftedKey, QString::fromLatin1(o.text),
                        QString::fromLatin1(o.shiftedText)});
    }
    // The keypad's Enter is Enter; its digits (Num Lock on) are no digit keys, and its signs no
    // keys of the grid.
    caps.push_back({104, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Enter, "\r", "\r", true});
    caps.push_back({89, 0, Qt::Key_3, Qt::Key_3, "3", "3", true, false});
    const struct {
        quint32 code;
        int key;
        const char* text;
    } keypadSigns[] = {{86, Qt::Key_Plus, "+"},
                       {82, Qt::Key_Minus, "-"},
                       {63, Qt::Key_Asterisk, "*"},
                       {106, Qt::Key_Slash, "/"}};
    for (const auto& sign : keypadSigns) {
        caps.push_back({sign.code, 0, sign.key, sign.key, QString::fromLatin1(sign.text),
                        QString::fromLatin1(sign.text), true});
    }
    return caps;
}

// What X makes of a character with Ctrl held: letters and some signs become control
// characters, "2" none at all; other characters stay.
QString ControlText(const QString& text) {
    if (text.size() != 1 || text[0].unicode() >= 0x7f) return text;
    char16_t c = text[0].unicode();
    if ((c >= '@' && c < 0x7f) || c == ' ')
        c &= 0x1f;
    else if (c == '2')
        return QString();
    else if (c >= '3' && c <= '7')
        c = static_cast<char16_t>(c - '3' + 0x1b);
    else if (c == '8')
        c = 0x7f;
    else if (c == '/')
        c = 0x1f;
    return QString(QChar(c));
}

constexpr Qt::KeyboardModifiers kCommandModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The press of `cap` with `modifiers` held, as X delivers it.
QKeyEvent PressOf(const TKeyCap& cap, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers & Qt::ShiftModifier;
    QString text = shift ? cap.shiftedText : cap.text;
    if (modifiers & Qt::ControlModifier) text = ControlText(text);
    return QKeyEvent(QEvent::KeyPress, shift ? cap.shiftedKey : cap.key,
                     modifiers | (cap.keypad ? Qt::KeypadModifier : Qt::NoModifier), cap.code, 0, 0,
                     text);
}

// Every combination of Shift, Ctrl, Alt and Meta.
std::vector<Qt::KeyboardModifiers> AllModifiers() {
    std::vector<Qt::KeyboardModifiers> all;
    for (int bits = 0; bits < 16; ++bits) {
        Qt::KeyboardModifiers m;
        if (bits & 1) m |= Qt::ShiftModifier;
        if (bits & 2) m |= Qt::ControlModifier;
        if (bits & 4) m |= Qt::AltModifier;
        if (bits & 8) m |= Qt::MetaModifier;
        all.push_back(m);
    }
    return all;
}

QString Describe(const QKeyEvent& e) {
    QString text;
    for (QChar c : e.text()) text += QStringLiteral("\\x%1").arg(c.unicode(), 0, 16);
    return QStringLiteral("%1 (key %2, code %3, text \"%4\")")
        .arg(QKeySequence(e.keyCombination()).toString())
        .arg(e.key(), 0, 16)
        .arg(e.nativeScanCode())
        .arg(text);
}

QString Describe(std::optional<TEditorCommand> command) {
    return command ? QString::number(static_cast<int>(*command)) : QStringLiteral("none");
}

// What an editor shows and holds that a command can change.
struct TState {
    QByteArray text;
    TSciPos caret, anchor, caretVirtual, anchorVirtual, selections, selectionKind, firstLine,
        xOffset, zoom;
    TSynEdit::TSelectionMode mode;
    bool overwrite, canUndo, canRedo;
    std::array<int, 10> bookmarks;
    QString clipboard;
    bool operator==(const TState&) const = default;
};

TState StateOf(TSynEdit& e) {
    const std::string_view bytes = e.Bytes();
    TState s{QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
             TScintilla(e).Call(TSci::SCI_GETCURRENTPOS),
             TScintilla(e).Call(TSci::SCI_GETANCHOR),
             TScintilla(e).Call(TSci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL),
             TScintilla(e).Call(TSci::SCI_GETSELECTIONNANCHORVIRTUALSPACE, 0UL),
             TScintilla(e).Call(TSci::SCI_GETSELECTIONS),
             TScintilla(e).Call(TSci::SCI_GETSELECTIONMODE),
             TScintilla(e).Call(TSci::SCI_GETFIRSTVISIBLELINE),
             TScintilla(e).Call(TSci::SCI_GETXOFFSET),
             TScintilla(e).Call(TSci::SCI_GETZOOM),
             e.SelectionMode(),
             e.Overwrite(),
             e.isUndoAvailable(),
             e.isRedoAvailable(),
             {},
             QApplication::clipboard()->text()};
    for (int n = 0; n < 10; ++n)
        s.bookmarks[static_cast<std::size_t>(n)] = e.Feature<TBookmarks>().LineOf(n);
    return s;
}

QString Describe(const TState& s) {
    QString marks;
    for (int line : s.bookmarks) marks += QString::number(line) + QLatin1Char(' ');
    return QStringLiteral("%1 bytes (hash %2), caret %3+%4, anchor %5+%6, %7 selections of kind "
                          "%8, mode %9, overwrite %10, first line %11, x offset %12, zoom %13, "
                          "undo %14, redo %15, bookmarks %16, clipboard \"%17\"")
        .arg(s.text.size())
        .arg(qHash(s.text))
        .arg(s.caret)
        .arg(s.caretVirtual)
        .arg(s.anchor)
        .arg(s.anchorVirtual)
        .arg(s.selections)
        .arg(s.selectionKind)
        .arg(static_cast<int>(s.mode))
        .arg(s.overwrite)
        .arg(s.firstLine)
        .arg(s.xOffset)
        .arg(s.zoom)
        .arg(s.canUndo)
        .arg(s.canRedo)
        .arg(marks)
        .arg(s.clipboard);
}

// Sixty lines with brackets to match, a bookmark on every fifth line, one step to undo and one
// to redo; the caret on line 31 between "[(" and "((", with or without the selection of "f[("
// before it.
void PutFixture(TSynEdit& e, bool selected) {
    QByteArray text;
    for (int i = 0; i < 60; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "  $v" + n + " = f[(((abc[" + n + "])))], 'word " + n + "';\n";
    }
    e.ClearAll();
    e.AppendBytes({text.constData(), static_cast<std::size_t>(text.size())}, true);
    e.SetSelectionMode(TSynEdit::TSelectionMode::Normal);
    e.SetOverwrite(false);
    const TScintilla sci(e);
    sci.InsertText(0, "1");
    sci.InsertText(sci.LineStart(10), "2");
    sci.Call(TSci::SCI_UNDO);
    for (int n = 0; n < 10; ++n) {
        e.setCursorPosition(5 * n + 2, n + 3);
        e.Feature<TBookmarks>().Set(n);
    }
    const TSciPos caret = sci.LineStart(30) + 12;
    sci.Call(TSci::SCI_SETSEL, selected ? caret - 3 : caret, caret);
    e.setFirstVisibleLine(20);
    sci.Call(TSci::SCI_COLOURISE, 0, -1);
}

// A sequence of key presses, as data for a test row.
using Keys = QList<int>;
Keys K(std::initializer_list<QKeyCombination> keys) {
    Keys out;
    for (QKeyCombination k : keys) out << k.toCombined();
    return out;
}

} // namespace

class KeyMapTest : public QObject, TEditorFixture {
    Q_OBJECT

    void Press(const Keys& keys) {
        for (int combined : keys) {
            const QKeyCombination k = QKeyCombination::fromCombined(combined);
            QTest::keyClick(editor.get(), k.key(), k.keyboardModifiers());
        }
    }

    // Presses `press` on the editor, and does on a second editor in the same state what the
    // press must do: run `want`, or else type the key's text unless Ctrl, Alt or Meta is held
    // (control characters type nothing); then compares the two as the press left them, before
    // anything is painted. Empty when they agree.
    QString PressAndCompare(TSynEdit& twin, const QKeyEvent& press,
                            const std::optional<TEditorCommand>& want, bool selected) {
        PutFixture(*editor, selected);
        PutFixture(twin, selected);
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QKeyEvent fresh(press.type(), press.key(), press.modifiers(), press.nativeScanCode(),
                        press.nativeVirtualKey(), press.nativeModifiers(), press.text());
        QApplication::sendEvent(editor.get(), &fresh);
        const TState got = StateOf(*editor);

        QApplication::clipboard()->setText(QStringLiteral("clip"));
        const QString text = press.text();
        if (want) {
            RunCommand(twin, *want);
        } else if (!(press.modifiers() & kCommandModifiers) && !text.isEmpty() &&
                   std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
            TScintilla(twin).ReplaceSelection(text.toUtf8().constData());
        }
        const TState wanted = StateOf(twin);
        if (got == wanted) return {};
        return Describe(press) + (selected ? QStringLiteral(" on a selection") : QString()) +
               QStringLiteral(", command ") + Describe(want) + QStringLiteral(":\n   got ") +
               Describe(got) + QStringLiteral("\nwanted ") + Describe(wanted);
    }

    std::unique_ptr<TSynEdit> ShownTwin() {
        auto twin = std::make_unique<TSynEdit>();
        twin->resize(editor->size());
        twin->show();
        return twin;
    }

private slots:
    void init() { QVERIFY(MakeEditor({600, 400})); }
    void cleanup() { DropEditor(); }

    // Every key with every combination of Shift, Ctrl, Alt and Meta, as X delivers it on a US
    // and on a Thai layout: the editor decodes the designed command of the grid, or none, and
    // the press does exactly what that command does; a press the grid binds nothing to types
    // its character, or nothing where Ctrl, Alt or Meta is held.
    void everyKeyDoesWhatTheGridSays() {
        const std::unique_ptr<TSynEdit> twin = ShownTwin();
        QVERIFY(QTest::qWaitForWindowExposed(twin.get()));
        std::set<std::pair<int, int>> boundCells;
        for (const TKeyCap& cap : KeyCaps()) {
            for (const Qt::KeyboardModifiers modifiers : AllModifiers()) {
                if (!cap.takesShift && (modifiers & Qt::ShiftModifier)) continue;
                const QKeyEvent press = PressOf(cap, modifiers);
                const std::optional<TEditorCommand> want =
                    cap.gridKey ? Designed(cap.gridKey, modifiers) : std::nullopt;
                if (want) boundCells.emplace(cap.gridKey, modifiers.toInt());
                const std::optional<TEditorCommand> decoded = CommandFor(press);
                QVERIFY2(decoded == want,
                         qPrintable(Describe(press) + QStringLiteral(": ") + Describe(decoded) +
                                    QStringLiteral(", not ") + Describe(want)));
                for (const bool selected : {false, true}) {
                    const QString mismatch = PressAndCompare(*twin, press, want, selected);
                    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
                }
            }
        }
        // The grid is all there, and the key map holds no binding beside it.
        std::size_t gridCells = std::size(kDigitColumns) * 10;
        for (const TGridRow& row : kGrid)
            gridCells += static_cast<std::size_t>(
                std::count_if(std::begin(row.commands), std::end(row.commands),
                              [](TEditorCommand c) { return c != kNone; }));
        QCOMPARE(boundCells.size(), gridCells);
        QCOMPARE(kKeyMap.size(), gridCells);
    }

    // The control's own default bindings (those of a plain control): pressed on the editor,
    // each does what the grid says and no more, and none of them is claimed ahead of the
    // window's shortcuts.
    void theControlsOwnBindingsAreGone() {
        const std::unique_ptr<TSynEdit> twin = ShownTwin();
        QVERIFY(QTest::qWaitForWindowExposed(twin.get()));
        QsciScintilla plain;
        std::vector<QKeyCombination> defaults;
        for (QsciCommand* command : plain.standardCommands()->commands()) {
            for (int key : {command->key(), command->alternateKey()}) {
                if (key) defaults.push_back(QKeyCombination::fromCombined(key));
            }
        }
        QVERIFY(defaults.size() > 50);
        const std::vector<TKeyCap> caps = KeyCaps();
        for (const QKeyCombination binding : defaults) {
            const Qt::KeyboardModifiers modifiers = binding.keyboardModifiers();
            const bool shift = modifiers & Qt::ShiftModifier;
            // The key that gives this key at this Shift level: a US key, or the keypad's (Ctrl++);
            // else the US key that carries it at the other level (Ctrl+Shift+]), delivering it as
            // bound, as another layout may.
            auto cap = std::find_if(caps.begin(), caps.end(), [&](const TKeyCap& c) {
                return !c.thai && (shift ? c.shiftedKey : c.key) == binding.key();
            });
            if (cap == caps.end()) {
                cap = std::find_if(caps.begin(), caps.end(), [&](const TKeyCap& c) {
                    return !c.thai && (c.key == binding.key() || c.shiftedKey == binding.key());
                });
            }
            QVERIFY2(cap != caps.end(), qPrintable(QKeySequence(binding).toString()));
            TKeyCap used = *cap;
            used.key = used.shiftedKey = binding.key();
            const QKeyEvent press = PressOf(used, modifiers);
            const std::optional<TEditorCommand> want =
                used.gridKey ? Designed(used.gridKey, modifiers) : std::nullopt;
            for (const bool selected : {false, true}) {
                const QString mismatch = PressAndCompare(*twin, press, want, selected);
                QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            }

            QKeyEvent shortcut(QEvent::ShortcutOverride, press.key(), press.modifiers(),
                               press.nativeScanCode(), 0, 0, press.text());
            shortcut.ignore();
            QApplication::sendEvent(editor.get(), &shortcut);
            QVERIFY2(!shortcut.isAccepted(), qPrintable(Describe(press)));
        }
    }

    // Text, caret, keys; then the text and caret they give. "|" in the texts marks the caret.
    void commands_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("Ctrl+N breaks, caret stays")
            << QByteArray("ab|cd") << K({Qt::CTRL | Qt::Key_N}) << QByteArray("ab|\ncd");
        QTest::newRow("Ctrl+M breaks like Enter")
            << QByteArray("ab|cd") << K({Qt::CTRL | Qt::Key_M}) << QByteArray("ab\n|cd");
        QTest::newRow("Enter keeps the indentation")
            << QByteArray("  ab|cd") << K({Qt::Key_Return}) << QByteArray("  ab\n  |cd");
        QTest::newRow("Ctrl+Y deletes the line")
            << QByteArray("one\ntw|o\nthree") << K({Qt::CTRL | Qt::Key_Y})
            << QByteArray("one\n|three");
        QTest::newRow("Ctrl+Shift+Y deletes to the line end")
            << QByteArray("one tw|o\nx") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_Y})
            << QByteArray("one tw|\nx");
        QTest::newRow("Ctrl+T deletes to the word end")
            << QByteArray("foo b|ar baz") << K({Qt::CTRL | Qt::Key_T}) << QByteArray("foo b| baz");
        QTest::newRow("Ctrl+Backspace deletes to the word start")
            << QByteArray("foo bar|") << K({Qt::CTRL | Qt::Key_Backspace}) << QByteArray("foo |");
        QTest::newRow("Home, End")
            << QByteArray("  ab|cd") << K({Qt::Key_Home, Qt::Key_X, Qt::Key_End, Qt::Key_Y})
            << QByteArray("x  abcdy|");
        QTest::newRow("Ctrl+Home, Ctrl+End")
            << QByteArray("a\nb|\nc")
            << K({Qt::CTRL | Qt::Key_End, Qt::Key_X, Qt::CTRL | Qt::Key_Home})
            << QByteArray("|a\nb\ncx");
        QTest::newRow("undo Alt+Backspace, redo Ctrl+Shift+Z")
            << QByteArray("|")
            << K({Qt::Key_A, Qt::ALT | Qt::Key_Backspace, Qt::CTRL | Qt::SHIFT | Qt::Key_Z})
            << QByteArray("a|");
        QTest::newRow("undo Ctrl+Z, redo Shift+Alt+Backspace")
            << QByteArray("|")
            << K({Qt::Key_A, Qt::CTRL | Qt::Key_Z, Qt::SHIFT | Qt::ALT | Qt::Key_Backspace})
            << QByteArray("a|");
        QTest::newRow("typing replaces a selection")
            << QByteArray("ab|cd")
            << K({Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right, Qt::Key_X})
            << QByteArray("abx|");
        QTest::newRow("Backspace removes a selection")
            << QByteArray("ab|cd") << K({Qt::SHIFT | Qt::Key_Right, Qt::Key_Backspace})
            << QByteArray("ab|d");
        QTest::newRow("Delete removes a selection")
            << QByteArray("ab|cd") << K({Qt::SHIFT | Qt::Key_Left, Qt::Key_Delete})
            << QByteArray("a|cd");
        QTest::newRow("Insert toggles overwrite")
            << QByteArray("|abc") << K({Qt::Key_Insert, Qt::Key_X, Qt::Key_Insert, Qt::Key_Y})
            << QByteArray("xy|bc");
        QTest::newRow("block indent by 2")
            << QByteArray("a|b\ncd") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_I})
            << QByteArray("  a|b\ncd");
        QTest::newRow("block indent to 8 puts spaces")
            << QByteArray("      a|b") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_I})
            << QByteArray("        a|b");
        QTest::newRow("Enter keeps an indentation of 8 as spaces")
            << QByteArray("        ab|cd") << K({Qt::Key_Return})
            << QByteArray("        ab\n        |cd");
        QTest::newRow("block unindent by 2")
            << QByteArray("     a|b") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_U})
            << QByteArray("   a|b");
        QTest::newRow("Shift+Tab does nothing")
            << QByteArray("  a|b") << K({Qt::SHIFT | Qt::Key_Tab}) << QByteArray("  a|b");
        QTest::newRow("Alt+M, Shift+Alt+1, Shift+Alt+Insert change nothing")
            << QByteArray("a|b")
            << K({Qt::ALT | Qt::Key_M, Qt::SHIFT | Qt::ALT | Qt::Key_1,
                  Qt::SHIFT | Qt::ALT | Qt::Key_Insert})
            << QByteArray("a|b");
        QTest::newRow("Ctrl+Shift+B goes to the partner")
            << QByteArray("f|(a[1])") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_B})
            << QByteArray("f(a[1]|)");
        QTest::newRow("Ctrl+Shift+B back")
            << QByteArray("f(a[1]|)") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_B})
            << QByteArray("f|(a[1])");
        QTest::newRow("Ctrl+Shift+B without a partner")
            << QByteArray("f|(a") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_B}) << QByteArray("f|(a");
        // A step down from column 3 into the middle of a cell (\u0E01\u0E33) ends before the
        // cell, and the step up goes back to the column the caret came from.
        QTest::newRow("Down into a cell, Up back to the column")
            << QByteArray("ab|cdefgh\nx\u0E01\u0E33\u0E01\u0E33")
            << K({Qt::Key_Right, Qt::Key_Down, Qt::Key_Up})
            << QByteArray("abc|defgh\nx\u0E01\u0E33\u0E01\u0E33");
        QTest::newRow("Shift+Down into a cell, Shift+Up back to the column")
            << QByteArray("ab|cdefgh\nx\u0E01\u0E33\u0E01\u0E33")
            << K({Qt::Key_Right, Qt::SHIFT | Qt::Key_Down, Qt::SHIFT | Qt::Key_Up})
            << QByteArray("abc|defgh\nx\u0E01\u0E33\u0E01\u0E33");
    }

    // The movements of the selecting keys with Ctrl that the control has no message for, and
    // those whose rectangle form the control lacks: the kind of selection they leave, its number
    // of rows, its anchor (^) and its caret (|).
    void selectingMovements_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("after");
        const int stream = TSci::SC_SEL_STREAM;
        const int rectangle = TSci::SC_SEL_RECTANGLE;
        const QByteArray text = "abcd\nefgh\nij|kl";
        const QByteArray top = "abcd\nefgh\nij|kl";
        QTest::newRow("Ctrl+Shift+PageUp: a stream to the top of the view")
            << top << K({Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp}) << stream << 1
            << QByteArray("ab|cd\nefgh\nij^kl");
        QTest::newRow("Ctrl+Shift+Alt+PageUp: a rectangle to the top of the view")
            << top << K({Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_PageUp}) << rectangle << 3
            << QByteArray("ab|cd\nefgh\nij^kl");
        QTest::newRow("Ctrl+Shift+PageDown: a stream to the bottom of the view")
            << QByteArray("ab|cd\nefgh\nijkl") << K({Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown})
            << stream << 1 << QByteArray("ab^cd\nefgh\nij|kl");
        QTest::newRow("Ctrl+Shift+Alt+PageDown: a rectangle to the bottom of the view")
            << QByteArray("ab|cd\nefgh\nijkl")
            << K({Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_PageDown}) << rectangle << 3
            << QByteArray("ab^cd\nefgh\nij|kl");
        QTest::newRow("Ctrl+Shift+Alt+Home: a rectangle to the start")
            << text << K({Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_Home}) << rectangle << 3
            << QByteArray("|abcd\nefgh\nij^kl");
        QTest::newRow("Ctrl+Shift+Alt+End: a rectangle to the end")
            << QByteArray("ab|cd\nefgh\nijkl") << K({Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_End})
            << rectangle << 3 << QByteArray("ab^cd\nefgh\nijkl|");
        QTest::newRow("Ctrl+Shift+PageUp in line mode: whole lines")
            << text << K({Qt::CTRL | Qt::SHIFT | Qt::Key_L, Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp})
            << int{TSci::SC_SEL_LINES} << 1 << QByteArray("|abcd\nefgh\nijkl^");
    }
    void selectingMovements() {
        QFETCH(QByteArray, before);
        QFETCH(Keys, keys);
        QFETCH(int, kind);
        QFETCH(int, rows);
        QFETCH(QByteArray, after);
        const qsizetype caret = before.indexOf('|');
        SetText(QByteArray(before).remove(caret, 1), caret);
        editor->SetSelectionMode(TSynEdit::TSelectionMode::Normal);
        Press(keys);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE), TSciPos{kind});
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONS), TSciPos{rows});
        const bool rectangular = kind == TSci::SC_SEL_RECTANGLE;
        const TSciPos anchor =
            Sci().Call(rectangular ? TSci::SCI_GETRECTANGULARSELECTIONANCHOR : TSci::SCI_GETANCHOR);
        const TSciPos at = Sci().Call(rectangular ? TSci::SCI_GETRECTANGULARSELECTIONCARET
                                                  : TSci::SCI_GETCURRENTPOS);
        QByteArray got = Text();
        got.insert(std::max(anchor, at), anchor > at ? '^' : '|');
        got.insert(std::min(anchor, at), anchor > at ? '|' : '^');
        QCOMPARE(got, after);
    }
    void commands() {
        QFETCH(QByteArray, before);
        QFETCH(Keys, keys);
        QFETCH(QByteArray, after);
        const qsizetype caret = before.indexOf('|');
        SetText(QByteArray(before).remove(caret, 1), caret);
        Sci().Call(TSci::SCI_EMPTYUNDOBUFFER);
        Press(keys);
        QByteArray got = Text();
        got.insert(CaretPos(), '|');
        QCOMPARE(got, after);
    }

    void tab_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("column 1 of the first line") << QByteArray("|x") << QByteArray("        |x");
        QTest::newRow("column 5 of the first line")
            << QByteArray("abcd|") << QByteArray("abcd    |");
        QTest::newRow("column 9 goes to 17")
            << QByteArray("abcdefgh|") << QByteArray("abcdefgh        |");
        QTest::newRow("under an if and its bracket")
            << QByteArray("if (a) {\n|") << QByteArray("if (a) {\n   |");
        QTest::newRow("from a blank to the next word")
            << QByteArray("$x = foo;\n$y|") << QByteArray("$x = foo;\n$y |");
        QTest::newRow("a short line above is passed over")
            << QByteArray("ab  cd\nx\nab|") << QByteArray("ab  cd\nx\nab  |");
        QTest::newRow("a selection is replaced")
            << QByteArray("ab[cd]ef") << QByteArray("ab      |ef");
    }
    void tab() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QByteArray text = before;
        TSciPos anchor = -1;
        if (text.contains('[')) {
            anchor = text.indexOf('[');
            text.remove(anchor, 1);
            const TSciPos end = text.indexOf(']');
            text.remove(end, 1);
            SetText(text, end);
            Sci().Call(TSci::SCI_SETANCHOR, anchor);
        } else {
            const qsizetype caret = text.indexOf('|');
            SetText(text.remove(caret, 1), caret);
        }
        Sci().Call(TSci::SCI_EMPTYUNDOBUFFER);
        QTest::keyClick(editor.get(), Qt::Key_Tab);
        QByteArray got = Text();
        got.insert(CaretPos(), '|');
        QCOMPARE(got, after);
        // One undo step takes it all back.
        editor->undo();
        QVERIFY(!editor->isUndoAvailable());
    }

    void tabInVirtualSpaceFillsUpToTheCaret() {
        SetText("ab\nabcdefghijkl", 2);
        QTest::keyClick(editor.get(), Qt::Key_Right); // past the end of "ab": column 4
        QTest::keyClick(editor.get(), Qt::Key_Right);
        QTest::keyClick(editor.get(), Qt::Key_Tab);
        QCOMPARE(Text(), QByteArray("ab      \nabcdefghijkl"));
    }

    void theCaretStaysPastTheLineEndUpToColumn1024() {
        SetText("ab\nabcdef", 2);
        Press(K({Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up}));
        int line, col;
        editor->getCursorPosition(&line, &col);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L), 2L);
        for (int i = 0; i < 1100; ++i) QTest::keyClick(editor.get(), Qt::Key_Right);
        QTRY_COMPARE(Sci().Call(TSci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L), 1022L);
        QTest::keyClick(editor.get(), Qt::Key_X); // typing there pads with spaces
        QCOMPARE(Text(), QByteArray("ab") + QByteArray(1022, ' ') + "x\nabcdef");
    }

    void columnSelectionAndSelectionModes() {
        SetText("abcd\nefgh\nijkl", 1);
        Press(K({Qt::SHIFT | Qt::ALT | Qt::Key_Down, Qt::SHIFT | Qt::ALT | Qt::Key_Down,
                 Qt::SHIFT | Qt::ALT | Qt::Key_Right}));
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE), TSciPos{TSci::SC_SEL_RECTANGLE});
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONS), 3L);
        QTest::keyClick(editor.get(), Qt::Key_Delete);
        QCOMPARE(Text(), QByteArray("acd\negh\nikl"));

        // Ctrl+Shift+C: Shift+movements now select rectangles; Ctrl+Shift+N: streams again.
        SetText("abcd\nefgh\nijkl", 1);
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_C, Qt::SHIFT | Qt::Key_Down,
                 Qt::SHIFT | Qt::Key_Right}));
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE), TSciPos{TSci::SC_SEL_RECTANGLE});
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONS), 2L);
        Press(K({Qt::Key_Left})); // a plain movement drops the selection, moves one back
        QVERIFY(Sci().Call(TSci::SCI_GETSELECTIONEMPTY));
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_N, Qt::SHIFT | Qt::Key_Down}));
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE), TSciPos{TSci::SC_SEL_STREAM});

        // Ctrl+Shift+L: whole lines.
        SetText("abcd\nefgh\nijkl", 1);
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_L, Qt::SHIFT | Qt::Key_Down}));
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE), TSciPos{TSci::SC_SEL_LINES});
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONSTART), 0L);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND),
                 9L);             // to the end of the second line
        Press(K({Qt::Key_Down})); // moving without Shift does not extend
        QVERIFY(Sci().Call(TSci::SCI_GETSELECTIONEMPTY));
    }

    void bookmarks() {
        QByteArray text;
        for (int i = 1; i <= 30; ++i) text += "line " + QByteArray::number(i) + "\n";
        SetText(text, 0);
        editor->setCursorPosition(9, 3); // line 10, column 4
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_3}));
        editor->setCursorPosition(25, 0);
        Press(K({Qt::CTRL | Qt::Key_3}));
        int line, col;
        editor->getCursorPosition(&line, &col);
        QCOMPARE(line, 9);
        QCOMPARE(col, 3);
        QCOMPARE(editor->Feature<TBookmarks>().LineOf(3), 9);
        QVERIFY(Sci().Call(TSci::SCI_MARKERGET, 9L) & kBookmarkMask);

        editor->setCursorPosition(19, 1);
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_3})); // moves bookmark 3 to line 20
        QCOMPARE(editor->Feature<TBookmarks>().LineOf(3), 19);
        QVERIFY(!(Sci().Call(TSci::SCI_MARKERGET, 9L) & kBookmarkMask));

        // It moves with its line; an unset bookmark does nothing.
        editor->setCursorPosition(0, 0);
        Press(K({Qt::Key_Return}));
        QCOMPARE(editor->Feature<TBookmarks>().LineOf(3), 20);
        editor->setCursorPosition(2, 2);
        Press(K({Qt::CTRL | Qt::Key_5}));
        editor->getCursorPosition(&line, &col);
        QCOMPARE(line, 2);
        QCOMPARE(col, 2);
    }

    void trailingSpacesOfAnEditedLineGoWhenTheCaretLeaves() {
        SetText("keep   \nx", 9); // an untouched line keeps its spaces
        Press(K({Qt::Key_A, Qt::Key_Space, Qt::Key_Space}));
        QCoreApplication::processEvents();
        QCOMPARE(Text(), QByteArray("keep   \nxa  ")); // still on the line
        Press(K({Qt::Key_Up}));
        QTRY_COMPARE(Text(), QByteArray("keep   \nxa")); // once the control has caught up
        editor->undo();                                  // the trim is a step of its own
        QCOMPARE(Text(), QByteArray("keep   \nxa  "));
    }

    void typedThaiArrivesAsUtf8() {
        SetText("", 0);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ไทย"));
        QApplication::sendEvent(editor.get(), &commit);
        // One key event with several Thai characters, as some input methods send.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("กข"));
        QApplication::sendEvent(editor.get(), &press);
        QCOMPARE(Text(), QStringLiteral("ไทยกข").toUtf8());
    }
};

ORVELIN_APP_TEST_MAIN(KeyMapTest)
#include "KeyMapTest.moc"
