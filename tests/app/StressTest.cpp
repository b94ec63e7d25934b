// Files that push the editor: one 50 MB line, 10 million empty lines, an executable, a file of
// nothing but CR, a file of nothing but 0xE0. Each opens, takes an edit at its end and saves in
// both forms without a crash, with the bytes the line rules give.

#include "app/AppTestMain.h"

#include "app/editor/Scintilla.h"
#include "app/editor/SynEditLines.h"
#include "app/editor/TSynEdit.h"
#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/DocumentCommands.h"
#include "document/LineList.h"
#include "reference/ReferenceCodec.h"
#include "support/FirstDifference.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace orvelin;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// What opening `file`, typing `typed` at its end and saving gives, by the line rules alone:
// with "Save Type UTF8", or folded line by line with "Save Type ANSI".
QByteArray ExpectedSave(const QByteArray& file, const std::string& typed, bool ansi) {
    // A file of UTF-8 throughout keeps every line as read.
    const bool utf8 = reference::IsValidUtf8(View(file));
    std::vector<std::string> shown;
    ForEachLine(View(file), [&](std::string_view line, TLineBreak) {
        shown.push_back(utf8 ? std::string(line) : reference::Open(line, 0));
    });
    if (shown.empty()) shown.emplace_back();
    shown.back() += typed;
    QByteArray out;
    for (const std::string& line : shown) {
        const std::string bytes = ansi ? ScriptUtf8ToAnsi(line) : line;
        out += QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())) + "\r\n";
    }
    return out;
}

} // namespace

class StressTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void bigAndOddFilesOpenEditAndSave_data() {
        QTest::addColumn<QByteArray>("file");
        // Minified code: one line of statements with Thai strings in the ANSI form.
        QByteArray minified;
        while (minified.size() < (50 << 20)) minified += "$a[] = '\xA1\xA2\xA3 x' . f($b, 12);";
        QTest::newRow("one 50 MB line") << minified;
        QTest::newRow("10 million empty lines") << QByteArray(10'000'000, '\n');
        QTest::newRow("only CR") << QByteArray(1 << 20, '\r');
        QTest::newRow("only 0xE0") << QByteArray(1 << 20, '\xE0');
        QFile self(QCoreApplication::applicationFilePath()); // an ELF executable
        QTest::newRow("an executable")
            << (self.open(QIODevice::ReadOnly) ? self.readAll() : QByteArray());
    }
    void bigAndOddFilesOpenEditAndSave() {
        QFETCH(QByteArray, file);
        QVERIFY(!file.isEmpty());
        CurrentScript = 0;
        const QString in = dir_.filePath(QStringLiteral("in")),
                      utf8 = dir_.filePath(QStringLiteral("u")),
                      ansi = dir_.filePath(QStringLiteral("a"));
        WriteAll(in, file);

        TSynEdit editor;
        editor.resize(944, 597);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        TSynEditLines lines(editor);
        OpenDocument(lines, in);
        editor.repaint();
        TScintilla(editor).Call(TSci::SCI_DOCUMENTEND);
        QTest::keyClick(&editor, Qt::Key_Z);
        editor.repaint();

        SaveDocumentUtf8(lines, utf8);
        SaveDocumentAnsi(lines, ansi);
        // Compared where they first differ: the texts run to many megabytes.
        for (const bool asAnsi : {false, true}) {
            const std::string difference = test::FirstDifference(
                View(ExpectedSave(file, "z", asAnsi)), View(ReadAll(asAnsi ? ansi : utf8)));
            QVERIFY2(difference.empty(), ((asAnsi ? "ANSI: " : "UTF-8: ") + difference).c_str());
        }
    }
};

ORVELIN_APP_TEST_MAIN(StressTest)
#include "StressTest.moc"
