// What -o writes, and where: never through a symbolic link below the output folder, even one
// that another user puts there while the run compares or writes, and never a set-user-ID copy
// of another user's program.
#include "cli/Batch.h"
#include "cli/ConvRunner.h"
#include "cli/FileAccess.h"
#include "document/FileIO.h"
#include "document/TempDir.h"
#include "support/FaultyFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sys/stat.h>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunConv;
using test::WriteBytes;

const std::string kTisKoKai = "\xA1", kKoKai = "\xE0\xB8\x81";
const std::string kSecret = "root's own, not to be written\n";

struct TFileState {
    std::string bytes;
    ino_t inode = 0;
    mode_t mode = 0;
    bool operator==(const TFileState&) const = default;
};

void PrintTo(const TFileState& s, std::ostream* os) {
    *os << "inode " << s.inode << ", mode " << std::oct << s.mode << std::dec << ", "
        << ::testing::PrintToString(s.bytes);
}

TFileState StateOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    return {ReadFileBytes(p), st.st_ino, st.st_mode & 07777};
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class OutputFolderTest : public ::testing::Test {
protected:
    test::TTempDir dir;

    void Write(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
        fs::create_directories((dir / name).parent_path());
        WriteBytes(dir / name, bytes);
        ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
    }
    // The real program, in the temporary folder, so that paths print as given.
    test::TConvResult Run(const std::vector<std::string>& args) {
        return RunConv(args, "", dir.Path());
    }
};

// A link in the output folder, at the file or on the way to it, is refused with its name and
// nothing is written through it; the output folder itself may be a link the user named.
TEST_F(OutputFolderTest, ALinkBelowTheOutputFolderIsRefused) {
    struct TCase {
        const char* what;
        const char* link;   // made in the output folder "out"
        const char* points; // to this, from there
        const char* input;  // the file converted, below "src"
        const char* refused;
    };
    // clang-format off
    const TCase cases[] = {
        {"the file, to a file outside",  "out/x.php", "../victim/x.php",   "x.php",
         "out/x.php"},
        {"the file, to nothing yet",     "out/x.php", "../victim/new.php", "x.php",
         "out/x.php"},
        {"a folder on the way",          "out/sub",   "../victim",         "sub/x.php",
         "out/sub"},
        {"a folder deeper on the way",   "out/a/b",   "../../victim",      "a/b/c/x.php",
         "out/a/b"},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "out");
        fs::remove_all(dir / "victim");
        fs::remove_all(dir / "src");
        Write("victim/x.php", kSecret, 0600);
        Write(std::string("src/") + c.input, kTisKoKai + "\n");
        fs::create_directories((dir / c.link).parent_path());
        fs::create_symlink(c.points, dir / c.link);
        const TFileState victim = StateOf(dir / "victim/x.php");

        const test::TConvResult r = Run({"-r", "-o", "out", "src"});
        EXPECT_EQ(r.status, conv::kExitFailed);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("orvelin-conv: out/") + c.input +
                             ": cannot write: " + c.refused + " is a symbolic link: not written\n" +
                             "orvelin-conv: 1 file: 0 written, 0 unchanged, 1 failed\n");
        EXPECT_EQ(StateOf(dir / "victim/x.php"), victim);
        EXPECT_EQ(NamesIn(dir / "victim"), std::vector<std::string>{"x.php"});
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
    }

    // The output folder named by a link is written, below the folder it names.
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "real-out");
    fs::create_symlink("real-out", dir / "out");
    const test::TConvResult r = Run({"-r", "-o", "out", "src"});
    EXPECT_EQ(r.status, conv::kExitOk) << r.err;
    EXPECT_EQ(ReadFileBytes(dir / "real-out/a/b/c/x.php"), kKoKai + "\n");
}

