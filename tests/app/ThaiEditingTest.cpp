// Thai edited by character cells: where the caret may stand, what Delete and Backspace take,
// how columns are counted, and where Thai words end. Keys and the mouse reach the real editor
// as events.
#include "app/AppTestMain.h"
#include "support/EditorFixture.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/TextCells.h"
#include "app/window/TForm1.h"
#include "app/window/TMenuItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <memory>
#include <string>
#include <vector>

using namespace orvelin;

namespace {

QByteArray U8(const char* text) {
    return QByteArray(text);
}

// Byte offsets of the boundaries between the cells of "c1|c2|...", 0 and the end included.
std::vector<std::size_t> BoundariesOf(const QByteArray& cells) {
    std::vector<std::size_t> out{0};
    std::size_t at = 0;
    for (const QByteArray& cell : cells.split('|')) out.push_back(at += cell.size());
    return out;
}

// The cells of the line as "c1|c2|..." by TLineCells, walking from one cell end to the next.
QByteArray CellsOf(const QByteArray& line) {
    const std::string_view bytes(line.constData(), static_cast<std::size_t>(line.size()));
    const TLineCells cells(bytes);
    QByteArray out;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = cells.CellEnd(at);
        if (!out.isEmpty()) out += '|';
        out += QByteArray(bytes.data() + at, static_cast<qsizetype>(end - at));
        at = end;
    }
    return out;
}

bool DictionaryInstalled() {
    // The platform finds Thai words with libthai's dictionary; without it a Thai phrase has no
    // word boundary inside.
    const QString phrase = QStringLiteral("สวัสดีครับ");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, phrase);
    finder.setPosition(6);
    return finder.isAtBoundary();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True for a code point of the Thai block.
bool IsThai(char32_t c) {
    return c >= 0x0E00 && c <= 0x0E7F;
}
// Thai vowels written above or below, tone marks, and SARA AM: they sit on the character
// before them.
bool IsThaiMark(char32_t c) {
    return c == 0x0E31 || c == 0x0E33 || (c >= 0x0E34 && c <= 0x0E3A) ||
           (c >= 0x0E47 && c <= 0x0E4E);
}

} // namespace

class ThaiEditingTest : public QObject, TEditorFixture {
    Q_OBJECT

    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(editor.get(), key, mods);
    }
    // Types `text` one character at a time, as a keyboard with a Thai layout sends it.
    void Type(const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor.get(), &release);
        }
    }
    QPoint PointOf(TSciPos position) {
        return {static_cast<int>(Sci().Call(TSci::SCI_POINTXFROMPOSITION, 0, position)),
                static_cast<int>(Sci().Call(TSci::SCI_POINTYFROMPOSITION, 0, position)) + 5};
    }

