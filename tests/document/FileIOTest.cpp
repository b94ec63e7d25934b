// The safe writer on the file system itself: links, permission bits, names, the folder going
// away under it, the in-place fallback, and both durabilities.
#include "document/FileIO.h"

#include "document/TempDir.h"
#include "support/Corpus.h"
#include "support/FaultyFileSystem.h"
#include "support/FirstDifference.h"
#ifndef _WIN32
#include "support/Unprivileged.h"
#endif

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <csignal>
#include <functional>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
#ifndef _WIN32
using test::RunUnprivileged;
#endif
using test::WriteBytes;

constexpr TDurability kBoth[] = {TDurability::Sync, TDurability::NoSync};

const char* Name(TDurability d) {
    return d == TDurability::Sync ? "Sync" : "NoSync";
}

TWriteRules Rules(TDurability d) {
    TWriteRules rules;
    rules.durability = d;
    return rules;
}

void Save(const fs::path& path, const std::string& bytes, TDurability d) {
    TSafeFileWriter writer(path.string(), Rules(d));
    writer.Write(bytes);
    writer.Commit();
}

// The system's error that `step` fails with, and the step it names; -1 where it does not fail.
struct TFailed {
    int error = -1;
    TFileStep step = TFileStep::Open;
};
TFailed FailureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const EFileFailure& e) {
        return {e.Error(), e.Step()};
    }
    return {};
}

#ifndef _WIN32
struct stat Stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

unsigned Mode(const fs::path& path) {
    return Stat(path).st_mode & 07777;
}
#endif

#ifndef _WIN32
// Everything in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
#endif

#ifndef _WIN32
void ExpectCreateError(const fs::path& path, TDurability d) {
    try {
        Save(path, "new", d);
        ADD_FAILURE() << "no error for " << path;
    } catch (const EFileFailure& e) {
        EXPECT_EQ(e.Step(), TFileStep::Create);
        EXPECT_EQ(e.Path(), path.string());
    }
}
#endif

class FileIOTest : public ::testing::Test {};

TEST_F(FileIOTest, LinksAreWrittenThroughToTheEndOfTheirChain) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links take a privilege on Windows (std::filesystem::create_symlink)";
#else
    for (TDurability d : kBoth) {
        SCOPED_TRACE(Name(d));
        test::TTempDir dir;
        fs::create_directory(dir / "sub");
        WriteBytes(dir / "sub/real.php", "old\r\n");
        ::chmod((dir / "sub/real.php").c_str(), 0640);
        // a -> b (relative) -> sub/c (absolute) -> real.php (relative to sub)
        fs::create_symlink("b", dir / "a");
        fs::create_symlink(dir / "sub/c", dir / "b");
        fs::create_symlink("real.php", dir / "sub/c");
        Save(dir / "a", "new\r\n", d);
        EXPECT_EQ(ReadFileBytes(dir / "sub/real.php"), "new\r\n");
        EXPECT_EQ(Mode(dir / "sub/real.php"), 0640u);
        EXPECT_EQ(fs::read_symlink(dir / "a"), "b");
        EXPECT_EQ(fs::read_symlink(dir / "b"), dir / "sub/c");
        EXPECT_EQ(fs::read_symlink(dir / "sub/c"), "real.php");
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a", "b", "sub"}));
        EXPECT_EQ(Names(dir / "sub"), (std::vector<std::string>{"c", "real.php"}));

        // A dangling link: the file it names is created, and the link stays.
        fs::create_symlink("sub/missing.php", dir / "dangling");
        Save(dir / "dangling", "made\r\n", d);
        EXPECT_EQ(fs::read_symlink(dir / "dangling"), "sub/missing.php");
        EXPECT_EQ(ReadFileBytes(dir / "sub/missing.php"), "made\r\n");
        EXPECT_EQ(Names(dir / "sub"), (std::vector<std::string>{"c", "missing.php", "real.php"}));

        // A link into a missing folder, and a loop: nothing to create, nothing replaced.
        fs::create_symlink("nowhere/x.php", dir / "lost");
        fs::create_symlink("loop2", dir / "loop1");
        fs::create_symlink("loop1", dir / "loop2");
        for (const char* name : {"lost", "loop1"}) ExpectCreateError(dir / name, d);
        EXPECT_TRUE(fs::is_symlink(dir / "loop1") && fs::is_symlink(dir / "loop2"));
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a", "b", "dangling", "loop1",
                                                               "loop2", "lost", "sub"}));
    }
