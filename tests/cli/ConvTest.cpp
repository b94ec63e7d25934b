// orvelin-conv end to end: the real program on temporary trees and on standard input.
#include "cli/ConvRunner.h"
#include "cli/FileFacts.h"
#include "cli/Utf8Path.h"
#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/LineList.h"
#include "document/TempDir.h"
#include "support/Bytes.h"
#include "support/Corpus.h"
#include "support/LineRuleTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::ReadFileBytes;
using test::RunConv;
using test::WriteBytes;

struct TFileState {
    std::string bytes;
    std::uint64_t inode = 0;
    long long mtimeNs = 0;
    unsigned mode = 0;
    bool operator==(const TFileState&) const = default;
};

TFileState State(const fs::path& p) {
    const TFileStatus st = test::StatusOf(p);
    if (st.identity == 0) return {};
    return {ReadFileBytes(p), st.identity, test::Nanoseconds(st.modified), st.mode};
}

class ConvTest : public ::testing::Test {
protected:
    test::TTempDir dir;

    // Runs in the temporary folder, so that paths print as given.
    test::TConvResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        return RunConv(args, input, dir.Path());
    }
    // `name` is UTF-8 on Windows, as the program reads its arguments.
    fs::path At(const std::string& name) const { return dir.Path() / conv::PathOf(name); }
    void Write(const std::string& name, const std::string& bytes) {
        fs::create_directories(At(name).parent_path());
        WriteBytes(At(name), bytes);
    }
    std::string Read(const std::string& name) { return ReadFileBytes(At(name)); }
};

const std::string kTisKoKai = "\xA1", kKoKai = "\xE0\xB8\x81";

std::vector<std::string> LinesOf(const std::string& data) {
    std::vector<std::string> lines;
    ForEachLine(data, [&](std::string_view l, TLineBreak) { lines.emplace_back(l); });
    return lines;
}

// What the converter writes for a line that Open shows as `shown`: where Open took the line
// as the ANSI form, its bytes without a character are left out rather than kept as bytes.
std::string Converted(std::string_view read, std::string_view shown) {
    if (read == shown) return std::string(read);
    std::string characters;
    for (const char ch : read)
        if (static_cast<unsigned char>(ch) < 0x80 ||
            AnsiByteHasCharacter(0, static_cast<unsigned char>(ch)))
            characters += ch;
    return ScriptAnsiToUtf8(characters);
}

// The table of the editor's Open, one line per case: what the line reads, what Open shows.
TEST_F(ConvTest, ToUtf8TakesEveryLineAsOpenDoes) {
    const auto& cases = test::kOpenCases;
    // The whole table as one file through the filter, then each line alone.
    std::string in, want;
    for (const auto& c : cases) {
        in += Bytes(c.read) + "\r\n";
        want += Converted(Bytes(c.read), Bytes(c.shown)) + "\r\n";
    }
    ASSERT_FALSE(ValidUtf8(in));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-"}, {"--to", "utf8", "--script", "thai"}}) {
        const test::TConvResult r = Run(args, in);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Hex(r.out), Hex(want));
        EXPECT_EQ(r.err, "orvelin-conv: -: valid UTF-8 taken as TIS-620, on 3 lines: 4, 7, 13\n"
                         "orvelin-conv: -: drops 6 bytes that stand for no character, on 3 "
                         "lines: 0x81 on line 16, 0x81 0xFC 0xDB on line 20, 0xDB 0x81 on line "
                         "21\n");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        const test::TConvResult r = Run({}, Bytes(c.read));
        // No break in, no break out; a file of one line of UTF-8 is UTF-8 throughout.
        const std::string shown = Bytes(c.alone != nullptr ? c.alone : c.shown);
        EXPECT_EQ(Hex(r.out), Hex(Converted(Bytes(c.read), shown)));
    }
}

