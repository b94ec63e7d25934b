// orvelin-conv: converts PHP files between UTF-8 and the ANSI form by the editor's line rules.
#include "cli/Batch.h"
#include "cli/KeptCopies.h"
#include "cli/Options.h"
#include "cli/Quote.h"
#include "cli/Signals.h"
#include "document/DoubleEncoding.h"
#include "document/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Prints an answer on standard output; one that cannot be written fails.
int Print(const std::string& text) {
    using namespace orvelin::conv;
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "orvelin-conv: cannot write: %s\n", std::strerror(errno));
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    using namespace orvelin::conv;
    TOptions options;
    std::string error;
    try {
        switch (ParseOptions(argc, argv, options, error)) {
        case TParse::Help:
            return Print(HelpText());
        case TParse::Version:
            return Print(VersionText());
        case TParse::ListScripts:
            return Print(ScriptsText());
        case TParse::Error:
            std::fprintf(stderr, "orvelin-conv: %s\nTry 'orvelin-conv --help'.\n", error.c_str());
            return kExitFailed;
        case TParse::Run:
            break;
        }
        // --repair weighs lines with libthai's dictionary: without it nothing could be given
        // back, and a run that said nothing of that would look like one that found nothing.
        if (options.repair && !orvelin::ThaiDictionaryAvailable()) {
            std::fprintf(stderr, "orvelin-conv: --repair needs libthai's dictionary (thbrk.tri, "
                                 "package libthai-data), which is not there\n");
            return kExitFailed;
        }
        InstallSignalHandlers();
        if (options.copyAction != TCopyAction::None) return RunCopyAction(options);
        // What an earlier run cut short while it wrote a file in place is put back first,
        // where that can be proven right; --check only says what would be.
        ReportRecovery(orvelin::RecoverInterruptedOverwrites(options.check), options.check);
        return RunBatch(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvelin-conv: %s\n", e.what());
        return kExitFailed;
    }
}
