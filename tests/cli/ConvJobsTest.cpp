// orvelin-conv working on many files at once (-j): the real program on temporary trees, its
// output and the trees it leaves against those of a run that takes the files one by one.
#include "cli/ConvRunner.h"
#include "cli/FileFacts.h"
#include "document/TempDir.h"
#include "support/Corpus.h"
#include "support/FirstDifference.h"

#include <gtest/gtest.h>

#include <map>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunConv;
using test::WriteBytes;

const std::string kTisKoKai = "\xA1", kKoKai = "\xE0\xB8\x81";

// Every file under `root` (links as their targets' names), with its bytes and mode.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).generic_string();
        const TFileStatus st = test::StatusOf(e.path());
        if (st.Is(TFileKind::Link))
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (st.Is(TFileKind::Regular))
            files[name] = std::to_string(st.mode) + " " + ReadFileBytes(e.path());
        else
            files[name] = st.Is(TFileKind::Folder) ? "folder" : "other";
    }
    return files;
}

// What a file of the mixed tree is, and so what a run says about it.
enum class TKind { Tis, Lossy, Utf8, Binary, TisName };

TKind KindOf(int n) {
    // A TIS-620 file with a TIS-620 name, no UTF-8 (Windows has no such names: UTF-16 only).
    if (n % 20 == 3 && test::kPosixFiles) return TKind::TisName;
    switch (n % 10) {
    case 0:
        return TKind::Lossy;
    case 1:
        return TKind::Utf8;
    case 2:
        return TKind::Binary;
    default:
        return TKind::Tis;
    }
}

constexpr int kFolders = 6, kFilesPerFolder = 50;

// 300 files in 6 folders: converted ones, lossy ones (a warning each), UTF-8 ones (unchanged),
// binary ones (a note each) and ones whose names cannot be written (an error each). The first
// file of each folder is large, so that the threads finish files out of their order.
void MakeMixedTree(const fs::path& root) {
    for (int d = 0; d < kFolders; ++d) {
        const fs::path folder = root / "src" / ("d" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const int n = d * kFilesPerFolder + f;
            const int lines = f == 0 ? 40000 : 1 + n % 7;
            std::string line, name = "f" + std::to_string(100 + f) + ".php";
            switch (KindOf(n)) {
            case TKind::Tis:
                line = "$a = '" + kTisKoKai + "';\n";
                break;
            case TKind::Lossy:
                line = "$a = '\x81" + kTisKoKai + "';\n";
                break;
            case TKind::Utf8:
                line = "$a = '" + kKoKai + "';\n";
                break;
            case TKind::Binary:
                line = std::string("\0", 1) + kTisKoKai + "\n";
                break;
            case TKind::TisName:
                line = "$a = '" + kTisKoKai + "';\n";
                name.insert(0, "\xBA\xD2\xA7");
                break;
            }
            std::string bytes;
            for (int i = 0; i < lines; ++i) bytes += line;
            WriteBytes(folder / name, bytes);
        }
    }
    test::SetMode(root / "src/d2/f104.php", 0640);
    // Not followed by the walk (on POSIX: the tests make no links on Windows).
    if (test::kPosixFiles) fs::create_symlink("f105.php", root / "src/d1/link.php");
}

class ConvJobsTest : public ::testing::Test {
protected:
    test::TTempDir dir;

    // Runs `args` with -j `jobs` on a fresh mixed tree of its own; paths print the same.
    struct TRun {
        test::TConvResult result;
        std::map<std::string, std::string> tree;
    };
    TRun RunOnMixedTree(const std::vector<std::string>& args, int jobs) {
        const fs::path root = dir / ("j" + std::to_string(jobs) + "-" + std::to_string(++runs_));
        MakeMixedTree(root);
        std::vector<std::string> withJobs = {"-j", std::to_string(jobs)};
        withJobs.insert(withJobs.end(), args.begin(), args.end());
        TRun run{RunConv(withJobs, "", root), {}};
        run.tree = Snapshot(root);
        return run;
    }

private:
    int runs_ = 0;
};

