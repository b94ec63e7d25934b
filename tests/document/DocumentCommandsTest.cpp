#include "document/DocumentCommands.h"
#include "document/OpenRule.h"

#include "codec/ScriptCodec.h"
#include "document/FakeEditorLines.h"
#include "document/FileDescriptor.h"
#include "document/FileErrors.h"
#include "document/FileIO.h"
#include "document/FileSystem.h"
#include "document/LineList.h"
#include "document/MemoryRoom.h"
#include "document/TempDir.h"
#include "support/Bytes.h"
#include "support/CacheHome.h"
#include "support/Corpus.h"
#include "support/FaultyFileSystem.h"
#include "support/FirstDifference.h"
#include "support/Golden.h"
#include "support/LineRuleTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace orvelin {
namespace {

using test::Bytes;
using test::Hex;
using test::Q;
using test::ReadFileBytes;
using test::TFakeEditorLines;
using test::WriteBytes;

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { CurrentScript = 0; }
    void TearDown() override { CurrentScript = 0; }

    test::TTempDir dir;
};

// One line per case: the bytes Open reads, and the bytes it puts into the editor.
TEST_F(DocumentTest, OpenDecidesEveryLineOnItsOwn) {
    const auto& cases = test::kOpenCases;
    std::string file;
    for (const auto& c : cases) file += Bytes(c.read) + "\r\n";
    WriteBytes(dir / "in.php", file);

    TFakeEditorLines editor{"old"};
    OpenDocument(editor, Q(dir / "in.php"));
    ASSERT_EQ(editor.Count(), std::size(cases));
    const std::vector<std::string> lines = editor.Lines();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Hex(lines[i]), Hex(Bytes(cases[i].shown))) << "read " << cases[i].read;
    // The editor was told the exact size beforehand.
    EXPECT_EQ(editor.reserved, editor.text.size());
}

// A line alone is a file of its own, and one of well-formed UTF-8 keeps it as read.
TEST_F(DocumentTest, AFileOfOneLineIsJudgedAsTheWholeFile) {
    for (const auto& c : test::kOpenCases) {
        WriteBytes(dir / "one.php", Bytes(c.read));
        TFakeEditorLines editor;
        OpenDocument(editor, Q(dir / "one.php"));
        ASSERT_EQ(editor.Count(), 1u) << c.read;
        EXPECT_EQ(Hex(editor.Lines()[0]), Hex(Bytes(c.alone != nullptr ? c.alone : c.shown)))
            << "read " << c.read;
    }
}