// Double-encoded Thai through the real program: named without --repair, listed by --check
// --repair, given back by --repair with its lines named and counted; real Thai stays.
TEST_F(ConvTest, RepairGivesBackDoubleEncodedLines) {
    const std::string hello = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0"
                              "\xB8\xB5"; // สวัสดี
    std::string latin1;                   // as it reads when taken for Latin-1
    for (const char c : hello) {
        const auto b = static_cast<unsigned char>(c);
        latin1 += static_cast<char>(0xC0 | (b >> 6));
        latin1 += static_cast<char>(0x80 | (b & 0x3F));
    }
    const std::string she = "// \xE0\xB9\x80\xE0\xB8\x98\xE0\xB8\xAD\n"; // เธอ, she
    const std::string file = "<?php\n" + she + "echo '" + latin1 + "';\n";
    Write("a.php", file);

    test::TConvResult r = Run({"a.php"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "orvelin-conv: a.php: 1 line looks double-encoded; --repair gives them "
                     "back: 3\n"
                     "orvelin-conv: 1 file: 0 converted, 1 unchanged; 1 double-encoded line that "
                     "--repair gives back\n");
    EXPECT_EQ(Read("a.php"), file);

    r = Run({"--check", "--repair", "a.php"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a.php: would change: 1 line converted, 0 bytes dropped\n");
    EXPECT_EQ(Read("a.php"), file);

    r = Run({"--repair", "a.php"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read("a.php"), "<?php\n" + she + "echo '" + hello + "';\n");
    EXPECT_EQ(r.err, "orvelin-conv: a.php: gives back 1 double-encoded line: 3\n"
                     "orvelin-conv: 1 file: 1 converted, 0 unchanged; 1 double-encoded line given "
                     "back\n");
    // Given back, it is Thai as any other: nothing more to do.
    r = Run({"--repair", "a.php"});
    EXPECT_EQ(r.err, "orvelin-conv: 1 file: 0 converted, 1 unchanged\n");
}

// The table of "Save Type ANSI": an editor line and the bytes the save writes for it. A file of
// UTF-8 throughout is in the editor as it is read, so its lines are written as the save writes
// them; so is each line alone (Open keeps it as read, or takes it as the ANSI form when the
// save of what it makes gives its bytes back).
TEST_F(ConvTest, ToAnsiWithCrLfWritesWhatTheAnsiSaveWrites) {
    const auto& cases = test::kSaveCases;
    std::string in, want;
    for (const auto& c : cases) {
        if (!ValidUtf8(Bytes(c.line))) continue;
        in += Bytes(c.line) + "\n";
        want += Bytes(c.ansi) + "\r\n";
    }
    const test::TConvResult r = Run({"--to", "ansi", "--eol", "crlf"}, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Hex(r.out), Hex(want));
    EXPECT_EQ(r.err, "orvelin-conv: -: drops 4 characters that the ANSI form has no byte for, on "
                     "3 lines: U+00E9 on line 3, U+FEFF on line 6, U+4E2D U+1F600 on line 9\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const test::TConvResult one = Run({"--to=ansi", "--eol=crlf"}, Bytes(c.line) + "\n");
        EXPECT_EQ(Hex(one.out), Hex(Bytes(c.ansi) + "\r\n"));
    }
    // Under another row its own block folds, and Thai has no byte in it: left out and named.
    const test::TConvResult lao =
        Run({"--to", "ansi", "--script", "lao"}, "\xE0\xBA\x81 " + kKoKai);
    EXPECT_EQ(Hex(lao.out), "A1 20");
    EXPECT_EQ(lao.err, "orvelin-conv: -: drops 1 character that the ANSI form has no byte for, on "
                       "1 line: U+0E01 on line 1\n");
}

// A file in the ANSI form is what Open and "Save Type ANSI" give back: nothing is written and
// nothing reported, Thai Windows' punctuation and a line that is valid UTF-8 by chance among
// them. In a mixed file the TIS-620 lines stay byte for byte and only the UTF-8 ones fold.
TEST_F(ConvTest, ToAnsiLeavesLinesInTheAnsiFormAsTheyAre) {
    const std::string windows = "<?php // \xA1\xD2\xC3 \x93\xCA\xC7\xD1\x94\x85 \x96 \x80\r\n"
                                "$a = '(\xE0\xCD\xE0\xB8\xB9\xB9\xCA\xEC)';\r\n";
    Write("windows.php", windows);
    TFileState before = State(dir / "windows.php");
    test::TConvResult r = Run({"--to", "ansi", "--strict", "windows.php"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orvelin-conv: 1 file: 0 converted, 1 unchanged\n");
    EXPECT_EQ(State(dir / "windows.php"), before);

    const std::string tis = windows + "$n = 'M\xC3\xB6ller';\r\n";
    Write("tis.php", tis);
    before = State(dir / "tis.php");
    r = Run({"--to", "ansi", "--strict", "tis.php"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orvelin-conv: tis.php: valid UTF-8 taken as TIS-620, on 1 line: 3\n"
                     "orvelin-conv: 1 file: 0 converted, 1 unchanged; 1 line of valid UTF-8 taken "
                     "as TIS-620\n");
    EXPECT_EQ(State(dir / "tis.php"), before);

    Write("mixed.php", tis + "$u = '" + kKoKai + " \xE2\x80\x9C\xC3\xA9\xE2\x80\x9D';\r\n");
    r = Run({"--to", "ansi", "mixed.php"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Hex(Read("mixed.php")), Hex(tis + "$u = '" + kTisKoKai + " \x93\x94';\r\n"));
    EXPECT_EQ(r.out, "mixed.php: converted: 1 line converted, 1 character dropped\n");
    EXPECT_NE(r.err.find("orvelin-conv: mixed.php: drops 1 character that the ANSI form has no "
                         "byte for, on 1 line: U+00E9 on line 4\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ConvTest, LineBreaks) {
    // A mix of breaks, an empty line ended by CR, and a last line without a break.
    const std::string tis = "a\r\n" + kTisKoKai + "\n\r" + kKoKai + "\r\n\nz";
    const std::string utf = "a\r\n" + kKoKai + "\n\r" + kKoKai + "\r\n\nz";
    const struct {
        const char* to;
        const char* eol;
        std::string in, out;
    } cases[] = {
        {"utf8", "keep", tis, utf},
        {"utf8", "crlf", tis, "a\r\n" + kKoKai + "\r\n\r\n" + kKoKai + "\r\n\r\nz\r\n"},
        {"utf8", "lf", tis, "a\n" + kKoKai + "\n\n" + kKoKai + "\n\nz\n"},
        {"ansi", "keep", utf, "a\r\n" + kTisKoKai + "\n\r" + kTisKoKai + "\r\n\nz"},
        {"ansi", "crlf", utf, "a\r\n" + kTisKoKai + "\r\n\r\n" + kTisKoKai + "\r\n\r\nz\r\n"},
        {"ansi", "lf", utf, "a\n" + kTisKoKai + "\n\n" + kTisKoKai + "\n\nz\n"},
        {"utf8", "keep", "", ""},
        {"utf8", "crlf", "", ""},
        {"utf8", "lf", "\r", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.to) + " " + c.eol + " " + Hex(c.in));
        const test::TConvResult r = Run({"--to", c.to, "--eol", c.eol}, c.in);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Hex(r.out), Hex(c.out));
        // The same through a file rewritten in place.
        Write("f.php", c.in);
        EXPECT_EQ(Run({"--to", c.to, "--eol", c.eol, "f.php"}).status, 0);
        EXPECT_EQ(Hex(Read("f.php")), Hex(c.out));
    }

    // A file that would not change is not written; one whose breaks change is, and says so.
    Write("ascii.php", "<?php\r\necho 1;\nexit;\r");
    const TFileState before = State(dir / "ascii.php");
    test::TConvResult r = Run({"ascii.php"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orvelin-conv: 1 file: 0 converted, 1 unchanged\n");
    EXPECT_EQ(State(dir / "ascii.php"), before);
    r = Run({"--eol", "lf", "ascii.php"});
    EXPECT_EQ(r.out,
              "ascii.php: converted: 0 lines converted, 0 bytes dropped, 2 breaks changed\n");
    EXPECT_EQ(Read("ascii.php"), "<?php\necho 1;\nexit;\n");
}

TEST_F(ConvTest, CheckAndExitStatuses) {
    const std::map<std::string, std::string> files = {
        {"tis.php", "<?php // " + kTisKoKai + "\n"},
        {"utf.php", "<?php // " + kKoKai + "\n"},
        {"lossy.php", "\x81" + kTisKoKai + "\n"},
        {"src/deep/tis.inc", kTisKoKai + "\r\n"},
    };
    const std::string tisListed = "tis.php: would change: 1 line converted, 0 bytes dropped\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--check", "utf.php"}, 0, ""},
        {{"--check", "tis.php", "utf.php"}, 1, tisListed},
        {{"--check", "-r", "src"},
         1,
         "src/deep/tis.inc: would change: 1 line converted, 0 bytes dropped\n"},
        {{"--check", "--quiet", "tis.php"}, 1, ""},
        {{"--check", "lossy.php"},
         1,
         "lossy.php: would change: 1 line converted, 1 byte dropped\n"},
        // 3 wins over 1, 2 over 3.
        {{"--check", "--strict", "tis.php", "lossy.php"}, 3, tisListed},
        {{"--check", "--strict", "tis.php", "lossy.php", "missing.php"}, 2, tisListed},
        {{"--strict", "--check", "lossy.php", "src"}, 2, ""}, // a folder without -r
        // Usage errors.
        {{"--to", "latin1", "tis.php"}, 2, ""},
        {{"--check", "-o", "out", "tis.php"}, 2, ""},

    };
    for (const auto& c : cases) {
        std::string where;
        for (const std::string& a : c.args) where += a + " ";
        SCOPED_TRACE(where);
        std::map<std::string, TFileState> before;
        for (const auto& [name, bytes] : files) {
            Write(name, bytes);
            before[name] = State(dir / name);
        }
        const std::vector<std::string> namesBefore = dir.Names();
        const test::TConvResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        // --check and refused runs write nothing, not even a temporary file.
        for (const auto& [name, bytes] : files) EXPECT_EQ(State(dir / name), before[name]) << name;
        EXPECT_EQ(dir.Names(), namesBefore);
    }
    // Without --check, a conversion is success, and a converted tree checks clean.
    EXPECT_EQ(Run({"tis.php", "utf.php", "-r", "src"}).status, 0);
    EXPECT_EQ(Read("tis.php"), "<?php // " + kKoKai + "\n");
    const test::TConvResult clean = Run({"--check", "tis.php", "utf.php", "-r", "src"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "orvelin-conv: 3 files: 0 would change, 3 unchanged\n");
    EXPECT_EQ(Run({"--strict", "lossy.php"}).status, 3);
}

// A line that reads as UTF-8 and as TIS-620 alike is taken as TIS-620 in a file that is not
// UTF-8 throughout, as Open takes it, and named per file; the run still succeeds, also under
// --strict and --check. In a file of UTF-8 throughout it is UTF-8 like its neighbours.
TEST_F(ConvTest, ValidUtf8TakenAsTis620IsNamedAndCounted) {
    const std::string tisLine = "$t = '" + kTisKoKai + "';\n";
    Write("a.php", "<?php\n$n = 'M\xC3\xB6ller';\n$p = '\xC2\xA3';\n" + tisLine);
    Write("b.php", "$x = 1;\n$y = '\xC2\xA5';\n$e = '\xE2\x82\xAC';\n" + tisLine);
    const std::string utf8 = "<?php\n// Caf\xC3\xA9 M\xC3\xB6ller \xC2\xA3"
                             "5\n$k = '" +
                             kKoKai + "';\n";
    Write("c.php", utf8);
    const std::string notes =
        "orvelin-conv: a.php: valid UTF-8 taken as TIS-620, on 2 lines: 2, 3\n"
        "orvelin-conv: b.php: valid UTF-8 taken as TIS-620, on 1 line: 2\n";
    const test::TConvResult check = Run({"--check", "--strict", "a.php", "b.php", "c.php"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, notes + "orvelin-conv: 3 files: 2 would change, 1 unchanged; 3 lines of "
                                 "valid UTF-8 taken as TIS-620\n");
    const test::TConvResult r = Run({"--strict", "a.php", "b.php", "c.php"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, notes + "orvelin-conv: 3 files: 2 converted, 1 unchanged; 3 lines of valid "
                             "UTF-8 taken as TIS-620\n");
    // The euro sign's line stays as it was; the others are taken as TIS-620.
    EXPECT_EQ(Read("b.php"),
              "$x = 1;\n$y = '\xE0\xB8\xA2\xE0\xB8\x85';\n$e = '\xE2\x82\xAC';\n$t = '" + kKoKai +
                  "';\n");
    EXPECT_EQ(Read("c.php"), utf8);
    EXPECT_EQ(Run({"--quiet", "a.php"}).err, "");
}

// A file that cannot be replaced through a temporary file beside it is left, with the reason,
// unless --overwrite writes it in place, which keeps its inode and so every name and owner.
TEST_F(ConvTest, FilesThatMustBeOverwrittenInPlaceAreLeftUnlessAsked) {
    Write("linked.php", kTisKoKai + "\n");
    fs::create_hard_link(dir / "linked.php", dir / "other-name.php");
    const std::uint64_t inode = State(dir / "linked.php").inode;
    test::TConvResult r = Run({"linked.php"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelin-conv: linked.php: has other names (hard links): not converted "
                     "(--overwrite writes it in place, for every name)\n"
                     "orvelin-conv: 1 file: 0 converted, 0 unchanged, 1 failed\n");
    EXPECT_EQ(Read("other-name.php"), kTisKoKai + "\n");
    r = Run({"--overwrite", "linked.php"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("other-name.php"), kKoKai + "\n");
    EXPECT_EQ(State(dir / "linked.php").inode, inode);
    // And found by a walk.
    fs::create_directory(dir / "links");
    Write("links/one.php", kTisKoKai + "\n");
    fs::create_hard_link(dir / "links/one.php", dir / "links/two.txt");
    EXPECT_EQ(Run({"-r", "links"}).status, 2);
    EXPECT_EQ(Read("links/two.txt"), kTisKoKai + "\n");
    r = Run({"--overwrite", "-r", "links"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("links/two.txt"), kKoKai + "\n");

    // A user's file in a folder of root's that takes no new file from that user.
    if (!test::RunsAsRoot()) return;
    fs::create_directory(dir / "locked");
    Write("locked/mine.php", kTisKoKai + "\n");
    ASSERT_TRUE(test::SetOwner(dir / "locked/mine.php", 1234, 1234));
    test::SetMode(dir.Path(), 0755);
    const auto asUser = [&](const std::vector<std::string>& args) {
        return RunConv(args, "", dir.Path(), 1234);
    };
    r = asUser({"locked/mine.php"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelin-conv: locked/mine.php: folder not writable: not converted "
                     "(--overwrite writes it in place)\n"
                     "orvelin-conv: 1 file: 0 converted, 0 unchanged, 1 failed\n");
    EXPECT_EQ(Read("locked/mine.php"), kTisKoKai + "\n");
    const std::uint64_t mine = State(dir / "locked/mine.php").inode;
    r = asUser({"--overwrite", "locked/mine.php"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("locked/mine.php"), kKoKai + "\n");
    EXPECT_EQ(State(dir / "locked/mine.php").inode, mine);
    // The same found by a walk, which writes within the folder it found the file in.
    Write("locked/walked.php", kTisKoKai + "\n");
    ASSERT_TRUE(test::SetOwner(dir / "locked/walked.php", 1234, 1234));
    r = asUser({"-r", "locked"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Read("locked/walked.php"), kTisKoKai + "\n");
    r = asUser({"--overwrite", "-r", "locked"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("locked/walked.php"), kKoKai + "\n");
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"linked.php", "links", "locked", "other-name.php"}));
}

// The command line is read by getopt_long: bundled short options, values attached or not,
// long options shortened where that is unambiguous, '--' before paths that look like options.
TEST_F(ConvTest, OptionsAreReadAsTheCLibraryReadsThem) {
    Write("src/a.php", kTisKoKai + "\n");
    Write("-dash.php", kTisKoKai + "\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err; // "" for the run's own summary, which is not compared
    } cases[] = {
        {{"--check", "-rq", "src"}, 1, ""},
        {{"--check", "-rqj4", "src"}, 1, ""},
        {{"--check", "-j4", "-r", "src"}, 1, ""},
        {{"--chec", "--rec", "--scr=thai", "-q", "src"}, 1, ""},
        {{"--check", "-q", "--", "-dash.php"}, 1, ""},
        {{"--check", "--s", "src"},
         2,
         "orvelin-conv: unknown or ambiguous option '--s'\nTry 'orvelin-conv --help'.\n"},
        {{"--check=yes", "src"},
         2,
         "orvelin-conv: option --check takes no value\nTry 'orvelin-conv --help'.\n"},
        {{"-x", "src"}, 2, "orvelin-conv: unknown option '-x'\nTry 'orvelin-conv --help'.\n"},
        {{"src", "--jobs"},
         2,
         "orvelin-conv: option --jobs needs a value\nTry 'orvelin-conv --help'.\n"},
        {{"-rj0", "src"},
         2,
         "orvelin-conv: option -j takes a number from 1 to 256, not '0'\nTry 'orvelin-conv "
         "--help'.\n"},
    };
    for (const auto& c : cases) {
        std::string where;
        for (const std::string& a : c.args) where += a + " ";
        SCOPED_TRACE(where);
        const test::TConvResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
    }
    EXPECT_EQ(Read("src/a.php"), kTisKoKai + "\n"); // all of them checked, none converted

    test::TConvResult r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("orvelin-conv (Orvelin) " ORVELIN_VERSION "\nCopyright (C) "));
    EXPECT_NE(r.out.find("GPLv3+"), std::string::npos);
    r = Run({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("thai       U+0E00  Thai (TIS-620)\nlao "));
    r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    std::size_t widest = 0;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        widest = std::max(widest, end - at);
        at = end + 1;
    }
    EXPECT_LE(widest, 80u);
}

TEST_F(ConvTest, StrictLeavesALossyFileByteForByte) {
    std::string lossy;
    for (int i = 0; i < 12; ++i) lossy += "$a = '" + kTisKoKai + "\x81';\r\n";
    Write("lossy.php", lossy);
    Write("fine.php", kTisKoKai + "\n");
    test::SetMode(dir / "lossy.php", 0640);
    const TFileState before = State(dir / "lossy.php");

    test::TConvResult r = Run({"--strict", "lossy.php", "fine.php"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(State(dir / "lossy.php"), before);
    EXPECT_EQ(Read("fine.php"), kKoKai + "\n"); // the other file is converted
    EXPECT_EQ(r.out, "fine.php: converted: 1 line converted, 0 bytes dropped\n");
    EXPECT_EQ(r.err, "orvelin-conv: lossy.php: left untouched (--strict): drops 12 bytes that "
                     "stand for no character, on 12 lines: 0x81 on line 1, 0x81 on line 2, 0x81 "
                     "on line 3, 0x81 on line 4, 0x81 on line 5, 0x81 on line 6, 0x81 on line 7, "
                     "0x81 on line 8, 0x81 on line 9, 0x81 on line 10 and 2 more\n"
                     "orvelin-conv: 2 files: 1 converted, 0 unchanged, 1 refused\n");

    // Without --strict the same loss is reported and the file converted, its mode kept.
    r = Run({"lossy.php"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("lossy.php: drops 12 bytes that stand for no character, on 12 lines"),
              std::string::npos)
        << r.err;
    std::string want;
    for (int i = 0; i < 12; ++i) want += "$a = '" + kKoKai + "';\r\n";
    EXPECT_EQ(Read("lossy.php"), want);
    EXPECT_EQ(State(dir / "lossy.php").mode, test::ModeAsKept(0640));
}

TEST_F(ConvTest, DirectoryWalk) {
    ORVELIN_POSIX_ONLY("the walk's cases are symbolic links in and out of the tree");
    const std::string tis = "<?php // " + kTisKoKai + "\n";
    for (const char* name :
         {"src/a.php", "src/E.PHP", "src/c.phtml", "src/d.php3", "src/sub/deep/b.inc",
          "src/dir.php/f.php", "src/notes.txt", "outside/o.php", "outside/tree/t.php"})
        Write(name, tis);
    Write("src/bin.php", kTisKoKai + std::string("\0", 1) + "\n");
    fs::create_symlink("../outside/o.php", dir / "src/link-out.php");
    fs::create_symlink("../outside/tree", dir / "src/tree-out");
    fs::create_symlink("a.php", dir / "src/link-in.php");
    fs::create_symlink("missing.php", dir / "src/broken.php");
    const TFileState bin = State(dir / "src/bin.php");

    test::TConvResult r = Run({"-r", "src"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "src/E.PHP: converted: 1 line converted, 0 bytes dropped\n"
                     "src/a.php: converted: 1 line converted, 0 bytes dropped\n"
                     "src/c.phtml: converted: 1 line converted, 0 bytes dropped\n"
                     "src/d.php3: converted: 1 line converted, 0 bytes dropped\n"
                     "src/dir.php/f.php: converted: 1 line converted, 0 bytes dropped\n"
                     "src/sub/deep/b.inc: converted: 1 line converted, 0 bytes dropped\n");
    EXPECT_EQ(r.err, "orvelin-conv: src/broken.php: broken symbolic link, skipped\n"
                     "orvelin-conv: src/link-out.php: symbolic link out of the tree, not followed\n"
                     "orvelin-conv: src/tree-out: symbolic link out of the tree, not followed\n"
                     "orvelin-conv: src/bin.php: binary (a NUL byte in the first 8 KB), skipped\n"
                     "orvelin-conv: 7 files: 6 converted, 0 unchanged, 1 skipped\n");
    EXPECT_EQ(Read("outside/o.php"), tis);
    EXPECT_EQ(Read("outside/tree/t.php"), tis);
    EXPECT_EQ(Read("src/notes.txt"), tis);
    EXPECT_EQ(State(dir / "src/bin.php"), bin);
    EXPECT_TRUE(fs::is_symlink(dir / "src/link-in.php"));

    // --ext picks other files; --quiet keeps the list and the notes back.
    r = Run({"-r", "--ext", ".TXT", "--quiet", "src"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Read("src/notes.txt"), "<?php // " + kKoKai + "\n");

    // A file reached twice, by a link inside the tree, twice by name or through a named link,
    // is converted once, and counted once: the second time would find it unchanged.
    const std::string saraENoNu = "\xE0\xB9\x80\xE0\xB8\x99"; // UTF-8 of U+0E40 U+0E19
    const struct {
        std::vector<std::string> args;
        const char* summary; // "" where other files are counted too
    } twice[] = {
        {{"--to", "ansi", "-r", "src"}, ""},
        {{"--to", "ansi", "src/a.php", "src/a.php"}, "1 file: 1 converted, 0 unchanged\n"},
        {{"--to", "ansi", "src/link-in.php", "src/a.php"}, "1 file: 1 converted, 0 unchanged\n"},
    };
    for (const auto& c : twice) {
        SCOPED_TRACE(c.args.back());
        Write("src/a.php", saraENoNu + "\n");
        r = Run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Hex(Read("src/a.php")), "E0 B9 0A");
        std::size_t named = 0;
        for (const std::string& line : LinesOf(r.out))
            named += line.starts_with("src/a.php:") || line.starts_with("src/link-in.php:");
        EXPECT_EQ(named, 1u) << r.out;
        EXPECT_TRUE(r.err.ends_with(c.summary)) << r.err;
    }
}

// A name that holds a newline, an escape sequence or a space is printed the way a shell reads
// it back: it can neither forge a line of the list nor reach the terminal as a command.
TEST_F(ConvTest, NamesArePrintedSoThatTheyCannotForgeLines) {
    const struct {
        const char* name;
        const char* printed;
    } cases[] = {
        {"plain-name_1.php", "plain-name_1.php"},
        {"my file.php", "'my file.php'"},
        {"it's.php", "'it'\\''s.php'"},
        {"a\nb.php: converted: 9 lines", "$'a\\nb.php: converted: 9 lines'"},
        {"\033[31mred.php", "$'\\033[31mred.php'"},
        {"\xE0\xB8\x81.php", "\xE0\xB8\x81.php"}, // a UTF-8 Thai letter is safe to print
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        // Windows file names hold no control characters.
        if (!test::kPosixFiles &&
            std::string_view(c.name).find_first_of("\n\033") != std::string_view::npos)
            continue;
        Write(c.name, kTisKoKai + "\n");
        const test::TConvResult r = Run({c.name});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out,
                  std::string(c.printed) + ": converted: 1 line converted, 0 bytes dropped\n");
        EXPECT_EQ(Read(c.name), kKoKai + "\n");
        fs::remove(At(c.name));
    }
}

TEST_F(ConvTest, ExtensionsLinksAndOptionsSayWhatTheyDo) {
    // Extensions with dots of their own match the end of the name; '*' only stands alone.
    for (const char* name : {"src/a.tpl.php", "src/b.php", "src/c.tar.gz", "src/.gz"})
        Write(name, kTisKoKai + "\n");
    test::TConvResult r = Run({"--check", "-r", "--ext", "tpl.php,TAR.GZ", "src"});
    EXPECT_EQ(r.out, "src/a.tpl.php: would change: 1 line converted, 0 bytes dropped\n"
                     "src/c.tar.gz: would change: 1 line converted, 0 bytes dropped\n");
    r = Run({"--check", "-r", "--ext", "php,*", "src"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--ext takes a comma-separated list of extensions, or '*'"),
              std::string::npos);
    // -o has no folder to write standard input to.
    r = Run({"-o", "out"}, kTisKoKai);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("-o writes files under a folder"), std::string::npos) << r.err;
    ORVELIN_POSIX_ONLY("what follows is of symbolic links, and of root");
    // A link inside the tree is taken by its own name, whatever its target is called, and the
    // target is converted once, through it; the link stays a link.
    fs::create_directory(dir / "pages");
    Write("pages/real.txt", kTisKoKai + "\n");
    fs::create_symlink("real.txt", dir / "pages/page.php");
    fs::create_symlink("real.txt", dir / "pages/again.php");
    r = Run({"-r", "pages"});
    EXPECT_EQ(r.out, "pages/again.php: converted: 1 line converted, 0 bytes dropped\n");
    EXPECT_EQ(Read("pages/real.txt"), kKoKai + "\n");
    EXPECT_TRUE(fs::is_symlink(dir / "pages/page.php"));
    // A loop of links is called one.
    fs::create_directory(dir / "loops");
    fs::create_symlink("y.php", dir / "loops/x.php");
    fs::create_symlink("x.php", dir / "loops/y.php");
    r = Run({"-r", "loops"});
    EXPECT_EQ(r.err, "orvelin-conv: loops/x.php: symbolic link loop, skipped\n"
                     "orvelin-conv: loops/y.php: symbolic link loop, skipped\n"
                     "orvelin-conv: 0 files: 0 converted, 0 unchanged\n");
    // Root writes what its owner made read-only, and says so.
    if (test::RunsAsRoot()) {
        Write("ro.php", kTisKoKai + "\n");
        test::SetMode(dir / "ro.php", 0444);
        r = Run({"ro.php"});
        EXPECT_EQ(r.err, "orvelin-conv: ro.php: read-only (mode 0444), converted all the same as "
                         "root\norvelin-conv: 1 file: 1 converted, 0 unchanged\n");
        EXPECT_EQ(Read("ro.php"), kKoKai + "\n");
    }
}

TEST_F(ConvTest, FailuresAreReportedAndTheOtherFilesConverted) {
    const std::string tis = kTisKoKai + "\n";
    for (const char* name : {"src/a.php", "src/x.php", "src/sub/y.php", "src/z.php"})
        Write(name, tis);
    fs::create_directories(dir / "out/x.php"); // a folder where a file goes
    Write("out/sub", "a file where a folder goes");

    test::TConvResult r = Run({"-r", "-o", "out", "src"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelin-conv: out/sub/y.php: cannot write: Not a directory\n"
                     "orvelin-conv: out/x.php: cannot write: Is a directory\n"
                     "orvelin-conv: 4 files: 2 written, 0 unchanged, 2 failed\n");
    EXPECT_EQ(Read("out/a.php"), kKoKai + "\n");
    EXPECT_EQ(Read("out/z.php"), kKoKai + "\n");
    EXPECT_EQ(Read("out/sub"), "a file where a folder goes");
    EXPECT_EQ(Read("src/x.php"), tis);

    ORVELIN_POSIX_ONLY("what follows needs a FIFO, and a name that is not UTF-8");
    // In place: a FIFO, a missing file, a folder without -r; each is reported with its reason
    // and the files around them are still converted, one with a name that is no UTF-8 (paths
    // are bytes).
    const std::string tisName = "\xBA\xD2\xA7.php";
    Write(tisName, tis);
    ASSERT_TRUE(test::MakeFifo(dir / "fifo.php"));
    r = Run({tisName, "fifo.php", "missing.php", "src", "src/a.php"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelin-conv: src: is a directory (-r converts the files under it)\n"
                     "orvelin-conv: fifo.php: cannot read: not a regular file\n"
                     "orvelin-conv: missing.php: cannot read: No such file or directory\n"
                     "orvelin-conv: 4 files: 2 converted, 0 unchanged, 2 failed\n");
    EXPECT_EQ(Read(tisName), kKoKai + "\n");
    EXPECT_EQ(Read("src/a.php"), kKoKai + "\n");
}

TEST_F(ConvTest, OutputDirectoryMirrorsTheTree) {
    Write("src/a.php", kTisKoKai + "\n");
    Write("src/sub/b.inc", "plain\n");
    test::SetMode(dir / "src/a.php", 0640);
    const TFileState a = State(dir / "src/a.php"), b = State(dir / "src/sub/b.inc");

    for (const std::string out : {"out"}) {
        SCOPED_TRACE(out);
        test::TConvResult r = Run({"-r", "-o", out, "src"});
        EXPECT_EQ(r.status, 0);
        std::string listed =
            "src/a.php: written to " + out + "/a.php: 1 line converted, 0 bytes dropped\n";
        listed +=
            "src/sub/b.inc: written to " + out + "/sub/b.inc: 0 lines converted, 0 bytes dropped\n";
        EXPECT_EQ(r.out, listed);
        EXPECT_EQ(Read(out + "/a.php"), kKoKai + "\n");
        EXPECT_EQ(Read(out + "/sub/b.inc"), "plain\n");
        EXPECT_EQ(State(dir / (out + "/a.php")).mode, test::ModeAsKept(0640));
        EXPECT_EQ(State(dir / "src/a.php"), a);
        EXPECT_EQ(State(dir / "src/sub/b.inc"), b);

        // Again: the same bytes are there, nothing is written.
        const TFileState written = State(dir / (out + "/a.php"));
        r = Run({"-r", "-o", out, "src"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "orvelin-conv: 2 files: 0 written, 2 unchanged\n");
        EXPECT_EQ(State(dir / (out + "/a.php")), written);
    }
    // An output folder inside the walked tree, even one of its own folders, would mix sources
    // and outputs (src/sub's files written over by those of src): refused before anything.
    for (const std::string out : {"src/out", "src/sub", "src"}) {
        SCOPED_TRACE(out);
        const test::TConvResult r = Run({"-r", "-o", out, "src"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err,
                  "orvelin-conv: " + out + ": lies inside src, which is converted: refused\n");
        EXPECT_EQ(State(dir / "src/a.php"), a);
        EXPECT_EQ(State(dir / "src/sub/b.inc"), b);
        EXPECT_FALSE(fs::exists(dir / "src/out"));
    }
    ORVELIN_POSIX_ONLY("what follows starts from a symbolic link in the output folder");
    // Nor is a link in the output folder followed, nor the input written over itself.
    fs::create_directory(dir / "elsewhere");
    fs::create_directory(dir / "linked");
    fs::create_symlink("../elsewhere", dir / "linked/sub");
    test::TConvResult r = Run({"-r", "-o", "linked", "src"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelin-conv: linked/sub/b.inc: cannot write: linked/sub is a symbolic link: "
                     "not written\n"
                     "orvelin-conv: 2 files: 1 written, 0 unchanged, 1 failed\n");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    r = Run({"-o", "src", "src/a.php"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelin-conv: src/a.php: cannot write: it is the input itself: not written\n"
                     "orvelin-conv: 1 file: 0 written, 0 unchanged, 1 failed\n");
    EXPECT_EQ(State(dir / "src/a.php"), a);

    // A named file goes to its name under the folder.
    EXPECT_EQ(Run({"-o", "named", "src/sub/b.inc"}).status, 0);
    EXPECT_EQ(Read("named/b.inc"), "plain\n");
}

// -o names a folder. One that is a file, or that is named like one beside a single FILE, is
// the output file the user meant: refused with the way to get one, before anything is made.
// A folder of any name, a new name without a listed extension and several FILEs still work.
TEST_F(ConvTest, OutputThatLooksLikeAFileIsRefusedBeforeAnythingIsMade) {
    ORVELIN_POSIX_ONLY("one of the refused outputs is a symbolic link to a file");
    const std::string tis = kTisKoKai + "\n";
    const std::string folder =
        "orvelin-conv: -o takes a folder to write the converted files under, and ";
    const std::string redirect =
        "; for one converted file, use standard input and output: orvelin-conv [OPTION]... < ";
    const std::string usage = "\nTry 'orvelin-conv --help'.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        // Named like a file, by the default extensions in any case or by those given.
        {{"-o", "out.php", "in.php"},
         folder + "out.php is named like a file (out.php/ for a folder)" + redirect +
             "in.php > out.php" + usage},
        {{"--output=dist/OUT.Phtml", "in.php"},
         folder + "dist/OUT.Phtml is named like a file (dist/OUT.Phtml/ for a folder)" + redirect +
             "in.php > dist/OUT.Phtml" + usage},
        {{"--ext", "tpl", "-o", "page.tpl", "in.php"},
         folder + "page.tpl is named like a file (page.tpl/ for a folder)" + redirect +
             "in.php > page.tpl" + usage},
        {{"-o", "my out.php", "in.php"},
         folder + "'my out.php' is named like a file ('my out.php/' for a folder)" + redirect +
             "in.php > 'my out.php'" + usage},
        // An existing file, whatever its name and however many FILEs.
        {{"-o", "notes.txt", "in.php"},
         folder + "notes.txt is a file" + redirect + "in.php > notes.txt" + usage},
        {{"-o", "link.txt", "in.php"},
         folder + "link.txt is a file" + redirect + "in.php > link.txt" + usage},
        {{"-o", "notes.txt", "in.php", "other.php"}, folder + "notes.txt is a file" + usage},
        {{"-ro", "notes.txt", "src"}, folder + "notes.txt is a file" + usage},
        // The input itself: the redirection would empty it.
        {{"-o", "in.php", "in.php"},
         folder + "in.php is a file; without -o, in.php is converted in place" + usage},
    };
    const struct {
        std::vector<std::string> args;
        std::string written; // where in.php goes
    } works[] = {
        // A folder that is there, whatever its name; a new name the list does not hold.
        {{"-o", "there.php", "in.php"}, "there.php/in.php"},
        {{"-o", "new", "in.php"}, "new/in.php"},
        {{"-o", "new.txt", "in.php"}, "new.txt/in.php"},
        {{"-o", "new.php/", "in.php"}, "new.php/in.php"},
        {{"--ext", "tpl", "-o", "new.php", "in.php"}, "new.php/in.php"},
        {{"--ext=*", "-o", "new.php", "in.php"}, "new.php/in.php"},
        // With several FILEs, or a walked folder, a name like a file's is a folder's.
        {{"-o", "new.php", "in.php", "other.php"}, "new.php/in.php"},
        {{"-r", "-o", "new.php", "src"}, "new.php/in.php"},
    };
    Write("in.php", tis);
    Write("other.php", tis);
    Write("src/in.php", tis);
    Write("notes.txt", "not to be touched\n");
    fs::create_symlink("notes.txt", dir / "link.txt");
    fs::create_directory(dir / "there.php");
    const std::vector<std::string> names = dir.Names();
    std::map<std::string, TFileState> before;
    for (const char* name : {"in.php", "other.php", "src/in.php", "notes.txt", "link.txt"})
        before[name] = State(dir / name);

    const auto trace = [](const std::vector<std::string>& args) {
        std::string where;
        for (const std::string& a : args) where += a + " ";
        return where;
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(trace(c.args));
        const test::TConvResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.Names(), names); // no folder made, no temporary file left
        EXPECT_TRUE(fs::is_empty(dir / "there.php"));
        for (const auto& [name, state] : before) EXPECT_EQ(State(dir / name), state) << name;
    }
    for (const auto& c : works) {
        SCOPED_TRACE(trace(c.args));
        const test::TConvResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read(c.written), kKoKai + "\n");
        for (const auto& [name, state] : before) EXPECT_EQ(State(dir / name), state) << name;
        for (const std::string& name : dir.Names())
            if (std::find(names.begin(), names.end(), name) == names.end())
                fs::remove_all(dir / name);
        for (const auto& e : fs::directory_iterator(dir / "there.php")) fs::remove_all(e.path());
    }
}

// A walk without a folder would read standard input: refused at once, whatever is there.
TEST_F(ConvTest, RecursiveWithoutAFolderIsRefusedWithoutReadingInput) {
    // The pipe the program gets as standard input stays open and silent: a read would wait.
    const test::TConvResult waits = test::RunConvOnSilentInput({"--check"}, dir.Path(), 0.5);
    ASSERT_TRUE(waits.timedOut);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-r"},
                                                 {"--recursive", "--check"},
                                                 {"-rq", "--to=ansi"},
                                                 {"-r", "-o", "out"}}) {
        std::string where;
        for (const std::string& a : args) where += a + " ";
        SCOPED_TRACE(where);
        const test::TConvResult r = test::RunConvOnSilentInput(args, dir.Path());
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err,
                  "orvelin-conv: -r needs a folder (. for this one)\nTry 'orvelin-conv --help'.\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(dir.Names().empty());
    // And . is this folder.
    Write("sub/a.php", kTisKoKai + "\n");
    const test::TConvResult r = test::RunConvOnSilentInput({"-r", "."}, dir / "sub");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./a.php: converted: 1 line converted, 0 bytes dropped\n");
    EXPECT_EQ(Read("sub/a.php"), kKoKai + "\n");
}

// Lines with something else than ASCII and Thai: TIS-620 cannot hold them.
bool HasForeignUtf8(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x80) continue;
        if (b == 0xE0 && i + 2 < line.size() && (line[i + 1] == '\xB8' || line[i + 1] == '\xB9')) {
            i += 2;
            continue;
        }
        return true;
    }
    return false;
}

// Lines with a character that Thai Windows' code page has no byte for either.
bool HasCharacterWithoutByte(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t n = std::max<std::size_t>(1, Utf8CharacterLength(line.substr(i)));
        const std::string_view c = line.substr(i, n);
        i += n;
        if (n == 1) continue;
        if (c.starts_with("\xE0\xB8") || c.starts_with("\xE0\xB9")) continue; // Thai
        static const char* const kWindows[] = {
            "\xE2\x82\xAC", "\xE2\x80\xA6", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C",
            "\xE2\x80\x9D", "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94", "\xC2\xA0"};
        if (std::find(std::begin(kWindows), std::end(kWindows), c) == std::end(kWindows))
            return true;
    }
    return false;
}

TEST_F(ConvTest, RealTis620TreeBecomesTheUtf8Files) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    const fs::path corpus = test::CorpusDir();
    const test::TConvResult r =
        RunConv({"-r", "-o", (dir / "out").string(), (corpus / "tis620").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    int exact = 0;
    for (const auto& entry : fs::directory_iterator(corpus / "utf8")) {
        const std::string name = entry.path().filename().string();
        const std::string want = ReadFileBytes(entry.path());
        const std::string got = Read("out/" + name);
        if (got == want) {
            ++exact;
            continue;
        }
        // The differences the corpus explains: characters TIS-620 lacks, which iconv dropped.
        const std::vector<std::string> w = LinesOf(want), g = LinesOf(got);
        ASSERT_EQ(w.size(), g.size()) << name;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] == g[i]) continue;
            EXPECT_TRUE(HasForeignUtf8(w[i])) << name << ":" << i + 1;
        }
    }
    // All but the two that iconv converted with -c (the Athens line among them).
    EXPECT_EQ(exact, 7);

    // The mixed file, UTF-8 and TIS-620 lines in turn, becomes the UTF-8 file exactly.
    const fs::path copy = dir / "mixed.inc";
    fs::copy_file(corpus / "mixed" / "roundcube__th_TH__labels.mixed.inc", copy);
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add); // the corpus is read-only
    EXPECT_EQ(RunConv({copy.string()}).status, 0);
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(corpus / "utf8" / "roundcube__th_TH__labels.inc"));
}

TEST_F(ConvTest, RealUtf8FilesComeBackFromAnsiAndBack) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    const fs::path corpus = test::CorpusDir();
    fs::copy(corpus / "utf8", dir / "tree");
    fs::permissions(dir / "tree", fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::directory_iterator(dir / "tree"))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);

    const test::TConvResult ansi = Run({"--to", "ansi", "-r", "tree"});
    EXPECT_EQ(ansi.status, 0) << ansi.err;
    std::map<std::string, std::string> asAnsi;
    for (const auto& entry : fs::directory_iterator(dir / "tree"))
        asAnsi[entry.path().filename().string()] = ReadFileBytes(entry.path());
    const test::TConvResult back = Run({"-r", "tree"});
    EXPECT_EQ(back.status, 0) << back.err;

    int exact = 0;
    for (const auto& entry : fs::directory_iterator(corpus / "utf8")) {
        const std::string name = entry.path().filename().string();
        const std::string original = ReadFileBytes(entry.path());
        const std::vector<std::string> o = LinesOf(original);
        std::size_t foreign = 0;
        for (const std::string& l : o) foreign += HasCharacterWithoutByte(l);
        // Every line with a character the ANSI form has no byte for was reported on the way to
        // ANSI, and none else.
        const std::string reported = "tree/" + name + ": drops ";
        const std::size_t at = ansi.err.find(reported);
        if (foreign == 0) {
            EXPECT_EQ(at, std::string::npos) << name;
        } else {
            ASSERT_NE(at, std::string::npos) << name;
            const std::string onLines = ", on " + std::to_string(foreign) + " line";
            EXPECT_EQ(ansi.err.find(onLines, at), ansi.err.find(", on ", at)) << name;
        }
        const std::string got = Read("tree/" + name);
        if (got == original) {
            ++exact;
            continue;
        }
        const std::vector<std::string> g = LinesOf(got), a = LinesOf(asAnsi[name]);
        ASSERT_EQ(o.size(), g.size()) << name;
        for (std::size_t i = 0; i < o.size(); ++i) {
            if (o[i] == g[i]) continue;
            // What had no byte does not come back, nor does a line whose ANSI form reads as
            // UTF-8.
            EXPECT_TRUE(HasCharacterWithoutByte(o[i]) || LineHasThaiUtf8(a[i]))
                << name << ":" << i + 1;
        }
    }
    EXPECT_GE(exact, 6);
}

} // namespace
} // namespace orvelin
