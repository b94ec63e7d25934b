// The signals that end a run early. SIGINT, SIGTERM and SIGHUP ask it to stop: no file is
// started after them, a file being converted is given up (its temporary file goes), the files
// done so far stay done. SIGPIPE is ignored: a reader of the list that goes away ends the list,
// not the run.
#pragma once

namespace orvelin::conv {

void InstallSignalHandlers();

// The signal that asked the run to stop, or 0.
int StopSignal();

// Thrown where a run notices that it is asked to stop.
struct EStopped {};

// Throws EStopped when the run is asked to stop.
inline void StopIfAsked() {
    if (StopSignal() != 0) throw EStopped{};
}

} // namespace orvelin::conv
