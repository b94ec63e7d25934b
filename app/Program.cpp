#include "app/Program.h"

#include "app/FontEngine.h"
#include "app/StartPath.h"
#include "app/window/MainIcon.h"
#include "app/window/TApplication.h"
#include "app/window/TForm1.h"
#include "document/ThaiDictionary.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>

#ifndef ORVELIN_VERSION
#define ORVELIN_VERSION "unknown"
#endif

// The icon images are compiled into the app library, whose resource the linker would drop
// unless something refers to it: this does. Qt's initialiser must be named outside any
// namespace.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace orvelin {
namespace {

constexpr const char* kDescription = "Edits PHP sources with Thai text in UTF-8 and TIS-620.";

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A file to open, as Open opens it."),
                                 QStringLiteral("[FILE]"));
}

// --help, --help-all and --version answer before any window is made: they need no display.
bool AnswersAtOnce(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--help-all") == 0 || std::strcmp(argv[i], "--version") == 0 ||
            std::strcmp(argv[i], "-v") == 0)
            return true;
    }
    return false;
}

} // namespace

int RunProgram(int argc, char** argv) {
    if (AnswersAtOnce(argc, argv)) {
        QCoreApplication answering(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("orvelin"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ORVELIN_VERSION));
        QCommandLineParser parser;
        DescribeOptions(parser);
        parser.process(answering); // prints, and ends the process
        return 0;
    }
    // Before Qt: its word breaks open libthai, which reads where the dictionary is once.
    UseShippedThaiDictionary();
    InitResources();
    ChooseFontEngine(argc, argv);
    TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvelin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVELIN_VERSION));
    // The window is matched to its desktop entry (and so to its icon in a dock).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvelin.Orvelin"));
    application.setWindowIcon(MainIcon());
    // Qt's own options (-platform ...) are gone from the arguments by now.
    QCommandLineParser parser;
    DescribeOptions(parser);
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    for (qsizetype i = 1; i < files.size(); ++i)
        std::fprintf(stderr, "orvelin: %s: not opened (one file at a time)\n",
                     QFile::encodeName(files[i]).constData());

    TForm1 form;
    form.ShowCentred();
    // Opened from the message loop, as a command is, so that a failure reaches the report. The
    // path is made absolute now, against the folder the program was started in.
    if (!files.isEmpty()) {
        const QString path = AbsoluteStartPath(files.first(), QDir::currentPath());
        QTimer::singleShot(0, &form, [&form, path] { form.OpenFile(path); });
    }
    application.exec();
    return 0;
}

} // namespace orvelin
