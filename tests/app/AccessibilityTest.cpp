// What a screen reader gets from the editor: its name, the text, the caret and the selection
// as character offsets, lines and character cells, the runs of text attributes, and the events
// of caret moves and edits; and of the window's menu, only what a user can see. Read back
// through Qt's accessibility interfaces as a client reads them.
#include "app/AppTestMain.h"

#include "app/editor/Scintilla.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/TextOffsets.h"
#include "app/window/TForm1.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QRegularExpression>

#include <map>
#include <string>
#include <vector>

using namespace orvelin;

namespace {

// Thai with a base, an above vowel and a tone mark in one cell; CR LF and LF breaks; a
// character outside the BMP (two UTF-16 units); a byte that begins no character (kept as
// read); an empty last line.
const std::string kText = "<?php\r\n"
                          "// \xE0\xB8\x81\xE0\xB8\xB5\xE0\xB9\x88 ok\r\n" // กี่
                          "$s = '\xF0\x9F\x98\x80\xA1x';\n"                // 😀, 0xA1
                          "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3\r\n";      // น้ำ

// The byte positions at which a character starts, found independently of the code under
// test: ASCII bytes, the first byte of each well-formed sequence, every other byte alone.
std::vector<TSciPos> CharacterStarts(const std::string& s) {
    std::vector<TSciPos> starts;
    for (std::size_t i = 0; i < s.size();) {
        starts.push_back(static_cast<TSciPos>(i));
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 1;
        if (b >= 0xC2 && b <= 0xDF)
            n = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            n = 3;
        else if (b >= 0xF0 && b <= 0xF4)
            n = 4;
        bool whole = i + n <= s.size();
        for (std::size_t k = 1; whole && k < n; ++k)
            whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        i += whole ? n : 1;
    }
    starts.push_back(static_cast<TSciPos>(s.size()));
    return starts;
}

struct THeard {
    QAccessible::Event type;
    int offset;
    QString text;
};
std::vector<THeard> heard;
void Listen(QAccessibleEvent* event) {
    THeard h{event->type(), -1, {}};
    if (event->type() == QAccessible::TextCaretMoved)
        h.offset = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    if (event->type() == QAccessible::TextInserted) {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        h.offset = e->changePosition();
        h.text = e->textInserted();
    }
    if (event->type() == QAccessible::TextRemoved) {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        h.offset = e->changePosition();
        h.text = e->textRemoved();
    }
    if (event->type() == QAccessible::TextSelectionChanged) {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        h.offset = e->selectionStart();
        h.text = QString::number(e->selectionEnd());
    }
    heard.push_back(h);
}

// The attributes at an offset with the run the interface puts around it.
struct TRun {
    int start = -1, end = -1;
    QString attributes;
};
TRun RunAt(QAccessibleTextInterface& text, int offset) {
    TRun run;
    run.attributes = text.attributes(offset, &run.start, &run.end);
    return run;
}

// Attributes as Qt's text widgets give them: "name:value;" pairs, neither part empty (Qt's bridge
// to AT-SPI reads a pair without a value out of bounds), by name.
std::map<QString, QString> Pairs(const QString& attributes) {
    std::map<QString, QString> pairs;
    for (const QString& pair : attributes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto colon = pair.indexOf(QLatin1Char(':'));
        if (colon > 0 && colon + 1 < pair.size())
            pairs[pair.left(colon)] = pair.mid(colon + 1);
        else
            pairs[QStringLiteral("malformed")] = pair;
    }
    return pairs;
}

// Every object below `face`, in the order a client walks them.
void Walk(QAccessibleInterface* face, std::vector<QAccessibleInterface*>& seen) {
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        QVERIFY2(
            child,
            qPrintable(
                QStringLiteral("no child %1 of %2").arg(i).arg(face->text(QAccessible::Name))));
        seen.push_back(child);
        Walk(child, seen);
    }
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSynEdit> edit_;
    QString expected_; // the whole text as the client must read it