TEST_F(ConvJobsTest, ManyFilesAtOnceSayAndLeaveWhatOneByOneDoes) {
    const std::vector<std::vector<std::string>> cases = {
        // A second name of a walked file, given after the walk, is not converted again.
        {"-r", "src", "src/d1/f105.php"},
        {"--check", "-r", "src"},
        {"--strict", "-r", "src"},
        {"-r", "-o", "out", "src"},
        {"--to", "ansi", "--eol", "crlf", "-r", "src"},
        {"-q", "-r", "src"},
    };
    for (const auto& args : cases) {
        std::string where;
        for (const std::string& a : args) where += a + " ";
        SCOPED_TRACE(where);
        const TRun one = RunOnMixedTree(args, 1);
        for (const int jobs : {4, 16}) {
            SCOPED_TRACE("-j " + std::to_string(jobs));
            const TRun many = RunOnMixedTree(args, jobs);
            EXPECT_EQ(many.result.status, one.result.status);
            EXPECT_EQ(many.result.out, one.result.out);
            EXPECT_EQ(many.result.err, one.result.err);
            EXPECT_TRUE(many.tree == one.tree);
        }
    }

    // And that output is the right one: in input order, each file with its own message.
    const TRun run = RunOnMixedTree({"-r", "src", "missing.php", "src/d1/f105.php"}, 8);
    EXPECT_EQ(run.result.status, 2);
    std::string out, err;
    int converted = 0, unchanged = 0, skipped = 0, failed = 0;
    auto plural = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    for (int d = 0; d < kFolders; ++d) {
        // A walk takes a folder's files by their names' bytes: "f1..." before "\xBA...".
        std::map<std::string, int> byName;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const int n = d * kFilesPerFolder + f;
            const std::string name = "f" + std::to_string(100 + f) + ".php";
            byName[(KindOf(n) == TKind::TisName ? "\xBA\xD2\xA7" : "") + name] = n;
        }
        for (const auto& [fileName, n] : byName) {
            const std::string name = "src/d" + std::to_string(d) + "/" + fileName;
            const int lines = n % kFilesPerFolder == 0 ? 40000 : 1 + n % 7;
            switch (KindOf(n)) {
            case TKind::Lossy: {
                err += "orvelin-conv: " + name + ": drops " +
                       plural(lines, "byte that stands", "bytes that stand") +
                       " for no character, on " + plural(lines, "line", "lines") + ":";
                for (int i = 1; i <= std::min(10, lines); ++i)
                    err +=
                        " 0x81 on line " + std::to_string(i) + (i < std::min(10, lines) ? "," : "");
                if (lines > 10) err += " and " + std::to_string(lines - 10) + " more";
                err += "\n";
                out += name + ": converted: " + plural(lines, "line", "lines") + " converted, " +
                       plural(lines, "byte", "bytes") + " dropped\n";
                ++converted;
                break;
            }
            case TKind::Tis:
                out += name + ": converted: " + plural(lines, "line", "lines") +
                       " converted, 0 bytes dropped\n";
                ++converted;
                break;
            case TKind::TisName: // printed as a shell reads it back: its bytes are no UTF-8
                out += "$'src/d" + std::to_string(d) + "/\\272\\322\\247" + fileName.substr(3) +
                       "': converted: " + plural(lines, "line", "lines") +
                       " converted, 0 bytes dropped\n";
                ++converted;
                break;
            case TKind::Utf8:
                ++unchanged;
                break;
            case TKind::Binary:
                err +=
                    "orvelin-conv: " + name + ": binary (a NUL byte in the first 8 KB), skipped\n";
                ++skipped;
                break;
            }
        }
    }
    // The missing file given after the walk, in its turn.
    err += "orvelin-conv: missing.php: cannot read: No such file or directory\n";
    ++failed;
    EXPECT_GT(failed, 0);
    EXPECT_GT(skipped, 0);
    EXPECT_EQ(run.result.out, out);
    EXPECT_EQ(run.result.err,
              err + "orvelin-conv: " + std::to_string(kFolders * kFilesPerFolder + 1) +
                  " files: " + std::to_string(converted) + " converted, " +
                  std::to_string(unchanged) + " unchanged, " + std::to_string(skipped) +
                  " skipped, " + std::to_string(failed) + " failed\n");
    // The converted files hold what they should, with their modes.
    EXPECT_EQ(run.tree.at("src/d2/f104.php").substr(0, 4),
              std::to_string(test::ModeAsKept(0640)) + " ");
    std::string five;
    for (int i = 0; i < 5; ++i) five += "$a = '" + kKoKai + "';\n";
    const std::string& d0 = run.tree.at("src/d0/f104.php");
    EXPECT_EQ(d0.substr(d0.find(' ') + 1), five);
}