#endif
}

TEST_F(FileIOTest, PermissionBitsAreKeptAndANewFileTakesTheUmask) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits and the umask mean nothing on Windows";
#else
    test::TTempDir dir;
    for (TDurability d : kBoth) {
        for (const unsigned mode : {0600u, 0640u, 0755u, 02755u, 01644u, 04750u}) {
            SCOPED_TRACE(std::string(Name(d)) + " " + std::to_string(mode));
            const fs::path file = dir / "f.php";
            WriteBytes(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
            // What the file system kept of the bits is what the new file must have.
            const unsigned kept = Mode(file);
            if (mode == 0600u || mode == 0640u || mode == 0755u) {
                ASSERT_EQ(kept, mode);
            }
            const ino_t before = Stat(file).st_ino;
            Save(file, "new", d);
            EXPECT_EQ(ReadFileBytes(file), "new");
            EXPECT_EQ(Mode(file), kept);
            EXPECT_NE(Stat(file).st_ino, before); // a new file took its place
            fs::remove(file);
        }
        for (const auto& [mask, mode] : {std::pair{022u, 0644u}, {077u, 0600u}, {0u, 0666u}}) {
            SCOPED_TRACE(std::string(Name(d)) + " umask " + std::to_string(mask));
            const mode_t old = ::umask(static_cast<mode_t>(mask));
            Save(dir / "new.php", "new", d);
            ::umask(old);
            EXPECT_EQ(Mode(dir / "new.php"), mode);
            fs::remove(dir / "new.php");
        }
    }

    // The set-id bits, which a write by anyone but root clears, for such a user.
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const int kept = RunUnprivileged([&] {
        int count = 0;
        for (const unsigned mode : {04750u, 02755u}) {
            const fs::path file = shared / ("f" + std::to_string(mode));
            WriteBytes(file, "old");
            if (::chmod(file.c_str(), mode) != 0 || Mode(file) != mode) return 100;
            Save(file, "new", TDurability::NoSync);
            if (Mode(file) == mode && ReadFileBytes(file) == "new") ++count;
        }
        return count;
    });
    // (Unless no such user can be had, or the file system refuses the bits to begin with.)
    if (kept != -1 && kept != 100) {
        EXPECT_EQ(kept, 2);
    }
    fs::remove_all(shared);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
#endif
}

TEST_F(FileIOTest, TheFolderGoingAwayLeavesNothingBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a folder that a writer holds open, with its temporary file in it, "
                    "can be neither removed nor renamed";
#else
    test::TTempDir dir;
    for (TDurability d : kBoth) {
        SCOPED_TRACE(Name(d));
        // Removed after the writer was made: the replace fails, with the reason in errno.
        fs::create_directory(dir / "sub");
        WriteBytes(dir / "sub/t.php", "old");
        {
            TSafeFileWriter writer((dir / "sub/t.php").string(), Rules(d));
            writer.Write("new");
            fs::remove_all(dir / "sub");
            const TFailed failed = FailureOf([&] { writer.Commit(); });
            EXPECT_EQ(failed.error, ENOENT);
            EXPECT_EQ(failed.step, TFileStep::Replace);
            EXPECT_EQ(FailureOf([&] { writer.Commit(); }).error, EBADF); // once failed, never done
        }
        EXPECT_EQ(dir.Names(), std::vector<std::string>{});

        // Renamed: the file is replaced where it is now, with no temporary file anywhere.
        fs::create_directory(dir / "sub");
        WriteBytes(dir / "sub/t.php", "old");
        {
            TSafeFileWriter writer((dir / "sub/t.php").string(), Rules(d));
            writer.Write("new");
            fs::rename(dir / "sub", dir / "moved");
            writer.Commit();
        }
        EXPECT_EQ(ReadFileBytes(dir / "moved/t.php"), "new");
        EXPECT_EQ(Names(dir / "moved"), std::vector<std::string>{"t.php"});
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"moved"});

        // Given up without Commit(): the old file as it was.
        {
            TSafeFileWriter writer((dir / "moved/t.php").string(), Rules(d));
            writer.Write("newer");
        }
        EXPECT_EQ(ReadFileBytes(dir / "moved/t.php"), "new");
        EXPECT_EQ(Names(dir / "moved"), std::vector<std::string>{"t.php"});
        fs::remove_all(dir / "moved");
    }