// Lines that read as UTF-8 and as TIS-620 alike are what their file is: the UTF-8 of a file
// that is UTF-8 throughout, the ANSI form of a file with a line that is no UTF-8.
TEST_F(DocumentTest, LinesThatReadAsEitherFollowTheirFile) {
    const std::string either = "// Caf\xC3\xA9 M\xC3\xB6ller \xC2\xA3"
                               "5";
    const std::string thai = "$t = '\xE0\xB8\x81';";
    const std::string tis = "$t = '\xA1';";
    const struct {
        std::string file;
        std::vector<std::string> shown;
    } cases[] = {
        {either + "\r\n" + thai + "\n" + either, {either, thai, either}},
        {either + "\r\n", {either}},
        {either + "\r\n" + tis + "\r\n",
         {ScriptAnsiToUtf8(either), ScriptAnsiToUtf8(tis)}}, // "Cafรฉ": as Open did before
        {either + "\n" + thai + "\n" + tis,
         {ScriptAnsiToUtf8(either), thai, ScriptAnsiToUtf8(tis)}},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "f.php", c.file);
        TFakeEditorLines editor;
        OpenDocument(editor, Q(dir / "f.php"));
        EXPECT_EQ(editor.Lines(), c.shown) << Hex(c.file);
        EXPECT_EQ(editor.reserved, editor.text.size()) << Hex(c.file);
    }
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// Open, then "Save Type ANSI": each line read as the ANSI form comes back byte for byte, under
// every row. The lines hold every byte value and every pair of byte values (some pairs spell a
// UTF-8 character in the editor: DB 81 is U+06C1), and random runs of bytes.
TEST_F(DocumentTest, OpenThenAnsiSaveGivesBackEveryLineReadAsTheAnsiForm) {
    std::vector<std::string> lines;
    auto isBreak = [](unsigned b) { return b == '\r' || b == '\n'; };
    for (unsigned a = 0; a < 256; ++a) {
        if (isBreak(a)) continue;
        lines.push_back(std::string(1, static_cast<char>(a)));
        for (unsigned b = 0; b < 256; ++b)
            if (!isBreak(b))
                lines.push_back({'x', static_cast<char>(a), static_cast<char>(b), 'y'});
    }
    std::mt19937 rng(874);
    std::uniform_int_distribution<int> byte(0, 255), length(1, 60);
    for (int i = 0; i < 5000; ++i) {
        std::string line;
        for (int k = length(rng); k > 0; --k) {
            char c;
            do c = static_cast<char>(byte(rng));
            while (isBreak(static_cast<unsigned char>(c)));
            line += c;
        }
        lines.push_back(line);
    }
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    WriteBytes(dir / "in.txt", file);
    ASSERT_EQ(FileFormOf(file), TFileForm::Mixed);

    for (std::int32_t row = 0; row < 6; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        CurrentScript = row;
        TFakeEditorLines editor;
        OpenDocument(editor, Q(dir / "in.txt"));
        SaveDocumentAnsi(editor, Q(dir / "out.txt"));
        const std::vector<std::string> saved = SplitCrLf(ReadFileBytes(dir / "out.txt"));
        ASSERT_EQ(saved.size(), lines.size());
        std::size_t readAsAnsi = 0, failures = 0, high = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            high += std::any_of(lines[i].begin(), lines[i].end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            if (KeptAsRead(JudgeOpenLine(lines[i], TFileForm::Mixed))) continue;
            ++readAsAnsi;
            if (saved[i] != lines[i] && ++failures <= 5)
                ADD_FAILURE() << "line " << Hex(lines[i]) << " came back as " << Hex(saved[i]);
        }
        EXPECT_EQ(failures, 0u);
        // Nearly every line with a byte above ASCII: those kept as read are the pairs that are
        // UTF-8 with a byte TIS-620 leaves unassigned, and the random lines with Thai.
        EXPECT_GT(readAsAnsi, high * 95 / 100);
    }
}

// A file of many megabytes reaches the editor in pieces: the same lines as converting each.
TEST_F(DocumentTest, OpenOfABigFileGivesEveryLineInPieces) {
    const auto& cases = test::kOpenCases;
    std::string file, want; // want: the lines shown, one LF apart as the editor holds them
    std::size_t lines = 0;
    for (; file.size() < (std::size_t{13} << 20); ++lines) {
        const auto& c = cases[lines % std::size(cases)];
        file += Bytes(c.read) + (lines % 3 == 0 ? "\r\n" : "\n");
        want += (lines > 0 ? "\n" : "") + Bytes(c.shown);
    }
    WriteBytes(dir / "big.php", file);

    class TCountingLines : public TFakeEditorLines {
    public:
        int appends = 0;
        void AppendLines(std::string_view lines) override {
            TFakeEditorLines::AppendLines(lines);
            ++appends;
        }
    } editor;
    OpenDocument(editor, Q(dir / "big.php"));
    EXPECT_GE(editor.appends, 3);
    ASSERT_EQ(editor.Count(), lines);
    EXPECT_EQ(test::FirstDifference(want, editor.text), "");
    EXPECT_EQ(editor.reserved, editor.text.size());
}

TEST_F(DocumentTest, OpenFramesTheFile) {
    const struct {
        const char* data;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "f.php", c.data);
        TFakeEditorLines editor{"x", "y"};
        OpenDocument(editor, Q(dir / "f.php"));
        EXPECT_EQ(editor.Lines(), c.lines) << Hex(c.data);
        EXPECT_EQ(editor.reserved, editor.text.size()) << Hex(c.data);
    }
}

// One editor line per case, and what each save writes for it.
TEST_F(DocumentTest, SavesWriteTheLineBytesOfEachForm) {
    const auto& cases = test::kSaveCases;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TFakeEditorLines editor{Bytes(c.line)};
        SaveDocumentAnsi(editor, Q(dir / "a.php"));
        EXPECT_EQ(editor.marked, 0); // the ANSI save marks nothing
        SaveDocumentUtf8(editor, Q(dir / "u.php"));
        EXPECT_EQ(editor.marked, 1); // the UTF-8 save asks once, with the file complete
        EXPECT_EQ(Hex(ReadFileBytes(dir / "a.php")), Hex(Bytes(c.ansi) + "\r\n"));
        EXPECT_EQ(Hex(ReadFileBytes(dir / "u.php")), Hex(Bytes(c.utf8) + "\r\n"));
    }
}

