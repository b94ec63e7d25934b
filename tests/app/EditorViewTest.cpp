// How the editor looks: font, gutter columns and widths, colours, bracket highlight, styles.
#include "AppTestMain.h"

#include "app/editor/TSynEdit.h"
#include "app/editor/TSynPHPSyn.h"
#include "app/editor/features/Bookmarks.h"
#include "app/editor/features/BracketHighlight.h"
#include "app/editor/features/ChangeMarks.h"
#include "app/editor/features/EditorFeature.h"
#include "app/editor/features/Gutter.h"
#include "app/editor/features/Markers.h"

#include <QFontInfo>
#include <QKeyEvent>

#include <memory>
#include <string>
#include <string_view>

using namespace orvelin;
using B = QsciScintillaBase;

namespace {

long Bgr(QColor c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

class EditorViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSynEdit> editor;

    long Send(unsigned int m, unsigned long w = 0, long l = 0) {
        return editor->SendScintilla(m, w, l);
    }
    void SetText(const QByteArray& text, long caret = 0) {
        editor->ClearAll();
        editor->AppendBytes({text.constData(), static_cast<std::size_t>(text.size())}, true);
        Send(B::SCI_GOTOPOS, static_cast<unsigned long>(caret));
        Send(B::SCI_COLOURISE, 0, -1);
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        editor = std::make_unique<TSynEdit>();
        editor->resize(944, 597);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    }
    void cleanup() { editor.reset(); }

    void fontIsAFixedPitchThirteenPixelFace() {
        const QFont& font = editor->EditorFont();
        QFontInfo info(font);
        QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
        QCOMPARE(info.pixelSize(), 13);
        // Every style and the line numbers use it.
        char family[128] = {};
        for (int style :
             {0, 4, 6, static_cast<int>(B::STYLE_DEFAULT), static_cast<int>(B::STYLE_LINENUMBER)}) {
            Send(B::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                 reinterpret_cast<long>(family));
            QCOMPARE(QString::fromUtf8(family), font.family());
        }
    }

    void gutterColumnsInOrder() {
        TGutter& g = editor->Gutter();
        QCOMPARE(Send(B::SCI_GETMARGINS), long{TGutter::kColumnCount});
        QCOMPARE(g.ColumnWidth(TGutter::kMarks), 24);
        QCOMPARE(g.ColumnWidth(TGutter::kChanges), 4);
        QCOMPARE(g.ColumnWidth(TGutter::kSeparatorWhite) + g.ColumnWidth(TGutter::kSeparatorLine),
                 2);
        QCOMPARE(g.ColumnWidth(TGutter::kFold), 10);
        QCOMPARE(Send(B::SCI_GETMARGINTYPEN, TGutter::kLineNumbers), long{B::SC_MARGIN_NUMBER});
        QCOMPARE(Send(B::SCI_GETMARGINBACKN, TGutter::kSeparatorWhite), Bgr(Qt::white));
        QCOMPARE(Send(B::SCI_GETMARGINBACKN, TGutter::kSeparatorLine), Bgr(QColor(128, 128, 128)));
        // Change bars in the changes column only, bookmarks in the marks column only.
        QCOMPARE(Send(B::SCI_GETMARGINMASKN, TGutter::kChanges),
                 long{(1 << kModifiedMarker) | (1 << kSavedMarker)});
        QCOMPARE(Send(B::SCI_GETMARGINMASKN, TGutter::kFold), 0L);
        QCOMPARE(Send(B::SCI_GETMARGINCURSORN, TGutter::kLineNumbers), long{B::SC_CURSORARROW});
        QCOMPARE(Send(B::SCI_MARKERSYMBOLDEFINED, kModifiedMarker), long{B::SC_MARK_FULLRECT});
        QCOMPARE(Send(B::SCI_STYLEGETBACK, B::STYLE_LINENUMBER),
                 Bgr(QApplication::palette().color(QPalette::Button)));
    }

    void numberColumnWidensAtTheHundredthLine() {
        TGutter& g = editor->Gutter();
        const double cell = g.CellWidth();
        QVERIFY(cell > 5 && cell < 12);
        QByteArray text;
        for (int i = 1; i < 99; ++i) text += "x\n";
        text += "x"; // 99 lines
        SetText(text);
        QCOMPARE(g.ColumnWidth(TGutter::kLineNumbers), static_cast<int>(std::lround(2 * cell)) + 1);
        const long textLeft = Send(B::SCI_POINTXFROMPOSITION, 0, 0);

        Send(B::SCI_DOCUMENTEND);
        QTest::keyClick(editor.get(), Qt::Key_Return); // the 100th line
        QCoreApplication::processEvents();
        QCOMPARE(g.ColumnWidth(TGutter::kLineNumbers), static_cast<int>(std::lround(3 * cell)) + 1);
        QCOMPARE(Send(B::SCI_POINTXFROMPOSITION, 0, 0) - textLeft,
                 std::lround(3 * cell) - std::lround(2 * cell));

        QTest::keyClick(editor.get(), Qt::Key_Backspace); // back to 99
        QCoreApplication::processEvents();
        QCOMPARE(g.ColumnWidth(TGutter::kLineNumbers), static_cast<int>(std::lround(2 * cell)) + 1);
    }

    // A big text comes with room for edits and with the control's marker table made at once;
    // neither shows: the lines carry the marks they carried, no more and no fewer.
    void aBigTextLeavesTheMarksAsTheyWere() {
        const long modified = 1L << kModifiedMarker;
        const long allMarks = ~0L;
        std::string big;
        while (big.size() < (std::size_t{3} << 20)) big += "$x = 'a line of a big file';\n";
        const std::string_view bigView(big);

        editor->ClearAll();
        editor->AppendBytes(bigView, true);
        QTest::qWait(1);
        QCOMPARE(Send(B::SCI_MARKERNEXT, 0, allMarks), -1L);

        SetText("a\nb");
        QTest::keyClicks(editor.get(), QStringLiteral("x"));
        QTest::qWait(1);
        const long marksOfLine0 = Send(B::SCI_MARKERGET, 0);
        QVERIFY(marksOfLine0 & modified);
        const long length = Send(B::SCI_GETLENGTH);
        editor->AppendBytes(bigView, true);
        QTest::qWait(1);
        QCOMPARE(Send(B::SCI_MARKERGET, 0), marksOfLine0);
        QCOMPARE(Send(B::SCI_MARKERNEXT, 1, allMarks), -1L);
        QCOMPARE(Send(B::SCI_GETLENGTH), length + static_cast<long>(big.size()));
    }

    // The control notifies the editor of the edits its features ask for and of no others: the
    // two "before" notifications, free of the control's costly accessibility work. Dropping all
    // lines resets every feature (an edit not yet marked is forgotten, bookmarks are unset) and
    // keeps the mask; edits reach the change marks before and after.
    void featuresHearTheEditsTheyAskForAndAreResetWithTheLines() {
        const long before = B::SC_MOD_BEFOREINSERT | B::SC_MOD_BEFOREDELETE;
        long declared = before; // the editor's own: the "no lines" state, the accessibility events
        for (const TEditorFeature* feature : editor->findChildren<TEditorFeature*>())
            declared |= feature->ModEventMask();
        QCOMPARE(declared, before);
        QCOMPARE(Send(B::SCI_GETMODEVENTMASK), before);

        const auto changeMarks = [this](int line) {
            return Send(B::SCI_MARKERGET, static_cast<unsigned long>(line)) & kChangeMarkMask;
        };
        SetText("a\nb", 2);
        QTest::keyClicks(editor.get(), QStringLiteral("x"));
        QTRY_COMPARE(changeMarks(1), long{MarkerBit(kModifiedMarker)});
        QCOMPARE(changeMarks(0), 0L);
        editor->Bookmarks().Set(4);
        QCOMPARE(editor->Bookmarks().LineOf(4), 1);

        QTest::keyClicks(editor.get(), QStringLiteral("y")); // not marked before the lines go
        editor->ClearAll();
        editor->AppendBytes("p\nq\nr", true);
        QTest::qWait(1);
        QCOMPARE(Send(B::SCI_MARKERNEXT, 0, ~0L), -1L);
        QCOMPARE(editor->Bookmarks().LineOf(4), -1);
        QCOMPARE(Send(B::SCI_GETMODEVENTMASK), before);

        QTest::keyClicks(editor.get(), QStringLiteral("z"));
        QTRY_COMPARE(changeMarks(0), long{MarkerBit(kModifiedMarker)});
        QCOMPARE(changeMarks(1), 0L);
    }

    void editorSettings() {
        QCOMPARE(Send(B::SCI_GETEDGEMODE), long{B::EDGE_LINE});
        QCOMPARE(Send(B::SCI_GETEDGECOLUMN), 80L);
        QCOMPARE(Send(B::SCI_GETEDGECOLOUR), Bgr(QColor(192, 192, 192)));
        QCOMPARE(Send(B::SCI_GETTABWIDTH), 8L);
        QCOMPARE(Send(B::SCI_GETUSETABS), 0L);
        QCOMPARE(Send(B::SCI_GETVIEWWS), long{B::SCWS_INVISIBLE});
        QCOMPARE(Send(B::SCI_GETCARETLINEVISIBLE), 0L);
        QCOMPARE(Send(B::SCI_GETENDATLASTLINE), 1L);
        QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!editor->viewport()->acceptDrops());
        QCOMPARE(Send(B::SCI_GETCARETSTYLE), long{B::CARETSTYLE_LINE});
        QTest::keyClick(editor.get(), Qt::Key_Insert);
        QCOMPARE(Send(B::SCI_GETCARETSTYLE), long{B::CARETSTYLE_BLOCK});
        QCOMPARE(Send(B::SCI_STYLEGETBACK, 0), Bgr(Qt::white));
    }

