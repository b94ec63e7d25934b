/*
 * Turns the command line into a TOptions and supplies the help, version and script texts.
 * ParseOptions lets getopt_long pick the options out one by one, then checks how they combine once
 * all are known, since they may come in any order. It prints nothing: the result is its return
 * value, the filled options and, on failure, an error text. The parser, ScriptName and ScriptsText
 * share one array of script names whose index is the row number. Parsing resets and reads getopt's
 * global variables, so it must not run in two threads at once.
 */
#include "cli/Options.h"

#include "cli/FileTree.h"
#include "cli/Quote.h"
#include "cli/Utf8Path.h"
#include "codec/ScriptCodec.h"

#include <array>
#include <filesystem>
#include <getopt.h>
#include <string_view>

#ifndef ORVELIN_VERSION
// Stands in when the build defines no version. Any definition has to be a quoted string literal,
// because VersionText joins it to its neighbours at compile time.
#define ORVELIN_VERSION "unknown"
#endif

namespace orvelin::conv {
namespace {

// In the order of the script table's rows.
// -j takes at most this.
constexpr unsigned kMaxJobs = 256;

// A name's index is the number that goes into TOptions::script, so reordering the names would make
// --script select other rows. The kBlocks array in ScriptsText follows the same order.
constexpr std::array<const char*, 6> kScriptNames = {"thai",    "lao",       "khmer",
                                                     "myanmar", "malayalam", "mongolian"};
// Stops the build when the script table gains or loses a row and the names do not follow. It
// compares the counts only; the order has to be kept by hand.
static_assert(kScriptNames.size() == std::tuple_size_v<decltype(ScriptTable)>);

// Changes A to Z alone, whatever the locale, so the bytes of UTF-8 characters in an extension pass
// through untouched.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

// Fills `out` with lower-case extensions without their dot: ".PHP,inc" gives "php" and "inc". A
// lone '*' succeeds with `out` empty, which TOptions reads as every file. An empty item is
// refused, so "", "php," and "php,,inc" all fail. On failure `out` may already hold the items
// before the bad one, and the defaults are gone.
bool ParseExtensions(std::string_view list, std::vector<std::string>& out) {
    out.clear();
    if (list == "*") return true;
    while (true) {
        // With no comma left this is npos, and substr then takes the whole rest as the last item.
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        // Takes off one dot at most, so "php" and ".php" mean the same, while a lone "." becomes
        // empty and is refused below.
        if (!item.empty() && item.front() == '.') item.remove_prefix(1);
        // '*' stands alone, for every file; within a list it would be taken for a name.
        if (item.empty() || item.find_first_of("/*") != std::string_view::npos) return false;
        out.push_back(Lower(item));
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

} // namespace

// A row outside the array, negative ones included, gives "?", so the result is never null and can
// be printed without a check.
const char* ScriptName(std::int32_t row) {
    return row >= 0 && row < static_cast<std::int32_t>(kScriptNames.size())
               ? kScriptNames[static_cast<std::size_t>(row)]
               : "?";
}

namespace {

// The long options; each short one is its long one's first letter where it has one.
enum TOptionId : int {
    // The ids that are letters equal what getopt_long returns for the short option, so "-h" and
    // "--help" arrive at the same case in ParseOptions.
    kHelp = 'h',
    kVersion = 'V',
    kOutput = 'o',
    kRecursive = 'r',
    kJobs = 'j',
    kQuiet = 'q',
    kListScripts = 'l',
    // Options without a letter are numbered from 1000, above any character code. They cannot
    // collide with a short option, and Typed can tell by the number that there is no letter to
    // show.
    kTo = 1000,
    kScript,
    kEol,
    kExt,
    kCheck,
    kStrict,
    kRepair,
    kOverwrite,
    kRestore,
    kForget,
};

// The leading ':' makes getopt_long return ':' for a missing value instead of '?', which lets
// ParseOptions word the two errors differently. A ':' after a letter, here o and j, means that the
// option takes a value.
constexpr char kShortOptions[] = ":hVo:rj:ql";

// The null third field makes getopt_long return the fourth, the id, rather than store it
// somewhere. The row of zeros ends the table and must stay last.
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"restore", required_argument, nullptr, kRestore},
    {"forget", required_argument, nullptr, kForget},
    {"version", no_argument, nullptr, kVersion},
    {"list-scripts", no_argument, nullptr, kListScripts},
    {"to", required_argument, nullptr, kTo},
    {"script", required_argument, nullptr, kScript},
    {"eol", required_argument, nullptr, kEol},
    {"ext", required_argument, nullptr, kExt},
    {"output", required_argument, nullptr, kOutput},
    {"recursive", no_argument, nullptr, kRecursive},
    {"check", no_argument, nullptr, kCheck},
    {"strict", no_argument, nullptr, kStrict},
    {"repair", no_argument, nullptr, kRepair},
    {"overwrite", no_argument, nullptr, kOverwrite},
    {"jobs", required_argument, nullptr, kJobs},
    {"quiet", no_argument, nullptr, kQuiet},
    {nullptr, 0, nullptr, 0},
};

// The option as the user wrote it: "-j" (also out of "-rj4"), or "--jobs" (also out of
// "--jobs=5" or an abbreviation).
std::string Typed(const char* word, int shortName) {
    if (word == nullptr) return {};
    const std::string_view w = word;
    // Cuts "--jobs=5" to "--jobs". Without an '=' find gives npos, and the word is kept whole.
    if (w.starts_with("--")) return std::string(w.substr(0, w.find('=')));
    // Inside a bundle only the letter concerned is named: "-rj4" with 'j' gives "-j". Zero and the
    // ids from 1000 up have no letter, so the word itself is returned.
    return shortName > 0 && shortName < 128 ? std::string("-") + static_cast<char>(shortName)
                                            : std::string(w);
}

// -o names a folder, and is easily taken for the output file. A name that is a file, or that
// is named like one while a single FILE is given, is taken for that mistake and refused before
// anything is made; the message says how one file is converted into another. Returns why, or
// nothing.
std::string OutputLooksLikeAFile(const TOptions& options) {
    namespace fs = std::filesystem;
    const std::string& out = options.outputDir;
    // The overloads that take an error_code return instead of throwing. A path that does not exist
    // is then simply neither a file nor a directory, so its value is not looked at.
    std::error_code ec;
    const fs::file_status status = fs::status(PathOf(out), ec);
    // Anything but a directory counts as one file here, even a FILE that does not exist.
    const bool oneFile =
        options.paths.size() == 1 && !fs::is_directory(PathOf(options.paths[0]), ec);
    std::string why;
    // An existing regular file is refused whatever the inputs are. The check by name needs a
    // single FILE and an extension from the list: with "-o out.php in.php" and no folder out.php,
    // the run is refused. "--ext '*'" empties the list and so turns the check by name off. A
    // folder that exists passes under any name.
    if (fs::is_regular_file(status))
        why = Quote(out) + " is a file";
    else if (oneFile && !fs::is_directory(status) && !options.extensions.empty() &&
             HasExtension(PathOf(out).filename().string(), options.extensions))
        why = Quote(out) + " is named like a file (" + Quote(out + "/") + " for a folder)";
    if (why.empty()) return {};
    std::string error = "-o takes a folder to write the converted files under, and " + why;
    // With several inputs, or a folder, there is no single redirection to suggest, so the message
    // ends here.
    if (!oneFile) return error;
    const std::string& in = options.paths[0];
    // The redirection that the hint shows would empty the input before it is read.
    if (fs::equivalent(PathOf(in), PathOf(out), ec))
        return error + "; without -o, " + Quote(in) + " is converted in place";
    return error +
           "; for one converted file, use standard input and output: orvelin-conv "
           "[OPTION]... < " +
           Quote(in) + " > " + Quote(out);
}

} // namespace

// Returns at the first help, version, list or faulty option, without reading further: "--help
// --bogus" shows the help, "--bogus --help" is an error. A repeated option overrides the earlier
// one, except --restore and --forget, which may be given once between them. After TParse::Error
// `options` may be partly filled and should not be used.
TParse ParseOptions(int argc, const char* const* argv, TOptions& options, std::string& error) {
    // getopt_long reorders the words it is given, not the strings: a copy of the array.
    std::vector<char*> words;
    words.reserve(static_cast<std::size_t>(argc) + 1);
    // The cast is there because getopt_long wants pointers to non-const char; it moves the
    // pointers about but does not write to the text.
    for (int i = 0; i < argc; ++i) words.push_back(const_cast<char*>(argv[i]));
    // Ends the array with a null as argv itself ends, so that words[argc] can be read once optind
    // has reached argc.
    words.push_back(nullptr);
    optind = 0; // from the start, with GNU's state reset
    opterr = 0; // the messages are ours
    for (;;) {
        // Zero before the first call, because of the reset above; getopt_long then sets optind
        // itself. Hence the test for `before > 0` further down.
        const int before = optind;
        const int id = ::getopt_long(argc, words.data(), kShortOptions, kLongOptions, nullptr);
        if (id == -1) break;
        // The word that held the option: the one before optind, or the same one while a
        // bundle of short options is read.
        const char* word = words[static_cast<std::size_t>(optind > before ? optind - 1 : before)];
        if (word == nullptr && before > 0) word = words[static_cast<std::size_t>(before)];
        // optarg is null for an option without a value, and a string_view must not be built from a
        // null pointer.
        const std::string_view v = optarg != nullptr ? optarg : "";
        switch (id) {
        case ':': {
            // A value given to an option that takes none: glibc says '?', mingw's getopt ':'.
            const char* typed = words[static_cast<std::size_t>(optind - 1)];
            const std::string_view w = typed != nullptr ? typed : "";
            // An '=' in a long option shows that a value was given, so the complaint must be that
            // none is allowed: "--check=yes" takes no value, while "--jobs" as the last word needs
            // one. In the second case optopt holds the option's id, from which Typed finds the
            // letter of a short option.
            if (w.starts_with("--") && w.find('=') != std::string_view::npos)
                error = "option " + Typed(typed, 0) + " takes no value";
            else
                error = "option " + Typed(typed, optopt) + " needs a value";
            return TParse::Error;
        }
        case '?': {
            const std::string w = words[static_cast<std::size_t>(optind - 1)];
            // For a long option, optopt is the option's id when it is known but was given a value
            // it does not take, and 0 when the name is unknown or ambiguous. That separates
            // "--check=yes" from "--bogus=1", although both contain an '='.
            if (w.starts_with("--") && w.find('=') != std::string::npos && optopt != 0)
                error = "option " + Typed(w.c_str(), 0) + " takes no value";
            else if (!w.starts_with("--") && optopt != 0)
                error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
            else
                error = "unknown or ambiguous option '" + w + "'";
            return TParse::Error;
        }
        case kHelp:
            return TParse::Help;
        case kVersion:
            return TParse::Version;
        case kListScripts:
            return TParse::ListScripts;
        case kTo:
            if (v == "utf8")
                options.target = TTextTarget::Utf8;
            else if (v == "ansi")
                options.target = TTextTarget::Ansi;
            else {
                error = "--to takes utf8 or ansi, not '" + std::string(v) + "'";
                return TParse::Error;
            }
            break;
        case kScript:
            // Set to -1 so that a name without a match shows after the loop; it also discards the
            // row of an earlier --script. The comparison is exact, so "Thai" is refused.
            options.script = -1;
            for (std::size_t row = 0; row < kScriptNames.size(); ++row)
                if (v == kScriptNames[row]) options.script = static_cast<std::int32_t>(row);
            if (options.script < 0) {
                // The names are spelled out in the message and have to be kept in step with
                // kScriptNames.
                error = "--script takes thai, lao, khmer, myanmar, malayalam or mongolian, not '" +
                        std::string(v) + "'";
                return TParse::Error;
            }
            break;
        case kEol:
            if (v == "keep")
                options.eol = TBreakRule::Keep;
            else if (v == "crlf")
                options.eol = TBreakRule::CrLf;
            else if (v == "lf")
                options.eol = TBreakRule::Lf;
            else {
                error = "--eol takes keep, crlf or lf, not '" + std::string(v) + "'";
                return TParse::Error;
            }
            break;
        case kExt:
            if (!ParseExtensions(v, options.extensions)) {
                error = "--ext takes a comma-separated list of extensions, or '*', not '" +
                        std::string(v) + "'";
                return TParse::Error;
            }
            break;
        case kOutput:
            // An empty outputDir means that files are rewritten in place. Accepting "--output="
            // would therefore convert the originals of a user who asked for a separate folder.
            if (v.empty()) {
                error = "option " + Typed(word, id) + " needs a directory";
                return TParse::Error;
            }
            options.outputDir = v;
            break;
        case kRecursive:
            options.recursive = true;
            break;
        case kCheck:
            options.check = true;
            break;
        case kStrict:
            options.strict = true;
            break;
        case kRepair:
            options.repair = true;
            break;
        case kOverwrite:
            options.overwrite = true;
            break;
        case kJobs: {
            unsigned n = 0;
            // Four characters at most keep n at 9999 or below, so the sum cannot overflow before
            // its range is checked.
            bool number = !v.empty() && v.size() <= 4;
            for (const char ch : v) {
                // Once a character is no digit, `number` stays false and n stops growing: "12x"
                // leaves n at 12 but is refused all the same. A sign or a space is refused in the
                // same way.
                number = number && ch >= '0' && ch <= '9';
                if (number) n = n * 10 + static_cast<unsigned>(ch - '0');
            }
            // Zero is refused because TOptions uses it for one job per core, which is what leaving
            // the option out gives. "256" passes and "257" does not.
            if (!number || n < 1 || n > kMaxJobs) {
                error = "option " + Typed(word, id) + " takes a number from 1 to " +
                        std::to_string(kMaxJobs) + ", not '" + std::string(v) + "'";
                return TParse::Error;
            }
            options.jobs = n;
            break;
        }
        case kQuiet:
            options.quiet = true;
            break;
        case kRestore:
        case kForget:
            // A filled `copy` shows that one of the two options was already seen, so a second one
            // is refused in any mix. An empty name is refused too, since it would look like no
            // copy at all.
            if (!options.copy.empty() || v.empty()) {
                error = "--restore and --forget take one copy, once";
                return TParse::Error;
            }
            options.copy = v;
            options.copyAction = id == kRestore ? TCopyAction::Restore : TCopyAction::Forget;
            break;
        default:
            error = "unknown option";
            return TParse::Error;
        }
    }
    // By default getopt_long has moved the words that are no options to the end, in their own
    // order, so what is left from optind on are the FILEs. A lone "-" counts as one of them, and
    // so does everything after "--".
    for (int i = optind; i < argc; ++i)
        options.paths.emplace_back(words[static_cast<std::size_t>(i)]);

    // A kept copy is put back into the file it names, or into the one FILE given; nothing else
    // goes with it.
    if (options.copyAction != TCopyAction::None) {
        // "--restore COPY a.php" passes with its one FILE, a second FILE is refused, and --forget
        // allows none.
        const std::size_t most = options.copyAction == TCopyAction::Restore ? 1 : 0;
        if (options.paths.size() > most || options.recursive || options.check ||
            !options.outputDir.empty()) {
            error = options.copyAction == TCopyAction::Restore
                        ? "--restore COPY takes at most one FILE to put the old bytes into, and "
                          "no other work"
                        : "--forget COPY takes no FILE and no other work";
            return TParse::Error;
        }
        return TParse::Run;
    }
    // Without a FILE the run would read standard input, which a walk has no use for.
    if (options.recursive && options.paths.empty()) {
        error = "-r needs a folder (. for this one)";
        return TParse::Error;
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
        // Output under -o takes its name from the input, which standard input does not have. One
        // "-" anywhere in the list refuses the whole run, even next to real files.
        for (const std::string& p : options.paths) {
            if (p == "-") {
                error = "standard input goes to standard output, not under -o";
                return TParse::Error;
            }
        }
        // The one check that looks at the disk comes last, after those that need the words alone.
        // It returns an empty string when nothing is wrong, so `error` is empty on the way to
        // TParse::Run.
        error = OutputLooksLikeAFile(options);
        if (!error.empty()) return TParse::Error;
    }
    return TParse::Run;
}

// The exit status of a run that was asked to stop, as the platform asks (cli/Signals.h).
#ifdef _WIN32
constexpr const char* kStoppedStatus =
    "  128 + the signal's number: 130 stopped by Ctrl+C, 143 by Ctrl+Break, 129 by\n"
    "     the console's closing\n";
#else
// Kept apart from the help text because it differs by platform. It must end in a newline, as
// HelpText puts a further line right after it. SIGINT, number 2, gives 130.
constexpr const char* kStoppedStatus =
    "  128 + the signal's number: stopped by SIGINT, SIGTERM or SIGHUP\n";
#endif

std::string HelpText() {
    // A raw string is printed exactly as it stands, so its lines start at the margin and must not
    // be indented with the code. Defaults and limits named in it, such as the extensions and the
    // 16 jobs, are plain text and have to be changed along with the code that sets them.
    return R"(Usage: orvelin-conv [OPTION]... [FILE|DIR]...
Converts PHP files between UTF-8 and the ANSI form (under the Thai row TIS-620
as Thai Windows writes it, code page 874) line by line, by the rules of the
editor's Open and "Save Type ANSI". Without FILE, or with FILE '-', it converts
standard input to standard output.

      --to utf8        every line as Open takes it: in a file of valid UTF-8
                       throughout, every line stays as it is; in any other
                       file, a line with UTF-8 Thai, or valid UTF-8 the ANSI
                       form cannot carry, stays, and every other line is
                       encoded from the ANSI form (default)
      --to ansi        what "Save Type ANSI" writes once Open has taken the
                       file: the lines Open takes as the ANSI form stay as
                       they are, the others are folded
      --script NAME    the script row (see --list-scripts; default: thai)
  -l, --list-scripts   list the script rows and exit
      --eol keep       each line keeps its break, CR LF, LF or CR (default)
      --eol crlf       every line followed by CR LF, as the editor saves
      --eol lf         every line followed by LF
  -r, --recursive      convert the files under each DIR (. for this folder)
      --ext LIST       the extensions a walk takes, comma-separated, or '*' for
                       every file (default: php,php3,phtml,inc; any case); a
                       FILE named on the command line is always taken
  -o, --output DIR     write the converted files under the folder DIR,
                       mirroring the tree (for one file converted into
                       another: orvelin-conv < IN > OUT)
      --check          write nothing; list the files that would change
      --strict         leave a file as it is when its conversion would drop
                       anything
      --repair         give back the lines of Thai that were encoded twice
                       (UTF-8 read as Windows-874, TIS-620, Windows-1252 or
                       Latin-1 and saved as UTF-8 again, once or more): as
                       UTF-8 Thai, or repaired and then folded with --to ansi
      --overwrite      write in place a file that cannot be replaced through a
                       temporary file (its folder takes no new file, it has
                       other names, or its owner or attributes cannot be given
                       to a new file), keeping a synced copy of its old bytes
                       until the new ones are on the disk; without it such a
                       file is reported and left
      --restore COPY [FILE]
                       put the old bytes a cut-short overwrite kept in COPY
                       back into the file it names (or into FILE), on your
                       word, and drop COPY
      --forget COPY    drop such a copy
  -j, --jobs N         work on N files at once (default: one per core, at most
                       16); the output is the same whatever N
  -q, --quiet          no progress, list, notes or summary; errors and losses
                       are still reported
  -h, --help           show this help and exit
  -V, --version        show the version and exit

Short options may be bundled (-rq, -j4); long ones may be shortened where that
is unambiguous (--rec).

Every run first looks at the copies a cut-short overwrite left: a copy goes
back into its file by itself only where that file is still as the write left it
(--check only says so); every other copy is named, with its file, until
--restore or --forget is given for it.

A file is rewritten through a temporary file that then replaces it at once,
with its owner, group, permission bits and extended attributes; a file whose
bytes would not change is not written, and one that changes while it is
converted is left as it is. A walk does not follow symbolic links out of the
tree and skips files with a NUL byte in their first 8 KB as binary.

Files and standard input stream through in pieces of a megabyte cut at line
breaks: memory holds a few pieces plus the longest line and its converted form
(standard input under --strict holds its whole output). A line that reads as
UTF-8 and as the ANSI form alike (an umlaut, a pound sign, no Thai) is taken
as the file says: as UTF-8 in a file of valid UTF-8 throughout, as the ANSI
form in any other. A file is read ahead to tell; standard input is held back
from such a line until a line that is no UTF-8 comes or the input ends, 16 MB
at most: past that, the input is taken as UTF-8, as it was so far.

What a conversion drops is named per file with its line numbers: bytes that
stand for no character (such as 0x81), which --to utf8 leaves out, and
characters the ANSI form has no byte for (such as U+00E9), which --to ansi
leaves out. Lines of valid UTF-8 taken as the ANSI form are named in a note.

Lines that look double-encoded are named in a note; --repair gives them back,
each only where undoing the wrong reading gives well-formed UTF-8 with Thai
that breaks into dictionary words clearly better than the line as it stands
(real Thai is never touched). A line that lost bytes on the way (U+FFFD, or
dropped) is named and left as it is.

Exit status:
  0  every file converted, or nothing to do
  1  --check: some file would change
  2  a usage error, or a file that could not be read or written, or was left
  3  --strict: some file would drop something and was left untouched
)" + std::string(kStoppedStatus) +
           R"(When several apply, 2 wins over 3, and 3 over 1.
)";
}

std::string VersionText() {
    return "orvelin-conv (Orvelin) " ORVELIN_VERSION "\n"
           "Copyright (C) 2026 the Orvelin developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string ScriptsText() {
    // The row's name, the first code point of its block and its ANSI form's name.
    static constexpr const char* kBlocks[] = {"U+0E00  Thai (TIS-620)", "U+0E80  Lao",
                                              "U+1780  Khmer",          "U+1000  Myanmar",
                                              "U+0D00  Malayalam",      "U+1800  Mongolian"};
    std::string text;
    for (std::size_t row = 0; row < kScriptNames.size(); ++row) {
        std::string name = kScriptNames[row];
        // Pads the name to a column of 11. The longest names, "malayalam" and "mongolian", have 9
        // letters, which leaves two spaces; a name of more than 11 would be cut.
        name.resize(11, ' ');
        text += name + kBlocks[row] + "\n";
    }
    return text;
}

} // namespace orvelin::conv
