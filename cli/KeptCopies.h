// What orvelin-conv says of the copies of old bytes that cut-short overwrites left, and its
// --restore and --forget.
#pragma once

#include "cli/Options.h"
#include "document/OverwriteJournal.h"

namespace orvelin::conv {

// On standard error: each file put back (or, for --check, that would be), and each copy kept,
// with its file, why, and the two commands that settle it.
void ReportRecovery(const TRecovery& recovery, bool dryRun);

// --restore COPY [FILE] or --forget COPY; the exit status.
int RunCopyAction(const TOptions& options);

} // namespace orvelin::conv