    void tokenStylesHaveTheirLooks() {
        struct Want {
            php::TTokenClass cls;
            QColor fore;
            bool bold, italic;
        } const wants[] = {
            {php::TTokenClass::Comment, QColor(128, 128, 128), false, true},
            {php::TTokenClass::Identifier, QColor(0, 128, 0), false, false},
            {php::TTokenClass::InvalidSymbol, QColor(255, 0, 0), false, false},
            {php::TTokenClass::ReservedWord, QColor(0, 0, 128), true, false},
            {php::TTokenClass::Number, QColor(0, 128, 128), false, false},
            {php::TTokenClass::String, QColor(128, 0, 0), false, false},
            {php::TTokenClass::Symbol, QColor(128, 0, 128), false, false},
            {php::TTokenClass::Variable, QColor(0, 128, 0), false, false},
            {php::TTokenClass::Space, QApplication::palette().color(QPalette::Text), false, false},
        };
        for (const Want& w : wants) {
            const auto style = static_cast<unsigned long>(w.cls);
            QCOMPARE(Send(B::SCI_STYLEGETFORE, style), Bgr(w.fore));
            // Qt's font weight, as the control keeps it (negated).
            QCOMPARE(Send(B::SCI_STYLEGETWEIGHT, style),
                     w.bold ? -long{QFont::Bold} : -long{QFont::Normal});
            QCOMPARE(Send(B::SCI_STYLEGETITALIC, style) != 0, w.italic);
            QCOMPARE(Send(B::SCI_STYLEGETBACK, style), Bgr(Qt::white));
        }
        // The text gets the classes: a keyword, a variable, a string, a comment.
        SetText("if ($a) echo 'x'; // c");
        QCOMPARE(Send(B::SCI_GETSTYLEAT, 0),
                 long{static_cast<int>(php::TTokenClass::ReservedWord)});
        QCOMPARE(Send(B::SCI_GETSTYLEAT, 4), long{static_cast<int>(php::TTokenClass::Variable)});
        QCOMPARE(Send(B::SCI_GETSTYLEAT, 14), long{static_cast<int>(php::TTokenClass::String)});
        QCOMPARE(Send(B::SCI_GETSTYLEAT, 20), long{static_cast<int>(php::TTokenClass::Comment)});
    }

