// The editor's mouse, driven with real mouse and wheel events on a real editor control. Clicks
// go in through the window as the window system delivers them, so that Qt itself turns a quick
// second press into a double click and a right press into a context menu request; drags and
// wheel turns go straight to the text viewport.
#include "app/AppTestMain.h"
#include "support/EditorFixture.h"

#include "app/editor/TSynEdit.h"
#include "app/editor/features/MouseActions.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace orvelin;

namespace {

// Two paragraphs around an empty line; Thai in UTF-8 on line 3.
const QByteArray kText = "alpha beta  gamma\n"
                         "second line here\n"
                         "\n"
                         "echo '\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94"
                         "\xE0\xB8\xB5';\n"
                         "last";
// The same 18 bytes that stand between the quotes in kText, six characters of three bytes each, so
// a selection read back as raw bytes can be compared with it directly.
const QByteArray kThaiWord = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94"
                             "\xE0\xB8\xB5";

// Where in kText a piece starts.
TSciPos Pos(const char* piece) {
    // The first match wins, so a piece must be long enough to hit the intended place: "line" gives
    // 25, on the second line, while "ast" gives 64, in the last one. The result is a byte offset,
    // which also holds for a longer text as long as that text begins with kText.
    const qsizetype at = kText.indexOf(piece);
    // A mistyped piece ends the whole run here; otherwise -1 would pass as a position, and in the
    // click rows -1 already means "no click first".
    if (at < 0) qFatal("\"%s\" is not in the text", piece);
    return static_cast<TSciPos>(at);
}

QByteArray LongText() {
    QByteArray text;
    for (int i = 0; i < 300; ++i) text += "line " + QByteArray::number(i) + '\n';
    return text;
}

} // namespace

// Qt Test runs each private slot as a test, and once per row where a slot of the same name with
// `_data` fills a table. The helpers above the slots stay out of that because they are not slots.
// Points are in viewport coordinates throughout, positions are byte offsets.
class MouseTest : public QObject, TEditorFixture {
    Q_OBJECT

    TSciPos Anchor() { return Sci().Call(TSci::SCI_GETANCHOR); }
    TSciPos Caret() { return Sci().Call(TSci::SCI_GETCURRENTPOS); }
    QByteArray Selected() {
        // The caret lies before the anchor after a backward selection, so the two are ordered
        // before the bytes are cut out.
        const TSciPos from = std::min(Anchor(), Caret());
        return Text().mid(from, std::max(Anchor(), Caret()) - from);
    }
    // The margins left of the text; the number column widens with the line count.
    int Gutter() {
        // The sum is used as the x of the border between margins and text: Gutter() - 1 is the
        // last pixel of the margins. Ask for it again after the text changes, since a wider number
        // column moves the border.
        TSciPos width = 0;
        const TSciPos margins = Sci().Call(TSci::SCI_GETMARGINS);
        for (TSciPos i = 0; i < margins; ++i) width += Sci().Call(TSci::SCI_GETMARGINWIDTHN, i);
        return static_cast<int>(width);
    }
    void Select(TSciPos anchor, TSciPos caret) {
        // The message takes the caret first and the anchor second, the reverse of this helper's
        // parameters. Swapping them would leave the same text selected but turn the direction
        // round, and the tests check both ends.
        Sci().Call(TSci::SCI_SETSELECTION, caret, anchor);
    }

