/*
 * Words the outcome of the recovery pass for the user and carries out --restore or --forget on a
 * single copy. Messages go through one helper that adds the program's prefix and writes to
 * standard error.
 */
#include "cli/KeptCopies.h"

#include "cli/Console.h"
#include "cli/Quote.h"
#include "document/FileIO.h"

#include <cstdio>

namespace orvelin::conv {
namespace {

void Say(const std::string& text) {
    WriteLine(stderr, "orvelin-conv: " + text);
}

} // namespace

void ReportRecovery(const TRecovery& recovery, bool dryRun) {
    for (const std::string& path : recovery.restored)
        Say(Quote(path) +
            (dryRun ? ": would be put back as it was before a write of it was cut short (a run "
                      "without --check does it)"
                    : ": put back as it was before a write of it was cut short"));
    for (const TKeptCopy& kept : recovery.kept) {
        const std::string file =
            kept.file.empty() ? std::string("an unknown file") : Quote(kept.file);
        // Quoted once for the three places it appears in, so the two commands in the message can
        // be pasted into a shell as they stand.
        const std::string copy = Quote(kept.copy);
        std::string text = file + ": the old bytes of a write that was cut short are kept in ";
        text += copy;
        text += ", not put back by themselves: ";
        text += kept.why;
        text += "; orvelin-conv --restore ";
        text += copy;
        text += " puts them back (into a FILE named after it, if one is), orvelin-conv --forget ";
        text += copy;
        text += " drops them";
        Say(text);
    }
}

int RunCopyAction(const TOptions& options) {
    try {
        if (options.copyAction == TCopyAction::Restore) {
            // ParseOptions lets at most one FILE through with --restore. Without one, the empty
            // string is passed on and the message leaves out its "into" part.
            const std::string into = options.paths.empty() ? std::string() : options.paths[0];
            RestoreCopy(options.copy, into);
            Say(Quote(options.copy) + ": old bytes put back" +
                (into.empty() ? std::string() : " into " + Quote(into)));
        } else {
            ForgetCopy(options.copy);
            Say(Quote(options.copy) + ": dropped");
        }
        return kExitOk;
    } catch (const EFileFailure& failure) {
        // Names the path that the exception carries, which need not be the copy. Other exception
        // types pass through to the caller.
        Say(Quote(failure.Path()) + ": " + failure.Reason());
        return kExitFailed;
    }
}

} // namespace orvelin::conv
