// The files a run converts: those named on the command line and those under the directories
// it walks.
#pragma once

#include "cli/Options.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvelin::conv {

class TReporter;

struct TInput {
    std::string path;     // as the user sees it: the argument, joined with the names under it
    std::string relative; // where it goes under -o: below the walked directory, or its name
    std::string key;      // the file's canonical path: the same for every name of one file
    bool standardInput = false;
    // Found by a walk, as a file of its own: a link there now was put there since, and is not
    // followed. (A link the walk met is taken by its own name and read through `key`.)
    bool noLinks = false;
    bool throughLink = false;
};

// Lists the inputs in command-line order, a walked directory's files sorted by name. An
// argument or directory that cannot be read is reported as an error and left out; symbolic
// links out of a walked tree are noted and not followed.
std::vector<TInput> CollectInputs(const TOptions& options, TReporter& reporter);

// True when `path` is `root` or lies below it; both canonical.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& root);

// True when the file name ends in one of the extensions (lower case, no dot), in any case;
// an empty list takes every name.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions);

} // namespace orvelin::conv
