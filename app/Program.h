#pragma once

namespace orvelin {

// Starts the application, shows the main window and runs until it closes. Returns the process
// exit status, 0.
int RunProgram(int argc, char** argv);

} // namespace orvelin
