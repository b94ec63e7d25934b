// The key map: the 105 bindings laid out by key and modifiers, nothing else bound, and the
// commands whose effect is easy to get wrong.
#include "AppTestMain.h"

#include "app/editor/KeyMap.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/features/Bookmarks.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QInputMethodEvent>

#include <map>
#include <memory>
#include <set>

using namespace orvelin;
using enum TEditorCommand;

namespace {

// The key map as a grid: per key, the command for each modifier combination, in the order
// alone, Shift, Ctrl, Ctrl+Shift, Alt, Shift+Alt, Ctrl+Shift+Alt. None: no binding.
constexpr auto None = static_cast<TEditorCommand>(-1);
struct GridRow {
    int key;
    TEditorCommand commands[7];
};
const GridRow kGrid[] = {
    {Qt::Key_Up, {ecUp, ecSelUp, ecScrollUp, None, None, ecColSelUp, None}},
    {Qt::Key_Down, {ecDown, ecSelDown, ecScrollDown, None, None, ecColSelDown, None}},
    {Qt::Key_Left, {ecLeft, ecSelLeft, ecWordLeft, ecSelWordLeft, None, ecColSelLeft, None}},
    {Qt::Key_Right, {ecRight, ecSelRight, ecWordRight, ecSelWordRight, None, ecColSelRight, None}},
    {Qt::Key_PageUp,
     {ecPageUp, ecSelPageUp, ecPageTop, ecSelPageTop, None, ecColSelPageUp, ecColSelPageTop}},
    {Qt::Key_PageDown,
     {ecPageDown, ecSelPageDown, ecPageBottom, ecSelPageBottom, None, ecColSelPageDown,
      ecColSelPageBottom}},
    {Qt::Key_Home,
     {ecLineStart, ecSelLineStart, ecEditorTop, ecSelEditorTop, None, ecColSelLineStart,
      ecColSelEditorTop}},
    {Qt::Key_End,
     {ecLineEnd, ecSelLineEnd, ecEditorBottom, ecSelEditorBottom, None, ecColSelLineEnd,
      ecColSelEditorBottom}},
    {Qt::Key_Insert, {ecToggleMode, ecPaste, ecCopy, None, None, EcFoldCurrent, None}},
    {Qt::Key_Delete, {ecDeleteChar, ecCut, None, None, None, None, None}},
    {Qt::Key_Backspace,
     {ecDeleteLastChar, ecDeleteLastChar, ecDeleteLastWord, None, ecUndo, ecRedo, None}},
    {Qt::Key_Return, {ecLineBreak, None, None, None, None, None, None}},
    {Qt::Key_Tab, {ecTab, ecShiftTab, None, None, None, None, None}},
    {Qt::Key_A, {None, None, ecSelectAll, None, None, None, None}},
    {Qt::Key_B, {None, None, None, ecMatchBracket, None, None, None}},
    {Qt::Key_C, {None, None, ecCopy, ecColumnSelect, None, None, None}},
    {Qt::Key_I, {None, None, None, ecBlockIndent, None, None, None}},
    {Qt::Key_L, {None, None, None, ecLineSelect, None, None, None}},
    {Qt::Key_M, {None, None, ecLineBreak, None, EcToggleMarkupWord, None, None}},
    {Qt::Key_N, {None, None, ecInsertLine, ecNormalSelect, None, None, None}},
    {Qt::Key_T, {None, None, ecDeleteWord, None, None, None, None}},
    {Qt::Key_U, {None, None, None, ecBlockUnindent, None, None, None}},
    {Qt::Key_V, {None, None, ecPaste, None, None, None, None}},
    {Qt::Key_X, {None, None, ecCut, None, None, None, None}},
    {Qt::Key_Y, {None, None, ecDeleteLine, ecDeleteEOL, None, None, None}},
    {Qt::Key_Z, {None, None, ecUndo, ecRedo, None, None, None}},
    {Qt::Key_Execute, {None, None, None, None, None, EcUnFoldCurrent, None}},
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

QByteArray Text(TSynEdit& e) {
    const std::string_view b = e.Bytes();
    return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

long Pos(TSynEdit& e) {
    return e.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
}

// A sequence of key presses, as data for a test row.
using Keys = QList<int>;
Keys K(std::initializer_list<QKeyCombination> keys) {
    Keys out;
    for (QKeyCombination k : keys) out << k.toCombined();
    return out;
}

} // namespace

class KeyMapTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSynEdit> editor;

    void SetText(const QByteArray& text, long caret) {
        editor->ClearAll();
        editor->AppendBytes({text.constData(), static_cast<std::size_t>(text.size())}, true);
        editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, caret);
    }
    void Press(const Keys& keys) {
        for (int combined : keys) {
            const QKeyCombination k = QKeyCombination::fromCombined(combined);
            QTest::keyClick(editor.get(), k.key(), k.keyboardModifiers());
        }
    }

private slots:
    void init() {
        editor = std::make_unique<TSynEdit>();
        editor->resize(600, 400);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->setFocus();
    }
    void cleanup() { editor.reset(); }