#endif
}

TEST_F(FileIOTest, TheTemporaryFileNeverTakesAnExistingName) {
    test::TTempDir dir;
    WriteBytes(dir / "t.php", "old");
    WriteBytes(dir / "mine", "not yours");
    fs::create_directory(dir / "folder");
    // The name it tries first is someone's: the file itself, a file, a dangling link (not to
    // be followed; POSIX only, as a link takes a privilege on Windows) or a folder.
#ifdef _WIN32
    const std::vector<const char*> names = {"t.php", "mine", "folder"};
    const std::vector<std::string> all = {"folder", "mine", "t.php"};
#else
    fs::create_symlink("victim", dir / "link");
    const std::vector<const char*> names = {"t.php", "mine", "link", "folder"};
    const std::vector<std::string> all = {"folder", "link", "mine", "t.php"};
#endif
    for (const char* taken : names) {
        SCOPED_TRACE(taken);
        {
            // Whichever way the temporary file gets its name: made under it, or linked to it.
            test::TFaultyFileSystem faults;
            faults.Add({.call = test::TCall::CreateNew, .once = true, .instead = taken});
            faults.Add({.call = test::TCall::Link, .once = true, .instead = taken});
            Save(dir / "t.php", std::string("new instead of ") + taken, TDurability::NoSync);
            EXPECT_EQ(faults.Acted(), 1);
        }
        EXPECT_EQ(ReadFileBytes(dir / "t.php"), std::string("new instead of ") + taken);
        EXPECT_EQ(ReadFileBytes(dir / "mine"), "not yours");
#ifndef _WIN32
        EXPECT_EQ(fs::read_symlink(dir / "link"), "victim");
#endif
        EXPECT_TRUE(fs::is_directory(dir / "folder"));
        EXPECT_EQ(dir.Names(), all);
    }

    // Two writers of one file at once: each has its own temporary file; the last one wins.
    {
        TSafeFileWriter first((dir / "t.php").string());
        TSafeFileWriter second((dir / "t.php").string());
        first.Write("first");
        second.Write("second");
        first.Commit();
        EXPECT_EQ(ReadFileBytes(dir / "t.php"), "first");
        second.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir / "t.php"), "second");
    EXPECT_EQ(dir.Names(), all);

    // Names as long as a name may be still get a temporary file beside them.
    for (const std::size_t length : {248u, 249u, 255u}) {
        const std::string name = std::string(length - 4, 'x') + ".php";
        Save(dir / name, "long", TDurability::Sync);
        EXPECT_EQ(ReadFileBytes(dir / name), "long") << length;
        fs::remove(dir / name);
    }
    EXPECT_EQ(dir.Names(), all);
}

