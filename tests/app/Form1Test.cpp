// The main window: its start state, the menu tree, New, Exit and the caption rule.
#include "AppTestMain.h"

#include "app/editor/TSynEdit.h"
#include "app/window/MenuTree.h"
#include "app/window/ScreenFit.h"
#include "app/window/TForm1.h"
#include "app/window/TMenuItem.h"
#include "codec/ScriptCodec.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <memory>

using namespace orvelin;

namespace {

// The menu as the user sees it, written out independently of the program's own table.
struct ExpectedItem {
    const char* name;
    const char* caption;
    const char* parent; // nullptr: the menu bar
    int tag;
    bool visible;
    bool tickedAtStart;
};
const ExpectedItem kExpectedMenu[] = {
    {"MenuItem1", "File", nullptr, 0, true, false},
    {"MenuItem4", "New", "MenuItem1", 0, true, false},
    {"MenuItem2", "Open", "MenuItem1", 0, true, false},
    {"MenuItem3", "Save", "MenuItem1", 0, true, false},
    {"MenuItem7", "Save Type ANSI", "MenuItem3", 0, true, false},
    {"MenuItem8", "Save Type UTF8", "MenuItem3", 1, true, false},
    {"MenuItem5", "-", "MenuItem1", 0, true, false},
    {"MenuItem6", "Exit", "MenuItem1", 0, true, false},
    {"MenuItem9", "Use UTF8 Code", nullptr, 0, false, false},
    {"MenuItem10", "Thai Code", "MenuItem9", 0, true, true},
    {"MenuItem11", "Lao Code", "MenuItem9", 1, true, false},
    {"MenuItem12", "KHMer Code", "MenuItem9", 2, true, false},
    {"MenuItem13", "Mynmar Code", "MenuItem9", 3, true, false},
    {"MenuItem14", "Malaya Code", "MenuItem9", 4, true, false},
    {"MenuItem15", "Mongol Code", "MenuItem9", 5, true, false},
};

TMenuItem* Item(TForm1& form, const char* name) {
    return form.findChild<TMenuItem*>(QString::fromLatin1(name));
}

QByteArray EditorBytes(TSynEdit& editor) {
    const auto length = static_cast<int>(editor.SendScintilla(QsciScintilla::SCI_GETLENGTH));
    QByteArray bytes(length, '\0');
    if (length > 0)
        editor.SendScintilla(QsciScintilla::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                             bytes.data());
    return bytes;
}

// A child that builds the window as the program does and closes it after the loop started.
int RunUntilClosed(const std::function<void(TForm1&)>& close) {
    TForm1 form;
    form.ShowCentred();
    QTimer::singleShot(0, &form, [&] { close(form); });
    const int status = QApplication::exec();
    std::printf("loop ended\n");
    return status;
}

// The share of the item's pixels, as drawn now, in the palette's highlight colour.
double HighlightedShare(QMenuBar& bar, QAction* item) {
    const QImage image = bar.grab(bar.actionGeometry(item)).toImage();
    const QColor highlight = bar.palette().color(QPalette::Highlight);
    qsizetype hits = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
                    std::abs(c.blue() - highlight.blue()) <=
                24)
                ++hits;
        }
    }
    return image.isNull() ? 0.0 : double(hits) / (double(image.width()) * image.height());
}

const bool kRegistered = [] {
    auto& s = test::ChildScenarios();
    s["exit-command"] = [] { return RunUntilClosed([](TForm1& f) { f.MenuItem6->trigger(); }); };
    s["close-button"] = [] { return RunUntilClosed([](TForm1& f) { f.close(); }); };
    return true;
}();

} // namespace

class Form1Test : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

