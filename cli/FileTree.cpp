#include "cli/FileTree.h"

#include "cli/Reporter.h"
#include "cli/Utf8Path.h"
#include "document/FileSystem.h"
#include "document/ReplaceWriter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace orvelin::conv {
namespace {

// The entry's own type, a symbolic link not followed: from the folder's listing where it tells
// (no call per file), else from the file system.
fs::file_type TypeOf(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_symlink(ec)) return fs::file_type::symlink;
    if (TFileStatus st;
        kListingHidesLinks &&
        RealFileSystem().StatAt(TFileSystem::kHere, entry.path().string(), st, false) &&
        st.Is(TFileKind::Link))
        return fs::file_type::symlink; // a junction, or a link the listing took for its target
    // Not a link, so what it is is its own.
    if (!ec && entry.is_directory(ec)) return fs::file_type::directory;
    if (!ec && entry.is_regular_file(ec)) return fs::file_type::regular;
    return fs::file_type::unknown; // devices, FIFOs, sockets, or not known: not taken
}

class TWalk {
public:
    TWalk(const TOptions& options, TReporter& reporter, std::vector<TInput>& inputs)
        : options_(options), reporter_(reporter), inputs_(inputs) {
        if (!options.outputDir.empty()) {
            std::error_code ec;
            output_ = fs::weakly_canonical(PathOf(options.outputDir), ec);
            if (ec) output_.clear();
        }
    }

    void Root(const std::string& arg) {
        std::error_code ec;
        root_ = fs::canonical(PathOf(arg), ec);
        if (ec) {
            reporter_.Error(arg, "cannot read: " + ec.message());
            return;
        }
        Directory(PathOf(arg), fs::path());
    }

private:
    void Directory(const fs::path& dir, const fs::path& relative) {
        struct TEntry {
            std::string name;
            fs::file_type type;
        };
        std::vector<TEntry> entries;
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec))
            entries.push_back({it->path().filename().string(), TypeOf(*it)});
        if (ec) {
            reporter_.Error(dir.string(), "cannot read: " + ec.message());
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const TEntry& a, const TEntry& b) { return a.name < b.name; });

        for (const TEntry& e : entries) {
            const fs::path path = Below(dir, e.name);
            const fs::path rel = relative.empty() ? PathOf(e.name) : Below(relative, e.name);
            switch (e.type) {
            case fs::file_type::directory:
                if (!output_.empty()) {
                    std::error_code canonicalError;
                    if (fs::canonical(path, canonicalError) == output_ && !canonicalError)
                        break; // the files written by this run are not read again
                }
                Directory(path, rel);
                break;
            case fs::file_type::regular:
                // The safe writer's temporary files are never inputs; those a crashed or killed
                // run left behind are removed (named only, under --check).
                // Only what a writer of this user's made and left, no writer holding it; any
                // other file of that name's form is left alone, and not converted either.
                if (IsTemporaryName(e.name)) {
                    if (options_.check) {
                        if (IsLeftoverTemporary(path.string()))
                            reporter_.Note(path.string(),
                                           "a temporary file an earlier run left behind");
                    } else if (RemoveLeftoverTemporary(path.string())) {
                        reporter_.Note(path.string(),
                                       "removed a temporary file an earlier run left behind");
                    }
                    break;
                }
                // No link is followed in the walk, so the canonical root and the names below
                // it make the file's canonical path.
                if (HasExtension(e.name, options_.extensions))
                    inputs_.push_back({path.string(), rel.string(),
                                       (root_ / rel).make_preferred().string(), false, true,
                                       false});
                break;
            case fs::file_type::symlink: {
                // Not followed: a target inside the tree is met on its own path, and one outside
                // is not this run's to touch.
                std::error_code linkError;
                const fs::path target = fs::canonical(path, linkError);
                if (linkError == std::errc::too_many_symbolic_link_levels)
                    reporter_.Note(path.string(), "symbolic link loop, skipped");
                else if (linkError)
                    reporter_.Note(path.string(), "broken symbolic link, skipped");
                else if (!IsWithin(target, root_))
                    reporter_.Note(path.string(), "symbolic link out of the tree, not followed");
                else if (HasExtension(e.name, options_.extensions) &&
                         fs::is_regular_file(target, linkError))
                    // Taken by its own name, whatever its target is called; the target is
                    // converted once however many names lead to it.
                    inputs_.push_back(
                        {path.string(), rel.string(), target.string(), false, false, true});
                break;
            }
            default: // devices, FIFOs, sockets
                break;
            }
        }
    }

    const TOptions& options_;
    TReporter& reporter_;
    std::vector<TInput>& inputs_;
    fs::path root_;
    fs::path output_;
};

} // namespace

bool IsWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

bool HasExtension(const std::string& name, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return true;
    // The name ends in a dot and the extension, which may hold dots of its own ("tpl.php"),
    // and something comes before that dot (".php" alone is a hidden file, not an extension).
    for (const std::string& ext : extensions) {
        if (name.size() < ext.size() + 2) continue;
        const std::size_t dot = name.size() - ext.size() - 1;
        if (name[dot] != '.') continue;
        bool same = true;
        for (std::size_t i = 0; i < ext.size() && same; ++i) {
            char ch = name[dot + 1 + i];
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            same = ch == ext[i];
        }
        if (same) return true;
    }
    return false;
}

std::vector<TInput> CollectInputs(const TOptions& options, TReporter& reporter) {
    std::vector<TInput> inputs;
    if (options.paths.empty()) {
        inputs.push_back({"-", "", "", true});
        return inputs;
    }
    TWalk walk(options, reporter, inputs);
    for (const std::string& arg : options.paths) {
        if (arg == "-") {
            inputs.push_back({"-", "", "", true});
            continue;
        }
        // Anything but a directory is taken as a file; reading it tells what is wrong with it.
        std::error_code ec;
        if (!fs::is_directory(PathOf(arg), ec)) {
            fs::path key = fs::canonical(PathOf(arg), ec);
            if (ec) key = PathOf(arg); // reading it will say what is wrong
            inputs.push_back({arg, PathOf(arg).filename().string(), key.string(), false});
        } else if (options.recursive) {
            walk.Root(arg);
        } else {
            reporter.Error(arg, "is a directory (-r converts the files under it)");
        }
    }
    return inputs;
}

} // namespace orvelin::conv
