#include "cli/Signals.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace orvelin::conv {
namespace {

// The C runtime has SIGINT and SIGTERM; SIGHUP keeps its POSIX number, so that the exit status
// of a run cut short is the one it has on Linux.
constexpr int kHangUp = 1;

struct TConsoleEvent {
    DWORD event;
    int signal;
    const char* cause;
};

// clang-format off
constexpr std::array kConsoleEvents{
    TConsoleEvent{CTRL_C_EVENT,        SIGINT,  "Ctrl+C"},
    TConsoleEvent{CTRL_BREAK_EVENT,    SIGTERM, "Ctrl+Break"},
    TConsoleEvent{CTRL_CLOSE_EVENT,    kHangUp, "the console closing"},
    TConsoleEvent{CTRL_LOGOFF_EVENT,   kHangUp, "the console closing"},
    TConsoleEvent{CTRL_SHUTDOWN_EVENT, kHangUp, "the console closing"},
};
// clang-format on

// Set by the handler, which Windows runs on a thread of its own.
std::atomic<int> stopSignal{0};

BOOL WINAPI ConsoleHandler(DWORD event) {
    return OnConsoleEvent(event) ? TRUE : FALSE;
}

} // namespace

bool OnConsoleEvent(unsigned long event) {
    for (const TConsoleEvent& e : kConsoleEvents) {
        if (e.event != event) continue;
        int none = 0;
        stopSignal.compare_exchange_strong(none, e.signal);
        // Windows ends the process once the handler of a closing console returns (or after
        // 5 s): it waits here while the run gives up its file and ends by itself.
        if (e.signal == kHangUp) std::this_thread::sleep_for(std::chrono::milliseconds(4500));
        return true;
    }
    return false;
}

void InstallSignalHandlers() {
    ::SetConsoleCtrlHandler(ConsoleHandler, TRUE);
    // A process started in a new process group has Ctrl+C turned off: it is turned on again.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
}

int StopSignal() {
    return stopSignal.load();
}

std::string StopCause(int signal) {
    for (const TConsoleEvent& e : kConsoleEvents)
        if (e.signal == signal) return e.cause;
    return "signal " + std::to_string(signal);
}

} // namespace orvelin::conv
