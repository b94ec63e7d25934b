// main() for the Qt tests of the editor: an offscreen TApplication, then the test object. A
// test that must watch the process end runs this same executable again as a child, with
// ORVELIN_TEST_CHILD naming the scenario to play.
#pragma once

#include "app/window/TApplication.h"

#include <QProcess>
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

struct ChildResult {
    int exitCode;
    QProcess::ExitStatus exitStatus;
    QByteArray output;
};

// Runs this executable again in the named scenario and waits for it.
inline ChildResult RunChild(const char* scenario) {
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

inline int RunTests(int argc, char** argv, QObject& tests) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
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