// The ANSI save folds the editor's text a run of lines at a time.
TEST_F(DocumentTest, AnsiSaveOfJoinedLinesEqualsFoldingLineByLine) {
    // Lead bytes at the ends of lines, characters that fold into LF and CR, empty lines.
    const char* const pieces[] = {"a",
                                  "\xE0",
                                  "\xE0\xB8",
                                  "\xE0\xB8\x81",
                                  "\xE0\xB9\xAA",
                                  "\xE0\xB9\xAD",
                                  "\xE1\x9E\x81",
                                  "\xC3\xA9",
                                  " ",
                                  "\x80",
                                  "\xE0\xB9\xA0"};
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> lineCount(0, 60), pieceCount(0, 6),
        pick(0, std::size(pieces) - 1), row(0, 5);
    for (int round = 0; round < 400; ++round) {
        CurrentScript = row(rng);
        TFakeEditorLines editor;
        std::string want;
        for (int i = lineCount(rng); i > 0; --i) {
            std::string line;
            for (int k = pieceCount(rng); k > 0; --k) line += pieces[pick(rng)];
            editor.AppendLines(line);
            want += ScriptUtf8ToAnsi(line) + "\r\n";
        }
        SaveDocumentAnsi(editor, Q(dir / "a"));
        ASSERT_EQ(Hex(ReadFileBytes(dir / "a")), Hex(want))
            << "round " << round << ", row " << CurrentScript;
    }
}

TEST_F(DocumentTest, NoLinesSaveAsAnEmptyFileOneEmptyLineAsCrLf) {
    TFakeEditorLines none;
    SaveDocumentAnsi(none, Q(dir / "a"));
    SaveDocumentUtf8(none, Q(dir / "u"));
    EXPECT_EQ(ReadFileBytes(dir / "a"), "");
    EXPECT_EQ(ReadFileBytes(dir / "u"), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "a"));

    TFakeEditorLines one{""};
    SaveDocumentAnsi(one, Q(dir / "a"));
    SaveDocumentUtf8(one, Q(dir / "u"));
    EXPECT_EQ(ReadFileBytes(dir / "a"), "\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "u"), "\r\n");
}

// The editor's text holds its lines with the control's breaks: both saves cut it alike, a
// break at the end followed by one more, empty, line.
TEST_F(DocumentTest, SavesCutTheEditorsTextAtEveryBreak) {
    const struct {
        const char* text;
        const char* saved;
    } cases[] = {
        {"", "\r\n"},
        {"a", "a\r\n"},
        {"\n", "\r\n\r\n"},
        {"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"a\n\rb\r", "a\r\n\r\nb\r\n\r\n"},
        {"a\r\r\n", "a\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.text));
        TFakeEditorLines editor;
        editor.text = c.text;
        editor.hasLines = true;
        SaveDocumentAnsi(editor, Q(dir / "a"));
        SaveDocumentUtf8(editor, Q(dir / "u"));
        EXPECT_EQ(Hex(ReadFileBytes(dir / "a")), Hex(c.saved));
        EXPECT_EQ(Hex(ReadFileBytes(dir / "u")), Hex(c.saved));
    }
}

TEST_F(DocumentTest, OpenOfAMissingFileOrAFolderLeavesTheEditor) {
    for (const std::filesystem::path& p : {dir / "missing.php", dir.Path()}) {
        TFakeEditorLines editor{"keep"};
        try {
            OpenDocument(editor, Q(p));
            ADD_FAILURE() << "no error for " << p;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + p.string() + "\"");
        }
        EXPECT_EQ(editor.Lines(), std::vector<std::string>{"keep"});
        EXPECT_EQ(editor.clears, 0);
    }
}

// A named pipe without a writer, a device that never ends, one that is always empty: each is
// refused at once, with what it is, and the editor keeps its text. (A blocking open of the
// pipe would hang here for good; a read of /dev/zero would fill the memory.)
TEST_F(DocumentTest, OpenRefusesWhatIsNotARegularFile) {
#ifdef _WIN32
    GTEST_SKIP() << "named pipes made by mkfifo, /dev/zero and /dev/null are POSIX's";
#else
    const std::filesystem::path fifo = dir / "pipe.php";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::filesystem::path path;
        const char* kind;
    } cases[] = {{fifo, "a named pipe"}, {"/dev/zero", "a device"}, {"/dev/null", "a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TFakeEditorLines editor{"keep"};
        try {
            OpenDocument(editor, Q(c.path));
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + c.path.string() +
                                                 "\": it is not a regular file (" + c.kind + ")");
        }
        EXPECT_EQ(editor.Lines(), std::vector<std::string>{"keep"});
        EXPECT_EQ(editor.clears, 0);
    }
#endif
}

