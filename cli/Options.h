// The command line of orvelin-conv.
#pragma once

#include "document/TextConversion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvelin::conv {

// Exit statuses. When several apply, the highest in this order wins: Failed, Refused, Changed.
enum TExitStatus : int {
    kExitOk = 0,
    kExitChanged = 1, // --check: some file would change
    kExitFailed = 2,  // a usage error, or a file that could not be read or written
    kExitRefused = 3, // --strict: some file would drop something and was left as it was
};

// What is done with a copy of old bytes that a cut-short overwrite left: put it back, or drop it.
enum class TCopyAction : std::uint8_t { None, Restore, Forget };

struct TOptions {
    TTextTarget target = TTextTarget::Utf8; // --to utf8 / ansi
    TBreakRule eol = TBreakRule::Keep;      // --eol keep / crlf / lf
    std::int32_t script = 0;                // a row of the script table
    bool recursive = false;
    bool check = false;
    bool strict = false;
    // Give back the lines that look double-encoded (else they are only named).
    bool repair = false;
    bool quiet = false;
    // Write in place a file that cannot be replaced through a temporary file beside it.
    bool overwrite = false;
    unsigned jobs = 0;     // files worked on at once; 0: one per core, at most 16
    std::string outputDir; // empty: files are rewritten in place
    // Extensions, lower case and without the dot, that a directory walk takes; empty: all.
    std::vector<std::string> extensions = {"php", "php3", "phtml", "inc"};
    std::vector<std::string> paths; // none: standard input to standard output
    // --restore COPY [FILE] / --forget COPY: the only work of the run.
    TCopyAction copyAction = TCopyAction::None;
    std::string copy;
};

enum class TParse : std::uint8_t { Run, Help, Version, ListScripts, Error };

// Reads argv[1..argc-1] into `options`. On TParse::Error, `error` says what was wrong.
TParse ParseOptions(int argc, const char* const* argv, TOptions& options, std::string& error);

// The name --script takes for a row, e.g. "thai" for 0.
const char* ScriptName(std::int32_t row);

std::string HelpText();
std::string VersionText();
// The script rows --script takes, a line each.
std::string ScriptsText();

} // namespace orvelin::conv
