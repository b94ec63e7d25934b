// The main window: its start state, the menu tree, New, Exit and the caption rule.
#include "app/AppTestMain.h"

#include "app/editor/Scintilla.h"
#include "app/editor/TSynEdit.h"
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

// The menu as the user sees it, written out independently of the program's own table: in
// display order, each item under the one whose submenu holds it.
struct TShownItem {
    int depth;           // 0: on the menu bar, 1: in its submenu, 2: in a submenu of that
    const char* caption; // "-": a separator line
    bool visible;
    bool tickedAtStart;
    TMenuItem* TForm1::*field; // the form's field that holds the item
    int script;                // the script row choosing it switches to; -1: none
};
const TShownItem kShownMenu[] = {
    {0, "File", true, false, &TForm1::MenuItem1, -1},
    {1, "New", true, false, &TForm1::MenuItem4, -1},
    {1, "Open", true, false, &TForm1::MenuItem2, -1},
    {1, "Save", true, false, &TForm1::MenuItem3, -1},
    {2, "Save Type ANSI", true, false, &TForm1::MenuItem7, -1},
    {2, "Save Type UTF8", true, false, &TForm1::MenuItem8, -1},
    {1, "-", true, false, &TForm1::MenuItem5, -1},
    {1, "Exit", true, false, &TForm1::MenuItem6, -1},
    {0, "Use UTF8 Code", false, false, &TForm1::MenuItem9, -1},
    {1, "Thai Code", true, true, &TForm1::MenuItem10, 0},
    {1, "Lao Code", true, false, &TForm1::MenuItem11, 1},
    {1, "KHMer Code", true, false, &TForm1::MenuItem12, 2},
    {1, "Mynmar Code", true, false, &TForm1::MenuItem13, 3},
    {1, "Malaya Code", true, false, &TForm1::MenuItem14, 4},
    {1, "Mongol Code", true, false, &TForm1::MenuItem15, 5},
};

// One line of a menu listing: the caption indented by depth ("-" for a separator), then
// " >" where it opens a submenu, " hidden" and " ticked" where they apply.
QString ListingLine(int depth, const QString& caption, bool submenu, bool visible, bool ticked) {
    return QString(2 * qsizetype{depth}, QLatin1Char(' ')) + caption +
           (submenu ? QStringLiteral(" >") : QString()) +
           (visible ? QString() : QStringLiteral(" hidden")) +
           (ticked ? QStringLiteral(" ticked") : QString());
}

QStringList ExpectedListing() {
    QStringList lines;
    const std::size_t n = std::size(kShownMenu);
    for (std::size_t i = 0; i < n; ++i) {
        const TShownItem& e = kShownMenu[i];
        const bool submenu = i + 1 < n && kShownMenu[i + 1].depth > e.depth;
        lines << ListingLine(e.depth, QString::fromUtf8(e.caption), submenu, e.visible,
                             e.tickedAtStart);
    }
    return lines;
}

// The menu bar walked as the user walks it, depth first: each action's text, whether it opens
// a submenu, its visibility and check mark. `walked` gets the actions in the same order.
void Walk(const QList<QAction*>& actions, int depth, QStringList& lines, QList<QAction*>& walked) {
    for (QAction* a : actions) {
        QMenu* submenu = a->menu<QMenu*>();
        lines << ListingLine(depth, a->isSeparator() ? QStringLiteral("-") : a->text(),
                             submenu != nullptr, a->isVisible(), a->isChecked());
        walked << a;
        if (submenu) Walk(submenu->actions(), depth + 1, lines, walked);
    }
}