// A file larger than all the memory left fails before a byte of it is read (a sparse file:
// its size costs no disk), the editor as it was.
TEST_F(DocumentTest, OpenRefusesAFileLargerThanTheMemoryLeft) {
    const std::optional<std::uint64_t> room = AvailableMemory();
    if (!room) GTEST_SKIP() << "the system says nothing of its memory";
    const std::filesystem::path huge = dir / "huge.php";
    const auto size =
        static_cast<long long>(std::max<std::uint64_t>(2 * *room, std::uint64_t{1} << 40));
    {
        const TFileDescriptor fd(
            RealFileSystem().CreateNew(TFileSystem::kHere, huge.string(), 0600, false));
        ASSERT_GE(fd.Get(), 0);
        if (!RealFileSystem().Truncate(fd.Get(), size))
            GTEST_SKIP() << "this file system takes no sparse file of " << size;
    }
    TFakeEditorLines editor{"keep"};
    try {
        OpenDocument(editor, Q(huge));
        ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
        const std::string prefix = "Unable to open file \"" + huge.string() + "\": it is too big: ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_NE(std::string(e.what()).find("of memory available"), std::string::npos);
    }
    EXPECT_EQ(editor.Lines(), std::vector<std::string>{"keep"});
    EXPECT_EQ(editor.clears, 0);
}

#if defined(_WIN32)
TEST_F(DocumentTest, OpenRefusesATextTooBigForTheEditor) {
    GTEST_SKIP() << "the address space is capped with setrlimit, which Windows has not";
}
#elif !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Opens `path` with the address space capped 320 MB above what is mapped now (ulimit -v), and
// says how it went: 0 when the open was refused as too big for the editor and the editor kept
// its text, 1 otherwise, 2 when the cap could not be set.
int OpenUnderACap(const std::filesystem::path& path) {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    const rlim_t cap = static_cast<rlim_t>(pages) * ::getpagesize() + (rlim_t{320} << 20);
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    TFakeEditorLines editor{"keep"};
    try {
        OpenDocument(editor, Q(path));
        std::fprintf(stderr, "opened\n");
        return 1;
    } catch (const EFOpenError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        const bool kept = editor.Lines() == std::vector<std::string>{"keep"} && editor.clears == 0;
        return kept && std::string(e.what()).find("it is too big for the editor: it needs ") !=
                           std::string::npos
                   ? 0
                   : 1;
    }
}

// A file that can be read but whose text would not fit in the editor (TIS-620 grows to three
// bytes a character, and the editor keeps a style byte beside each): refused before the
// editor lets go of its text. Run in a child whose memory left is known and small.
TEST_F(DocumentTest, OpenRefusesATextTooBigForTheEditor) {
    const std::filesystem::path thai = dir / "thai.php";
    WriteBytes(thai, std::string(std::size_t{100} << 20, '\xA1'));
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::_Exit(OpenUnderACap(thai)), ::testing::ExitedWithCode(0),
                "too big for the editor");
}
#endif

TEST_F(DocumentTest, PathsReachTheFileSystemUnchanged) {
    // A Thai and an accented name: folding them would name other files.
    for (const std::string name : {"\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3.php", "caf\xC3\xA9.php"}) {
        // The name's bytes as UTF-8, on Windows too (where a path made of chars is ANSI).
        const std::filesystem::path path = dir.Path() / std::u8string(name.begin(), name.end());
        WriteBytes(path, "A1\r\n");
        TFakeEditorLines editor;
        OpenDocument(editor, QString::fromUtf8(name.c_str()).prepend(Q(dir.Path()) + "/"));
        EXPECT_EQ(editor.Lines(), std::vector<std::string>{"A1"});
        SaveDocumentAnsi(editor, Q(path));
        EXPECT_EQ(ReadFileBytes(path), "A1\r\n");
    }
    EXPECT_EQ(dir.Names().size(), 2u);
}

