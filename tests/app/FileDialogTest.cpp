// The open and save dialogs: what they show, the filter entries, and the real QFileDialog.
#include "AppTestMain.h"
#include "ModalHelpers.h"

#include "app/window/FileDialog.h"
#include "app/window/TForm1.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

using namespace orvelin;

namespace {

const QString kPhpLabel = QStringLiteral("PHP Files (*.php,*.php3,*.phtml,*.inc)");
const QString kAllLabel = QStringLiteral("All File(s). (*.*)");

void Touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

QStringList Listed(QFileDialog& dialog) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    const QModelIndex root = model->index(dialog.directory().absolutePath());
    QStringList names;
    for (int i = 0; i < model->rowCount(root); ++i) {
        const QModelIndex index = model->index(i, 0, root);
        if (!model->isDir(index)) names << model->fileName(index);
    }
    names.sort();
    return names;
}

// Once a file dialog is up, types `name` into its name field and accepts (or cancels).
void AnswerNextFileDialog(const QString& name, bool accept, int attempts = 500) {
    QTimer::singleShot(10, qApp, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attempts > 0) AnswerNextFileDialog(name, accept, attempts - 1);
            return;
        }
        if (!accept) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        // What the Open/Save button does: default suffix, overwrite question.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

class FileDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;

    QString In(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        for (const char* name :
             {"a.php", "b.php3", "c.phtml", "d.inc", "e.txt", "noext", "f.PHP.bak"})
            Touch(In(name));
    }
    void init() { form = std::make_unique<TForm1>(); }
    void cleanup() { form.reset(); }

    // What each dialog shows when it opens: its title, its Open or Save button, the two types
    // with the PHP files chosen and listed, the detailed list, a size grip, and the folder the
    // program runs in (neither dialog names one).
    void dialogsShowTheirSettings_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("title");
        QTest::newRow("open") << false << QStringLiteral("Open PHP existing file");
        QTest::newRow("save") << true << QStringLiteral("Save PHP file as");
    }
    void dialogsShowTheirSettings() {
        QFETCH(bool, save);
        QFETCH(QString, title);
        const QString workingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QFileDialog dialog;
        ConfigureQFileDialog(dialog, save ? form->SaveD : form->OpenD);
        dialog.show();
        QDir::setCurrent(workingFolder);
        QCOMPARE(dialog.windowTitle(), title);
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(buttons);
        QVERIFY(buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open));
        QVERIFY(!buttons->button(save ? QDialogButtonBox::Open : QDialogButtonBox::Save));
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->itemText(0), kPhpLabel);
        QCOMPARE(types->itemText(1), kAllLabel);
        QCOMPARE(types->currentIndex(), 0);
        QVERIFY(dialog.findChild<QTreeView*>(QStringLiteral("treeView"))->isVisible());
        QVERIFY(!dialog.findChild<QListView*>(QStringLiteral("listView"))->isVisible());
        auto* grip = dialog.findChild<QSizeGrip*>();
        QVERIFY(grip && grip->isVisible());
        QCOMPARE(QDir(dialog.directory()).absolutePath(), QDir(dir.path()).absolutePath());
        QTRY_COMPARE(Listed(dialog), (QStringList{"a.php", "b.php3", "c.phtml", "d.inc"}));
    }

    void filterEntries() {
        const std::vector<TFilterEntry> entries = ParseFilter(form->OpenD.Filter);
        QCOMPARE(entries.size(), std::size_t{2});
        QCOMPARE(entries[0].label, kPhpLabel);
        QCOMPARE(entries[0].patterns, (QStringList{"*.php", "*.php3", "*.phtml", "*.inc"}));
        QCOMPARE(entries[1].label, kAllLabel);
        QCOMPARE(entries[1].patterns, QStringList{"*"});
    }

    void realDialogListsWhatTheFiltersSay() {
        QFileDialog dialog;
        form->OpenD.InitialDir = dir.path();
        ConfigureQFileDialog(dialog, form->OpenD);
        QCOMPARE(dialog.nameFilters(), (QStringList{kPhpLabel, kAllLabel}));
        QCOMPARE(dialog.selectedNameFilter(), kPhpLabel);
        QCOMPARE(dialog.viewMode(), QFileDialog::Detail);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open PHP existing file"));
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("php"));
        dialog.show();
        QTRY_COMPARE(Listed(dialog), (QStringList{"a.php", "b.php3", "c.phtml", "d.inc"}));

        // The user picks the second entry from the list of types.
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(dialog.selectedNameFilter(), kAllLabel);
        QTRY_COMPARE(Listed(dialog), (QStringList{"a.php", "b.php3", "c.phtml", "d.inc", "e.txt",
                                                  "f.PHP.bak", "noext"}));
    }

    void realDialogReturnsTheChosenPath_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("open, missing file") << false << "missing.php"
                                            << "missing.php";
        QTest::newRow("open, no extension typed") << false << "fresh"
                                                  << "fresh.php";
        QTest::newRow("save, no extension typed") << true << "fresh"
                                                  << "fresh.php";
        QTest::newRow("save, other extension kept") << true << "fresh.inc"
                                                    << "fresh.inc";
    }
    void realDialogReturnsTheChosenPath() {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TFileDialog& d = save ? form->SaveD : form->OpenD;
        d.InitialDir = dir.path();
        AnswerNextFileDialog(typed, true);
        QVERIFY(d.Execute());
        QCOMPARE(d.FileName, In(expected.toUtf8().constData()));
    }

    void cancelKeepsTheFileName() {
        form->SaveD.FileName = In("a.php");
        AnswerNextFileDialog(QString(), false);
        QVERIFY(!form->SaveD.Execute());
        QCOMPARE(form->SaveD.FileName, In("a.php"));
    }

    void saveAsksBeforeOverwritingOpenDoesNot() {
        // Save: the question comes up; answering No keeps the dialog open, so cancel it then.
        bool asked = false;
        form->SaveD.InitialDir = dir.path();
        AnswerNextFileDialog(QStringLiteral("a.php"), true);
        test::AnswerNextMessageBox(QMessageBox::Yes, [&](QMessageBox&) { asked = true; });
        QVERIFY(form->SaveD.Execute());
        QVERIFY(asked);
        QCOMPARE(form->SaveD.FileName, In("a.php"));

        form->OpenD.InitialDir = dir.path();
        AnswerNextFileDialog(QStringLiteral("a.php"), true);
        QVERIFY(form->OpenD.Execute());
        QCOMPARE(form->OpenD.FileName, In("a.php"));
    }

    void saveDialogOffersItsFileName() {
        QFileDialog dialog;
        form->SaveD.FileName = In("b.php3");
        ConfigureQFileDialog(dialog, form->SaveD);
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(QDir(dialog.directory()).absolutePath(), QDir(dir.path()).absolutePath());
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                 QStringLiteral("b.php3"));
    }
};

ORVELIN_APP_TEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
