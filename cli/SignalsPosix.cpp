/*
 * Signals reach the run as one number: the handler only stores it, and StopSignal hands it to code
 * that polls.
 */
#include "cli/Signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace orvelin::conv {
namespace {

// A handler may write this type without tearing what the interrupted code reads.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
}

} // namespace

void InstallSignalHandlers() {
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0; // no SA_RESTART: a read waiting for input returns and sees the request
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &stop, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal() {
    return stopSignal;
}

std::string StopCause(int signal) {
    const char* name = ::sigabbrev_np(signal);
    // For SIGINT the call gives "INT", hence the prefix; an unknown number gives null.
    return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

} // namespace orvelin::conv
