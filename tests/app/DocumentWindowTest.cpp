// Open, the two saves and the script switch through the real window: the dialog seam answers
// the dialogs, the real editor control holds the lines.
#include "app/AppTestMain.h"
#include "app/ModalHelpers.h"

#include "app/editor/Scintilla.h"
#include "app/editor/SynEditLines.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/features/ChangeMarks.h"
#include "app/window/TForm1.h"
#include "app/window/TMenuItem.h"
#include "codec/ScriptCodec.h"
#include "document/EditorLines.h"
#include "document/FileIO.h"
#include "support/FaultyFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

using namespace orvelin;

namespace {

// Returns "<missing>" when the file cannot be opened, so a comparison with an empty QByteArray
// proves that the file exists and holds nothing.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes the bytes as they are, with no text mode, so the mix of line breaks in a test file stays
// exact. The file is closed on return, before the window opens it. A failed check leaves this
// helper alone: the failure is recorded, but the calling test runs on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Hex(const QByteArray& b) {
    return b.toHex(' ').toUpper();
}

// The bytes of a literal, NULs included.
template <std::size_t N> QByteArray B(const char (&s)[N]) {
    // N counts the literal's closing NUL: "a\0b" has N = 4 and gives 3 bytes. Building the array
    // from the pointer alone would stop at the first NUL.
    return QByteArray(s, N - 1);
}

} // namespace

// Drives a fresh TForm1 for each test. A helper first plants the answer in the dialog's `runner`,
// then triggers the menu item; the test then compares the editor's bytes, the caption, the change
// marks and the files in a temporary directory. A message box that a step will raise has to be
// given its answer before that step, as its text is captured while the step runs.
class DocumentWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form_;
    std::unique_ptr<QTemporaryDir> dir_;
    // The open and the save dialog add to the same list, cancelled ones included, so an index
    // counts every dialog since init().
    QStringList offered_; // FileName of each dialog as it came up

    QString In(const char* name) const { return dir_->filePath(QString::fromUtf8(name)); }
    // Copies the bytes out of the control's view, so the result stays valid after later edits, and
    // keeps NULs because the size is passed along.
    QByteArray Editor() const {
        const std::string_view b = form_->SynEdit1->Bytes();
        return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
    }
    // The next dialog of `d` returns `path`, or is cancelled when `path` is empty.
    void Answer(TFileDialog& d, const QString& path) {
        // The runner outlives this call and stays until the next Answer() on the same dialog,
        // hence `path` is captured by value. The offered name is recorded before it is overwritten
        // with the answer.
        d.runner = [this, path](TFileDialog& self) {
            offered_ << self.FileName;
            if (path.isEmpty()) return false;
            self.FileName = path;
            return true;
        };
    }
    void Open(const QString& path) {
        Answer(form_->OpenD, path);
        form_->MenuItem2->trigger();
    }
    // Shares SaveD with SaveUtf8; the menu item alone decides the encoding. For the Thai letter KO
    // KAI this one writes the single byte A1, the other E0 B8 81.
    void SaveAnsi(const QString& path) {
        Answer(form_->SaveD, path);
        form_->MenuItem7->trigger();
    }
    void SaveUtf8(const QString& path) {
        Answer(form_->SaveD, path);
        form_->MenuItem8->trigger();
    }
    // Sends one key click per character. toLatin1() gives 0 for a character outside Latin-1, so
    // Thai text cannot be typed this way.
    void Type(const QString& text) {
        for (const QChar ch : text) QTest::keyClick(form_->SynEdit1, ch.toLatin1());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(form_->SynEdit1, key, mods);
    }

