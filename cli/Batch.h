// One run of orvelin-conv over its inputs: read, convert, report, write.
#pragma once

#include "cli/Options.h"

namespace orvelin::conv {

// Converts every input the options name and returns the exit status (TExitStatus).
int RunBatch(const TOptions& options);

} // namespace orvelin::conv
