// What ends a run early. On POSIX, SIGINT, SIGTERM and SIGHUP; on Windows, Ctrl+C, Ctrl+Break
// and the console's closing (or the user's logging off, the system's shutting down), taken as
// SIGINT, SIGTERM and SIGHUP. Each asks the run to stop: no file is started after it, a file
// being converted is given up (its temporary file goes), the files done so far stay done, and
// the run ends with 128 + the signal's number. SIGPIPE is ignored: a reader of the list that
// goes away ends the list, not the run.
#pragma once

#include <string>

namespace orvelin::conv {

void InstallSignalHandlers();

// The signal that asked the run to stop, or 0.
int StopSignal();

// What asked the run to stop, for its last message: "SIGINT"; on Windows "Ctrl+C".
std::string StopCause(int signal);

// Thrown where a run notices that it is asked to stop.
struct EStopped {};

// Throws EStopped when the run is asked to stop.
inline void StopIfAsked() {
    if (StopSignal() != 0) throw EStopped{};
}

#ifdef _WIN32
// The console control handler that InstallSignalHandlers installs: takes `event` (CTRL_C_EVENT
// ...) as its signal and answers whether it was one of those. For a closing console it waits
// (a few seconds at most, as long as Windows allows) for the run to end. Called directly by
// the tests where no console can send the event.
bool OnConsoleEvent(unsigned long event);
#endif

} // namespace orvelin::conv