private slots:
    // Runs before every test and every data row. CurrentScript is a global that outlives the form,
    // and the script switch test leaves it at 5, so it is set back here.
    void init() {
        CurrentScript = 0;
        offered_.clear();
        dir_ = std::make_unique<QTemporaryDir>();
        form_ = std::make_unique<TForm1>();
        form_->ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->SynEdit1->setFocus();
    }
    // Destroys the form while its directory still exists. Left to init(), the old form would still
    // be alive while the new one is built, since the assignment drops it only afterwards.
    void cleanup() { form_.reset(); }

    void openShowsEveryLineAsUtf8() {
        // A UTF-8 Thai line, a TIS-620 line, ASCII with a NUL, Thai with a stray byte that is no
        // UTF-8 and another cut short; CR LF, LF and CR breaks; no break at the end.
        WriteAll(In("mixed.php"), B("\xE0\xB8\x81\xE0\xB8\x82\r\n\xA1\xA2\n<?php\0x\r"
                                    "\xFF\xE0\xB8\x81\xE0\xB8\x82\xC3"));
        // Gives Open something to replace, so the checks below also show that the old text and its
        // undo history are gone.
        form_->SynEdit1->setText(QStringLiteral("before"));
        Open(In("mixed.php"));
        // Each line is judged on its own: A1 A2 becomes E0 B8 81 E0 B8 82, while the last line,
        // neither clean UTF-8 nor converted, keeps its stray FF and C3.
        QCOMPARE(Hex(Editor()), Hex(B("\xE0\xB8\x81\xE0\xB8\x82\n\xE0\xB8\x81\xE0\xB8\x82\n<?"
                                      "php\0x\n\xFF\xE0\xB8\x81\xE0\xB8\x82\xC3")));
        QCOMPARE(form_->Lines->Count(), std::size_t{4});
        QCOMPARE(form_->windowTitle(), CaptionFor(In("mixed.php")));
        QCOMPARE(form_->GetCurrentFileName(), In("mixed.php"));
        QVERIFY(!form_->SynEdit1->isUndoAvailable());
        QCOMPARE(TScintilla(*form_->SynEdit1).Call(TSci::SCI_GETCURRENTPOS), 0L);
        // Loading a file must not count as an edit, so no line may carry a modified mark.
        for (int line = 0; line < 4; ++line)
            QVERIFY(!form_->SynEdit1->Feature<TChangeMarks>().IsModified(line));

        // Every byte survived the control: the UTF-8 save gives the lines back with CR LF.
        SaveUtf8(In("back.php"));
        // CR LF, LF and CR all come out as CR LF, and the last line gains a break that the opened
        // file did not have.
        QCOMPARE(Hex(ReadAll(In("back.php"))),
                 Hex(B("\xE0\xB8\x81\xE0\xB8\x82\r\n\xE0\xB8\x81\xE0\xB8\x82\r\n<?"
                       "php\0x\r\n\xFF\xE0\xB8\x81\xE0\xB8\x82\xC3\r\n")));
    }

    // The document layer walks the adapter's text: it must give the control's own lines.
    void theLineWalkOverTheAdapterGivesTheControlsLines() {
        const QByteArray texts[] = {"", "a", "a\n", "a\nb", "\n\n", "a\r\nb\rc\n", B("x\0y\n\xE0")};
        // Collects the lines twice, once through VisitEditorLines and once from the control's own
        // line positions, and compares them. A failed check returns from the lambda only, so the
        // remaining texts are still tried.
        const auto same = [&](const char* what) {
            std::vector<std::string> walked, controls;
            VisitEditorLines(*form_->Lines, [&](std::string_view l) { walked.emplace_back(l); });
            TSynEdit& e = *form_->SynEdit1;
            const std::string_view bytes = e.Bytes();
            const TScintilla sci(e);
            for (TSciLine line = 0; line < static_cast<TSciLine>(form_->Lines->Count()); ++line) {
                const TSciPos start = sci.LineStart(line);
                const TSciPos end = sci.LineEnd(line);
                controls.emplace_back(bytes.substr(static_cast<std::size_t>(start),
                                                   static_cast<std::size_t>(end - start)));
            }
            QVERIFY2(walked == controls, what);
        };
        form_->MenuItem4->trigger();
        same("no lines");
        for (const QByteArray& t : texts) {
            form_->SynEdit1->ClearAll();
            // The size is passed explicitly because the last text holds a NUL.
            form_->SynEdit1->AppendBytes({t.constData(), static_cast<std::size_t>(t.size())}, true);
            same(t.constData());
        }
        // The last text is still in the control: "x\0y" and the lone byte E0 make two lines.
        QCOMPARE(form_->Lines->Count(), std::size_t{2});
    }

    void cancelledOpenChangesNothing() {
        WriteAll(In("a.php"), "abc\r\n");
        Open(In("a.php"));
        // An empty path makes the runner return false, which is the cancelled dialog.
        Open(QString());
        QCOMPARE(Editor(), QByteArray("abc"));
        QCOMPARE(form_->windowTitle(), CaptionFor(In("a.php")));
        QCOMPARE(form_->GetCurrentFileName(), In("a.php"));
    }

    void failedOpenReportsAndKeepsEditorAndCaption() {
        WriteAll(In("a.php"), "abc\r\n");
        Open(In("a.php"));
        QString text;
        test::AnswerNextMessageBox(QMessageBox::Ok, [&](QMessageBox& box) { text = box.text(); });
        Open(In("missing.php"));
        QVERIFY(text.startsWith(
            QStringLiteral("Unable to open file \"%1\".\n\n").arg(In("missing.php"))));
        QCOMPARE(Editor(), QByteArray("abc"));
        QCOMPARE(form_->windowTitle(), CaptionFor(In("a.php")));
        QCOMPARE(form_->GetCurrentFileName(), In("missing.php")); // the next save offers it
        // A cancelled save writes nothing but still records the name that the dialog offered.
        SaveAnsi(QString());
        QCOMPARE(offered_.last(), In("missing.php"));
    }

    // A named pipe (no writer: a blocking open would hang the editor for good) and a device
    // that never ends: the error box says what they are, and the text and caption stay.
    void openOfWhatIsNotARegularFileIsRefusedAtOnce_data() {
        // The pipe's path stays empty here and is filled in by the test itself: Qt Test runs this
        // function before init() makes the row's directory.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << QString() << QStringLiteral("a named pipe");
#ifdef _WIN32
        QTest::newRow("NUL") << QStringLiteral("NUL") << QStringLiteral("a device");
#else
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << QStringLiteral("a device");
#endif
    }
    void openOfWhatIsNotARegularFileIsRefusedAtOnce() {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        if (path.isEmpty()) {
#ifdef _WIN32
            QSKIP("Windows has no named pipe in a folder: its pipes live under \\\\.\\pipe\\ "
                  "and come into being with their server");
#else
            path = In("pipe.php");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        }
        WriteAll(In("a.php"), "abc\r\n");
        Open(In("a.php"));
        QString text;
        test::AnswerNextMessageBox(QMessageBox::Ok, [&](QMessageBox& box) { text = box.text(); });
        Open(path);
        QVERIFY2(text.startsWith(QStringLiteral("Unable to open file \"%1\": it is not a regular "
                                                "file (%2).\n\n")
                                     .arg(path, kind)),
                 qPrintable(text));
        QCOMPARE(Editor(), QByteArray("abc"));
        QCOMPARE(form_->windowTitle(), CaptionFor(In("a.php")));
    }

    void saveOffersTheOpenedPathAndShowsTheChosenOne() {
        // Adds the first entry to offered_; the Open below adds the second, so the two real saves
        // are entries 2 and 3, which mid(2) picks out.
        SaveAnsi(QString()); // before any Open: an empty name, nothing written
        QCOMPARE(offered_, QStringList{QString()});
        QCOMPARE(form_->windowTitle(), QStringLiteral("Orvelin."));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList());

        WriteAll(In("a.php"), "\xA1\r\n");
        Open(In("a.php"));
        SaveAnsi(In("b.php"));
        SaveUtf8(In("c.php"));
        QCOMPARE(offered_.mid(2), (QStringList{In("a.php"), In("a.php")}));
        // The caption follows the last save, while the current file name stays at the opened path.
        // That is why the second save was offered a.php and not b.php.
        QCOMPARE(form_->windowTitle(), CaptionFor(In("c.php")));
        QCOMPARE(form_->GetCurrentFileName(), In("a.php"));
        QCOMPARE(ReadAll(In("b.php")), QByteArray("\xA1\r\n"));
        QCOMPARE(ReadAll(In("c.php")), QByteArray("\xE0\xB8\x81\r\n"));
    }

    void failedSaveReportsShowsThePathAndKeepsTheOldFile() {
        WriteAll(In("plain"), "x");
        QString text;
        test::AnswerNextMessageBox(QMessageBox::Ok, [&](QMessageBox& box) { text = box.text(); });
        // "plain" is a regular file, so nothing can be created beneath it. The caption takes the
        // path even though the save fails.
        SaveUtf8(In("plain/sub.php"));
        QVERIFY(text.startsWith(
            QStringLiteral("Unable to create file \"%1\".").arg(In("plain/sub.php"))));
        QCOMPARE(form_->windowTitle(), CaptionFor(In("plain/sub.php")));

        WriteAll(In("keep.php"), "old\r\n");
        Type(QStringLiteral("new"));
        {
            test::TFaultyFileSystem faults; // the disk is full after two bytes
            // The full output would be "new\r\n", 5 bytes, so the failure comes in the middle of
            // the write. The old file must still be whole afterwards, not cut or half replaced.
            faults.Add({.call = test::TCall::Write, .afterBytes = 2, .error = ENOSPC});
            test::AnswerNextMessageBox(QMessageBox::Ok,
                                       [&](QMessageBox& box) { text = box.text(); });
            SaveUtf8(In("keep.php"));
            // Shows that the fault was really hit; without this, a save that never reached the
            // faulty write could go unnoticed.
            QCOMPARE(faults.Acted(), 1);
        }
        QVERIFY(text.startsWith(QStringLiteral("Stream write error.\n\n")));
        QCOMPARE(ReadAll(In("keep.php")), QByteArray("old\r\n"));
        QVERIFY(form_->SynEdit1->Feature<TChangeMarks>().IsModified(0));
        QVERIFY(!form_->SynEdit1->Feature<TChangeMarks>().IsSaved(0));
        QCOMPARE(Editor(), QByteArray("new"));
    }

    void noLinesAndOneEmptyLineSaveDifferently() {
        SaveUtf8(In("start.php")); // nothing typed: no lines
        QCOMPARE(ReadAll(In("start.php")), QByteArray());

        WriteAll(In("crlf.php"), "\r\n");
        Open(In("crlf.php"));
        // The break ends the one empty line and does not start a second. A file with no bytes has
        // no lines at all, and the two must save differently.
        QCOMPARE(form_->Lines->Count(), std::size_t{1});
        SaveAnsi(In("one.php"));
        QCOMPARE(ReadAll(In("one.php")), QByteArray("\r\n"));

        form_->MenuItem4->trigger(); // New
        QCOMPARE(form_->Lines->Count(), std::size_t{0});
        SaveUtf8(In("new.php"));
        QCOMPARE(ReadAll(In("new.php")), QByteArray());

        WriteAll(In("empty.php"), "");
        Open(In("empty.php"));
        SaveAnsi(In("empty-out.php"));
        QCOMPARE(ReadAll(In("empty-out.php")), QByteArray());
        QCOMPARE(form_->windowTitle(), CaptionFor(In("empty-out.php")));

        Type(QStringLiteral("a"));
        // Deleting the last character does not lead back to the "no lines" state of a new editor,
        // so the save writes one CR LF.
        Key(Qt::Key_Backspace); // typed and removed: one empty line remains
        SaveUtf8(In("typed.php"));
        QCOMPARE(ReadAll(In("typed.php")), QByteArray("\r\n"));
    }

    void changeMarksFollowEditsAndSaves() {
        WriteAll(In("m.php"), "one\r\ntwo\r\nthree\r\n");
        Open(In("m.php"));
        TChangeMarks& marks = form_->SynEdit1->Feature<TChangeMarks>();
        Key(Qt::Key_Down);
        Key(Qt::Key_End);
        Type(QStringLiteral("!"));
        QVERIFY(!marks.IsModified(0));
        QVERIFY(marks.IsModified(1));
        QVERIFY(!marks.IsModified(2));

        // The ANSI save leaves the marks alone; a successful UTF-8 save is what turns a modified
        // line into a saved one.
        SaveAnsi(In("a.php"));
        QVERIFY(!marks.IsSaved(1));
        // A UTF-8 save that fails marks nothing.
        {
            test::TFaultyFileSystem faults;
            faults.Add({.call = test::TCall::Write, .afterBytes = 2, .error = ENOSPC});
            test::AnswerNextMessageBox(QMessageBox::Ok);
            SaveUtf8(In("u.php"));
            QCOMPARE(faults.Acted(), 1);
        }
        QVERIFY(marks.IsModified(1) && !marks.IsSaved(1));
        SaveUtf8(In("u.php"));
        QVERIFY(marks.IsModified(1) && marks.IsSaved(1));
        QVERIFY(!marks.IsSaved(0) && !marks.IsSaved(2));

        // A new line above: the marks move with their lines.
        Key(Qt::Key_Home, Qt::ControlModifier);
        Key(Qt::Key_Return);
        QVERIFY(marks.IsModified(0) && marks.IsModified(1)); // the broken line and the new one
        QVERIFY(marks.IsSaved(2));                           // "two!" moved down, still saved
        QVERIFY(!marks.IsModified(3));

        // Undo is an edit too: it marks what it touches and clears saved.
        form_->SynEdit1->undo();
        QVERIFY(marks.IsModified(0));
        // Undo takes the new line away again, so "two!" is back at index 1 with its saved mark.
        QVERIFY(marks.IsSaved(1));
        form_->MenuItem4->trigger();
        Type(QStringLiteral("x"));
        QVERIFY(marks.IsModified(0) && !marks.IsSaved(0));
    }

    void changeMarksThroughOpenTypeSaveTypeSaveNew() {
        WriteAll(In("s.php"), "a\r\nb\r\nc\r\n");
        Open(In("s.php"));
        TChangeMarks& marks = form_->SynEdit1->Feature<TChangeMarks>();
        // IsSaved is asked first because a saved line still counts as modified; in the other order
        // a saved line would show as "y".
        const auto bars = [&] {
            QString out; // per line: "-" none, "y" modified (yellow), "g" saved (green)
            for (int line = 0; line < static_cast<int>(form_->Lines->Count()); ++line)
                out += marks.IsSaved(line) ? 'g' : marks.IsModified(line) ? 'y' : '-';
            return out;
        };
        QCOMPARE(bars(), QStringLiteral("---"));
        Type(QStringLiteral("1"));
        QCOMPARE(bars(), QStringLiteral("y--"));
        SaveUtf8(In("u.php"));
        QCOMPARE(bars(), QStringLiteral("g--"));
        Key(Qt::Key_Down);
        Type(QStringLiteral("2"));
        QCOMPARE(bars(), QStringLiteral("gy-"));
        Key(Qt::Key_Up);
        Type(QStringLiteral("3")); // a green line turns yellow again
        QCOMPARE(bars(), QStringLiteral("yy-"));
        SaveAnsi(In("a.php"));
        QCOMPARE(bars(), QStringLiteral("yy-"));
        form_->MenuItem4->trigger();
        const TSciPos allMarks = (1 << kModifiedMarker) | (1 << kSavedMarker);
        QCOMPARE(TScintilla(*form_->SynEdit1).Call(TSci::SCI_MARKERNEXT, 0L, allMarks), -1L);
    }

    void endToEndOpenTypeSaveBothWays() {
        // A mixed file: a UTF-8 Thai line, a TIS-620 line (with SARA E + NO NU), ASCII.
        WriteAll(In("e2e.php"), "<?php\r\n$a = '\xE0\xB8\x81';\n$b = '\xE0\xB9\xD7\xE8\xCD';\r\n");
        Open(In("e2e.php"));
        // The file's final CR LF leaves no empty line behind it, so Return is needed to start a
        // line for the typed comment.
        Key(Qt::Key_End, Qt::ControlModifier); // the end of the last line, "$b = ..."
        Key(Qt::Key_Return);
        Type(QStringLiteral("// ok"));
        SaveAnsi(In("out-ansi.php"));
        SaveUtf8(In("out-utf8.php"));
        QCOMPARE(Hex(ReadAll(In("out-ansi.php"))),
                 Hex("<?php\r\n$a = '\xA1';\r\n$b = '\xE0\xB9\xD7\xE8\xCD';\r\n// ok\r\n"));
        // Each TIS-620 byte maps to U+0E00 plus the byte less A0: E0 gives U+0E40, written E0 B9
        // 80, and B9 gives U+0E19, written E0 B8 99. The five bytes become fifteen.
        QCOMPARE(
            Hex(ReadAll(In("out-utf8.php"))),
            Hex("<?php\r\n$a = '\xE0\xB8\x81';\r\n$b = "
                "'\xE0\xB9\x80\xE0\xB8\x99\xE0\xB8\xB7\xE0\xB9\x88\xE0\xB8\xAD';\r\n// ok\r\n"));
    }

    void scriptSwitchMovesTheCheckMarkAndConvertsEveryLine() {
        WriteAll(In("t.php"), "\xA1\xA2 abc\r\n\r\n");
        Open(In("t.php"));
        // Makes an unsaved edit with an undo step and a change mark, so the checks after the
        // switch can show that the edit's text is kept while both of those are dropped.
        Type(QStringLiteral("z"));
        TMenuItem* lao = form_->MenuItem11;
        lao->trigger();
        QCOMPARE(CurrentScript, 1);
        QVERIFY(lao->Checked());
        for (TMenuItem* other : {form_->MenuItem10, form_->MenuItem12, form_->MenuItem13,
                                 form_->MenuItem14, form_->MenuItem15})
            QVERIFY(!other->Checked());
        // The Lao letters sit 80 hex above the Thai ones: U+0E01 becomes U+0E81, so E0 B8 81 turns
        // into E0 BA 81. ASCII and the empty second line stay as they were.
        QCOMPARE(Hex(Editor()), Hex("z\xE0\xBA\x81\xE0\xBA\x82 abc\n"));
        QCOMPARE(form_->Lines->Count(), std::size_t{2});
        QVERIFY(!form_->SynEdit1->isUndoAvailable());
        QVERIFY(!form_->SynEdit1->Feature<TChangeMarks>().IsModified(0));
        QCOMPARE(form_->windowTitle(), CaptionFor(In("t.php")));

        form_->MenuItem10->trigger();
        QCOMPARE(CurrentScript, 0);
        // Switching back restores the same Thai bytes, so the conversion loses nothing for these
        // letters.
        QCOMPARE(Hex(Editor()), Hex("z\xE0\xB8\x81\xE0\xB8\x82 abc\n"));

        form_->MenuItem4->trigger(); // an empty editor stays empty
        form_->MenuItem15->trigger();
        QCOMPARE(CurrentScript, 5);
        // Converting must not turn "no lines" into one empty line, which would save as CR LF
        // instead of an empty file.
        QCOMPARE(form_->Lines->Count(), std::size_t{0});
        QVERIFY(form_->MenuItem15->Checked() && !form_->MenuItem10->Checked());
    }
};

ORVELIN_APP_TEST_MAIN(DocumentWindowTest)
#include "DocumentWindowTest.moc"
