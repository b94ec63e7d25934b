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
#include <unistd.h>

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
inline std::string GiveOffscreenADesktopScreen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) != "offscreen") return {};
    char path[] = "/tmp/orvelin-offscreen-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const std::string config = R"({"screens": [{"name": "desktop", "x": 0, "y": 0,)"
                               R"( "width": 1920, "height": 1080, "logicalDpi": 96}]})";
    const bool written =
        write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
    close(fd);
    if (!written) {
        unlink(path);
        return {};
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + std::string(path)).c_str(), 1);
    return path;
}

inline int RunTests(int argc, char** argv, QObject& tests) {
    const std::string screenConfig = GiveOffscreenADesktopScreen();
    TApplication app(argc, argv);
    if (!screenConfig.empty()) unlink(screenConfig.c_str());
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