TEST_F(DocumentTest, SaveUnderARegularFileFailsToCreate) {
    WriteBytes(dir / "plain", "x");
    const std::filesystem::path target = dir / "plain" / "sub.php";
    TFakeEditorLines editor{"a"};
    for (bool ansi : {true, false}) {
        try {
            ansi ? SaveDocumentAnsi(editor, Q(target)) : SaveDocumentUtf8(editor, Q(target));
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + target.string() + "\"");
        }
    }
    EXPECT_EQ(editor.marked, 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain"});
}

TEST_F(DocumentTest, AFailedWriteNeverCostsTheOldFile) {
    const std::string old = "old content\r\n";
    // A big document, so that the UTF-8 save writes in several pieces.
    TFakeEditorLines editor;
    for (int i = 0; i < 40000; ++i) editor.AppendLines(std::string(60, 'x'));
    using test::TCall;
    const struct {
        const char* what;
        test::TFault fault;
    } cases[] = {
        {"no space at the first write", {.call = TCall::Write, .afterBytes = 0, .error = ENOSPC}},
        {"no space half-way", {.call = TCall::Write, .afterBytes = 1200000, .error = ENOSPC}},
        {"the flush fails", {.call = TCall::Sync, .error = EIO}},
        {"the replace fails", {.call = TCall::Rename, .error = EIO}},
    };
    for (const auto& c : cases) {
        for (bool ansi : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (ansi ? ", ANSI" : ", UTF-8"));
            WriteBytes(dir / "t.php", old);
            {
                test::TFaultyFileSystem faults;
                faults.Add(c.fault);
                EXPECT_THROW(ansi ? SaveDocumentAnsi(editor, Q(dir / "t.php"))
                                  : SaveDocumentUtf8(editor, Q(dir / "t.php")),
                             EWriteError);
                EXPECT_EQ(faults.Acted(), 1);
            }
            EXPECT_EQ(ReadFileBytes(dir / "t.php"), old);
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.php"}); // no temporary file left
            EXPECT_EQ(editor.marked, 0);
        }
    }
}

// A file with two names is written in place, so that both see the saved text; where that
// write fails, the old bytes are put back and the message says so.
TEST_F(DocumentTest, SavingAFileWithTwoNamesKeepsBothAndSaysWhatBecameOfIt) {
    const test::TCacheHome cache(dir.Path()); // the spool is dir/orvelin
    std::filesystem::create_directory(test::TCacheHome::Spool(dir.Path()));
    WriteBytes(dir / "a.php", "old\r\n");
    std::filesystem::create_hard_link(dir / "a.php", dir / "b.php");
    TFakeEditorLines editor{"new"};
    SaveDocumentUtf8(editor, Q(dir / "a.php"));
    EXPECT_EQ(ReadFileBytes(dir / "b.php"), "new\r\n");

    TFakeEditorLines longer{"a longer text than before"};
    {
        test::TFaultyFileSystem faults;
        faults.Add({.call = test::TCall::WriteAt,
                    .file = (dir / "a.php").string(),
                    .afterBytes = 2,
                    .error = ENOSPC,
                    .once = true});
        try {
            SaveDocumentAnsi(longer, Q(dir / "a.php"));
            ADD_FAILURE() << "no error";
        } catch (const EWriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Stream write error: the file has other names (hard links), so the file "
                      "was written in place; the old file was put back");
        }
        EXPECT_EQ(faults.Acted(), 1);
    }
    EXPECT_EQ(ReadFileBytes(dir / "b.php"), "new\r\n");
    std::vector<std::string> names{"a.php", "b.php",
                                   test::TCacheHome::Spool(dir.Path()).filename().string()};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.Names(), names);
}

TEST_F(DocumentTest, SaveKeepsPermissionsAndWritesThroughASymlink) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits mean nothing on Windows, and a symbolic link takes a "
                    "privilege there";
#else
    WriteBytes(dir / "real.php", "old\r\n");
    ::chmod((dir / "real.php").c_str(), 0640);
    std::filesystem::create_symlink("real.php", dir / "link.php");
    TFakeEditorLines editor{"new"};
    SaveDocumentAnsi(editor, Q(dir / "link.php"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.php"));
    EXPECT_EQ(ReadFileBytes(dir / "real.php"), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real.php").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.php", "real.php"}));
