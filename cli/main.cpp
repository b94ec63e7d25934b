// orvelin-conv: converts PHP files between UTF-8 and the ANSI form by the editor's line rules.
#include "Batch.h"
#include "Options.h"
#include "Signals.h"
#include "codec/ScriptCodec.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    using namespace orvelin::conv;
    TOptions options;
    std::string error;
    try {
        switch (ParseOptions(argc, argv, options, error)) {
        case TParse::Help:
            std::fputs(HelpText().c_str(), stdout);
            return kExitOk;
        case TParse::Version:
            std::fputs(VersionText().c_str(), stdout);
            return kExitOk;
        case TParse::Error:
            std::fprintf(stderr, "orvelin-conv: %s\nTry 'orvelin-conv --help'.\n", error.c_str());
            return kExitFailed;
        case TParse::Run:
            break;
        }
        // The codec's row, set once before any thread starts; nothing writes it after.
        CurrentScript = options.script;
        InstallSignalHandlers();
        return RunBatch(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvelin-conv: %s\n", e.what());
        return kExitFailed;
    }
}