TEST_F(FileIOTest, BothDurabilitiesWriteTheSameBytesAndFailAlike) {
    test::TTempDir dir;
    std::string bytes(std::size_t{1200} * 1000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    for (TDurability d : kBoth) {
        SCOPED_TRACE(Name(d));
        const fs::path file = dir / (std::string(Name(d)) + ".bin");
        {
            TSafeFileWriter writer(file.string(), Rules(d));
            for (std::size_t at = 0; at < bytes.size(); at += 400000)
                writer.Write(std::string_view(bytes).substr(at, 400000));
            writer.Commit();
        }
        EXPECT_EQ(test::FirstDifference(bytes, ReadFileBytes(file)), "");

        using test::TCall;
        const struct {
            const char* what;
            test::TFault fault;
        } cases[] = {
            {"no space at the first write",
             {.call = TCall::Write, .afterBytes = 0, .error = ENOSPC}},
            {"no space half-way", {.call = TCall::Write, .afterBytes = 600000, .error = ENOSPC}},
            {"the sync before the replace fails", {.call = TCall::Sync, .error = EIO}},
            {"the replace fails", {.call = TCall::Rename, .error = EIO}},
        };
        const std::vector<std::string> names = dir.Names();
        for (const auto& c : cases) {
            // A file left to the page cache is never synced.
            if (d == TDurability::NoSync && c.fault.call == TCall::Sync) continue;
            SCOPED_TRACE(c.what);
            test::TFaultyFileSystem faults;
            faults.Add(c.fault);
            EXPECT_EQ(FailureOf([&] { Save(file, std::string(1000000, 'n'), d); }).error,
                      c.fault.error);
            EXPECT_EQ(faults.Acted(), 1);
            EXPECT_EQ(test::FirstDifference(bytes, ReadFileBytes(file)), "");
            EXPECT_EQ(dir.Names(), names); // no temporary file left
        }

#ifndef _WIN32
        // A real write that stops short and then fails: the file size limit, which root is
        // held to as well (POSIX's setrlimit).
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = rlim_t{512} * 1024;
        void (*const handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool failed =
            FailureOf([&] { Save(file, std::string(1000000, 'n'), d); }).error == EFBIG;
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, handler);
        EXPECT_TRUE(failed);
        EXPECT_EQ(test::FirstDifference(bytes, ReadFileBytes(file)), "");
#endif

        // Nor is what a writer wrote before a failed write committed later.
        {
            TSafeFileWriter writer(file.string(), Rules(d));
            writer.Write("part");
            {
                test::TFaultyFileSystem faults;
                faults.Add({.call = test::TCall::Write, .afterBytes = 0, .error = ENOSPC});
                EXPECT_THROW(writer.Write("more"), EFileFailure);
            }
            EXPECT_THROW(writer.Commit(), EFileFailure);
        }
        EXPECT_EQ(test::FirstDifference(bytes, ReadFileBytes(file)), "");
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"NoSync.bin", "Sync.bin"}));
}

TEST_F(FileIOTest, WhereTheFolderTakesNoNewFileTheFileIsWrittenInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder without write permission, and a second user, are POSIX's";
#else
    test::TTempDir dir;
    const bool root = ::geteuid() == 0;
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    WriteBytes(locked / "open.php", "old");
    WriteBytes(locked / "closed.php", "old");
    ::chmod((locked / "open.php").c_str(), 0666);
    ::chmod((locked / "closed.php").c_str(), root ? 0644 : 0444);
    // The folder is root's for the child of root; for anyone else it takes no writes at all.
    ::chmod(locked.c_str(), root ? 0755 : 0555);
    const ino_t inode = Stat(locked / "open.php").st_ino;
    // A folder that takes new files, with a file in it that may not be written.
    const fs::path free = dir / "free";
    fs::create_directory(free);
    ::chmod(free.c_str(), 0777);
    WriteBytes(free / "read-only.php", "old");
    ::chmod((free / "read-only.php").c_str(), 0444);

    // Bit 0: the writable file saved; 1: a new file refused; 2: a read-only file refused, in
    // the locked folder and (3) in the free one.
    const int result = RunUnprivileged([&] {
        int bits = 0;
        try {
            Save(locked / "open.php", "new", TDurability::Sync);
            bits |= 1;
        } catch (const EFileFailure&) {
        }
        for (const auto& [path, bit] : {std::pair{locked / "new.php", 2},
                                        {locked / "closed.php", 4},
                                        {free / "read-only.php", 8}}) {
            try {
                Save(path, "new", TDurability::Sync);
            } catch (const EFileFailure& e) {
                if (e.Step() == TFileStep::Create && e.Path() == path.string()) bits |= bit;
            }
        }
        return bits;
    });
    ::chmod(locked.c_str(), 0755);
    if (result < 0) GTEST_SKIP() << "no user without write access to the folder";
    EXPECT_EQ(result, 15);
    EXPECT_EQ(ReadFileBytes(locked / "open.php"), "new");
    EXPECT_EQ(Stat(locked / "open.php").st_ino, inode); // the same file, rewritten
    EXPECT_EQ(Mode(locked / "open.php"), 0666u);
    EXPECT_EQ(ReadFileBytes(locked / "closed.php"), "old");
    EXPECT_EQ(Names(locked), (std::vector<std::string>{"closed.php", "open.php"}));
    EXPECT_EQ(ReadFileBytes(free / "read-only.php"), "old");
    EXPECT_EQ(Names(free), std::vector<std::string>{"read-only.php"});
#endif
}

} // namespace
} // namespace orvelin