#endif
}

TEST_F(DocumentTest, ScriptSwitch) {
    const std::string koKai = "\xE0\xB8\x81", khoKhai = "\xE0\xB8\x82";
    const std::string laoKo = "\xE0\xBA\x81", laoKho = "\xE0\xBA\x82";
    const std::string line = koKai + khoKhai + " abc";

    TFakeEditorLines editor{line, "", "\xC3\xA9"};
    SwitchScript(editor, 1);
    EXPECT_EQ(CurrentScript, 1);
    EXPECT_EQ(Hex(editor.Lines()[0]), Hex(laoKo + laoKho + " abc"));
    EXPECT_EQ(editor.Count(), 3u);
    SwitchScript(editor, 0);
    EXPECT_EQ(Hex(editor.Lines()[0]), Hex(line));

    // The same row again changes nothing: characters of other blocks, Thai positions that the
    // ANSI form does not assign and bytes without a character all stay where they are.
    const std::vector<std::string> others = {"\xC3\xA9 " + koKai, "\xE0\xB9\xA0\xE0\xB8\x80",
                                             "\xA1\x81\xFF", "\xE2\x80\xA6"};
    TFakeEditorLines same{others[0], others[1], others[2], others[3]};
    SwitchScript(same, 0);
    EXPECT_EQ(same.Lines(), others);
    // To another row the same holds for everything but the old row's characters.
    TFakeEditorLines lao{others[0], others[1], others[2], others[3]};
    SwitchScript(lao, 1);
    std::vector<std::string> want = others;
    want[0] = "\xC3\xA9 " + laoKo;
    EXPECT_EQ(lao.Lines(), want);
    CurrentScript = 0;

    TFakeEditorLines khmer{koKai};
    SwitchScript(khmer, 2);
    EXPECT_EQ(Hex(khmer.Lines()[0]), "E1 9E 81");

    // From Khmer to Thai a Thai character is of neither row and stays.
    CurrentScript = 2;
    TFakeEditorLines back{koKai, "\xE1\x9E\x82"};
    SwitchScript(back, 0);
    EXPECT_EQ(Hex(back.Lines()[0]), "E0 B8 81");
    EXPECT_EQ(Hex(back.Lines()[1]), "E0 B8 82");

    TFakeEditorLines empty;
    SwitchScript(empty, 5);
    EXPECT_EQ(CurrentScript, 5);
    EXPECT_EQ(empty.Count(), 0u);
    TFakeEditorLines blank{"", ""};
    SwitchScript(blank, 0);
    EXPECT_EQ(blank.Lines(), (std::vector<std::string>{"", ""}));
}

// Golden files: a small mixed PHP file, what Open shows of it, and what both saves write.
TEST_F(DocumentTest, GoldenMixedFile) {
    const std::filesystem::path golden = ORVELIN_GOLDEN_DIR;
    TFakeEditorLines editor;
    OpenDocument(editor, Q(golden / "mixed.php"));
    std::string shown;
    for (const std::string& line : editor.Lines()) shown += line + "\n";
    SaveDocumentAnsi(editor, Q(dir / "ansi"));
    SaveDocumentUtf8(editor, Q(dir / "utf8"));

    const struct {
        const char* file;
        std::string got;
    } outputs[] = {
        {"mixed.opened.txt", shown},
        {"mixed.ansi.php", ReadFileBytes(dir / "ansi")},
        {"mixed.utf8.php", ReadFileBytes(dir / "utf8")},
    };
    for (const auto& o : outputs) {
        const std::string difference = test::GoldenDifference(golden / o.file, o.got);
        if (!difference.empty()) ADD_FAILURE() << difference;
    }
}

std::string ToCrLf(const std::string& lf) {
    std::string out;
    for (char ch : lf) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

TEST_F(DocumentTest, RealTis620FilesComeBackFromOpenAndAnsiSave) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() / "tis620")) {
        const std::string original = ToCrLf(ReadFileBytes(entry.path()));
        WriteBytes(dir / "in.php", original);
        TFakeEditorLines editor;
        OpenDocument(editor, Q(dir / "in.php"));
        SaveDocumentAnsi(editor, Q(dir / "out.php"));
        // Every line comes back byte for byte, the word that spells a Thai character in its
        // TIS-620 bytes (Athens) included.
        EXPECT_EQ(ReadFileBytes(dir / "out.php"), original) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 9);
}