TEST_F(ConvJobsTest, FilesThatCannotBeWrittenAreReportedAndTheOthersConverted) {
    // Under -o, a folder where a file goes and a file where a folder goes, among many files.
    fs::create_directories(dir / "src/sub");
    for (int i = 0; i < 40; ++i)
        WriteBytes(dir / "src" / ("f" + std::to_string(10 + i) + ".php"),
                   std::string(i == 0 ? 200000 : 1, '\xA1') + "\n");
    WriteBytes(dir / "src/sub/g.php", kTisKoKai + "\n");
    fs::create_directories(dir / "out/f15.php");
    fs::create_directories(dir / "out/f33.php");
    WriteBytes(dir / "out/sub", "a file where a folder goes");

    const test::TConvResult r = RunConv({"-j", "4", "-r", "-o", "out", "src"}, "", dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvelin-conv: out/f15.php: cannot write: Is a directory\n"
                     "orvelin-conv: out/f33.php: cannot write: Is a directory\n"
                     "orvelin-conv: out/sub/g.php: cannot write: Not a directory\n"
                     "orvelin-conv: 41 files: 38 written, 0 unchanged, 3 failed\n");
    std::string listed;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(10 + i) + ".php";
        if (name == "f15.php" || name == "f33.php") continue;
        const std::size_t n = i == 0 ? 200000 : 1;
        listed += "src/" + name;
        listed += ": written to out/" + name;
        listed += ": 1 line converted, 0 bytes dropped\n";
        std::string want;
        for (std::size_t k = 0; k < n; ++k) want += kKoKai;
        EXPECT_EQ(ReadFileBytes(dir / "out" / name), want + "\n") << name;
    }
    EXPECT_EQ(r.out, listed);
    EXPECT_TRUE(fs::is_directory(dir / "out/f15.php"));
    EXPECT_EQ(ReadFileBytes(dir / "out/sub"), "a file where a folder goes");
}

// Which of several inputs gets an output name depends on whether the earlier ones got as far
// as writing: those that could not be read or were skipped leave it to the next. The one that
// gets it is large, so that a later one that did not wait for it would get there first.
TEST_F(ConvJobsTest, TheFirstInputThatWritesAnOutputNameGetsIt) {
    ORVELIN_POSIX_ONLY("the first input that cannot be read is a FIFO");
    fs::create_directories(dir / "p");
    ASSERT_TRUE(test::MakeFifo(dir / "p/x.php"));
    fs::create_directories(dir / "b");
    WriteBytes(dir / "b/x.php", std::string("\0", 1));
    fs::create_directories(dir / "q");
    const std::size_t large = 4 << 20;
    WriteBytes(dir / "q/x.php", "q" + std::string(large, kTisKoKai[0]) + "\n");
    fs::create_directories(dir / "r");
    WriteBytes(dir / "r/x.php", "r" + kTisKoKai + "\n");
    for (const char* jobs : {"1", "2", "8"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(dir / "out");
        const test::TConvResult r = RunConv(
            {"-j", jobs, "-o", "out", "p/x.php", "b/x.php", "q/x.php", "r/x.php"}, "", dir.Path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "q/x.php: written to out/x.php: 1 line converted, 0 bytes dropped\n");
        EXPECT_EQ(r.err, "orvelin-conv: p/x.php: cannot read: not a regular file\n"
                         "orvelin-conv: b/x.php: binary (a NUL byte in the first 8 KB), skipped\n"
                         "orvelin-conv: out/x.php: cannot write: r/x.php goes to the same place\n"
                         "orvelin-conv: 4 files: 1 written, 0 unchanged, 1 skipped, 2 failed\n");
        std::string want = "q";
        for (std::size_t i = 0; i < large; ++i) want += kKoKai;
        EXPECT_EQ(test::FirstDifference(want + "\n", ReadFileBytes(dir / "out/x.php")), "");
    }
}

TEST_F(ConvJobsTest, JobsOption) {
    WriteBytes(dir / "a.php", kTisKoKai + "\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--check", "-j", "1", "a.php"}, 1, "orvelin-conv: 1 file: 1 would change, 0 unchanged\n"},
        {{"--check", "--jobs=256", "a.php"},
         1,
         "orvelin-conv: 1 file: 1 would change, 0 unchanged\n"},
        {{"--check", "--jobs", "3", "a.php"},
         1,
         "orvelin-conv: 1 file: 1 would change, 0 unchanged\n"},
        {{"-j", "0", "a.php"},
         2,
         "orvelin-conv: option -j takes a number from 1 to 256, not '0'\n"
         "Try 'orvelin-conv --help'.\n"},
        {{"--jobs=257", "a.php"},
         2,
         "orvelin-conv: option --jobs takes a number from 1 to 256, not '257'\n"
         "Try 'orvelin-conv --help'.\n"},
        {{"-j", "2x", "a.php"},
         2,
         "orvelin-conv: option -j takes a number from 1 to 256, not '2x'\n"
         "Try 'orvelin-conv --help'.\n"},
        {{"a.php", "-j"}, 2, "orvelin-conv: option -j needs a value\nTry 'orvelin-conv --help'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const test::TConvResult r = RunConv(c.args, "", dir.Path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ReadFileBytes(dir / "a.php"), kTisKoKai + "\n");
    }
    // Standard input among files keeps its place under -j.
    WriteBytes(dir / "b.php", kTisKoKai + "\n");
    const test::TConvResult r =
        RunConv({"-j", "4", "--check", "a.php", "-", "b.php"}, kTisKoKai + "\n", dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a.php: would change: 1 line converted, 0 bytes dropped\n"
                     "-: would change: 1 line converted, 0 bytes dropped\n"
                     "b.php: would change: 1 line converted, 0 bytes dropped\n");
}

} // namespace
} // namespace orvelin
