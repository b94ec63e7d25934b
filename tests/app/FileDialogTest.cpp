// The open and save dialogs: what they show, the filter entries, and the real QFileDialog.
#include "app/AppTestMain.h"
#include "app/ModalHelpers.h"

#include "app/window/FileDialog.h"
#include "app/window/TForm1.h"
#include "app/window/TMenuItem.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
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
        // Typing into the name field drops the list's selection (the file the dialog was
        // offered), but only while the field has the keyboard, which no window has here.
        for (auto* view : dialog->findChildren<QAbstractItemView*>()) view->clearSelection();
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        // What the Open/Save button does: default suffix, overwrite question.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

struct TShown {
    QString folder, name;
};

// Once a file dialog is up, notes the folder it shows and the name in its name field, then
// cancels it.
void NoteNextFileDialog(TShown& shown, int attempts = 500) {
    QTimer::singleShot(10, qApp, [&shown, attempts] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attempts > 0) NoteNextFileDialog(shown, attempts - 1);
            return;
        }
        shown.folder = dialog->directory().absolutePath();
        shown.name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog->reject();
    });
}

// What the dialog of `command` shows when it comes up.
TShown ShownBy(QAction* command) {
    TShown shown;
    NoteNextFileDialog(shown);
    command->trigger();
    return shown;
}

} // namespace

class FileDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form_;
    QTemporaryDir dir_;

    QString In(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        for (const char* name :
             {"a.php", "b.php3", "c.phtml", "d.inc", "e.txt", "noext", "f.PHP.bak"})
            Touch(In(name));
    }
    void init() { form_ = std::make_unique<TForm1>(); }
    void cleanup() { form_.reset(); }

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
        QVERIFY(QDir::setCurrent(dir_.path()));
        QFileDialog dialog;
        ConfigureQFileDialog(dialog, save ? form_->SaveD : form_->OpenD);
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
        QCOMPARE(QDir(dialog.directory()).absolutePath(), QDir(dir_.path()).absolutePath());
        QTRY_COMPARE(Listed(dialog), (QStringList{"a.php", "b.php3", "c.phtml", "d.inc"}));
    }

    void filterEntries() {
        const std::vector<TFilterEntry> entries = ParseFilter(form_->OpenD.Filter);
        QCOMPARE(entries.size(), std::size_t{2});
        QCOMPARE(entries[0].label, kPhpLabel);
        QCOMPARE(entries[0].patterns, (QStringList{"*.php", "*.php3", "*.phtml", "*.inc"}));
        QCOMPARE(entries[1].label, kAllLabel);
        QCOMPARE(entries[1].patterns, QStringList{"*"});
    }

    void realDialogListsWhatTheFiltersSay() {
        QFileDialog dialog;
        form_->OpenD.InitialDir = dir_.path();
        ConfigureQFileDialog(dialog, form_->OpenD);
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
        TFileDialog& d = save ? form_->SaveD : form_->OpenD;
        d.InitialDir = dir_.path();
        AnswerNextFileDialog(typed, true);
        QVERIFY(d.Execute());
        QCOMPARE(d.FileName, In(expected.toUtf8().constData()));
    }

    void cancelKeepsTheFileName() {
        form_->SaveD.FileName = In("a.php");
        AnswerNextFileDialog(QString(), false);
        QVERIFY(!form_->SaveD.Execute());
        QCOMPARE(form_->SaveD.FileName, In("a.php"));
    }

    void saveAsksBeforeOverwritingOpenDoesNot() {
        // Save: the question comes up; answering No keeps the dialog open, so cancel it then.
        bool asked = false;
        form_->SaveD.InitialDir = dir_.path();
        AnswerNextFileDialog(QStringLiteral("a.php"), true);
        test::AnswerNextMessageBox(QMessageBox::Yes, [&](QMessageBox&) { asked = true; });
        QVERIFY(form_->SaveD.Execute());
        QVERIFY(asked);
        QCOMPARE(form_->SaveD.FileName, In("a.php"));

        form_->OpenD.InitialDir = dir_.path();
        AnswerNextFileDialog(QStringLiteral("a.php"), true);
        QVERIFY(form_->OpenD.Execute());
        QCOMPARE(form_->OpenD.FileName, In("a.php"));
    }

    // Both dialogs start beside the file the window shows: the one opened, then the one saved
    // to another folder; Save still offers the opened name.
    void dialogsStartBesideTheCurrentFile() {
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("site/admin")));
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("copy")));
        const QString admin = QFileInfo(In("site/admin")).canonicalFilePath();
        const QString copy = QFileInfo(In("copy")).canonicalFilePath();
        Touch(admin + QStringLiteral("/index.php"));
        form_->OpenFile(admin + QStringLiteral("/index.php"));

        TShown open = ShownBy(form_->MenuItem2);
        QCOMPARE(open.folder, admin);
        TShown save = ShownBy(form_->MenuItem8);
        QCOMPARE(save.folder, admin);
        QCOMPARE(save.name, QStringLiteral("index.php"));

        AnswerNextFileDialog(copy + QStringLiteral("/index.php"), true);
        form_->MenuItem8->trigger();
        QCOMPARE(form_->windowTitle(), CaptionFor(copy + QStringLiteral("/index.php")));
        open = ShownBy(form_->MenuItem2);
        QCOMPARE(open.folder, copy);
        save = ShownBy(form_->MenuItem8);
        QCOMPARE(save.folder, admin); // the name offered is still the opened file's
        QCOMPARE(save.name, QStringLiteral("index.php"));
    }

    // The first look shows every column of the detailed list and the places beside it
    // without cutting a word: each column at least as wide as its title and its widest entry.
    void firstSizeFitsTheColumns_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void firstSizeFitsTheColumns() {
        QFETCH(bool, save);
        TFileDialog& settings = save ? form_->SaveD : form_->OpenD;
        settings.InitialDir = dir_.path();
        QFile big(In("big.php"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(10 * 1024 + 300)); // "10.3 KiB"
        big.close();
        QFileDialog dialog;
        ConfigureQFileDialog(dialog, settings);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(Listed(dialog).contains(QStringLiteral("big.php")));
        auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QHeaderView* header = tree->header();
        // What the rows need, as the view itself measures it for "resize to contents".
        const QAbstractItemView* rows = tree;
        QTRY_VERIFY(rows->sizeHintForColumn(3) > 0);
        for (int column = 0; column < 4; ++column) {
            const QString title = tree->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                     qPrintable(title));
            QVERIFY2(header->sectionSize(column) >= rows->sizeHintForColumn(column),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(title)
                                    .arg(header->sectionSize(column))
                                    .arg(rows->sizeHintForColumn(column))));
        }
        QVERIFY2(header->length() <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("columns %1 in a list %2 wide")
                                .arg(header->length())
                                .arg(tree->viewport()->width())));
        auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
        QVERIFY(places);
        const QAbstractItemView* placeRows = places;
        QVERIFY2(places->viewport()->width() >= placeRows->sizeHintForColumn(0),
                 qPrintable(QStringLiteral("places %1 wide, need %2")
                                .arg(places->viewport()->width())
                                .arg(placeRows->sizeHintForColumn(0))));
        QVERIFY(dialog.frameGeometry().width() <= dialog.screen()->availableGeometry().width());
        QFile::remove(In("big.php"));
    }

    void saveDialogOffersItsFileName() {
        QFileDialog dialog;
        form_->SaveD.FileName = In("b.php3");
        ConfigureQFileDialog(dialog, form_->SaveD);
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(QDir(dialog.directory()).absolutePath(), QDir(dir_.path()).absolutePath());
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                 QStringLiteral("b.php3"));
    }
};

ORVELIN_APP_TEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
