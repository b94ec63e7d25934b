// How the editor looks, read from its pixels: font, gutter columns, token colours, tabs, the
// right edge, the caret, the selection; and the bracket highlight, styling and scrolling.
#include "app/AppTestMain.h"
#include "support/EditorFixture.h"

#include "app/editor/TSynEdit.h"
#include "app/editor/TSynPHPSyn.h"
#include "app/editor/features/Bookmarks.h"
#include "app/editor/features/BracketHighlight.h"
#include "app/editor/features/ChangeMarks.h"
#include "app/editor/features/EditorFeature.h"
#include "app/editor/features/Gutter.h"
#include "app/editor/features/Markers.h"

#include <QDragEnterEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace orvelin;

namespace {

const QColor kPaper(255, 255, 255);

// The largest difference of the three channels.
int Distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// Glyph edges are blended with the paper; where a glyph covers a pixel whole its colour comes
// through within this much.
constexpr int kGlyphTolerance = 48;

// Whether the strongest pixel of a glyph shows `colour` on `paper`. Qt's raster engine on
// Windows blends glyphs with gamma correction, so there a one-pixel stem of a dark colour on
// white never comes through whole: the pixel must lie, within the tolerance, on the way from the
// paper to the colour, at least half-way. Elsewhere it must be the colour itself.
bool InkShows(QColor strongest, QColor colour, QColor paper) {
#ifdef _WIN32
    double along = 0, length = 0;
    const int s[] = {strongest.red(), strongest.green(), strongest.blue()};
    const int c[] = {colour.red(), colour.green(), colour.blue()};
    const int p[] = {paper.red(), paper.green(), paper.blue()};
    for (int i = 0; i < 3; ++i) {
        along += double(s[i] - p[i]) * (c[i] - p[i]);
        length += double(c[i] - p[i]) * (c[i] - p[i]);
    }
    const double t = length > 0 ? along / length : 0;
    if (t < 0.5) return false;
    int off = 0;
    for (int i = 0; i < 3; ++i)
        off = std::max(off, std::abs(s[i] - int(std::lround(p[i] + t * (c[i] - p[i])))));
    return off <= kGlyphTolerance;
#else
    (void)paper;
    return Distance(strongest, colour) <= kGlyphTolerance;
#endif
}

// The editor's face as designed: Courier, 13 pixels high.
QFont DesignedFont() {
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    return font;
}

// What is drawn in a rectangle of a picture over its background: the pixel that differs most
// (the colour of the glyphs, where one covers a pixel whole), and the solid pixels, those that
// differ at least half as much.
struct TInk {
    QColor strongest;
    int differing = 0;
    std::vector<std::vector<bool>> solid; // by row, then column of the rectangle
    int solidCount = 0;