TEST_F(DocumentTest, RealUtf8FilesComeBackFromOpenAndUtf8Save) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() / "utf8")) {
        const std::string original = ToCrLf(ReadFileBytes(entry.path()));
        // A file of UTF-8 throughout: every line is kept as read, the pound and yen signs too.
        WriteBytes(dir / "in.php", original);
        TFakeEditorLines editor;
        OpenDocument(editor, Q(dir / "in.php"));
        SaveDocumentUtf8(editor, Q(dir / "out.php"));
        EXPECT_EQ(ReadFileBytes(dir / "out.php"), original) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 9);
}

// Every real file of the corpus, opened and saved in the ANSI form: each line Open read as the
// ANSI form comes back byte for byte (Thai Windows' bullets in the feed, the Athens word in
// TIS-620), no line of a UTF-8 file is changed by Open, and no line of a TIS-620 file is taken
// for UTF-8.
TEST_F(DocumentTest, RealFilesKeepEveryByteThroughOpenAndAnsiSave) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    std::size_t files = 0, ansiLines = 0, utf8Garbled = 0, tisTakenForUtf8 = 0, highLines = 0;
    for (const char* folder : {"utf8", "tis620", "mixed", "legacy"}) {
        if (!std::filesystem::is_directory(test::CorpusDir() / folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() / folder)) {
            SCOPED_TRACE(entry.path().string());
            const std::string original = ReadFileBytes(entry.path());
            const TFileForm form = FileFormOf(original);
            WriteBytes(dir / "in", original);
            TFakeEditorLines editor;
            OpenDocument(editor, Q(dir / "in"));
            SaveDocumentAnsi(editor, Q(dir / "out"));
            const std::vector<std::string> saved = SplitCrLf(ReadFileBytes(dir / "out"));
            const std::vector<std::string> shown = editor.Lines();
            std::vector<std::string> read;
            ForEachLine(original, [&](std::string_view l, TLineBreak) { read.emplace_back(l); });
            ASSERT_EQ(saved.size(), read.size());
            ASSERT_EQ(shown.size(), read.size());
            const bool mixed = std::string_view(folder) == "mixed";
            for (std::size_t i = 0; i < read.size(); ++i) {
                const bool high = std::any_of(read[i].begin(), read[i].end(), [](char c) {
                    return static_cast<unsigned char>(c) >= 0x80;
                });
                if (!high) continue;
                ++highLines;
                const bool kept = KeptAsRead(JudgeOpenLine(read[i], form));
                if (!kept) {
                    ++ansiLines;
                    EXPECT_EQ(Hex(saved[i]), Hex(read[i])) << "line " << i + 1;
                }
                if (mixed) continue; // its twins below say what each line is
                if (form == TFileForm::Utf8 && shown[i] != read[i]) ++utf8Garbled;
                if (form == TFileForm::Mixed && kept) ++tisTakenForUtf8;
            }
            ++files;
        }
    }
    std::cout << "[ COUNTS   ] " << files << " files, " << highLines << " lines with non-ASCII, "
              << ansiLines << " read as the ANSI form; UTF-8 lines changed by Open: " << utf8Garbled
              << "; TIS-620 lines taken for UTF-8: " << tisTakenForUtf8 << "\n";
    EXPECT_EQ(utf8Garbled, 0u);
    EXPECT_EQ(tisTakenForUtf8, 0u);
    EXPECT_GE(files, 19u);
    EXPECT_GT(ansiLines, 3000u);
}

// The mixed file opens to its UTF-8 twin line by line, as it always has.
TEST_F(DocumentTest, TheMixedFileOpensToItsUtf8Twin) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    const auto corpus = test::CorpusDir();
    TFakeEditorLines editor;
    OpenDocument(editor, Q(corpus / "mixed" / "roundcube__th_TH__labels.mixed.inc"));
    std::vector<std::string> twin;
    ForEachLine(ReadFileBytes(corpus / "utf8" / "roundcube__th_TH__labels.inc"),
                [&](std::string_view l, TLineBreak) { twin.emplace_back(l); });
    EXPECT_EQ(editor.Lines(), twin);
}

} // namespace
} // namespace orvelin
