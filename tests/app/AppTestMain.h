// main() for the Qt tests of the editor: an offscreen TApplication, then the test object. A
// test that must watch the process end runs this same executable again as a child, with
// ORVELIN_TEST_CHILD naming the scenario to play.
#pragma once

#include "app/window/TApplication.h"
#include "document/ThaiDictionary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace orvelin::test {

// Scenarios a test can run in a child process; each returns the child's exit status.
inline std::map<std::string, std::function<int()>>& ChildScenarios() {
    static std::map<std::string, std::function<int()>> scenarios;
    return scenarios;
}

struct TChildResult {
    int exitCode;
    QProcess::ExitStatus exitStatus;
    QByteArray output;
};

// Runs this executable again in the named scenario and waits for it.
inline TChildResult RunChild(const char* scenario) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVELIN_TEST_CHILD"), QString::fromLatin1(scenario));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(30000);
    return {child.exitCode(), child.exitStatus(), child.readAll()};
}

// The offscreen platform's own screen is 800 x 600, smaller than the main window, which would
// then be fitted to it: the tests get a screen of a common desktop's size, 1920 x 1080.
// Returns the configuration file to remove once the platform has read it, or an empty string.
inline QString GiveOffscreenADesktopScreen() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
        qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
        return {};
#ifdef _WIN32
    // The platform's arguments are split at every colon, a drive's too: the file is named from
    // the current folder.
    QTemporaryFile file(QStringLiteral("orvelin-offscreen-XXXXXX"));
#else
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvelin-offscreen-XXXXXX"));
#endif
    file.setAutoRemove(false);
    if (!file.open()) return {};
    const QByteArray config = R"({"screens": [{"name": "desktop", "x": 0, "y": 0,)"
                              R"( "width": 1920, "height": 1080, "logicalDpi": 96}]})";
    const bool written = file.write(config) == config.size() && file.flush();
    file.close();
    if (!written) {
        file.remove();
        return {};
    }
#ifdef _WIN32
    const QString name = QDir::current().relativeFilePath(file.fileName());
#else
    const QString name = file.fileName();
#endif
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + name.toLocal8Bit());
    return file.fileName();
}

inline int RunTests(int argc, char** argv, QObject& tests) {
    const QString screenConfig = GiveOffscreenADesktopScreen();
    UseShippedThaiDictionary(); // as the program does
    TApplication app(argc, argv);
    if (!screenConfig.isEmpty()) QFile::remove(screenConfig);
    if (const char* scenario = std::getenv("ORVELIN_TEST_CHILD")) {
        auto it = ChildScenarios().find(scenario);
        return it == ChildScenarios().end() ? 99 : it->second();
    }
    return QTest::qExec(&tests, argc, argv);
}

} // namespace orvelin::test

#define ORVELIN_APP_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv) {                                                              \
        TestClass tests;                                                                           \
        return orvelin::test::RunTests(argc, argv, tests);                                         \
    }