private slots:
    void init() { QVERIFY(MakeEditor({600, 400})); }
    void cleanup() { DropEditor(); }

    // The cases as a user meets them: a file opened (its first line in the ANSI form), keys
    // typed, "Save Type UTF8".
    void editsOfAnOpenedFileSaveAsTyped() {
        editor.reset();
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.php"));
        const QString out = dir.filePath(QStringLiteral("out.php"));
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xB7\xD5\xE8\xB9\xD5\xE8\r\n"); // ที่นี่ as TIS-620
        file.write("ที่ x\r\nที่ x\r\n\r\nend\r\n");
        file.close();

        TForm1 form;
        form.ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SynEdit1->setFocus();
        const auto answer = [](TFileDialog& d, const QString& path) {
            d.runner = [path](TFileDialog& self) {
                self.FileName = path;
                return true;
            };
        };
        answer(form.OpenD, in);
        form.MenuItem2->trigger();
        const auto key = [&](Qt::Key k) { QTest::keyClick(form.SynEdit1, k); };
        key(Qt::Key_End); // line 1: the tone mark stays with its syllable
        key(Qt::Key_Left);
        QTest::keyClick(form.SynEdit1, 'X');
        key(Qt::Key_Down); // line 2: Delete takes the space after ที่
        key(Qt::Key_Home);
        key(Qt::Key_Right);
        key(Qt::Key_Delete);
        key(Qt::Key_Down); // line 4: under the x of line 3
        key(Qt::Key_Down);
        key(Qt::Key_Home);
        key(Qt::Key_Tab);
        QTest::keyClick(form.SynEdit1, 'y');
        answer(form.SaveD, out);
        form.MenuItem8->trigger();
        QCOMPARE(ReadAll(out), U8("ที่Xนี่\r\nที่x\r\nที่ x\r\n  y\r\nend\r\n"));
    }

    void cellsOfALine_data() {
        QTest::addColumn<QByteArray>("cells");
        QTest::newRow("syllables with vowels and tone marks") << U8("ที่|นี่| |ก็|ไ|ด้");
        QTest::newRow("SARA AM and a tone mark before it") << U8("น้ำ|กำ|x");
        QTest::newRow("a mark that starts the line") << U8("่|a|b");
        QTest::newRow("a mark after a Latin letter") << U8("x|่|y");
        QTest::newRow("a mark after a space") << U8("ก| |ี|x");
        QTest::newRow("a mark after a byte of no character") << U8("ก|\xE0|ี");
        QTest::newRow("a Latin letter with its accent") << U8("e\xCC\x81|x");
        QTest::newRow("an emoji family, surrogate pairs joined")
            << U8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7|a");
        QTest::newRow("ASCII with a tab") << U8("a|\t|b");
    }
    void cellsOfALine() {
        QFETCH(QByteArray, cells);
        QByteArray line = cells;
        line.replace('|', "");
        QCOMPARE(CellsOf(line), cells);
        // Floor and Ceil agree with the cells at every byte.
        const std::string_view bytes(line.constData(), static_cast<std::size_t>(line.size()));
        const TLineCells c(bytes);
        const std::vector<std::size_t> bounds = BoundariesOf(cells);
        for (std::size_t i = 0; i <= bytes.size(); ++i) {
            const auto next = std::lower_bound(bounds.begin(), bounds.end(), i);
            QCOMPARE(c.Ceil(i), *next);
            QCOMPARE(c.Floor(i), *next == i ? i : *(next - 1));
            QCOMPARE(c.IsBoundary(i), *next == i);
        }
    }

    void columnsCountWhatTheGridShows_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("asShown"); // a stray byte is shown as a wider box
        QTest::newRow("marks take no column") << U8("ที่ x") << 3 << true;
        QTest::newRow("SARA AM takes one") << U8("น้ำ") << 2 << true;
        QTest::newRow("a tab runs to the next stop") << U8("ก\tx") << 9 << true;
        QTest::newRow("a lone mark takes none") << U8("่") << 0 << true;
        QTest::newRow("a byte of no character takes one") << U8("\xE0x") << 2 << false;
    }
    void columnsCountWhatTheGridShows() {
        QFETCH(QByteArray, line);
        QFETCH(int, columns);
        QFETCH(bool, asShown);
        const std::string_view bytes(line.constData(), static_cast<std::size_t>(line.size()));
        QCOMPARE(ColumnAfter(bytes), columns);
        QCOMPARE(static_cast<int>(ColumnText(bytes).size()), columns);
        if (!asShown) return;
        // On screen: the end of the line stands `columns` cells from its start.
        SetText(line);
        const TSciPos cell = Sci().CallText(TSci::SCI_TEXTWIDTH, TSci::STYLE_DEFAULT, "x");
        const TSciPos width = Sci().Call(TSci::SCI_POINTXFROMPOSITION, 0, line.size()) -
                              Sci().Call(TSci::SCI_POINTXFROMPOSITION, 0, 0);
        QVERIFY2(std::abs(width - columns * cell) <= columns, qPrintable(QString::number(width)));
    }

    void rightAndLeftVisitTheCellBoundaries() {
        const QByteArray cells = "ที่|นี่| |ก็|ไ|ด้";
        QByteArray line = cells;
        line.replace('|', "");
        SetText(line + "\n" + line);
        const std::vector<std::size_t> bounds = BoundariesOf(cells);
        std::vector<std::size_t> visited{static_cast<std::size_t>(CaretPos())};
        for (std::size_t i = 1; i < bounds.size(); ++i) {
            Key(Qt::Key_Right);
            visited.push_back(static_cast<std::size_t>(CaretPos()));
        }
        QCOMPARE(visited, bounds);
        for (std::size_t i = bounds.size() - 1; i-- > 0;) {
            Key(Qt::Key_Left);
            QCOMPARE(static_cast<std::size_t>(CaretPos()), bounds[i]);
        }
        // Selecting extends by cells too.
        Key(Qt::Key_Right, Qt::ShiftModifier);
        Key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND), static_cast<TSciPos>(bounds[2]));
        Key(Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND), static_cast<TSciPos>(bounds[1]));
        // Down and Up keep the cell column: after นี่ is column 2.
        Key(Qt::Key_Down);
        QCOMPARE(CaretPos(), static_cast<TSciPos>(line.size() + 1 + bounds[1]));
        Key(Qt::Key_Right);
        Key(Qt::Key_Up);
        QCOMPARE(CaretPos(), static_cast<TSciPos>(bounds[2]));
        SetText("abcdef\n" + line);
        Key(Qt::Key_End);
        Key(Qt::Key_Left);
        Key(Qt::Key_Left); // column 4
        Key(Qt::Key_Down);
        QCOMPARE(CaretPlace(*editor).column, 4);
        QCOMPARE(CaretPos(), static_cast<TSciPos>(7 + bounds[4]));
    }

    void theCaretNeverStandsInsideACellOfTheCorpus() {
        const QDir dir(QStringLiteral(ORVELIN_CORPUS_DIR "/utf8"));
        if (!dir.exists()) QSKIP("no corpus here");
        int lines = 0;
        for (const QString& name : dir.entryList(QDir::Files)) {
            for (const QByteArray& raw : ReadAll(dir.filePath(name)).split('\n')) {
                QByteArray line = raw;
                if (line.endsWith('\r')) line.chop(1);
                // Lines of Thai and ASCII only, at most 40 per file.
                const QString text = QString::fromUtf8(line);
                bool thai = false, plain = true;
                for (const QChar ch : text) {
                    thai = thai || IsThai(ch.unicode());
                    plain = plain && (ch.unicode() < 0x80 || IsThai(ch.unicode()));
                }
                if (!thai || !plain || ++lines % 200 > 40) continue;
                // Where a cell may end: anywhere but before a Thai mark that sits on Thai.
                std::vector<TSciPos> expected{0};
                TSciPos at = 0;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    at += QString(text[i]).toUtf8().size();
                    const bool joins = i + 1 < text.size() && IsThaiMark(text[i + 1].unicode()) &&
                                       IsThai(text[i].unicode());
                    if (!joins) expected.push_back(at);
                }
                SetText(line);
                std::vector<TSciPos> visited{CaretPos()};
                while (CaretPos() < line.size()) {
                    Key(Qt::Key_Right);
                    visited.push_back(CaretPos());
                }
                QVERIFY2(visited == expected, line.constData());
            }
        }
        QVERIFY(lines > 0);
    }

    void deleteTakesTheCellAndBackspaceTheLastCharacter() {
        SetText("ที่ x");
        Key(Qt::Key_Home);
        Key(Qt::Key_Right);
        Key(Qt::Key_Delete);
        QCOMPARE(Text(), U8("ที่x"));
        Key(Qt::Key_Home);
        Key(Qt::Key_Delete);
        QCOMPARE(Text(), U8("x"));
        // Undo brings the cell back whole.
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Text(), U8("ที่x"));
        // Backspace takes back the tone mark and leaves the syllable one cell, the caret after
        // it.
        SetText("ที่นี่", 9);
        Key(Qt::Key_Backspace);
        QCOMPARE(Text(), U8("ทีนี่"));
        QCOMPARE(CaretPos(), 6L);
        Key(Qt::Key_Right);
        QCOMPARE(CaretPos(), 15L);
    }

    void typedMarksJoinTheirConsonantOrStandAlone() {
        SetText("");
        Type(QStringLiteral("ก่"));
        QCOMPARE(CaretPos(), 6L);
        Key(Qt::Key_Left);
        QCOMPARE(CaretPos(), 0L); // one cell
        // A mark at the start of a line and one after a space are typed as they come.
        SetText("");
        Type(QStringLiteral("่ ี"));
        QCOMPARE(Text(), U8("่ ี"));
        Key(Qt::Key_Left);
        QCOMPARE(CaretPos(), 4L);
        Key(Qt::Key_Left);
        QCOMPARE(CaretPos(), 3L);
        // A consonant typed before a lone mark takes the mark into its cell, the caret after
        // both.
        SetText("่x");
        Type(QStringLiteral("ก"));
        QCOMPARE(Text(), U8("ก่x"));
        QCOMPARE(CaretPos(), 6L);
    }

    void overwritingReplacesWholeCells() {
        SetText("ที่นี่x");
        Key(Qt::Key_Insert);
        QVERIFY(editor->Overwrite());
        Type(QStringLiteral("ก"));
        QCOMPARE(Text(), U8("กนี่x"));
        Type(QStringLiteral("่")); // a tone mark joins ก and replaces nothing
        QCOMPARE(Text(), U8("ก่นี่x"));
        Type(QStringLiteral("ขy"));
        QCOMPARE(Text(), U8("ก่ขy"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Text(), U8("ก่นี่x"));
    }

    void theEndOfTheLineAndLeftPutTheCaretBeforeTheLastCell() {
        SetText("ที่นี่");
        Key(Qt::Key_End);
        Key(Qt::Key_Left);
        Type(QStringLiteral("X"));
        QCOMPARE(Text(), U8("ที่Xนี่"));
    }

    void aClickOrADragLandsBetweenCells() {
        SetText("ที่นี่ab");
        // Inside ที่, just after ท, and on its right half.
        const QPoint inside = PointOf(3) - QPoint(2, 0);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, inside);
        QCOMPARE(CaretPos(), 9L);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, PointOf(0) + QPoint(2, 0));
        QCOMPARE(CaretPos(), 0L);
        // A drag from the start into นี่ selects whole cells.
        QWidget* viewport = editor->viewport();
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mousePress(viewport, Qt::LeftButton, {}, PointOf(0) + QPoint(1, 0));
        const QPoint to = PointOf(12) - QPoint(2, 0); // on the right half of น
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND), 18L);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONSTART), 0L);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND), 18L);
    }

    void smartTabAlignsUnderThaiText() {
        SetText("ที่ x\n");
        Key(Qt::Key_Down);
        Key(Qt::Key_Tab);
        QCOMPARE(Text(), U8("ที่ x\n  "));
        QCOMPARE(CaretPlace(*editor).column, 2);
        // Under the x on screen.
        QCOMPARE(PointOf(CaretPos()).x(), PointOf(10).x());
        // A wider line above: the word after the blanks.
        SetText("ก็ได้ ไป\n");
        Key(Qt::Key_Down);
        Key(Qt::Key_Tab);
        QCOMPARE(Text(), U8("ก็ได้ ไป\n    "));
    }

    void aRectangleTakesTheSameCellsFromEachLine() {
        SetText("ที่นี่ab\nabcdef\nก็ได้xy");
        Key(Qt::Key_Right);
        Key(Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
        Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
        Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONMODE),
                 static_cast<TSciPos>(TSci::SC_SEL_RECTANGLE));
        Key(Qt::Key_Delete);
        QCOMPARE(Text(), U8("ที่ab\nacdef\nก็ด้xy"));
    }

    void columnsOfThaiLinesForTheCaretLimitAndBookmarks() {
        // The caret's column past the end of a Thai line counts its cells.
        SetText("ที่นี่\nx");
        Key(Qt::Key_End);
        Key(Qt::Key_Right);
        Key(Qt::Key_Right);
        QCOMPARE(CaretPlace(*editor).column, 4);
        Type(QStringLiteral("y"));
        QCOMPARE(Text(), U8("ที่นี่  y\nx"));
        // A place by column lands on a cell boundary.
        const TTextPlace at = PlaceAt(*editor, {0, 1});
        QCOMPARE(at.position, 9L);
        QCOMPARE(at.virtualSpace, 0);
    }

    void aLineTooLongToAnalyseIsSteppedByCharacters() {
        QByteArray line =
            QByteArray("ab") + QByteArray("ที่").repeated(TLineCells::kMaxAnalysedLine / 9 + 1);
        SetText(line + "\nx");
        Key(Qt::Key_Right);
        Key(Qt::Key_Right);
        Key(Qt::Key_Right);
        QCOMPARE(CaretPos(), 5L); // after ท: the control's own step
        Key(Qt::Key_Delete);
        QCOMPARE(Text().size(), line.size() + 2 - 3);
        QCOMPARE(CaretPlace(*editor).column, 3);
    }

    void thaiWordsAreTheDictionarysWords() {
        if (!DictionaryInstalled())
            QFAIL("libthai's dictionary is missing: tools/install-deps.sh installs it");
        const QByteArray line = "สวัสดีครับ ok สวัสดีครับ";
        SetText(line);
        Key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(CaretPos(), 18L); // between สวัสดี and ครับ
        Key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(CaretPos(), 31L); // the next word, as for Latin words
        Key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(CaretPos(), 34L);
        Key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(CaretPos(), 52L);
        Key(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(CaretPos(), 34L);
        Key(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(CaretPos(), 31L);
        Key(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(CaretPos(), 18L);
        Key(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONSTART), 0L);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND), 18L);

        // Ctrl+T from the start takes สวัสดี; Ctrl+Backspace from the end takes ครับ.
        SetText(line);
        Key(Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(Text(), U8("ครับ ok สวัสดีครับ"));
        Key(Qt::Key_End);
        Key(Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(Text(), U8("ครับ ok สวัสดี"));

        // A double click on ครับ selects ครับ.
        SetText(line);
        QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, PointOf(21));
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONSTART), 18L);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND), 30L);
        // Latin words stay the control's: "ok" whole.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, PointOf(0));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, PointOf(32));
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONSTART), 31L);
        QCOMPARE(Sci().Call(TSci::SCI_GETSELECTIONEND), 33L);
    }
};

ORVELIN_APP_TEST_MAIN(ThaiEditingTest)
#include "ThaiEditingTest.moc"
