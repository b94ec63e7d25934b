// What a screen reader gets from the editor: the text, the caret and the selection as
// character offsets, lines and character cells, and the events of caret moves and edits; read
// back through Qt's accessibility interfaces as a client reads them.
#include "AppTestMain.h"

#include "app/editor/TSynEdit.h"
#include "app/editor/TextOffsets.h"

#include <QAccessible>

#include <string>
#include <vector>

using namespace orvelin;

namespace {

using B = QsciScintillaBase;

// Thai with a base, an above vowel and a tone mark in one cell; CR LF and LF breaks; a
// character outside the BMP (two UTF-16 units); a byte that begins no character (kept as
// read); an empty last line.
const std::string kText = "<?php\r\n"
                          "// \xE0\xB8\x81\xE0\xB8\xB5\xE0\xB9\x88 ok\r\n" // กี่
                          "$s = '\xF0\x9F\x98\x80\xA1x';\n"                // 😀, 0xA1
                          "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3\r\n";      // น้ำ

// The byte positions at which a character starts, found independently of the code under
// test: ASCII bytes, the first byte of each well-formed sequence, every other byte alone.
std::vector<long> CharacterStarts(const std::string& s) {
    std::vector<long> starts;
    for (std::size_t i = 0; i < s.size();) {
        starts.push_back(static_cast<long>(i));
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
    starts.push_back(static_cast<long>(s.size()));
    return starts;
}

struct Heard {
    QAccessible::Event type;
    int offset;
    QString text;
};
std::vector<Heard> heard;
void Listen(QAccessibleEvent* event) {
    Heard h{event->type(), -1, {}};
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

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSynEdit> edit;
    QString expected; // the whole text as the client must read it

    long Pos(const char* bytes) const { return static_cast<long>(kText.find(bytes)); }
    int Off(long position) const {
        return static_cast<int>(TextOfBytes(std::string_view(kText).substr(0, position)).size());
    }

private slots:
    void init() {
        edit = std::make_unique<TSynEdit>();
        edit->AppendBytes(kText, true);
        expected = QStringLiteral("<?php\r\n// กี่ ok\r\n$s = '😀\uFFFDx';\nน้ำ\r\n");
        heard.clear();
    }
    void cleanup() {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
        edit.reset();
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
        const TTextOffsets offsets(*edit);
        QCOMPARE(offsets.Count(), static_cast<int>(expected.size()));
        QCOMPARE(offsets.Text(0, static_cast<long>(kText.size())), expected);
        for (const long p : CharacterStarts(kText)) {
            const int offset = Off(p);
            QCOMPARE(offsets.OffsetOf(p), offset);
            QCOMPARE(offsets.PositionOf(offset), p);
        }
        // After an edit the control's index follows: a Thai cell typed in the first line.
        edit->SendScintilla(B::SCI_INSERTTEXT, 0UL, "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3");
        QCOMPARE(offsets.Count(), static_cast<int>(expected.size()) + 3);
        QCOMPARE(offsets.OffsetOf(Pos("ok") + 9), Off(Pos("ok")) + 3);
        // And an empty text has no characters.
        edit->ClearAll();
        QCOMPARE(offsets.Count(), 0);
        QCOMPARE(offsets.PositionOf(5), 0L);
    }

    void theClientReadsTextCaretSelectionAndLines() {
        QAccessible::setActive(true);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit.get());
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QVERIFY(face->state().editable && face->state().multiLine);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text);

        QCOMPARE(text->characterCount(), static_cast<int>(expected.size()));
        QCOMPARE(text->text(0, text->characterCount()), expected);

        // The caret after the Thai cell, and a selection over the cell and the space after.
        const long cell = Pos("\xE0\xB8\x81");
        edit->SendScintilla(B::SCI_GOTOPOS, static_cast<unsigned long>(cell + 9));
        QCOMPARE(text->cursorPosition(), Off(cell) + 3);
        QCOMPARE(text->selectionCount(), 0);
        edit->SendScintilla(B::SCI_SETSEL, static_cast<unsigned long>(cell), cell + 10);
        QCOMPARE(text->selectionCount(), 1);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, Off(cell));
        QCOMPARE(end, Off(cell) + 4);
        QCOMPARE(text->text(start, end), QStringLiteral("กี่ "));

        // The client moves the caret and selects: byte positions of whole characters.
        text->setCursorPosition(Off(Pos("x';")));
        QCOMPARE(edit->SendScintilla(B::SCI_GETCURRENTPOS), Pos("x';"));
        text->setSelection(0, Off(Pos("\xF0")), Off(Pos("x';")));
        QCOMPARE(edit->SendScintilla(B::SCI_GETSELECTIONSTART), Pos("\xF0"));
        QCOMPARE(edit->SendScintilla(B::SCI_GETSELECTIONEND), Pos("x';"));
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
        QCOMPARE(text->textAtOffset(-1, QAccessible::NoBoundary, &start, &end), expected);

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
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
        const long line3 = Pos("$s");
        edit->SendScintilla(B::SCI_GOTOPOS, static_cast<unsigned long>(line3 + 6)); // after "'"
        QTest::keyClick(edit.get(), Qt::Key_Z);
        // The control tells of a caret move when it next paints.
        QTRY_VERIFY(std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
            return h.type == QAccessible::TextCaretMoved && h.offset == Off(line3 + 6) + 1;
        }));
        QTest::keyClick(edit.get(), Qt::Key_Backspace);
        QTRY_VERIFY(std::count_if(heard.begin(), heard.end(), [](const Heard& h) {
                        return h.type == QAccessible::TextRemoved;
                    }) == 1);
        const auto lastCaret = [] {
            for (auto h = heard.rbegin(); h != heard.rend(); ++h)
                if (h->type == QAccessible::TextCaretMoved) return h->offset;
            return -1;
        };
        QTRY_COMPARE(lastCaret(), Off(line3 + 6));

        const int at = Off(line3 + 6);
        std::vector<Heard> edits;
        for (const Heard& h : heard) {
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
        const long cell = Pos("\xE0\xB8\x99");
        edit->SendScintilla(B::SCI_DELETERANGE, static_cast<unsigned long>(cell), 9L);
        const auto removed = [] {
            return std::find_if(heard.begin(), heard.end(),
                                [](const Heard& h) { return h.type == QAccessible::TextRemoved; });
        };
        QTRY_VERIFY(removed() != heard.end());
        QCOMPARE(removed()->offset, Off(cell));
        QCOMPARE(removed()->text, QStringLiteral("น้ำ"));
    }

    // No client, no work: the control makes no index of characters and nothing is heard.
    void withoutAClientNothingIsCounted() {
        if (QAccessible::isActive()) QSKIP("assistive technology listens on this platform");
        QAccessible::installUpdateHandler(Listen);
        QTest::keyClick(edit.get(), Qt::Key_Z);
        QCoreApplication::processEvents();
        QVERIFY(heard.empty());
        QCOMPARE(edit->SendScintilla(B::SCI_GETLINECHARACTERINDEX), 0L);
    }
};

ORVELIN_APP_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