    // The solid pixels as rows of '#' and '.', cut to their bounding box.
    QStringList Shape() const {
        int top = -1, bottom = -1, left = INT_MAX, right = -1;
        for (int y = 0; y < static_cast<int>(solid.size()); ++y) {
            for (int x = 0; x < static_cast<int>(solid[y].size()); ++x) {
                if (!solid[y][x]) continue;
                if (top < 0) top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        QStringList rows;
        for (int y = top; y >= 0 && y <= bottom; ++y) {
            QString row;
            for (int x = left; x <= right; ++x) row += solid[y][x] ? u'#' : u'.';
            rows << row;
        }
        return rows;
    }
};

TInk InkIn(const QImage& image, QRect r, QColor background) {
    TInk ink;
    ink.strongest = background;
    int most = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const int d = Distance(p, background);
            ink.differing += d > 0;
            if (d > most) {
                most = d;
                ink.strongest = p;
            }
        }
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::vector<bool>& row = ink.solid.emplace_back();
        for (int x = r.left(); x <= r.right(); ++x) {
            const bool solid = most > 0 && 2 * Distance(image.pixelColor(x, y), background) >= most;
            row.push_back(solid);
            ink.solidCount += solid;
        }
    }
    return ink;
}

// The slant of the glyphs in `ink` against the same glyphs drawn upright in `upright`, in pixels
// per row: the shear of the upright ones that covers the slanted ones best.
double Slant(const TInk& ink, const TInk& upright) {
    const int rows = static_cast<int>(ink.solid.size());
    const int columns = rows ? static_cast<int>(ink.solid[0].size()) : 0;
    double best = 0, bestScore = -1;
    for (int step = 0; step <= 10; ++step) {
        const double shear = step * 0.05;
        int both = 0, either = 0;
        for (int y = 0; y < rows; ++y) {
            const int shift = static_cast<int>(std::lround(shear * (rows / 2.0 - y)));
            for (int x = 0; x < columns; ++x) {
                const int from = x - shift;
                const bool a = ink.solid[y][x];
                const bool b = from >= 0 && from < columns && upright.solid[y][from];
                both += a && b;
                either += a || b;
            }
        }
        const double score = either ? static_cast<double>(both) / either : 0;
        if (score > bestScore) {
            bestScore = score;
            best = shear;
        }
    }
    return best;
}

// `text` drawn by Qt alone in the designed face, black on white.
QImage DrawnByQt(const QString& text) {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(DesignedFont());
    painter.setPen(Qt::black);
    painter.drawText(QPointF(10, 25), text);
    return image;
}

// The colour most pixels of a rectangle have: its background.
QColor MostCommon(const QImage& image, QRect r) {
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor(most->first);
}

// How much is drawn in a rectangle over its background: the sum of every pixel's difference.
long InkMass(const QImage& image, QRect r, QColor background) {
    long mass = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            mass += Distance(image.pixelColor(x, y), background);
    return mass;
}

// A colour as the control gives it: blue, green, red from the high byte down.
QColor FromBgr(std::intptr_t bgr) {
    return {static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
            static_cast<int>((bgr >> 16) & 0xFF)};
}

QString Hex(QColor c) {
    return c.name();
}

} // namespace

class EditorViewTest : public QObject, TEditorFixture {
    Q_OBJECT