    // The viewport point at the gap before `pos`, halfway down its line.
    QPoint At(TSciPos pos) {
        // The control answers from its current text and scroll position, so the text has to be set
        // first, and a point goes stale once the view scrolls. The y it reports is the top of the
        // line; half the line height is added so that the click does not fall on the border
        // between two lines.
        const TSciLine line = Sci().LineOf(pos);
        return {static_cast<int>(Sci().Call(TSci::SCI_POINTXFROMPOSITION, 0, pos)),
                static_cast<int>(Sci().Call(TSci::SCI_POINTYFROMPOSITION, 0, pos) +
                                 Sci().Call(TSci::SCI_TEXTHEIGHT, line) / 2)};
    }
    // Quick clicks at the viewport points, one after another, through the window.
    void Clicks(Qt::MouseButton button, const QList<QPoint>& points,
                Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWindow* window = editor->windowHandle();
        // Only the gaps inside one call are shortened. After the last release the clock stays
        // advanced, so the next call starts a new click sequence; a test that wants a pause
        // between two clicks makes two calls. Equal points given in one call build up to double,
        // triple and further clicks.
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPoint inWindow = editor->viewport()->mapTo(editor.get(), points[i]);
            QTest::mousePress(window, button, mods, inWindow);
            QTest::mouseRelease(window, button, mods, inWindow);
            // QTest moves its clock past the double-click time on every release; these clicks
            // are meant to be quick.
            if (i + 1 < points.size()) QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        }
    }
    // A left-button drag on the viewport with `mods` held all the way.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* viewport = editor->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, mods, from);
        // Two moves, halfway and at the end, so the selection grows in steps as in a real drag.
        // When `from` equals `to`, both land on the pressed point and the drag amounts to a click.
        for (const QPoint p : {(from + to) / 2, to}) {
            // A move is caused by no button, hence NoButton, but the left one must be listed as
            // held or the move would not count as dragging.
            QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton,
                             Qt::LeftButton, mods);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, mods, to);
    }
    void Wheel(int angle, Qt::KeyboardModifiers mods) {
        QWidget* viewport = editor->viewport();
        const QPoint p = At(0) + QPoint(30, 30);
        // The pixel delta is left null, so the turn is carried by the angle alone: 120 is one
        // notch, positive towards the top of the text and negative towards its end.
        QWheelEvent wheel(p, viewport->mapToGlobal(p), QPoint(), QPoint(0, angle), Qt::NoButton,
                          mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }

private slots:
    // Runs before every test and every data row, so no selection, scroll position or text carries
    // over from one row to the next.
    void init() { QVERIFY(MakeEditor({600, 300})); }
    // Runs after a failed check too, when a test has returned early. Popups are closed first
    // because an open one would go on taking the mouse input meant for the next editor.
    void cleanup() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        DropEditor();
    }

    void clickPlacesTheCaret_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<TSciPos>("target");
        QTest::addColumn<int>("count");
        QTest::addColumn<TSciPos>("before"); // a click first; -1: none
        QTest::addColumn<bool>("pause");     // longer than a double click between the two
        const Qt::KeyboardModifiers none, ctrl(Qt::ControlModifier);
        const Qt::MouseButton left = Qt::LeftButton, middle = Qt::MiddleButton;
        // Values must follow the order of the columns and have exactly their types, which is why
        // -1 is written as a TSciPos and not as a plain int.
        QTest::newRow("left") << left << none << Pos("mma") << 1 << TSciPos{-1} << false;
        QTest::newRow("left with Ctrl") << left << ctrl << Pos("mma") << 1 << TSciPos{-1} << false;
        QTest::newRow("left at the start of a line, next to the gutter")
            << left << none << Pos("second") << 1 << TSciPos{-1} << false;
        // Quick, but seven characters away from the first click (7 to 14), so it has to count as a
        // new single click and not select a word.
        QTest::newRow("left quickly after a click elsewhere")
            << left << none << Pos("mma") << 1 << Pos("eta") << false;
        // The same place as before, but after the pause: only the time keeps this from being a
        // double click.
        QTest::newRow("left a while after a click at the same place")
            << left << none << Pos("mma") << 1 << Pos("mma") << true;
        QTest::newRow("middle") << middle << none << Pos("mma") << 1 << TSciPos{-1} << false;
        QTest::newRow("middle with Ctrl")
            << middle << ctrl << Pos("mma") << 1 << TSciPos{-1} << false;
        QTest::newRow("middle double") << middle << none << Pos("mma") << 2 << TSciPos{-1} << false;
    }
    void clickPlacesTheCaret() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(TSciPos, target);
        QFETCH(int, count);
        QFETCH(TSciPos, before);
        QFETCH(bool, pause);
        // Where a primary selection exists, a middle click changes the text;
        // middleClickPastesThePrimarySelection covers that case and is skipped where this one
        // runs.
        if (button == Qt::MiddleButton && QApplication::clipboard()->supportsSelection())
            QSKIP("a middle click pastes the primary selection on this platform");
        SetText(kText);
        // Starts with "second" selected, 18 to 24, so that the click also has to clear a selection
        // and not merely move a caret.
        Select(Pos("second"), Pos(" line"));
        QList<QPoint> points(count, At(target));
        if (before >= 0 && pause) Clicks(button, {At(before)}, mods);
        // Putting the earlier point into the same list makes the two clicks quick; the separate
        // call above leaves the double-click time between them.
        if (before >= 0 && !pause) points.prepend(At(before));
        Clicks(button, points, mods);
        QCOMPARE(Anchor(), target);
        QCOMPARE(Caret(), target);
        // Ctrl must not add a second caret, and the mode must not turn rectangular.
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONS), 1L);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE), TSciPos(TSci::SC_SEL_STREAM));
        QCOMPARE(Text(), kText);
    }

    void middleClickPastesThePrimarySelection() {
        if (!QApplication::clipboard()->supportsSelection())
            QSKIP("no primary selection on this platform");
        SetText(kText);
        QApplication::clipboard()->setText(QStringLiteral("XY"), QClipboard::Selection);
        Clicks(Qt::MiddleButton, {At(Pos("mma"))});
        // insert() changes the array it is called on, so the expected text is built on a copy of
        // kText.
        QCOMPARE(Text(), QByteArray(kText).insert(Pos("mma"), "XY"));
        // The caret ends up behind the two pasted bytes: 14 + 2 = 16.
        QCOMPARE(Caret(), Pos("mma") + 2);
    }

    void dragSelects_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<TSciPos>("anchorBefore");
        QTest::addColumn<TSciPos>("caretBefore");
        QTest::addColumn<TSciPos>("from");
        QTest::addColumn<TSciPos>("to");
        QTest::addColumn<TSciPos>("anchor");
        const Qt::KeyboardModifiers none, shift(Qt::ShiftModifier), ctrl(Qt::ControlModifier);
        QTest::newRow("plain") << none << TSciPos{0} << TSciPos{0} << Pos("beta") << Pos("ne here")
                               << Pos("beta");
        QTest::newRow("back over lines")
            << none << TSciPos{0} << TSciPos{0} << Pos("here") << Pos("pha") << Pos("here");
        // A rectangle from column 2 to column 3 would be two selections.
        QTest::newRow("with Ctrl, over lines")
            << ctrl << TSciPos{0} << TSciPos{0} << Pos("pha") << Pos("ond") << Pos("pha");
        // The press at 8 lies inside the selection from 6 to 25. It has to start a new selection
        // there, not pick up the selected text and move it; the text comparison at the end of
        // dragSelects would show such a move.
        QTest::newRow("from inside the selection")
            << none << Pos("beta") << Pos("line") << Pos("ta  ") << Pos("ere") << Pos("ta  ");
        // `from` and `to` are the same, so this is a click in place: the anchor stays at 6 and the
        // caret goes from 12 to 25.
        QTest::newRow("Shift click extends from the anchor")
            << shift << Pos("beta") << Pos("gamma") << Pos("line") << Pos("line") << Pos("beta");
        QTest::newRow("Shift drag goes on from the anchor")
            << shift << Pos("beta") << Pos("gamma") << Pos("line") << Pos("ere") << Pos("beta");
        // The drag begins at 2, before the anchor at 6, and ends at 21, behind it. The anchor has
        // to stay put while the caret passes over it.
        QTest::newRow("Shift with Ctrl") << (shift | ctrl) << Pos("beta") << Pos("gamma")
                                         << Pos("pha") << Pos("ond") << Pos("beta");
    }
    void dragSelects() {
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(TSciPos, anchorBefore);
        QFETCH(TSciPos, caretBefore);
        QFETCH(TSciPos, from);
        QFETCH(TSciPos, to);
        QFETCH(TSciPos, anchor);
        SetText(kText);
        Select(anchorBefore, caretBefore);
        Drag(At(from), At(to), mods);
        QCOMPARE(Anchor(), anchor);
        // Checking the two ends separately also pins down the direction, which the selected text
        // alone would not show.
        QCOMPARE(Caret(), to);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONS), 1L);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE), TSciPos(TSci::SC_SEL_STREAM));
        QCOMPARE(Text(), kText);
    }

    void quickClicksSelect_data() {
        QTest::addColumn<TSciPos>("pos");
        QTest::addColumn<int>("dx"); // pixels right of the gap before pos
        QTest::addColumn<int>("count");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QByteArray>("selected");
        const Qt::KeyboardModifiers none, alt(Qt::AltModifier);
        const QByteArray firstParagraph = "alpha beta  gamma\nsecond line here\n";
        QTest::newRow("double: the word") << Pos("eta") << 3 << 2 << none << QByteArray("beta");
        // A double click with Alt selects the word, although a single Alt click leaves the
        // selection alone, as the rows of clicksThatDoNothing expect.
        QTest::newRow("double with Alt") << Pos("eta") << 3 << 2 << alt << QByteArray("beta");
        QTest::newRow("double with Shift and Ctrl")
            << Pos("eta") << 3 << 2 << (Qt::ShiftModifier | Qt::ControlModifier)
            << QByteArray("beta");
        // Position 11 is the gap between the two spaces, so the click falls on the second one, and
        // the run has to be selected in both directions.
        QTest::newRow("double on spaces")
            << Pos("  gamma") + 1 << 3 << 2 << none << QByteArray("  ");
        // The quote is at 41 and the word starts at 42, so 41 + 4 = 45 is the start of its second
        // character. An offset inside a three-byte character would not be a valid place to click.
        QTest::newRow("double on Thai") << Pos("'") + 4 << 3 << 2 << none << kThaiWord;
        QTest::newRow("double past the end of a line")
            << Pos("\n\n") << 40 << 2 << none << QByteArray("here");
        QTest::newRow("triple: the line")
            << Pos("ine here") << 3 << 3 << none << QByteArray("second line here\n");
        QTest::newRow("quadruple: the paragraph")
            << Pos("ine here") << 3 << 4 << none << firstParagraph;
        // The last paragraph ends with the text, so here the expected selection has no line break
        // at its end, unlike firstParagraph.
        QTest::newRow("quadruple on the last paragraph")
            << Pos("ast") << 3 << 4 << none << kText.mid(Pos("echo"));
        // Position 35 is the empty line itself. It counts on its own: neither neighbouring
        // paragraph may be drawn in.
        QTest::newRow("quadruple on an empty line")
            << Pos("\n\necho") + 1 << 3 << 4 << none << QByteArray("\n");
        QTest::newRow("a fifth stays the paragraph")
            << Pos("ine here") << 3 << 5 << none << firstParagraph;
    }
    void quickClicksSelect() {
        QFETCH(TSciPos, pos);
        QFETCH(int, dx);
        QFETCH(int, count);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QByteArray, selected);
        SetText(kText);
        // The offset of a few pixels moves the click off the gap and onto the character behind it,
        // so that it is clear which character was hit.
        Clicks(Qt::LeftButton, QList<QPoint>(count, At(pos) + QPoint(dx, 0)), mods);
        QCOMPARE(Selected(), selected);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONS), 1L);
        QCOMPARE(Text(), kText);
    }

    void clicksThatDoNothing_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("x"); // pixels from the left; -1 in the text, -2 at the
                                    // gutter's right edge
        QTest::addColumn<int>("count");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<bool>("longText"); // 300 more lines: a wider number column
        const Qt::KeyboardModifiers none, alt(Qt::AltModifier), shift(Qt::ShiftModifier);
        QTest::newRow("right in the text") << Qt::RightButton << -1 << 1 << none << false;
        QTest::newRow("right double in the text") << Qt::RightButton << -1 << 2 << none << false;
        QTest::newRow("right in the gutter") << Qt::RightButton << 3 << 1 << none << false;
        QTest::newRow("left in the first margin") << Qt::LeftButton << 3 << 1 << none << false;
        QTest::newRow("left in the line numbers") << Qt::LeftButton << 30 << 1 << none << false;
        QTest::newRow("left at the gutter's right edge")
            << Qt::LeftButton << -2 << 1 << none << false;
        QTest::newRow("left at the right edge of a wider gutter")
            << Qt::LeftButton << -2 << 1 << none << true;
        QTest::newRow("left with Shift in the gutter")
            << Qt::LeftButton << 30 << 1 << shift << false;
        QTest::newRow("left double in the gutter") << Qt::LeftButton << 30 << 2 << none << false;
        QTest::newRow("left triple in the gutter") << Qt::LeftButton << 30 << 3 << none << false;
        QTest::newRow("middle in the gutter") << Qt::MiddleButton << 30 << 1 << none << false;
        QTest::newRow("left with Alt in the text") << Qt::LeftButton << -1 << 1 << alt << false;
        QTest::newRow("left with Alt and Shift in the text")
            << Qt::LeftButton << -1 << 1 << (alt | shift) << false;
    }
    void clicksThatDoNothing() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, x);
        QFETCH(int, count);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(bool, longText);
        const QByteArray text = longText ? kText + '\n' + LongText() : kText;
        // Measured before the text is set, since afterwards the number column may already have
        // grown.
        const int narrow = Gutter();
        SetText(text);
        // The column may widen only once events are processed, so this waits for it. Without the
        // wait, Gutter() - 1 below could still be the old, narrower edge.
        if (longText) QTRY_VERIFY(Gutter() > narrow);
        // This selection, 6 to 30, has to survive the clicks with both its ends in place.
        Select(Pos("beta"), Pos("here"));
        // The gutter clicks aim at the line of "last", which is outside the selection, so one that
        // selected or entered its line would be noticed.
        const int y = At(Pos("last")).y();
        // For -1 the click goes to "gamma" at 12, inside the selection; for -2 to the last pixel
        // of the gutter; any other x is used as it stands.
        const QPoint point = x == -1 ? At(Pos("gamma")) : QPoint(x == -2 ? Gutter() - 1 : x, y);
        Clicks(button, QList<QPoint>(count, point), mods);
        QCOMPARE(Anchor(), Pos("beta"));
        QCOMPARE(Caret(), Pos("here"));
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONS), 1L);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(Text(), text);
    }

    void pointerIsAnArrowOverTheGutterAndAnIBeamOverText() {
        SetText(kText);
        Select(Pos("beta"), Pos("here"));
        QWindow* window = editor->windowHandle();
        const int y = At(Pos("line")).y();
        // The expected shapes alternate, so a cursor left over from the previous case cannot pass
        // for the next. All cases share the y of the second line; "alpha" only lends the x where
        // text begins.
        const struct {
            int x;
            Qt::CursorShape shape;
        } cases[] = {{At(Pos("alpha")).x() + 1, Qt::IBeamCursor},
                     {3, Qt::ArrowCursor},
                     {At(Pos("line")).x() + 3, Qt::IBeamCursor}, // selected text
                     {Gutter() - 1, Qt::ArrowCursor},
                     {Gutter() + 1, Qt::IBeamCursor}};
        for (const auto& c : cases) {
            QTest::mouseMove(window, editor->viewport()->mapTo(editor.get(), QPoint(c.x, y)));
            QCOMPARE(editor->viewport()->cursor().shape(), c.shape);
        }
    }

    void ctrlWheelScrollsLikeThePlainWheel() {
        SetText(LongText());
        Wheel(-120, Qt::NoModifier);
        // The distance of one notch is measured, not assumed, because it depends on the system's
        // wheel setting.
        const TSciPos plain = Sci().Call(TSci::SCI_GETFIRSTVISIBLELINE);
        QVERIFY(plain > 0);
        // Back to the top, so that the turn with Ctrl starts where the plain one did.
        editor->setFirstVisibleLine(0);
        Wheel(-120, Qt::ControlModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETFIRSTVISIBLELINE), plain);
        Wheel(120, Qt::ControlModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETFIRSTVISIBLELINE), 0L);
        // Ctrl with the wheel commonly zooms; here the zoom has to stay at its default.
        QCOMPARE(Sci().Call(TSci::SCI_GETZOOM), 0L);
    }

    void dragBelowTheTextScrollsDown() {
        SetText(LongText());
        QWidget* viewport = editor->viewport();
        const QPoint from = At(2);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        const QPoint below(from.x(), viewport->height() + 20);
        QMouseEvent move(QEvent::MouseMove, below, viewport->mapToGlobal(below), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // No further move is sent: with the pointer resting 20 pixels below the viewport and the
        // button held, the view has to go on scrolling by itself while events are processed. The
        // release therefore comes only after this wait.
        QTRY_VERIFY(Sci().Call(TSci::SCI_GETFIRSTVISIBLELINE) > 0);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, below);
        QCOMPARE(Anchor(), 2L);
        QVERIFY(Sci().Call(TSci::SCI_LINEFROMPOSITION, Caret()) > 0);
    }
};

ORVELIN_APP_TEST_MAIN(MouseTest)

#include "MouseTest.moc"
