#include "Options.h"

#include "codec/ScriptCodec.h"

#include <array>
#include <string_view>

#ifndef ORVELIN_VERSION
#define ORVELIN_VERSION "unknown"
#endif

namespace orvelin::conv {
namespace {

// In the order of the script table's rows.
// -j takes at most this.
constexpr unsigned kMaxJobs = 256;

constexpr std::array<const char*, 6> kScriptNames = {"thai",    "lao",       "khmer",
                                                     "myanmar", "malayalam", "mongolian"};
static_assert(kScriptNames.size() == std::tuple_size_v<decltype(ScriptTable)>);

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

bool ParseExtensions(std::string_view list, std::vector<std::string>& out) {
    out.clear();
    if (list == "*") return true;
    while (true) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        if (!item.empty() && item.front() == '.') item.remove_prefix(1);
        // '*' stands alone, for every file; within a list it would be taken for a name.
        if (item.empty() || item.find_first_of("/*") != std::string_view::npos) return false;
        out.push_back(Lower(item));
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

} // namespace

const char* ScriptName(std::int32_t row) {
    return row >= 0 && row < static_cast<std::int32_t>(kScriptNames.size())
               ? kScriptNames[static_cast<std::size_t>(row)]
               : "?";
}

TParse ParseOptions(int argc, const char* const* argv, TOptions& options, std::string& error) {
    bool onlyPaths = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (onlyPaths || arg == "-" || arg.empty() || arg.front() != '-') {
            options.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }

        // "--name=value" or "--name value"; short options take their value as the next word.
        std::string_view name = arg;
        std::string_view inlineValue;
        bool hasInline = false;
        if (arg.starts_with("--")) {
            const std::size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
                hasInline = true;
            }
        }
        auto value = [&](std::string_view& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto noValue = [&] {
            if (hasInline) error = "option " + std::string(name) + " takes no value";
            return !hasInline;
        };

        std::string_view v;
        if (name == "-h" || name == "--help") {
            if (!noValue()) return TParse::Error;
            return TParse::Help;
        } else if (name == "-V" || name == "--version") {
            if (!noValue()) return TParse::Error;
            return TParse::Version;
        } else if (name == "--to") {
            if (!value(v)) return TParse::Error;
            if (v == "utf8")
                options.target = TTarget::Utf8;
            else if (v == "ansi")
                options.target = TTarget::Ansi;
            else {
                error = "--to takes utf8 or ansi, not '" + std::string(v) + "'";
                return TParse::Error;
            }
        } else if (name == "--script") {
            if (!value(v)) return TParse::Error;
            options.script = -1;
            for (std::size_t row = 0; row < kScriptNames.size(); ++row)
                if (v == kScriptNames[row]) options.script = static_cast<std::int32_t>(row);
            if (options.script < 0) {
                error = "--script takes thai, lao, khmer, myanmar, malayalam or mongolian, not '" +
                        std::string(v) + "'";
                return TParse::Error;
            }
        } else if (name == "--eol") {
            if (!value(v)) return TParse::Error;
            if (v == "keep")
                options.eol = TEol::Keep;
            else if (v == "crlf")
                options.eol = TEol::CrLf;
            else if (v == "lf")
                options.eol = TEol::Lf;
            else {
                error = "--eol takes keep, crlf or lf, not '" + std::string(v) + "'";
                return TParse::Error;
            }
        } else if (name == "--ext") {
            if (!value(v)) return TParse::Error;
            if (!ParseExtensions(v, options.extensions)) {
                error = "--ext takes a comma-separated list of extensions, or '*', not '" +
                        std::string(v) + "'";
                return TParse::Error;
            }
        } else if (name == "-o" || name == "--output") {
            if (!value(v)) return TParse::Error;
            if (v.empty()) {
                error = "option " + std::string(name) + " needs a directory";
                return TParse::Error;
            }
            options.outputDir = v;
        } else if (name == "-r" || name == "--recursive") {
            if (!noValue()) return TParse::Error;
            options.recursive = true;
        } else if (name == "--check") {
            if (!noValue()) return TParse::Error;
            options.check = true;
        } else if (name == "--strict") {
            if (!noValue()) return TParse::Error;
            options.strict = true;
        } else if (name == "-j" || name == "--jobs") {
            if (!value(v)) return TParse::Error;
            unsigned n = 0;
            bool number = !v.empty() && v.size() <= 4;
            for (const char ch : v) {
                number = number && ch >= '0' && ch <= '9';
                if (number) n = n * 10 + static_cast<unsigned>(ch - '0');
            }
            if (!number || n < 1 || n > kMaxJobs) {
                error = "option " + std::string(name) + " takes a number from 1 to " +
                        std::to_string(kMaxJobs) + ", not '" + std::string(v) + "'";
                return TParse::Error;
            }
            options.jobs = n;
        } else if (name == "--overwrite") {
            if (!noValue()) return TParse::Error;
            options.overwrite = true;
        } else if (name == "-q" || name == "--quiet") {
            if (!noValue()) return TParse::Error;
            options.quiet = true;
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return TParse::Error;
        }
    }