private slots:
    void init() {
        CurrentScript = 3; // FormCreate must set it
        form = std::make_unique<TForm1>();
    }
    void cleanup() { form.reset(); }

    void startState() {
        QCOMPARE(Form1, form.get());
        QCOMPARE(form->windowTitle(), QStringLiteral("Orvelin."));
        QCOMPARE(CurrentScript, 0);
        QVERIFY(form->GetCurrentFileName().isEmpty());
        QCOMPARE(EditorBytes(*form->SynEdit1), QByteArray());
        QCOMPARE(form->SynEdit1->objectName(), QStringLiteral("SynEdit1"));
        QVERIFY(form->OpenD.FileName.isEmpty());
        QVERIFY(form->SaveD.FileName.isEmpty());
        // The menu bar shows "File" alone.
        QStringList shown;
        for (QAction* a : form->MainMenu1->actions()) {
            if (a->isVisible()) shown << a->text();
        }
        QCOMPARE(shown, QStringList{QStringLiteral("File")});
    }

    void windowGeometry() {
        form->ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->SynEdit1->size(), QSize(944, 597));
        QCOMPARE(form->SynEdit1->mapTo(form.get(), QPoint(0, 0)),
                 QPoint(0, form->MainMenu1->height()));
        QCOMPARE(form->centralWidget(), form->SynEdit1);
        // Centred before the window manager adds its frame, by a guess of a title bar's
        // height, so off by at most that much; and within the screen's free area.
        const QRect available = form->screen()->availableGeometry();
        const QPoint windowCentre = form->frameGeometry().center();
        QVERIFY2(
            (available.center() - windowCentre).manhattanLength() <= 40,
            qPrintable(
                QStringLiteral("window centre %1,%2").arg(windowCentre.x()).arg(windowCentre.y())));
        QVERIFY(available.contains(form->frameGeometry()));
        QCOMPARE(form->font().pixelSize(), 13);
    }

    // A frame larger than the free area is cut to it and centred, its top-left corner (the
    // title bar) never off the area.
    void fitFrame_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("fits: centred")
            << QSize(200, 100) << QRect(0, 0, 1000, 800) << QRect(400, 350, 200, 100);
        QTest::newRow("panel above and left")
            << QSize(200, 100) << QRect(50, 30, 1000, 800) << QRect(450, 380, 200, 100);
        QTest::newRow("too large both ways, scale 2 on 1280 x 800")
            << QSize(946, 649) << QRect(0, 0, 640, 400) << QRect(0, 0, 640, 400);
        QTest::newRow("too tall only")
            << QSize(300, 900) << QRect(0, 24, 1000, 776) << QRect(350, 24, 300, 776);
        QTest::newRow("second screen to the right")
            << QSize(2000, 500) << QRect(1920, 0, 1280, 1024) << QRect(1920, 262, 1280, 500);
    }
    void fitFrame() {
        QFETCH(QSize, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        QCOMPARE(FitFrame(frame, available), placed);
    }

    void menuTree() {
        for (const ExpectedItem& e : kExpectedMenu) {
            const QString name = QString::fromLatin1(e.name);
            TMenuItem* item = Item(*form, e.name);
            QVERIFY2(item, e.name);
            const bool separator = QByteArray(e.caption) == "-";
            QCOMPARE(item->isSeparator(), separator);
            QCOMPARE(item->text(), separator ? QString() : QString::fromUtf8(e.caption));
            QCOMPARE(item->Tag(), e.tag);
            QCOMPARE(item->isVisible(), e.visible);
            QCOMPARE(item->Checked(), e.tickedAtStart);
            QVERIFY2(item->shortcut().isEmpty(), e.name);
            QVERIFY2(!item->text().contains(QLatin1Char('&')), e.name);
            // The item sits in its parent's submenu, or on the menu bar.
            const QList<QAction*> siblings = e.parent
                                                 ? Item(*form, e.parent)->menu<QMenu*>()->actions()
                                                 : form->MainMenu1->actions();
            QVERIFY2(siblings.contains(item), e.name);
        }
        // Display order within each menu follows the table.
        for (const char* parent :
             {static_cast<const char*>(nullptr), "MenuItem1", "MenuItem3", "MenuItem9"}) {
            QStringList want, got;
            for (const ExpectedItem& e : kExpectedMenu) {
                if ((e.parent == nullptr) == (parent == nullptr) &&
                    (!parent || QByteArray(e.parent) == parent))
                    want << QString::fromLatin1(e.name);
            }
            const QList<QAction*> actions = parent ? Item(*form, parent)->menu<QMenu*>()->actions()
                                                   : form->MainMenu1->actions();
            for (QAction* a : actions) got << a->objectName();
            QCOMPARE(got, want);
        }
        QCOMPARE(static_cast<int>(MenuTree.size()), static_cast<int>(std::size(kExpectedMenu)));
        // No item of the whole window carries a shortcut.
        for (QAction* a : form->findChildren<QAction*>()) QVERIFY(a->shortcuts().isEmpty());
    }

    void newDiscardsEditsWithoutAQuestion() {
        form->ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->SynEdit1->setFocus();
        QTest::keyClicks(form->SynEdit1, QStringLiteral("abc"));
        QCOMPARE(EditorBytes(*form->SynEdit1), QByteArray("abc"));
        QVERIFY(form->SynEdit1->isUndoAvailable());
        form->setWindowTitle(CaptionFor(QStringLiteral("/tmp/x.php")));
        Item(*form, "MenuItem12")->SetChecked(true);
        Item(*form, "MenuItem10")->SetChecked(false);
        CurrentScript = 2;

        for (int round = 0; round < 2; ++round) { // twice in a row is the same as once
            form->MenuItem4->trigger();
            QCOMPARE(form->windowTitle(), QStringLiteral("Orvelin."));
            QCOMPARE(EditorBytes(*form->SynEdit1), QByteArray());
            QVERIFY(!form->SynEdit1->isUndoAvailable());
            QCOMPARE(form->SynEdit1->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS), 0L);
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            // Script, check marks and the remembered path stay.
            QCOMPARE(CurrentScript, 2);
            QVERIFY(Item(*form, "MenuItem12")->Checked());
            QVERIFY(!Item(*form, "MenuItem10")->Checked());
        }
    }

    void checkMarksAreSetByCodeOnly() {
        // Choosing the ticked command must not untick it, nor tick an unticked one by itself.
        TMenuItem* thai = Item(*form, "MenuItem10");
        TMenuItem* lao = Item(*form, "MenuItem11");
        thai->trigger();
        QVERIFY(thai->Checked());
        form->MenuItem4->trigger();
        QVERIFY(!form->MenuItem4->Checked());
        QVERIFY(!form->MenuItem4->isCheckable());
        QVERIFY(!lao->isCheckable());
    }

    void captionRule() {
        QCOMPARE(CaptionFor(QString()), QStringLiteral("Orvelin."));
        QCOMPARE(CaptionFor(QStringLiteral("/home/u/ไทย.php")),
                 QStringLiteral("Orvelin. [/home/u/ไทย.php]"));
        QCOMPARE(CaptionFor(QStringLiteral("/a b/[x].php")),
                 QStringLiteral("Orvelin. [/a b/[x].php]"));
    }

    // Alt alone and F10 select "File" without opening it; Down opens it, Escape closes it and
    // a second Escape gives the keys back to the editor; the same key again leaves at once.
    void menuBarIsReachedByAltAndF10_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Alt") << int(Qt::Key_Alt);
        QTest::newRow("F10") << int(Qt::Key_F10);
    }
    void menuBarIsReachedByAltAndF10() {
        QFETCH(int, key);
        form->ShowCentred();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QMenuBar* bar = form->MainMenu1;
        QMenu* file = form->MenuItem1->menu();
        const auto press = [](QWidget* to, int k) {
            QTest::keyClick(to, Qt::Key(k), k == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier);
        };
        form->SynEdit1->setFocus();
        QTRY_VERIFY(form->SynEdit1->hasFocus());
        QCOMPARE(HighlightedShare(*bar, form->MenuItem1), 0.0);

        press(form->SynEdit1, key);
        QTRY_COMPARE(bar->activeAction(), form->MenuItem1);
        QVERIFY(bar->hasFocus());
        QVERIFY(!file->isVisible());
        // The keyboard's place is shown: "File" is drawn selected, its menu still closed.
        QVERIFY2(HighlightedShare(*bar, form->MenuItem1) > 0.5,
                 qPrintable(QString::number(HighlightedShare(*bar, form->MenuItem1))));

        QTest::keyClick(bar, Qt::Key_Down);
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
        QCOMPARE(bar->activeAction(), form->MenuItem1);
        QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(form->SynEdit1->hasFocus());
        QCOMPARE(bar->activeAction(), nullptr);
        QCOMPARE(HighlightedShare(*bar, form->MenuItem1), 0.0);

        // Typing reaches the editor again, and F10 is no key of the editor: nothing is typed.
        QTest::keyClick(form->SynEdit1, Qt::Key_Z, Qt::NoModifier);
        QCOMPARE(EditorBytes(*form->SynEdit1), QByteArray("z"));
        press(form->SynEdit1, key);
        QTRY_COMPARE(bar->activeAction(), form->MenuItem1);
        press(bar, key);
        QTRY_VERIFY(form->SynEdit1->hasFocus());
        QCOMPARE(bar->activeAction(), nullptr);
        QCOMPARE(EditorBytes(*form->SynEdit1), QByteArray("z"));
    }

    void exitAndCloseButtonEndTheProgramWithStatus0_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::newRow("Exit") << QByteArray("exit-command");
        QTest::newRow("title-bar close") << QByteArray("close-button");
    }
    void exitAndCloseButtonEndTheProgramWithStatus0() {
        QFETCH(QByteArray, scenario);
        const test::ChildResult r = test::RunChild(scenario.constData());
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.output.contains("loop ended"), r.output.constData());
        QVERIFY2(!r.output.contains("QMessageBox"), r.output.constData());
    }
};

ORVELIN_APP_TEST_MAIN(Form1Test)
#include "Form1Test.moc"
