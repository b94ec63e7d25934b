// The default report for exceptions that escape a command or an event handler.
#include "app/AppTestMain.h"
#include "app/ModalHelpers.h"

#include <QMessageBox>

#include <stdexcept>

using namespace orvelin;

namespace {

// Checks the message box that reports an exception escaping a guarded call or an event handler.
// The tests that answer OK run in this process: they queue the answer, raise the exception, then
// compare what Record copied into a TSeen. Dismissals that could end the program run in a child
// process, through scenarios that kRegistered files by name and the tests judge by output and exit
// code.
struct TSeen {
    // Stays false if the handler never ran, which tells a missing box from one with default
    // values.
    bool shown = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Copies the values out while the box exists, since the tests compare them after the call that
// showed it has returned.
void Record(TSeen& seen, QMessageBox& box) {
    seen.shown = true;
    seen.title = box.windowTitle();
    seen.text = box.text();
    seen.icon = box.icon();
    seen.buttons = box.standardButtons();
    seen.format = box.textFormat();
}

// Throws from inside event delivery, as a failing editor key handler would.
class TThrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("Stream write error");
        return QObject::event(e);
    }
};

// The lambda runs for its side effect during static initialisation; the value itself carries
// nothing. The keys must match the names passed to RunChild.
const bool kRegistered = [] {
    test::ChildScenarios()["report-cancel"] = [] {
        test::AnswerNextMessageBox(QMessageBox::Cancel, [](QMessageBox& box) {
            // For "boom" the 20 characters are "boom.", two line breaks and "Press OK to i",
            // enough for the parent to find "shown: boom.".
            std::printf("shown: %s\n", qPrintable(box.text().left(20)));
            // Output to a pipe is buffered, so it is flushed before Cancel ends the program.
            std::fflush(stdout);
        });
        Application()->RunGuarded([] { throw std::runtime_error("boom"); });
        std::printf("continued\n");
        // Differs from the 0 that Cancel ends with, so the exit code tells whether RunGuarded
        // returned.
        return 3;
    };
    // Escape, and the box closed by its window's close button, go on as OK does. A wrong
    // answer ends the child with status 0 before it says "continued".
    const auto dismissed = [](void (*dismiss)(QMessageBox&)) {
        return [dismiss] {
            // Set before RunGuarded, which blocks while the box is open; the timer fires inside
            // the box's own event loop.
            QTimer::singleShot(10, qApp, [dismiss] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    dismiss(*box);
            });
            Application()->RunGuarded([] { throw std::runtime_error("Unable to create file"); });
            std::printf("continued\n");
            return 3;
        };
    };
    test::ChildScenarios()["report-escape"] =
        dismissed([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    test::ChildScenarios()["report-close"] = dismissed([](QMessageBox& box) { box.close(); });
    return true;
}();

} // namespace

class ReportTest : public QObject {
    Q_OBJECT
private slots:
    void text_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const QString tail = QStringLiteral(
            "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
        QTest::newRow("full stop added")
            << QStringLiteral("Unable to open file \"/tmp/a.php\"")
            << QStringLiteral("Unable to open file \"/tmp/a.php\".") + tail;
        QTest::newRow("full stop kept")
            << QStringLiteral("Done.") << QStringLiteral("Done.") + tail;
        // No full stop is added to an empty message: the text is the tail alone, starting with its
        // two line breaks.
        QTest::newRow("empty message") << QString() << tail;
        // Only a full stop counts as an ending, so "Why?" becomes "Why?.".
        QTest::newRow("ends in another mark")
            << QStringLiteral("Why?") << QStringLiteral("Why?.") + tail;
    }
    void text() {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(DefaultReportText(message), expected);
    }

    void commandFailureShowsTheBoxAndOkContinues() {
        TSeen seen;
        // Must come before the throw, because RunGuarded does not return until the box is
        // answered.
        test::AnswerNextMessageBox(QMessageBox::Ok, [&](QMessageBox& box) { Record(seen, box); });
        // OK: the call returns and the program goes on.
        Application()->RunGuarded(
            [] { throw std::runtime_error("Unable to create file \"/x/<b>y</b>.php\""); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("ReportTest"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // A file name is outside input: shown as it is, never as markup.
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.text,
                 DefaultReportText(QStringLiteral("Unable to create file \"/x/<b>y</b>.php\"")));
    }

    void eventHandlerFailureIsReportedToo() {
        TSeen seen;
        test::AnswerNextMessageBox(QMessageBox::Ok, [&](QMessageBox& box) { Record(seen, box); });
        TThrower thrower;
        QEvent event(QEvent::User);
        // sendEvent delivers before it returns, so the box has been answered by the time `seen` is
        // checked.
        QCoreApplication::sendEvent(&thrower, &event);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, DefaultReportText(QStringLiteral("Stream write error")));
    }

    void cancelEndsTheProgramWithStatus0() {
        const test::TChildResult r = test::RunChild("report-cancel");
        QVERIFY2(r.output.contains("shown: boom."), r.output.constData());
        QVERIFY2(!r.output.contains("continued"), r.output.constData());
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
    }

    void escapeAndClosingGoOnAsOkDoes_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("Escape") << QStringLiteral("report-escape");
        QTest::newRow("close button") << QStringLiteral("report-close");
    }
    void escapeAndClosingGoOnAsOkDoes() {
        QFETCH(QString, scenario);
        const test::TChildResult r = test::RunChild(scenario.toUtf8().constData());
        QVERIFY2(r.output.contains("continued"), r.output.constData());
        QCOMPARE(r.exitCode, 3);
    }
};

ORVELIN_APP_TEST_MAIN(ReportTest)
#include "ReportTest.moc"