    if (options.check && !options.outputDir.empty()) {
        error = "--check writes nothing, so it takes no -o";
        return TParse::Error;
    }
    if (!options.outputDir.empty()) {
        if (options.paths.empty()) {
            error = "-o writes files under a folder; it takes FILE or DIR arguments, not "
                    "standard input";
            return TParse::Error;
        }
        for (const std::string& p : options.paths) {
            if (p == "-") {
                error = "standard input goes to standard output, not under -o";
                return TParse::Error;
            }
        }
    }
    return TParse::Run;
}

std::string HelpText() {
    return R"(Usage: orvelin-conv [OPTIONS] [FILE|DIR ...]
Converts PHP files between UTF-8 and the ANSI form (TIS-620 under the Thai row) line by line,
by the rules of the editor's Open and "Save Type ANSI". Without FILE, or with FILE '-', it
converts standard input to standard output.

  --to utf8         every line as Open takes it: a line holding UTF-8 Thai, or valid UTF-8
                    that the ANSI form cannot carry, stays as it is; every other line is
                    encoded from the ANSI form (the default)
  --to ansi         every line folded into the ANSI form as "Save Type ANSI" folds it
  --script NAME     the script row: thai (the default), lao, khmer, myanmar, malayalam,
                    mongolian
  --eol keep        each line keeps its break (CR LF, LF or CR), and a last line without one
                    stays without one (the default)
  --eol crlf        every line followed by CR LF, as the editor saves
  --eol lf          every line followed by LF
  -r, --recursive   convert the files under each DIR
  --ext LIST        the extensions a walk takes, comma-separated, or '*' for every file
                    (default: php,php3,phtml,inc; case does not matter); a FILE named on the
                    command line is always taken
  -o, --output DIR  write the converted files under DIR, mirroring the tree, instead of
                    rewriting them in place
  --check           write nothing; list the files that would change, with counts
  --strict          leave a file as it is when its conversion would lose bytes
  -j, --jobs N      work on N files at once (default: one per core, at most 16); -j 1 works
                    on one file after the other; the output is the same either way
  --overwrite       write in place a file that cannot be replaced through a temporary file:
                    its folder takes no new file, it has other names (hard links), or its
                    owner or extended attributes cannot be given to a new file; a copy of the
                    old bytes is kept outside the folder until the new ones are on the disk.
                    Without it such a file is reported and left
  -q, --quiet       no progress, list, notes or summary; errors and losses are still reported
  -h, --help        show this help
  -V, --version     show the version

A file is rewritten through a temporary file that then replaces it at once, with its owner,
group, permission bits and extended attributes; a file whose bytes would not change is not
written, and one that changes while it is converted is left as it is. A walk does not follow
symbolic links (their targets inside the tree are reached directly; those outside are noted),
and skips files with a NUL byte in their first 8 KB as binary.

Losses are reported per file with line numbers: bytes that stand for no character, which
--to utf8 drops, and non-ASCII bytes that are no character of the script row, which --to ansi
keeps (or folds as they stand) and which do not read back. Lines of valid UTF-8 that --to utf8
takes as the ANSI form all the same (their bytes read as either) are named in a note.

Exit status:
  0  every file converted, or nothing to do
  1  --check: some file would change
  2  a usage error, or a file that could not be read or written (the others are converted)
  3  --strict: some file would lose bytes and was left untouched
When several apply, 2 wins over 3, and 3 over 1.
)";
}

std::string VersionText() {
    return "orvelin-conv (Orvelin) " ORVELIN_VERSION "\n";
}

} // namespace orvelin::conv
