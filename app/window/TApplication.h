// The application object: runs the message loop and shows the default report for every
// exception that escapes a command.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace orvelin {

// The report's text: the message with a full stop added (unless it is empty or ends in one),
// an empty line, and the two lines that say what OK and Cancel do.
QString DefaultReportText(const QString& message);

// The report's caption: the executable's file name without folder and extension.
QString DefaultReportTitle();

// The message of an exception in flight: what() of a std::exception, as UTF-8.
QString ExceptionMessage(const std::exception_ptr& error);

class TApplication : public QApplication {
    Q_OBJECT
public:
    // On Windows it loads the fonts shipped beside the program (UseShippedFonts).
    TApplication(int& argc, char** argv);

    // Shows the default report for `error`: a modal error box with OK and Cancel. OK (and
    // Escape, and closing the box) returns and the program goes on; Cancel ends the process at
    // once with exit status 0.
    void ShowException(const std::exception_ptr& error);

    // Runs a command; an exception that escapes it is reported, not propagated.
    void RunGuarded(const std::function<void()>& command);

    // Catches what escapes an event handler, so that it is reported instead of ending the
    // program.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The running application object, or nullptr.
TApplication* Application();

} // namespace orvelin