    void gridMatchesTheKeyMap() {
        std::map<std::pair<int, int>, TEditorCommand> want;
        for (const GridRow& row : kGrid) {
            for (int c = 0; c < 7; ++c) {
                if (row.commands[c] != None) want[{row.key, kColumns[c].toInt()}] = row.commands[c];
            }
        }
        for (int d = 0; d <= 9; ++d) {
            const int key = Qt::Key_0 + d;
            want[{key, kColumns[2].toInt()}] =
                static_cast<TEditorCommand>(static_cast<int>(ecGotoMarker0) + d);
            want[{key, kColumns[3].toInt()}] =
                static_cast<TEditorCommand>(static_cast<int>(ecSetMarker0) + d);
            want[{key, kColumns[5].toInt()}] =
                static_cast<TEditorCommand>(static_cast<int>(EcFoldLevel0) + d);
        }
        QCOMPARE(want.size(), std::size_t{105});
        std::map<std::pair<int, int>, TEditorCommand> got;
        for (const TKeyBinding& b : KeyMap) {
            const bool fresh = got.emplace(std::pair{b.Key, b.Modifiers.toInt()}, b.Command).second;
            QVERIFY2(fresh, "two bindings share a key");
        }
        QVERIFY(got == want);
    }

    void noBuiltInBindingIsLeft() {
        for (QsciCommand* command : editor->standardCommands()->commands()) {
            QCOMPARE(command->key(), 0);
            QCOMPARE(command->alternateKey(), 0);
        }
        // Keys the control binds by default do nothing here, not even type.
        SetText("abc\ndef", 1);
        const Keys unbound[] = {
            K({Qt::CTRL | Qt::Key_D}),    K({Qt::CTRL | Qt::Key_L}),
            K({Qt::CTRL | Qt::Key_U}),    K({Qt::CTRL | Qt::SHIFT | Qt::Key_U}),
            K({Qt::CTRL | Qt::Key_Plus}), K({Qt::CTRL | Qt::Key_BracketLeft}),
            K({Qt::ALT | Qt::Key_Up}),    K({Qt::ALT | Qt::SHIFT | Qt::Key_Y}),
            K({Qt::Key_Escape}),          K({Qt::META | Qt::Key_A}),
            K({Qt::CTRL | Qt::Key_Q}),    K({Qt::CTRL | Qt::SHIFT | Qt::Key_Up}),
        };
        for (const Keys& keys : unbound) {
            Press(keys);
            QCOMPARE(Text(*editor), QByteArray("abc\ndef"));
            QCOMPARE(Pos(*editor), 1L);
            QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETZOOM), 0L);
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
    }
    void commands() {
        QFETCH(QByteArray, before);
        QFETCH(Keys, keys);
        QFETCH(QByteArray, after);
        const qsizetype caret = before.indexOf('|');
        SetText(QByteArray(before).remove(caret, 1), caret);
        editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
        Press(keys);
        QByteArray got = Text(*editor);
        got.insert(Pos(*editor), '|');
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
        long anchor = -1;
        if (text.contains('[')) {
            anchor = text.indexOf('[');
            text.remove(anchor, 1);
            const long end = text.indexOf(']');
            text.remove(end, 1);
            SetText(text, end);
            editor->SendScintilla(QsciScintilla::SCI_SETANCHOR, anchor);
        } else {
            const qsizetype caret = text.indexOf('|');
            SetText(text.remove(caret, 1), caret);
        }
        editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
        QTest::keyClick(editor.get(), Qt::Key_Tab);
        QByteArray got = Text(*editor);
        got.insert(Pos(*editor), '|');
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
        QCOMPARE(Text(*editor), QByteArray("ab      \nabcdefghijkl"));
    }

    void theCaretStaysPastTheLineEndUpToColumn1024() {
        SetText("ab\nabcdef", 2);
        Press(K({Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up}));
        int line, col;
        editor->getCursorPosition(&line, &col);
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L), 2L);
        for (int i = 0; i < 1100; ++i) QTest::keyClick(editor.get(), Qt::Key_Right);
        QTRY_COMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L),
                     1022L);
        QTest::keyClick(editor.get(), Qt::Key_X); // typing there pads with spaces
        QCOMPARE(Text(*editor), QByteArray("ab") + QByteArray(1022, ' ') + "x\nabcdef");
    }

    void columnSelectionAndSelectionModes() {
        SetText("abcd\nefgh\nijkl", 1);
        Press(K({Qt::SHIFT | Qt::ALT | Qt::Key_Down, Qt::SHIFT | Qt::ALT | Qt::Key_Down,
                 Qt::SHIFT | Qt::ALT | Qt::Key_Right}));
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONMODE),
                 long{QsciScintilla::SC_SEL_RECTANGLE});
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONS), 3L);
        QTest::keyClick(editor.get(), Qt::Key_Delete);
        QCOMPARE(Text(*editor), QByteArray("acd\negh\nikl"));

        // Ctrl+Shift+C: Shift+movements now select rectangles; Ctrl+Shift+N: streams again.
        SetText("abcd\nefgh\nijkl", 1);
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_C, Qt::SHIFT | Qt::Key_Down,
                 Qt::SHIFT | Qt::Key_Right}));
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONMODE),
                 long{QsciScintilla::SC_SEL_RECTANGLE});
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONS), 2L);
        Press(K({Qt::Key_Left})); // a plain movement drops the selection, moves one back
        QVERIFY(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONEMPTY));
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_N, Qt::SHIFT | Qt::Key_Down}));
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONMODE),
                 long{QsciScintilla::SC_SEL_STREAM});

        // Ctrl+Shift+L: whole lines.
        SetText("abcd\nefgh\nijkl", 1);
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_L, Qt::SHIFT | Qt::Key_Down}));
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONMODE),
                 long{QsciScintilla::SC_SEL_LINES});
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART), 0L);
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND),
                 9L);             // to the end of the second line
        Press(K({Qt::Key_Down})); // moving without Shift does not extend
        QVERIFY(editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONEMPTY));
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
        QCOMPARE(editor->Bookmarks().LineOf(3), 9);
        QVERIFY(editor->SendScintilla(QsciScintilla::SCI_MARKERGET, 9L) & kBookmarkMask);

        editor->setCursorPosition(19, 1);
        Press(K({Qt::CTRL | Qt::SHIFT | Qt::Key_3})); // moves bookmark 3 to line 20
        QCOMPARE(editor->Bookmarks().LineOf(3), 19);
        QVERIFY(!(editor->SendScintilla(QsciScintilla::SCI_MARKERGET, 9L) & kBookmarkMask));

        // It moves with its line; an unset bookmark does nothing.
        editor->setCursorPosition(0, 0);
        Press(K({Qt::Key_Return}));
        QCOMPARE(editor->Bookmarks().LineOf(3), 20);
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
        QCOMPARE(Text(*editor), QByteArray("keep   \nxa  ")); // still on the line
        Press(K({Qt::Key_Up}));
        QTRY_COMPARE(Text(*editor), QByteArray("keep   \nxa")); // once the control has caught up
        editor->undo();                                         // the trim is a step of its own
        QCOMPARE(Text(*editor), QByteArray("keep   \nxa  "));
    }

    void typedThaiArrivesAsUtf8() {
        SetText("", 0);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ไทย"));
        QApplication::sendEvent(editor.get(), &commit);
        // One key event with several Thai characters, as some input methods send.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("กข"));
        QApplication::sendEvent(editor.get(), &press);
        QCOMPARE(Text(*editor), QStringLiteral("ไทยกข").toUtf8());
    }
};

ORVELIN_APP_TEST_MAIN(KeyMapTest)
#include "KeyMapTest.moc"