    TSciPos Pos(const char* bytes) const { return static_cast<TSciPos>(kText.find(bytes)); }
    // The editor's text interface once the highlighter has styled the whole text.
    QAccessibleTextInterface* StyledText() {
        QAccessible::setActive(true);
        edit_->show();
        if (!QTest::qWaitForWindowExposed(edit_.get())) return nullptr;
        const TSciPos length = TScintilla(*edit_).Call(TSci::SCI_GETLENGTH);
        if (!QTest::qWaitFor(
                [&] { return TScintilla(*edit_).Call(TSci::SCI_GETENDSTYLED) >= length; }))
            return nullptr;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit_.get());
        return face ? face->textInterface() : nullptr;
    }
    int Off(TSciPos position) const {
        return static_cast<int>(TextOfBytes(std::string_view(kText).substr(0, position)).size());
    }

private slots:
    void init() {
        edit_ = std::make_unique<TSynEdit>();
        edit_->AppendBytes(kText, true);
        expected_ = QStringLiteral("<?php\r\n// กี่ ok\r\n$s = '😀\uFFFDx';\nน้ำ\r\n");
        heard.clear();
    }
    void cleanup() {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
        edit_.reset();
    }

    void textOfBytesReplacesEachStrayByteByOneCharacter_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("thai cell")
            << QByteArray("\xE0\xB8\x81\xE0\xB8\xB5\xE0\xB9\x88") << QStringLiteral("กี่");
        QTest::newRow("outside the BMP") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("😀");
        QTest::newRow("TIS-620 bytes") << QByteArray("\xA1\xD5") << QStringLiteral("\uFFFD\uFFFD");
        QTest::newRow("cut sequence") << QByteArray("\xE0\xB8x") << QStringLiteral("\uFFFD\uFFFDx");
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QStringLiteral("\uFFFD\uFFFD");
        QTest::newRow("surrogate")
            << QByteArray("\xED\xA0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("above U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
    }
    void textOfBytesReplacesEachStrayByteByOneCharacter() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextOfBytes({bytes.constData(), static_cast<std::size_t>(bytes.size())}), text);
    }

    // Every character start of the text, both ways, against the offsets of the decoded text;
    // and the control counts a stray byte as the decoder does.
    void offsetsAgreeWithTheTextAtEveryCharacter() {
        const TTextOffsets offsets(*edit_);
        QCOMPARE(offsets.Count(), static_cast<int>(expected_.size()));
        QCOMPARE(offsets.Text(0, static_cast<TSciPos>(kText.size())), expected_);
        for (const TSciPos p : CharacterStarts(kText)) {
            const int offset = Off(p);
            QCOMPARE(offsets.OffsetOf(p), offset);
            QCOMPARE(offsets.PositionOf(offset), p);
        }
        // After an edit the control's index follows: a Thai cell typed in the first line.
        TScintilla(*edit_).CallText(TSci::SCI_INSERTTEXT, 0,
                                    "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3");
        QCOMPARE(offsets.Count(), static_cast<int>(expected_.size()) + 3);
        QCOMPARE(offsets.OffsetOf(Pos("ok") + 9), Off(Pos("ok")) + 3);
        // And an empty text has no characters.
        edit_->ClearAll();
        QCOMPARE(offsets.Count(), 0);
        QCOMPARE(offsets.PositionOf(5), 0L);
    }

    void theClientReadsTextCaretSelectionAndLines() {
        QAccessible::setActive(true);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit_.get());
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Editor"));
        QVERIFY(face->state().editable && face->state().multiLine);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text);

        QCOMPARE(text->characterCount(), static_cast<int>(expected_.size()));
        QCOMPARE(text->text(0, text->characterCount()), expected_);

        // The caret after the Thai cell, and a selection over the cell and the space after.
        const TSciPos cell = Pos("\xE0\xB8\x81");
        TScintilla(*edit_).Call(TSci::SCI_GOTOPOS, cell + 9);
        QCOMPARE(text->cursorPosition(), Off(cell) + 3);
        QCOMPARE(text->selectionCount(), 0);
        TScintilla(*edit_).Call(TSci::SCI_SETSEL, cell, cell + 10);
        QCOMPARE(text->selectionCount(), 1);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, Off(cell));
        QCOMPARE(end, Off(cell) + 4);
        QCOMPARE(text->text(start, end), QStringLiteral("กี่ "));

        // The client moves the caret and selects: byte positions of whole characters.
        text->setCursorPosition(Off(Pos("x';")));
        QCOMPARE(TScintilla(*edit_).Call(TSci::SCI_GETCURRENTPOS), Pos("x';"));
        text->setSelection(0, Off(Pos("\xF0")), Off(Pos("x';")));
        QCOMPARE(TScintilla(*edit_).Call(TSci::SCI_GETSELECTIONSTART), Pos("\xF0"));
        QCOMPARE(TScintilla(*edit_).Call(TSci::SCI_GETSELECTIONEND), Pos("x';"));
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);

        // Lines hold their breaks; the empty line after the last break has no text.
        QCOMPARE(text->textAtOffset(Off(cell), QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("// กี่ ok\r\n"));
        QCOMPARE(start, Off(Pos("//")));
        QCOMPARE(text->textBeforeOffset(Off(cell), QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("<?php\r\n"));
        QCOMPARE(text->textAfterOffset(Off(cell), QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("$s = '😀\uFFFDx';\n"));
        QCOMPARE(
            text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end),
            QString());
        QCOMPARE(text->textAtOffset(-1, QAccessible::NoBoundary, &start, &end), expected_);

        // A character is a whole cell: the base with its vowel and tone mark; so is CR LF.
        for (int inside = 0; inside < 3; ++inside) {
            QCOMPARE(
                text->textAtOffset(Off(cell) + inside, QAccessible::CharBoundary, &start, &end),
                QStringLiteral("กี่"));
            QCOMPARE(start, Off(cell));
            QCOMPARE(end, Off(cell) + 3);
        }
        QCOMPARE(text->textAfterOffset(Off(cell), QAccessible::CharBoundary, &start, &end),
                 QStringLiteral(" "));
        QCOMPARE(text->textAtOffset(Off(Pos("\r\n$")), QAccessible::CharBoundary, &start, &end),
                 QStringLiteral("\r\n"));
        // An emoji (two UTF-16 units) is one character, and so is a byte of no character.
        QCOMPARE(text->textAtOffset(Off(Pos("\xF0")) + 1, QAccessible::CharBoundary, &start, &end),
                 QStringLiteral("😀"));
        QCOMPARE(start, Off(Pos("\xF0")));
        QCOMPARE(text->textAfterOffset(Off(Pos("\xF0")), QAccessible::CharBoundary, &start, &end),
                 QStringLiteral("\uFFFD"));
        QCOMPARE(text->textAtOffset(Off(Pos("ok")), QAccessible::WordBoundary, &start, &end),
                 QStringLiteral("ok"));
    }

    // Each line read as Orca reads it before speaking: run after run from the line's start, each
    // run holding the offset asked and lying within the line, every offset in it answering with
    // the same run and the same attributes, and the runs together giving the whole line (its
    // last character and its break too).
    void attributeRunsSplitEveryLineWhole() {
        QAccessibleTextInterface* text = StyledText();
        QVERIFY(text);
        const int count = text->characterCount();
        int lines = 0;
        for (int lineStart = 0; lineStart < count; ++lines) {
            int start = -1, lineEnd = -1;
            const QString line =
                text->textAtOffset(lineStart, QAccessible::LineBoundary, &start, &lineEnd);
            QCOMPARE(start, lineStart);
            QString read;
            for (int offset = lineStart; offset < lineEnd;) {
                const TRun run = RunAt(*text, offset);
                const QString where =
                    QStringLiteral("offset %1 in %2: run %3-%4")
                        .arg(offset)
                        .arg(line, QString::number(run.start), QString::number(run.end));
                QVERIFY2(run.start == offset && offset < run.end && run.end <= lineEnd,
                         qPrintable(where));
                for (int inside = run.start + 1; inside < run.end; ++inside) {
                    const TRun same = RunAt(*text, inside);
                    QVERIFY2(same.start == run.start && same.end == run.end &&
                                 same.attributes == run.attributes,
                             qPrintable(where + QStringLiteral(", otherwise at %1").arg(inside)));
                }
                const auto pairs = Pairs(run.attributes);
                QVERIFY2(!pairs.count(QStringLiteral("malformed")), qPrintable(run.attributes));
                read += text->text(run.start, run.end);
                offset = run.end;
            }
            QCOMPARE(read, line);
            lineStart = lineEnd;
        }
        QCOMPARE(lines, 4);
    }

    // The looks a run reports are those the highlighter gives its token, in the form Qt's own
    // text widgets use: a Thai comment, a string with a character outside the BMP and a byte
    // of no character, a symbol, a variable, and a reserved word put in before the text.
    void attributeRunsTellTheLooksOfTheirToken_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("looks");
        QTest::newRow("comment") << QByteArray() << QStringLiteral("// กี่ ok")
                                 << QStringList{"color:rgb(128,128,128)", "font-style:italic",
                                                "font-weight:normal"};
        QTest::newRow("string") << QByteArray() << QStringLiteral("'😀\uFFFDx'")
                                << QStringList{"color:rgb(128,0,0)", "font-style:normal",
                                               "font-weight:normal"};
        QTest::newRow("symbol") << QByteArray() << QStringLiteral("<?php")
                                << QStringList{"color:rgb(128,0,128)"};
        QTest::newRow("variable") << QByteArray() << QStringLiteral("$s")
                                  << QStringList{"color:rgb(0,128,0)"};
        QTest::newRow("reserved word")
            << QByteArray("echo 1;\n") << QStringLiteral("echo")
            << QStringList{"color:rgb(0,0,128)", "font-style:normal", "font-weight:bold"};
    }
    void attributeRunsTellTheLooksOfTheirToken() {
        QFETCH(QByteArray, before);
        QFETCH(QString, token);
        QFETCH(QStringList, looks);
        TScintilla(*edit_).CallText(TSci::SCI_INSERTTEXT, 0, before.constData());
        QAccessibleTextInterface* text = StyledText();
        QVERIFY(text);
        const int at = static_cast<int>(text->text(0, text->characterCount()).indexOf(token));
        QVERIFY(at >= 0);
        for (int offset = at; offset < at + token.size(); ++offset) {
            const TRun run = RunAt(*text, offset);
            QCOMPARE(text->text(run.start, run.end), token);
            for (const QString& look : looks)
                QVERIFY2(run.attributes.contains(look + QLatin1Char(';')),
                         qPrintable(look + QStringLiteral(" not in ") + run.attributes));
            auto pairs = Pairs(run.attributes);
            // The face and size the control draws with, the paper white, on the baseline.
            QVERIFY2(QFontDatabase::families().contains(
                         pairs[QStringLiteral("font-family")].remove(QLatin1Char('"'))),
                     qPrintable(run.attributes));
            QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]*pt$"))
                         .match(pairs[QStringLiteral("font-size")])
                         .hasMatch(),
                     qPrintable(run.attributes));
            QCOMPARE(pairs[QStringLiteral("background-color")], QStringLiteral("rgb(255,255,255)"));
            QCOMPARE(pairs[QStringLiteral("text-position")], QStringLiteral("baseline"));
        }
    }

    // The offsets a client may ask beyond the characters: the end of the text and -1 stand for
    // the last character, -2 for the caret; an empty text has one empty run at 0; past the end
    // there is nothing.
    void attributeRunsAtTheEdges() {
        QAccessibleTextInterface* text = StyledText();
        QVERIFY(text);
        const int count = text->characterCount();
        const TRun last = RunAt(*text, count - 1);
        QVERIFY(last.start < last.end && last.end == count);
        for (const int edge : {count, -1}) {
            const TRun run = RunAt(*text, edge);
            QCOMPARE(run.start, last.start);
            QCOMPARE(run.end, last.end);
            QCOMPARE(run.attributes, last.attributes);
        }
        const TSciPos variable = Pos("$s");
        TScintilla(*edit_).Call(TSci::SCI_GOTOPOS, variable + 1);
        const TRun caret = RunAt(*text, -2);
        QCOMPARE(text->text(caret.start, caret.end), QStringLiteral("$s"));
        const TRun past = RunAt(*text, count + 1);
        QCOMPARE(past.start, -1);
        QCOMPARE(past.end, -1);
        QVERIFY(past.attributes.isEmpty());
        edit_->ClearAll();
        const TRun empty = RunAt(*text, 0);
        QCOMPARE(empty.start, 0);
        QCOMPARE(empty.end, 0);
        QVERIFY(Pairs(empty.attributes).count(QStringLiteral("font-family")));
    }

    // In a line of megabytes of one token a run still holds the offset, within the line, and
    // reaches at most a megabyte either side of it.
    void attributeRunsInAVeryLongLineAreBounded() {
        edit_->ClearAll();
        const std::string longLine = "$" + std::string(3 << 20, 'x');
        edit_->AppendBytes("<?php\n" + longLine + "\n;", true);
        TScintilla(*edit_).Call(TSci::SCI_COLOURISE, 0, -1);
        QAccessible::setActive(true);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit_.get());
        QVERIFY(face && face->textInterface());
        QAccessibleTextInterface* text = face->textInterface();
        const int lineStart = 6, lineEnd = lineStart + static_cast<int>(longLine.size()) + 1;
        for (const int offset : {lineStart, lineStart + (1 << 20) + 5, lineEnd - 2, lineEnd - 1}) {
            const TRun run = RunAt(*text, offset);
            QVERIFY2(
                run.start <= offset && offset < run.end && lineStart <= run.start &&
                    run.end <= lineEnd,
                qPrintable(QStringLiteral("%1: %2-%3").arg(offset).arg(run.start).arg(run.end)));
            QVERIFY(offset - run.start <= (1 << 20) && run.end - offset <= (1 << 20));
        }
    }

    // Of the window's menu a client reaches what a user can see, showing or not: the menu bar
    // holds "File" alone, not the hidden script menu nor its six items. Every object names its
    // parent and its place there as the parent lists it, and an item does what choosing it does.
    void hiddenMenusAreNotExposed() {
        QAccessible::setActive(true);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
        QVERIFY(window);
        std::vector<QAccessibleInterface*> all;
        Walk(window, all);
        if (QTest::currentTestFailed()) return;
        QStringList items;
        for (QAccessibleInterface* face : all) {
            QAccessibleInterface* parent = face->parent();
            QVERIFY(parent);
            QVERIFY2(parent->indexOfChild(face) >= 0 &&
                         parent->child(parent->indexOfChild(face)) == face,
                     qPrintable(face->text(QAccessible::Name)));
            if (face->role() == QAccessible::MenuItem) items << face->text(QAccessible::Name);
        }
        QCOMPARE(items, (QStringList{"File", "New", "Open", "Save", "Save Type ANSI",
                                     "Save Type UTF8", "Exit"}));
        for (QAccessibleInterface* face : all) {
            if (face->role() == QAccessible::MenuBar) QCOMPARE(face->childCount(), 1);
        }

        form.SynEdit1->AppendBytes("x", true);
        const auto item = std::find_if(all.begin(), all.end(), [](QAccessibleInterface* f) {
            return f->text(QAccessible::Name) == QLatin1String("New");
        });
        QVERIFY((*item)->actionInterface());
        QCOMPARE((*item)->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
        (*item)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(TScintilla(*form.SynEdit1).Call(TSci::SCI_GETLENGTH), 0L);
    }

    // A listening client hears the caret move and each edit with its offset and text.
    void aListenerHearsCaretMovesAndEdits() {
        QAccessible::installUpdateHandler(Listen);
        QAccessible::setActive(true);
        // Qt hands events on only where the platform has accessibility: under X, not on the
        // offscreen platform (ctest runs this file under Xvfb as well, where it must run). The
        // bridge to assistive technology turns it on once it has found its bus.
        if (qEnvironmentVariableIsSet("ORVELIN_REQUIRE_ACCESSIBILITY"))
            QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        if (!QAccessible::isActive()) {
            if (qEnvironmentVariableIsSet("ORVELIN_REQUIRE_ACCESSIBILITY"))
                QFAIL("no accessibility on this platform");
            QSKIP("no accessibility on this platform: app.AccessibilityTest-x runs it under X");
        }
        edit_->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit_.get()));
        const TSciPos line3 = Pos("$s");
        TScintilla(*edit_).Call(TSci::SCI_GOTOPOS, line3 + 6); // after "'"
        QTest::keyClick(edit_.get(), Qt::Key_Z);
        // The control tells of a caret move when it next paints.
        QTRY_VERIFY(std::any_of(heard.begin(), heard.end(), [&](const THeard& h) {
            return h.type == QAccessible::TextCaretMoved && h.offset == Off(line3 + 6) + 1;
        }));
        QTest::keyClick(edit_.get(), Qt::Key_Backspace);
        QTRY_VERIFY(std::count_if(heard.begin(), heard.end(), [](const THeard& h) {
                        return h.type == QAccessible::TextRemoved;
                    }) == 1);
        const auto lastCaret = [] {
            for (auto h = heard.rbegin(); h != heard.rend(); ++h)
                if (h->type == QAccessible::TextCaretMoved) return h->offset;
            return -1;
        };
        QTRY_COMPARE(lastCaret(), Off(line3 + 6));

        const int at = Off(line3 + 6);
        std::vector<THeard> edits;
        for (const THeard& h : heard) {
            if (h.type == QAccessible::TextInserted || h.type == QAccessible::TextRemoved)
                edits.push_back(h);
        }
        QCOMPARE(edits.size(), 2u);
        QCOMPARE(edits[0].type, QAccessible::TextInserted);
        QCOMPARE(edits[0].offset, at);
        QCOMPARE(edits[0].text, QStringLiteral("z"));
        QCOMPARE(edits[1].type, QAccessible::TextRemoved);
        QCOMPARE(edits[1].offset, at);
        QCOMPARE(edits[1].text, QStringLiteral("z"));

        // Deleting the Thai cell after the caret: removed as one cell, at its offset.
        heard.clear();
        const TSciPos cell = Pos("\xE0\xB8\x99");
        TScintilla(*edit_).Call(TSci::SCI_DELETERANGE, cell, 9L);
        const auto removed = [] {
            return std::find_if(heard.begin(), heard.end(),
                                [](const THeard& h) { return h.type == QAccessible::TextRemoved; });
        };
        QTRY_VERIFY(removed() != heard.end());
        QCOMPARE(removed()->offset, Off(cell));
        QCOMPARE(removed()->text, QStringLiteral("น้ำ"));
    }

    // No client, no work: the control makes no index of characters and nothing is heard.
    void withoutAClientNothingIsCounted() {
        if (QAccessible::isActive()) QSKIP("assistive technology listens on this platform");
        QAccessible::installUpdateHandler(Listen);
        QTest::keyClick(edit_.get(), Qt::Key_Z);
        QCoreApplication::processEvents();
        QVERIFY(heard.empty());
        QCOMPARE(TScintilla(*edit_).Call(TSci::SCI_GETLINECHARACTERINDEX), 0L);
    }
};

ORVELIN_APP_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