    // Puts the text in, styled and painted, with the caret at byte `caret`.
    void ShowText(const QByteArray& text, TSciPos caret = 0) {
        SetText(text, caret);
        Sci().Call(TSci::SCI_COLOURISE, 0, -1);
        QCoreApplication::processEvents();
    }
    // The text area once it no longer changes: a move of the caret shows its bracket highlight
    // on the view's next update.
    QImage SettledScreen() {
        QImage last = Screen();
        for (int i = 0; i < 50; ++i) {
            QImage now = Screen();
            if (i > 0 && now == last) return now;
            last = std::move(now);
            QTest::qWait(5);
        }
        return last;
    }
    // The text area as it is on screen now.
    QImage Screen() {
        QCoreApplication::processEvents();
        return editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    TSciPos Start(int line) { return Sci().Call(TSci::SCI_POSITIONFROMLINE, line); }
    int X(TSciPos pos) {
        return static_cast<int>(Sci().Call(TSci::SCI_POINTXFROMPOSITION, 0, pos));
    }
    int LineHeight() { return static_cast<int>(Sci().Call(TSci::SCI_TEXTHEIGHT, 0)); }
    // The row of pixels of a line, across the whole text area.
    QRect LineOf(int line) {
        const int y = static_cast<int>(Sci().Call(TSci::SCI_POINTYFROMPOSITION, 0, Start(line)));
        return {0, y, editor->viewport()->width(), LineHeight()};
    }
    // The cells of bytes [from, to) of a line.
    QRect Cells(TSciPos from, TSciPos to) {
        const int y = static_cast<int>(Sci().Call(TSci::SCI_POINTYFROMPOSITION, 0, from));
        return {X(from), y, X(to) - X(from), LineHeight()};
    }
    // Where the text begins, right of the gutter.
    int TextLeft() { return X(0) + static_cast<int>(Sci().Call(TSci::SCI_GETXOFFSET)); }

private slots:
    void init() { QVERIFY(MakeEditor({944, 597})); }
    void cleanup() { DropEditor(); }

    // Every style draws in one face, the designed 13-pixel Courier: its glyphs as Qt draws them,
    // every character in a cell of the same width; the line numbers as well.
    void textIsDrawnInThe13PixelCourier() {
        if (!QFontInfo(DesignedFont()).fixedPitch()) QSKIP("Courier is no fixed-pitch face here");
        const QByteArray mixed = "if ($a) echo 'x' . 12; // c # lHl";
        const QByteArray text = "lHl" + QByteArray(9, '\n') + mixed + "\n"; // mixed: line 10
        ShowText(text, text.size()); // the caret out of the way, on the last line
        const QImage screen = Screen();
        const QImage byQt = DrawnByQt(QStringLiteral("lHl"));
        QCOMPARE(InkIn(screen, Cells(0, 3), kPaper).Shape(),
                 InkIn(byQt, byQt.rect(), kPaper).Shape());
        // The line number of line 10, in the gutter left of the change bars, separator and fold
        // column (16 pixels): right-aligned, its glyphs fall between pixels other than Qt's, but
        // they are as high and as wide.
        const QRect numbers(0, LineOf(9).top(), TextLeft() - 16, LineHeight());
        const QImage ten = DrawnByQt(QStringLiteral("10"));
        const QStringList drawn =
            InkIn(screen, numbers, QApplication::palette().color(QPalette::Button)).Shape();
        const QStringList byQtTen = InkIn(ten, ten.rect(), kPaper).Shape();
        QCOMPARE(drawn.size(), byQtTen.size());
        QVERIFY2(std::abs(drawn[0].size() - byQtTen[0].size()) <= 1, qPrintable(drawn.join(u'\n')));
        const double cell = QFontMetricsF(DesignedFont()).horizontalAdvance(QLatin1Char('x'));
        const TSciPos start = Start(9);
        for (TSciPos i = 0; i < mixed.size(); ++i) { // where each character starts
            QVERIFY2(std::abs(X(start + i) - (X(start) + static_cast<double>(i) * cell)) <= 1.0,
                     qPrintable(QStringLiteral("cell %1 at x %2").arg(i).arg(X(start + i))));
        }
    }

    // Left to right: the bookmark column (24 pixels), line numbers, change bars (4 pixels: green
    // once saved, yellow while modified), a white and a grey line of one pixel each, an empty
    // fold column (10 pixels), then the text; all on the gutter's button-face colour.
    void gutterShowsItsColumnsInOrder() {
        ShowText("one\ntwo\nthree", 0);
        QTest::keyClick(editor.get(), Qt::Key_X);
        editor->Feature<TChangeMarks>().Flush();
        editor->Feature<TChangeMarks>().MarkSaved();
        editor->setCursorPosition(1, 0);
        QTest::keyClick(editor.get(), Qt::Key_Y);
        editor->Feature<TChangeMarks>().Flush();
        const QImage screen = Screen();

        const QColor face = QApplication::palette().color(QPalette::Button);
        const QColor text = QApplication::palette().color(QPalette::Text);
        const int marks = 24, bars = TextLeft() - 16, white = bars + 4, grey = white + 1,
                  fold = grey + 1;
        const double cell = QFontMetricsF(DesignedFont()).horizontalAdvance(QLatin1Char('9'));
        QVERIFY2(bars - marks >= 2 * cell && bars - marks <= 2 * cell + 2,
                 qPrintable(QStringLiteral("numbers %1 pixels wide").arg(bars - marks)));
        const struct {
            int line;
            QColor bar;
        } lines[] = {{0, QColor(0, 128, 0)}, {1, QColor(252, 233, 0)}, {2, face}};
        for (const auto& l : lines) {
            const QRect row = LineOf(l.line);
            QCOMPARE(InkIn(screen, QRect(0, row.top(), marks, row.height()), face).differing, 0);
            const TInk number =
                InkIn(screen, QRect(marks, row.top(), bars - marks, row.height()), face);
            QVERIFY2(InkShows(number.strongest, text, face), qPrintable(Hex(number.strongest)));
            for (int y = row.top(); y <= row.bottom(); ++y) {
                for (int x = bars; x < white; ++x) QCOMPARE(screen.pixelColor(x, y), l.bar);
                QCOMPARE(screen.pixelColor(white, y), QColor(255, 255, 255));
                QCOMPARE(screen.pixelColor(grey, y), QColor(128, 128, 128));
                for (int x = fold; x < TextLeft(); ++x) QCOMPARE(screen.pixelColor(x, y), face);
            }
        }
    }

    void numberColumnWidensAtTheHundredthLine() {
        TGutter& g = editor->Feature<TGutter>();
        const double cell = g.CellWidth();
        QVERIFY(cell > 5 && cell < 12);
        QByteArray text;
        for (int i = 1; i < 99; ++i) text += "x\n";
        text += "x"; // 99 lines
        ShowText(text);
        QCOMPARE(g.ColumnWidth(TGutter::kLineNumbers), static_cast<int>(std::lround(2 * cell)) + 1);
        const TSciPos textLeft = Sci().Call(TSci::SCI_POINTXFROMPOSITION, 0, 0);

        Sci().Call(TSci::SCI_DOCUMENTEND);
        QTest::keyClick(editor.get(), Qt::Key_Return); // the 100th line
        QCoreApplication::processEvents();
        QCOMPARE(g.ColumnWidth(TGutter::kLineNumbers), static_cast<int>(std::lround(3 * cell)) + 1);
        QCOMPARE(Sci().Call(TSci::SCI_POINTXFROMPOSITION, 0, 0) - textLeft,
                 std::lround(3 * cell) - std::lround(2 * cell));

        QTest::keyClick(editor.get(), Qt::Key_Backspace); // back to 99
        QCoreApplication::processEvents();
        QCOMPARE(g.ColumnWidth(TGutter::kLineNumbers), static_cast<int>(std::lround(2 * cell)) + 1);
    }

    // A big text comes with room for edits and with the control's marker table made at once;
    // neither shows: the lines carry the marks they carried, no more and no fewer.
    void aBigTextLeavesTheMarksAsTheyWere() {
        const TSciPos modified = 1L << kModifiedMarker;
        const TSciPos allMarks = ~0L;
        std::string big;
        while (big.size() < (std::size_t{3} << 20)) big += "$x = 'a line of a big file';\n";
        const std::string_view bigView(big);

        editor->ClearAll();
        editor->AppendBytes(bigView, true);
        QTest::qWait(1);
        QCOMPARE(Sci().Call(TSci::SCI_MARKERNEXT, 0, allMarks), -1L);

        ShowText("a\nb");
        QTest::keyClicks(editor.get(), QStringLiteral("x"));
        QTest::qWait(1);
        const TSciPos marksOfLine0 = Sci().Call(TSci::SCI_MARKERGET, 0);
        QVERIFY(marksOfLine0 & modified);
        const TSciPos length = Sci().Call(TSci::SCI_GETLENGTH);
        editor->AppendBytes(bigView, true);
        QTest::qWait(1);
        QCOMPARE(Sci().Call(TSci::SCI_MARKERGET, 0), marksOfLine0);
        QCOMPARE(Sci().Call(TSci::SCI_MARKERNEXT, 1, allMarks), -1L);
        QCOMPARE(Sci().Call(TSci::SCI_GETLENGTH), length + static_cast<TSciPos>(big.size()));
    }

    // The control notifies the editor of the edits its features ask for and of no others: the
    // two "before" notifications, free of the control's costly accessibility work. Dropping all
    // lines resets every feature (an edit not yet marked is forgotten, bookmarks are unset) and
    // keeps the mask; edits reach the change marks before and after.
    void featuresHearTheEditsTheyAskForAndAreResetWithTheLines() {
        const TSciPos before = TSci::SC_MOD_BEFOREINSERT | TSci::SC_MOD_BEFOREDELETE;
        TSciPos declared =
            before; // the editor's own: the "no lines" state, the accessibility events
        for (const TEditorFeature* feature : editor->findChildren<TEditorFeature*>())
            declared |= feature->ModEventMask();
        QCOMPARE(declared, before);
        QCOMPARE(Sci().Call(TSci::SCI_GETMODEVENTMASK), before);

        const auto changeMarks = [this](int line) {
            return Sci().Call(TSci::SCI_MARKERGET, line) & kChangeMarkMask;
        };
        ShowText("a\nb", 2);
        QTest::keyClicks(editor.get(), QStringLiteral("x"));
        QTRY_COMPARE(changeMarks(1), TSciPos{MarkerBit(kModifiedMarker)});
        QCOMPARE(changeMarks(0), 0L);
        editor->Feature<TBookmarks>().Set(4);
        QCOMPARE(editor->Feature<TBookmarks>().LineOf(4), 1);

        QTest::keyClicks(editor.get(), QStringLiteral("y")); // not marked before the lines go
        editor->ClearAll();
        editor->AppendBytes("p\nq\nr", true);
        QTest::qWait(1);
        QCOMPARE(Sci().Call(TSci::SCI_MARKERNEXT, 0, ~0L), -1L);
        QCOMPARE(editor->Feature<TBookmarks>().LineOf(4), -1);
        QCOMPARE(Sci().Call(TSci::SCI_GETMODEVENTMASK), before);

        QTest::keyClicks(editor.get(), QStringLiteral("z"));
        QTRY_COMPARE(changeMarks(0), TSciPos{MarkerBit(kModifiedMarker)});
        QCOMPARE(changeMarks(1), 0L);
    }

    // A tab ends at the next stop of 8 and shows nothing: its line looks as the line with
    // spaces up to that stop.
    void aTabLooksLikeSpacesToTheNextStopOf8() {
        const QByteArray pairs[][2] = {
            {"\tX", "        X"},
            {"abc\tX", "abc     X"},
            {"abcdefgh\tX", "abcdefgh        X"},
        };
        QByteArray text;
        for (const auto& pair : pairs) text += pair[0] + QByteArray("\n") + pair[1] + "\n";
        ShowText(text, text.size()); // the caret on the last line, out of the way
        const QImage screen = Screen();
        for (int i = 0; i < 3; ++i) {
            const QRect tab = LineOf(2 * i).adjusted(TextLeft(), 0, 0, 0);
            const QRect spaces = LineOf(2 * i + 1).adjusted(TextLeft(), 0, 0, 0);
            QVERIFY2(screen.copy(tab) == screen.copy(spaces), pairs[i][0].constData());
        }
    }

    void theRightEdgeIsAGreyLineAfterColumn80() {
        ShowText(QByteArray(100, 'x') + "\n\n", 0);
        const QImage screen = Screen();
        const int afterColumn80 = X(80);
        const QRect empty = LineOf(1);
        for (int y = empty.top(); y <= empty.bottom(); ++y) {
            QList<int> drawn;
            for (int x = TextLeft(); x < screen.width(); ++x) {
                if (screen.pixelColor(x, y) != kPaper) drawn << x;
            }
            QCOMPARE(drawn.size(), 1);
            QVERIFY2(std::abs(drawn[0] - afterColumn80) <= 1,
                     qPrintable(QString::number(drawn[0])));
            QCOMPARE(screen.pixelColor(drawn[0], y), QColor(192, 192, 192));
        }
    }

    // Insert mode has a line caret: a dark column of the line's height at the start of the
    // cell. Overwrite mode (Insert) has a bar under the cell, two pixels high. The caret's line
    // keeps the paper colour.
    void theCaretIsALineInInsertModeAndABarInOverwriteMode() {
        ShowText("    ab\nxyz", 0);
        Sci().Call(TSci::SCI_SETCARETPERIOD, 0); // steady, so that every picture shows it
        // How many columns of the first cell are dark over the line's height, and how many rows
        // across the cell; and the paper right of the text.
        struct TCaret {
            int columns = 0, rows = 0, rowsAboveTheBottom = 0;
            QColor paper;
        };
        const auto caret = [&] {
            const QImage screen = Screen();
            const QRect line = LineOf(0);
            const auto dark = [&](int x, int y) {
                return Distance(screen.pixelColor(x, y), kPaper) > 128;
            };
            TCaret c;
            for (int x = TextLeft() - 1; x < X(1); ++x) {
                bool all = true;
                for (int y = line.top(); y <= line.bottom(); ++y) all = all && dark(x, y);
                c.columns += all;
            }
            for (int y = line.top(); y <= line.bottom(); ++y) {
                bool all = true;
                for (int x = TextLeft() + 1; x < X(1); ++x) all = all && dark(x, y);
                c.rows += all;
                c.rowsAboveTheBottom += all && y < line.bottom() - 1;
            }
            c.paper = MostCommon(screen, line.adjusted(X(6) + 2, 0, 0, 0));
            return c;
        };
        for (const bool overwrite : {false, true, false}) {
            if (overwrite != editor->Overwrite()) QTest::keyClick(editor.get(), Qt::Key_Insert);
            QCOMPARE(editor->Overwrite(), overwrite);
            const TCaret c = caret();
            QCOMPARE(c.columns, overwrite ? 0 : 1);
            QCOMPARE(c.rows, overwrite ? 2 : 0);
            QCOMPARE(c.rowsAboveTheBottom, 0);
            QCOMPARE(c.paper, kPaper);
        }
    }

    // Selected text is drawn in the system's selection colours, over its token colours.
    void selectedTextIsDrawnInTheSelectionColours() {
        ShowText("$lHl = lHl;", 0);
        Sci().Call(TSci::SCI_SETSEL, 1, 4); // "lHl" of the variable
        const QImage screen = Screen();
        const QPalette palette = QApplication::palette();
        const QRect selected = Cells(1, 4).adjusted(2, 0, -2, 0); // clear of the caret
        QCOMPARE(MostCommon(screen, selected), palette.color(QPalette::Highlight));
        const TInk ink = InkIn(screen, selected, palette.color(QPalette::Highlight));
        QVERIFY2(Distance(ink.strongest, palette.color(QPalette::HighlightedText)) <=
                     kGlyphTolerance,
                 qPrintable(Hex(ink.strongest)));
        QVERIFY(ink.solidCount > 20);
        // The same word unselected: green on the paper.
        const TInk plain = InkIn(screen, Cells(7, 10), kPaper);
        QCOMPARE(MostCommon(screen, Cells(7, 10)), kPaper);
        QVERIFY2(Distance(plain.strongest, QColor(0, 128, 0)) <= kGlyphTolerance,
                 qPrintable(Hex(plain.strongest)));
    }

    // Both scroll bars show, even for one short line; scrolled as far as it goes, the view
    // ends with the last line at its bottom.
    void theViewEndsAtTheLastLine() {
        ShowText("x", 0);
        QVERIFY(editor->verticalScrollBar()->isVisible());
        QVERIFY(editor->horizontalScrollBar()->isVisible());
        QByteArray text;
        for (int i = 0; i < 100; ++i) text += "line\n";
        ShowText(text + "last", 0);
        QScrollBar* bar = editor->verticalScrollBar();
        bar->setValue(bar->maximum());
        Sci().Call(TSci::SCI_LINESCROLL, 0, 50); // and further, if it could
        QCoreApplication::processEvents();
        const int bottom = LineOf(100).bottom();
        QVERIFY2(bottom < editor->viewport()->height() &&
                     bottom + LineHeight() >= editor->viewport()->height(),
                 qPrintable(QString::number(bottom)));
    }

    // Text or files dragged over the editor are refused, and dropping them changes nothing.
    void dropsAreRefused() {
        ShowText("abc", 0);
        QMimeData mime;
        mime.setText(QStringLiteral("dropped"));
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.php"))});
        const QPoint at = editor->viewport()->mapTo(editor.get(), QPoint(TextLeft() + 20, 5));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(editor->windowHandle(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(editor->windowHandle(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(QByteArray(editor->Bytes().data(), static_cast<qsizetype>(editor->Bytes().size())),
                 QByteArray("abc"));
    }

    // Each token class in its colour, weight and slant on the white paper: the token's glyphs
    // against the same glyphs drawn upright and not bold in another class.
    void tokensAreDrawnInTheirLooks_data() {
        QTest::addColumn<QByteArray>("line");    // the token's glyphs from column 3 on
        QTest::addColumn<QByteArray>("upright"); // the same glyphs from column 3, plain
        QTest::addColumn<int>("length");
        QTest::addColumn<QColor>("colour"); // invalid: nothing is drawn
        QTest::addColumn<bool>("box");      // a box of the colour, not glyphs
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        const QColor grey(128, 128, 128), green(0, 128, 0), navy(0, 0, 128), teal(0, 128, 128),
            maroon(128, 0, 0), purple(128, 0, 128);
        const QByteArray inString = "' lHl'";
        QTest::newRow("comment") << QByteArray("# lHl") << inString << 3 << grey << false << false
                                 << true;
        QTest::newRow("identifier")
            << QByteArray("  lHl") << inString << 3 << green << false << false << false;
        QTest::newRow("reserved word")
            << QByteArray("  list") << QByteArray("' list'") << 4 << navy << false << true << false;
        QTest::newRow("number") << QByteArray("  111") << QByteArray("' 111'") << 3 << teal << false
                                << false << false;
        QTest::newRow("string") << inString << QByteArray("  lHl") << 3 << maroon << false << false
                                << false;
        QTest::newRow("symbol") << QByteArray("  [[[") << QByteArray("' [[['") << 3 << purple
                                << false << false << false;
        QTest::newRow("variable") << QByteArray("  $lHl") << QByteArray("' $lHl'") << 4 << green
                                  << false << false << false;
        // A control byte shows as a box of the token's colour.
        QTest::newRow("invalid symbol") << QByteArray("  \x01") << QByteArray() << 1
                                        << QColor(255, 0, 0) << true << false << false;
        QTest::newRow("blanks") << QByteArray("  \t   x") << QByteArray() << 4 << QColor() << false
                                << false << false;
    }
    void tokensAreDrawnInTheirLooks() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, upright);
        QFETCH(int, length);
        QFETCH(QColor, colour);
        QFETCH(bool, box);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        ShowText(line + "\n" + upright + "\n", line.size() + upright.size() + 2);
        const QImage screen = Screen();
        const QRect cells = Cells(2, 2 + length);
        const TInk ink = InkIn(screen, cells, kPaper);
        QCOMPARE(MostCommon(screen, cells), box ? colour : kPaper);
        if (!colour.isValid()) {
            QCOMPARE(ink.differing, 0);
            return;
        }
        QVERIFY2(InkShows(ink.strongest, colour, kPaper), qPrintable(Hex(ink.strongest)));
        if (upright.isEmpty()) return;
#ifdef _WIN32
        QSKIP(
            "weight and slant count the pixels at least half as strong as the strongest, which "
            "Windows' gamma-corrected blending of glyphs shifts (an italic counts as bold there)");
#endif
        const TInk plain = InkIn(screen, Cells(Start(1) + 2, Start(1) + 2 + length), kPaper);
        const double weight = static_cast<double>(ink.solidCount) / plain.solidCount;
        const double slant = Slant(ink, plain);
        QCOMPARE(weight > 1.25, bold);
        QCOMPARE(slant > 0.1, italic);
    }

    void aJumpFarAheadStylesTheViewAtOnceAndTheRestLater() {
        // A comment opened on the first line and closed on the last, 3.5 MB apart.
        QByteArray text = "/*\n";
        for (int i = 0; i < 250000; ++i) text += "$a = 1; // x\n";
        text += "*/ $end;";
        editor->ClearAll();
        editor->AppendBytes({text.constData(), static_cast<std::size_t>(text.size())}, true);
        editor->repaint(); // styles the first lines
        QCOMPARE(Sci().Call(TSci::SCI_GETSTYLEAT, 5),
                 TSciPos{static_cast<int>(php::TTokenClass::Comment)});

        Sci().Call(TSci::SCI_DOCUMENTEND);
        editor->repaint();
        const TSciPos inView = text.lastIndexOf("$a");
        // Styled before the rest could be read: from the start state, as code.
        QCOMPARE(Sci().Call(TSci::SCI_GETSTYLEAT, inView),
                 TSciPos{static_cast<int>(php::TTokenClass::Variable)});
        // Once the text before it has been styled, it shows as the comment it is.
        QTRY_COMPARE(Sci().Call(TSci::SCI_GETSTYLEAT, inView),
                     TSciPos{static_cast<int>(php::TTokenClass::Comment)});
        QCOMPARE(Sci().Call(TSci::SCI_GETSTYLEAT, text.lastIndexOf("$end")),
                 TSciPos{static_cast<int>(php::TTokenClass::Variable)});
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
        // The text as it looks with the caret on the empty line below it, and with the caret at
        // `caret`; the caret itself not drawn.
        const QByteArray shown = text + "\n\n";
        ShowText(shown, shown.size() - 1);
        Sci().Call(TSci::SCI_SETCARETSTYLE, TSci::CARETSTYLE_INVISIBLE);
        const QImage plain = SettledScreen();
        Sci().GoTo(caret);
        const QImage lit = SettledScreen();
        const QColor paper = FromBgr(Sci().Call(TSci::SCI_STYLEGETBACK, TSci::STYLE_BRACELIGHT));
        for (int at = 0; at < text.size(); ++at) {
            const QRect cell = Cells(at, at + 1);
            const QString where = QStringLiteral("byte %1").arg(at);
            if (at != first && at != second) {
                QVERIFY2(lit.copy(cell) == plain.copy(cell),
                         qPrintable(where + QStringLiteral(" is lit")));
                continue;
            }
            // On the highlight's paper, in the colour of the token it stands in, bold.
            const QColor token = FromBgr(Sci().Call(TSci::SCI_STYLEGETFORE, Sci().StyleAt(at)));
            const TInk ink = InkIn(lit, cell, paper);
            QCOMPARE(MostCommon(lit, cell), paper);
            QVERIFY2(Distance(ink.strongest, token) <= kGlyphTolerance,
                     qPrintable(where + QStringLiteral(": ") + Hex(ink.strongest) +
                                QStringLiteral(", not ") + Hex(token)));
            // A bracket is drawn bolder; a quote, which bold hardly thickens, otherwise at least.
            QVERIFY2(lit.copy(cell) != plain.copy(cell),
                     qPrintable(where + QStringLiteral(" is not lit")));
            if (text[at] != '\'' && text[at] != '"')
                QVERIFY2(InkMass(lit, cell, paper) > InkMass(plain, cell, kPaper),
                         qPrintable(where + QStringLiteral(": no bolder than unlit")));
        }
    }

    void bracketPartnersAreSoughtWithinAMegabyte() {
        // Far apart but within reach: paired. Beyond it: no highlight, and no walk of the file.
        QByteArray filler;
        for (int i = 0; i < 2000; ++i)
            filler += "$x = 1; // a line of some length, and more text\n";
        const QByteArray near = "f(" + filler + ")";
        ShowText(near, 1);
        QTRY_COMPARE(editor->Feature<TBracketHighlight>().Highlighted().second,
                     TSciPos{near.size() - 1});
        const QByteArray far = "f(" + filler.repeated(40) + ")"; // 4 MB
        ShowText(far, 1);
        QTest::qWait(50);
        QCOMPARE(editor->Feature<TBracketHighlight>().Highlighted().first, -1L);
        ShowText(far, far.size()); // and backwards from the closing one
        QTest::qWait(50);
        QCOMPARE(editor->Feature<TBracketHighlight>().Highlighted().first, -1L);
    }

    void keysArePhysicalKeysWhateverTheLayoutTypes() {
        ShowText("abc\nline two", 0);
        // Shift+3 on a US layout reports '#'; its key code still names the 3 key.
        QKeyEvent setMark(QEvent::KeyPress, Qt::Key_NumberSign,
                          Qt::ControlModifier | Qt::ShiftModifier, 12, 0, 0, QStringLiteral("#"));
        QApplication::sendEvent(editor.get(), &setMark);
        Sci().Call(TSci::SCI_DOCUMENTEND);
        QTest::keyClick(editor.get(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETCURRENTPOS), 0L);
        // A Thai layout's key on the place of A with Ctrl: select all.
        QKeyEvent selectAll(QEvent::KeyPress, 0x0E1F, Qt::ControlModifier, 38, 0, 0,
                            QStringLiteral("\u0E1F"));
        QApplication::sendEvent(editor.get(), &selectAll);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND) - Sci().Call(TSci::SCI_GETSELECTIONSTART),
                 12L);
        // Keypad digits are no digit keys: Ctrl+keypad 3 does nothing.
        Sci().Call(TSci::SCI_DOCUMENTEND);
        QTest::keyClick(editor.get(), Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETCURRENTPOS), 12L);
    }
};

ORVELIN_APP_TEST_MAIN(EditorViewTest)
#include "EditorViewTest.moc"
