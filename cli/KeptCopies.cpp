#include "cli/KeptCopies.h"

#include "cli/Quote.h"
#include "document/FileIO.h"

#include <cstdio>

namespace orvelin::conv {

void ReportRecovery(const TRecovery& recovery, bool dryRun) {
    for (const std::string& path : recovery.restored)
        std::fprintf(stderr,
                     dryRun ? "orvelin-conv: %s: would be put back as it was before a write of it "
                              "was cut short (a run without --check does it)\n"
                            : "orvelin-conv: %s: put back as it was before a write of it was "
                              "cut short\n",
                     Quote(path).c_str());
    for (const TKeptCopy& kept : recovery.kept) {
        const std::string file =
            kept.file.empty() ? std::string("an unknown file") : Quote(kept.file);
        std::fprintf(stderr,
                     "orvelin-conv: %s: the old bytes of a write that was cut short are kept in "
                     "%s, not put back by themselves: %s; orvelin-conv --restore %s puts them "
                     "back (into a FILE named after it, if one is), orvelin-conv --forget %s "
                     "drops them\n",
                     file.c_str(), Quote(kept.copy).c_str(), kept.why.c_str(),
                     Quote(kept.copy).c_str(), Quote(kept.copy).c_str());
    }
}

int RunCopyAction(const TOptions& options) {
    try {
        if (options.copyAction == TCopyAction::Restore) {
            const std::string into = options.paths.empty() ? std::string() : options.paths[0];
            RestoreCopy(options.copy, into);
            std::fprintf(stderr, "orvelin-conv: %s: old bytes put back%s%s\n",
                         Quote(options.copy).c_str(), into.empty() ? "" : " into ",
                         into.empty() ? "" : Quote(into).c_str());
        } else {
            ForgetCopy(options.copy);
            std::fprintf(stderr, "orvelin-conv: %s: dropped\n", Quote(options.copy).c_str());
        }
        return kExitOk;
    } catch (const EFileFailure& failure) {
        std::fprintf(stderr, "orvelin-conv: %s: %s\n", Quote(failure.Path()).c_str(),
                     failure.Reason().c_str());
        return kExitFailed;
    }
}

} // namespace orvelin::conv