    void aJumpFarAheadStylesTheViewAtOnceAndTheRestLater() {
        // A comment opened on the first line and closed on the last, 3.5 MB apart.
        QByteArray text = "/*\n";
        for (int i = 0; i < 250000; ++i) text += "$a = 1; // x\n";
        text += "*/ $end;";
        editor->ClearAll();
        editor->AppendBytes({text.constData(), static_cast<std::size_t>(text.size())}, true);
        editor->repaint(); // styles the first lines
        QCOMPARE(Send(B::SCI_GETSTYLEAT, 5), long{static_cast<int>(php::TTokenClass::Comment)});

        Send(B::SCI_DOCUMENTEND);
        editor->repaint();
        const long inView = text.lastIndexOf("$a");
        // Styled before the rest could be read: from the start state, as code.
        QCOMPARE(Send(B::SCI_GETSTYLEAT, static_cast<unsigned long>(inView)),
                 long{static_cast<int>(php::TTokenClass::Variable)});
        // Once the text before it has been styled, it shows as the comment it is.
        QTRY_COMPARE(Send(B::SCI_GETSTYLEAT, static_cast<unsigned long>(inView)),
                     long{static_cast<int>(php::TTokenClass::Comment)});
        QCOMPARE(Send(B::SCI_GETSTYLEAT, static_cast<unsigned long>(text.lastIndexOf("$end"))),
                 long{static_cast<int>(php::TTokenClass::Variable)});
        // And then the background work stops.
        QTRY_VERIFY(!editor->Highlighter().CatchingUp());
    }

