// orvelin-conv: converts PHP files between UTF-8 and the ANSI form by the editor's line rules.
#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/KeptCopies.h"
#include "cli/Options.h"
#include "cli/Quote.h"
#include "cli/Signals.h"
#include "document/DoubleEncoding.h"
#include "document/FileIO.h"
#include "document/ThaiDictionary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// Prints an answer on standard output; one that cannot be written fails.
int Print(const std::string& text) {
    using namespace orvelin::conv;
    if (!WriteText(stdout, text) || std::fflush(stdout) != 0) {
        WriteLine(stderr, std::string("orvelin-conv: cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    return kExitOk;
}

// The program, given its arguments as UTF-8.
int Run(int argc, const char* const* argv) {
    using namespace orvelin::conv;
    orvelin::UseShippedThaiDictionary();
    UseBinaryStandardStreams();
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
            WriteLine(stderr, "orvelin-conv: " + error + "\nTry 'orvelin-conv --help'.");
            return kExitFailed;
        case TParse::Run:
            break;
        }
        // --repair weighs lines with libthai's dictionary: without it nothing could be given
        // back, and a run that said nothing of that would look like one that found nothing.
        if (options.repair && !orvelin::ThaiDictionaryAvailable()) {
            WriteLine(stderr, "orvelin-conv: --repair needs libthai's dictionary (thbrk.tri, "
                              "package libthai-data), which is not there");
            return kExitFailed;
        }
        InstallSignalHandlers();
        if (options.copyAction != TCopyAction::None) return RunCopyAction(options);
        // What an earlier run cut short while it wrote a file in place is put back first,
        // where that can be proven right; --check only says what would be.
        ReportRecovery(orvelin::RecoverInterruptedOverwrites(options.check), options.check);
        return RunBatch(options);
    } catch (const std::exception& e) {
        WriteLine(stderr, std::string("orvelin-conv: ") + e.what());
        return kExitFailed;
    }
}

} // namespace

#ifdef _WIN32
// Windows hands the command line over as UTF-16 (built with -municode): a Thai file name comes
// whole whatever the system's code page, and goes on as UTF-8 as on Linux.
int wmain(int argc, wchar_t** argv) {
    const std::vector<std::string> words = orvelin::conv::Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    pointers.reserve(words.size() + 1);
    for (const std::string& word : words) pointers.push_back(word.c_str());
    pointers.push_back(nullptr);
    return Run(argc, pointers.data());
}
#else
int main(int argc, char** argv) {
    return Run(argc, argv);
}
#endif
