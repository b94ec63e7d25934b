/*
 * Turns exceptions that escape a command or an event handler into a modal report. RunGuarded and
 * notify both catch everything and pass the exception in flight to ShowException, which builds the
 * text and then returns or ends the process. A menu command's exception stops in RunGuarded, so
 * notify does not see it.
 */
#include "app/window/TApplication.h"

#include "app/editor/EditorFont.h"

#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orvelin {

QString DefaultReportText(const QString& message) {
    QString text = message;
    // "Disk full" gains a full stop; "Disk full." and an empty message stay as they are.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Cancel to kill the program.");
}

QString DefaultReportTitle() {
    // Only the last suffix is cut: "a.b.exe" gives "a.b".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString ExceptionMessage(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to reach the object behind the pointer, which must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The folder is known only once the QApplication base has been constructed.
    UseShippedFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
}

TApplication* Application() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::ShowException(const std::exception_ptr& error) {
    QMessageBox box(QMessageBox::Critical, DefaultReportTitle(),
                    DefaultReportText(ExceptionMessage(error)),
                    QMessageBox::Ok | QMessageBox::Cancel, activeWindow());
    box.setObjectName(QStringLiteral("DefaultReport"));
    // The message may quote a file name, which is outside input: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the title bar's close button dismiss the box as OK does: ending the program
    // throws the text away, so it takes a deliberate Cancel.
    box.setEscapeButton(QMessageBox::Ok);
    if (box.exec() == QMessageBox::Cancel) {
        // _Exit runs no destructors or exit handlers, so C streams are flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
}

void TApplication::RunGuarded(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        // The event counts as handled, though its handler was cut short.
        return true;
    }
}

} // namespace orvelin