    void bracketHighlight_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("after the closing bracket") << QByteArray("f(a)") << 4 << 3 << 1;
        QTest::newRow("between ( and a: the left one") << QByteArray("f(a)") << 2 << 1 << 3;
        QTest::newRow("after x: the right one") << QByteArray("x(a)") << 1 << 1 << 3;
        QTest::newRow("nested pairs counted") << QByteArray("g((a)[b])") << 1 << 1 << 8;
        QTest::newRow("no partner, no highlight") << QByteArray("f(a") << 2 << -1 << -1;
        QTest::newRow("a bracket in a string pairs with none in code")
            << QByteArray("f('(', a)") << 4 << -1 << -1;
        QTest::newRow("brackets in code skip the one in the string")
            << QByteArray("f('(', a)") << 9 << 8 << 1;
        QTest::newRow("quotes of a string") << QByteArray("$s = 'abc';") << 5 << 5 << 9;
        QTest::newRow("closing quote") << QByteArray("$s = 'abc';") << 10 << 9 << 5;
        QTest::newRow("the left quote wins") << QByteArray("'a''b'") << 3 << 2 << 0;
        QTest::newRow("second of two strings") << QByteArray("'a''b'") << 4 << 3 << 5;
        QTest::newRow("a quote inside the other kind") << QByteArray("\"it's\"") << 4 << -1 << -1;
        QTest::newRow("column 1 looks right only") << QByteArray("(a)") << 0 << 0 << 2;
    }
    void bracketHighlight() {
        QFETCH(QByteArray, text);
        QFETCH(int, caret);
        QFETCH(int, first);
        QFETCH(int, second);
        SetText(text, caret);
        // The highlight follows the caret by itself.
        QTRY_COMPARE(editor->Brackets().Highlighted().first, long{first});
        const auto [a, b] = editor->Brackets().Highlighted();
        QCOMPARE(a, long{first});
        QCOMPARE(b, long{second});
        if (first >= 0) {
            // Bold, in the colour of the token it stands in.
            QCOMPARE(Send(B::SCI_STYLEGETBOLD, B::STYLE_BRACELIGHT), 1L);
            QCOMPARE(Send(B::SCI_STYLEGETFORE, B::STYLE_BRACELIGHT),
                     Send(B::SCI_STYLEGETFORE,
                          static_cast<unsigned long>(
                              Send(B::SCI_GETSTYLEAT, static_cast<unsigned long>(first)))));
        }
    }

    void bracketPartnersAreSoughtWithinAMegabyte() {
        // Far apart but within reach: paired. Beyond it: no highlight, and no walk of the file.
        QByteArray filler;
        for (int i = 0; i < 2000; ++i)
            filler += "$x = 1; // a line of some length, and more text\n";
        const QByteArray near = "f(" + filler + ")";
        SetText(near, 1);
        QTRY_COMPARE(editor->Brackets().Highlighted().second, long{near.size() - 1});
        const QByteArray far = "f(" + filler.repeated(40) + ")"; // 4 MB
        SetText(far, 1);
        QTest::qWait(50);
        QCOMPARE(editor->Brackets().Highlighted().first, -1L);
        SetText(far, far.size()); // and backwards from the closing one
        QTest::qWait(50);
        QCOMPARE(editor->Brackets().Highlighted().first, -1L);
    }

    void keysArePhysicalKeysWhateverTheLayoutTypes() {
        SetText("abc\nline two", 0);
        // Shift+3 on a US layout reports '#'; its key code still names the 3 key.
        QKeyEvent setMark(QEvent::KeyPress, Qt::Key_NumberSign,
                          Qt::ControlModifier | Qt::ShiftModifier, 12, 0, 0, QStringLiteral("#"));
        QApplication::sendEvent(editor.get(), &setMark);
        Send(B::SCI_DOCUMENTEND);
        QTest::keyClick(editor.get(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(Send(B::SCI_GETCURRENTPOS), 0L);
        // A Thai layout's key on the place of A with Ctrl: select all.
        QKeyEvent selectAll(QEvent::KeyPress, 0x0E1F, Qt::ControlModifier, 38, 0, 0,
                            QStringLiteral("\u0E1F"));
        QApplication::sendEvent(editor.get(), &selectAll);
        QCOMPARE(Send(B::SCI_GETSELECTIONEND) - Send(B::SCI_GETSELECTIONSTART), 12L);
        // Keypad digits are no digit keys: Ctrl+keypad 3 does nothing.
        Send(B::SCI_DOCUMENTEND);
        QTest::keyClick(editor.get(), Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(Send(B::SCI_GETCURRENTPOS), 12L);
    }
};

ORVELIN_APP_TEST_MAIN(EditorViewTest)
#include "EditorViewTest.moc"