QByteArray EditorBytes(TSynEdit& editor) {
    const TScintilla sci(editor);
    const auto length = static_cast<int>(sci.Length());
    QByteArray bytes(length, '\0');
    if (length > 0) sci.CallInto(TSci::SCI_GETTEXT, TSciPos{length} + 1, bytes.data());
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

    std::unique_ptr<TForm1> form_;

private slots:
    void init() {
        CurrentScript = 3; // FormCreate must set it
        form_ = std::make_unique<TForm1>();
    }
    void cleanup() { form_.reset(); }

    void startState() {
        QCOMPARE(Form1, form_.get());
        QCOMPARE(form_->windowTitle(), QStringLiteral("Orvelin."));
        QCOMPARE(CurrentScript, 0);
        QVERIFY(form_->GetCurrentFileName().isEmpty());
        QCOMPARE(EditorBytes(*form_->SynEdit1), QByteArray());
        QCOMPARE(form_->SynEdit1->objectName(), QStringLiteral("SynEdit1"));
        QVERIFY(form_->OpenD.FileName.isEmpty());
        QVERIFY(form_->SaveD.FileName.isEmpty());
        // The menu bar shows "File" alone.
        QStringList shown;
        for (QAction* a : form_->MainMenu1->actions()) {
            if (a->isVisible()) shown << a->text();
        }
        QCOMPARE(shown, QStringList{QStringLiteral("File")});
    }

    void windowGeometry() {
        form_->ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QCOMPARE(form_->SynEdit1->size(), QSize(944, 597));
        QCOMPARE(form_->SynEdit1->mapTo(form_.get(), QPoint(0, 0)),
                 QPoint(0, form_->MainMenu1->height()));
        QCOMPARE(form_->centralWidget(), form_->SynEdit1);
        // Centred before the window manager adds its frame, by a guess of a title bar's
        // height, so off by at most that much; and within the screen's free area.
        const QRect available = form_->screen()->availableGeometry();
        const QPoint windowCentre = form_->frameGeometry().center();
        QVERIFY2(
            (available.center() - windowCentre).manhattanLength() <= 40,
            qPrintable(
                QStringLiteral("window centre %1,%2").arg(windowCentre.x()).arg(windowCentre.y())));
        QVERIFY(available.contains(form_->frameGeometry()));
        QCOMPARE(form_->font().pixelSize(), 13);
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
        QStringList shown;
        QList<QAction*> walked;
        Walk(form_->MainMenu1->actions(), 0, shown, walked);
        QCOMPARE(shown, ExpectedListing());
        // Each item is the form's field of its name, which the handlers use.
        for (qsizetype i = 0; i < walked.size(); ++i)
            QVERIFY2(walked[i] == form_.get()->*kShownMenu[i].field, kShownMenu[i].caption);
        // Every menu item of the window is in the menus, and none carries a shortcut.
        QCOMPARE(form_->findChildren<TMenuItem*>().size(), walked.size());
        for (QAction* a : form_->findChildren<QAction*>()) QVERIFY(a->shortcuts().isEmpty());
    }

    // The six script commands of the hidden menu: each switches to its row and moves the tick
    // to itself.
    void scriptCommandsSwitchToTheirRow() {
        for (const TShownItem& e : kShownMenu) {
            if (e.script < 0) continue;
            (form_.get()->*e.field)->trigger();
            QCOMPARE(CurrentScript, e.script);
            for (const TShownItem& other : kShownMenu) {
                if (other.script >= 0)
                    QVERIFY2((form_.get()->*other.field)->isChecked() == (&other == &e),
                             other.caption);
            }
        }
    }

    void newDiscardsEditsWithoutAQuestion() {
        form_->ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->SynEdit1->setFocus();
        QTest::keyClicks(form_->SynEdit1, QStringLiteral("abc"));
        QCOMPARE(EditorBytes(*form_->SynEdit1), QByteArray("abc"));
        QVERIFY(form_->SynEdit1->isUndoAvailable());
        form_->setWindowTitle(CaptionFor(QStringLiteral("/tmp/x.php")));
        form_->MenuItem12->SetChecked(true);
        form_->MenuItem10->SetChecked(false);
        CurrentScript = 2;

        for (int round = 0; round < 2; ++round) { // twice in a row is the same as once
            form_->MenuItem4->trigger();
            QCOMPARE(form_->windowTitle(), QStringLiteral("Orvelin."));
            QCOMPARE(EditorBytes(*form_->SynEdit1), QByteArray());
            QVERIFY(!form_->SynEdit1->isUndoAvailable());
            QCOMPARE(TScintilla(*form_->SynEdit1).CurrentPos(), TSciPos{0});
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            // Script, check marks and the remembered path stay.
            QCOMPARE(CurrentScript, 2);
            QVERIFY(form_->MenuItem12->Checked());
            QVERIFY(!form_->MenuItem10->Checked());
        }
    }

    void checkMarksAreSetByCodeOnly() {
        // Choosing the ticked command must not untick it, nor tick an unticked one by itself.
        TMenuItem* thai = form_->MenuItem10;
        TMenuItem* lao = form_->MenuItem11;
        thai->trigger();
        QVERIFY(thai->Checked());
        form_->MenuItem4->trigger();
        QVERIFY(!form_->MenuItem4->Checked());
        QVERIFY(!form_->MenuItem4->isCheckable());
        QVERIFY(!lao->isCheckable());
    }

    void captionRule() {
        QCOMPARE(CaptionFor(QString()), QStringLiteral("Orvelin."));
#ifdef _WIN32
        // As Windows shows a path, whichever separators it came with.
        QCOMPARE(CaptionFor(QStringLiteral("C:/u/ไทย.php")),
                 QStringLiteral("Orvelin. [C:\\u\\ไทย.php]"));
        QCOMPARE(CaptionFor(QStringLiteral("C:\\a b/[x].php")),
                 QStringLiteral("Orvelin. [C:\\a b\\[x].php]"));
        QCOMPARE(CaptionFor(QStringLiteral("//host/share/a.php")),
                 QStringLiteral("Orvelin. [\\\\host\\share\\a.php]"));
#else
        QCOMPARE(CaptionFor(QStringLiteral("/home/u/ไทย.php")),
                 QStringLiteral("Orvelin. [/home/u/ไทย.php]"));
        QCOMPARE(CaptionFor(QStringLiteral("/a b/[x].php")),
                 QStringLiteral("Orvelin. [/a b/[x].php]"));
        // A backslash is part of a name.
        QCOMPARE(CaptionFor(QStringLiteral("/a\\b.php")), QStringLiteral("Orvelin. [/a\\b.php]"));
#endif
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
        form_->ShowCentred();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QMenuBar* bar = form_->MainMenu1;
        QMenu* file = form_->MenuItem1->menu();
        const auto press = [](QWidget* to, int k) {
            QTest::keyClick(to, Qt::Key(k), k == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier);
        };
        form_->SynEdit1->setFocus();
        QTRY_VERIFY(form_->SynEdit1->hasFocus());
        QCOMPARE(HighlightedShare(*bar, form_->MenuItem1), 0.0);

        press(form_->SynEdit1, key);
        QTRY_COMPARE(bar->activeAction(), form_->MenuItem1);
        QVERIFY(bar->hasFocus());
        QVERIFY(!file->isVisible());
        // The keyboard's place is shown: "File" is drawn selected, its menu still closed.
        QVERIFY2(HighlightedShare(*bar, form_->MenuItem1) > 0.5,
                 qPrintable(QString::number(HighlightedShare(*bar, form_->MenuItem1))));

        QTest::keyClick(bar, Qt::Key_Down);
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
        QCOMPARE(bar->activeAction(), form_->MenuItem1);
        QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(form_->SynEdit1->hasFocus());
        QCOMPARE(bar->activeAction(), nullptr);
        QCOMPARE(HighlightedShare(*bar, form_->MenuItem1), 0.0);

        // Typing reaches the editor again, and F10 is no key of the editor: nothing is typed.
        QTest::keyClick(form_->SynEdit1, Qt::Key_Z, Qt::NoModifier);
        QCOMPARE(EditorBytes(*form_->SynEdit1), QByteArray("z"));
        press(form_->SynEdit1, key);
        QTRY_COMPARE(bar->activeAction(), form_->MenuItem1);
        press(bar, key);
        QTRY_VERIFY(form_->SynEdit1->hasFocus());
        QCOMPARE(bar->activeAction(), nullptr);
        QCOMPARE(EditorBytes(*form_->SynEdit1), QByteArray("z"));
    }

    void exitAndCloseButtonEndTheProgramWithStatus0_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::newRow("Exit") << QByteArray("exit-command");
        QTest::newRow("title-bar close") << QByteArray("close-button");
    }
    void exitAndCloseButtonEndTheProgramWithStatus0() {
        QFETCH(QByteArray, scenario);
        const test::TChildResult r = test::RunChild(scenario.constData());
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.output.contains("loop ended"), r.output.constData());
        QVERIFY2(!r.output.contains("QMessageBox"), r.output.constData());
    }
};

ORVELIN_APP_TEST_MAIN(Form1Test)
#include "Form1Test.moc"