// Another user who may write in the output folder swaps the file there, or a folder on the way,
// for a link to a file of root's: while the run is still comparing the converted bytes with
// those already there, or just before the new file takes its name. The link is never written
// through: a link at the name is refused, and a folder swapped for a link is not entered again
// (the file goes to the folder the run holds, wherever that was moved).
TEST_F(OutputFolderTest, AnOutputSwappedForALinkDuringTheRunIsNotWrittenThrough) {
    struct TCase {
        const char* what;
        bool whileComparing; // else just before the commit
        bool folder;         // "out/sub" is swapped, else "out/sub/x.php"
        bool present;        // the output is there already, as the start of the new bytes
    };
    // clang-format off
    const TCase cases[] = {
        {"the file, while comparing",       true,  false, true},
        {"the folder, while comparing",     true,  true,  true},
        {"the file, before the commit",     false, false, false},
        {"the file there, before commit",   false, false, true},
        {"the folder, before the commit",   false, true,  false},
    };
    // clang-format on
    const std::string input = kTisKoKai + "\nsecond line\n";
    const std::string converted = kKoKai + "\nsecond line\n";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = dir / std::to_string(&c - cases);
        const fs::path out = root / "out", victim = root / "victim" / "x.php";
        fs::create_directories(root / "src" / "sub");
        fs::create_directories(out / "sub");
        fs::create_directories(victim.parent_path());
        WriteBytes(root / "src/sub/x.php", input);
        ASSERT_EQ(::chmod((root / "src/sub/x.php").c_str(), 0644), 0);
        WriteBytes(victim, kSecret);
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        if (c.present) {
            WriteBytes(out / "sub/x.php", kKoKai + "\n");
            ASSERT_EQ(::chmod((out / "sub/x.php").c_str(), 0640), 0);
        }
        const TFileState before = StateOf(victim);

        const auto swap = [&] {
            if (c.folder) {
                fs::rename(out / "sub", out / "sub.moved");
                fs::create_symlink("../victim", out / "sub");
            } else {
                fs::create_symlink("../../victim/x.php", out / "sub/x.swapped");
                fs::rename(out / "sub/x.swapped", out / "sub/x.php");
            }
        };
        // The writer first looks at the name where the converted bytes first differ from those
        // there, before it writes anything; it looks again as it commits.
        auto faults = std::make_unique<test::TFaultyFileSystem>();
        faults->Add({.call = test::TCall::StatAt,
                     .name = "x.php",
                     .nth = c.whileComparing ? 1 : 2,
                     .once = true,
                     .before = swap});
        conv::TOptions options;
        options.recursive = true;
        options.outputDir = out.string();
        options.paths = {(root / "src").string()};
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = conv::RunBatch(options);
        std::fflush(stdout);
        const std::string listed = ::testing::internal::GetCapturedStdout();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(faults->Acted(), 1);
        faults.reset();

        EXPECT_EQ(StateOf(victim), before);
        EXPECT_EQ(NamesIn(victim.parent_path()), std::vector<std::string>{"x.php"});
        const std::string target = (out / "sub/x.php").string();
        if (c.folder) {
            EXPECT_EQ(status, conv::kExitOk) << said;
            EXPECT_EQ(listed, (root / "src/sub/x.php").string() + ": written to " + target +
                                  ": 1 line converted, 0 bytes dropped\n");
            EXPECT_EQ(ReadFileBytes(out / "sub.moved/x.php"), converted);
            // A file that was there keeps its bits; a new one gets the input's.
            EXPECT_EQ(ModeOf(out / "sub.moved/x.php"), c.present ? 0640u : 0644u);
            EXPECT_EQ(NamesIn(out / "sub.moved"), std::vector<std::string>{"x.php"});
        } else {
            EXPECT_EQ(status, conv::kExitFailed);
            EXPECT_EQ(listed, "");
            std::string refused = "orvelin-conv: " + target;
            refused += ": cannot write: " + target + " is a symbolic link: not written\n";
            refused += "orvelin-conv: 1 file: 0 written, 0 unchanged, 1 failed\n";
            EXPECT_EQ(said, refused);
            EXPECT_TRUE(fs::is_symlink(out / "sub/x.php"));
            EXPECT_EQ(NamesIn(out / "sub"), std::vector<std::string>{"x.php"});
        }
    }
}

// A copy that root makes of another user's file is root's: it does not keep the set-user-ID,
// set-group-ID or sticky bits that were set for that user (or group). A copy of root's own
// file keeps them, as any file keeps the bits it is given with the owner they were set for.
TEST_F(OutputFolderTest, ACopyOfAnotherUsersFileLosesItsSetIdBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own files as another user";
    struct TCase {
        const char* name;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        mode_t copied;
    };
    // clang-format off
    const TCase cases[] = {
        {"theirs.php",      65534, 65534, 06755, 0755},
        {"their-gid.php",   65534, 65534, 02750, 0750},
        {"their-stick.php", 65534, 65534, 01644, 0644},
        {"our-uid.php",     0,     65534, 06755, 04755}, // root's, in another user's group
        {"ours.php",        0,     0,     06755, 06755},
        {"ours-plain.php",  0,     0,     00640, 00640},
    };
    // clang-format on
    ASSERT_EQ(::getegid(), 0u) << "the copies are made in root's group";
    for (const TCase& c : cases) {
        Write(std::string("src/") + c.name, kTisKoKai + "\n");
        const std::string path = (dir / "src" / c.name).string();
        // Owner first: a change of owner clears the set-id bits.
        ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    const test::TConvResult r = Run({"-r", "-o", "out", "src"});
    EXPECT_EQ(r.status, conv::kExitOk) << r.err;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = dir / "out" / c.name;
        EXPECT_EQ(ReadFileBytes(copy), kKoKai + "\n");
        char got[8], want[8];
        std::snprintf(got, sizeof got, "%04o", static_cast<unsigned>(ModeOf(copy)));
        std::snprintf(want, sizeof want, "%04o", static_cast<unsigned>(c.copied));
        EXPECT_STREQ(got, want);
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u); // the owner of a new copy is whoever runs, as before
        EXPECT_EQ(ModeOf(dir / "src" / c.name), c.mode); // the input is left as it was
    }
    EXPECT_EQ(NamesIn(dir / "out"),
              (std::vector<std::string>{"our-uid.php", "ours-plain.php", "ours.php",
                                        "their-gid.php", "their-stick.php", "theirs.php"}));
}

} // namespace
} // namespace orvelin
