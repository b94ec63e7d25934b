// The safe writer keeping what a file is besides its bytes: its owner, group, extended
// attributes and ACLs, its other names, its inode where it must be overwritten in place; and
// never losing it on the way: a full disk, a failed write, a crash, a file that changed.
#include "document/FileIO.h"
#include "document/FileSystem.h"
#include "document/FileWriter.h"
#include "document/OverwriteJournal.h"
#include "document/ReplaceWriter.h"

#include "document/TempDir.h"
#include "support/CacheHome.h"
#include "support/FaultyFileSystem.h"
#include "support/FirstDifference.h"
#ifndef _WIN32
#include "document/CutShort.h"
#include "support/Unprivileged.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#ifndef _WIN32
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#endif

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
#ifndef _WIN32
using test::RunUnprivileged;
#endif
using test::WriteBytes;

#ifndef _WIN32
struct stat Stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::string Attribute(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

// A POSIX access ACL in the kernel's form: owner rw, user `named` r, group r, mask r, other -.
std::string AclGivingRead(uid_t named) {
    struct TEntry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const TEntry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, named}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u},
    };
    std::string acl(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(acl.data(), &version, 4);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

#endif

// The file's identity on its file system.
std::uint64_t Identity(const fs::path& path) {
    TFileStatus st;
    EXPECT_TRUE(RealFileSystem().StatAt(TFileSystem::kHere, path.string(), st, true)) << path;
    return st.identity;
}

void Save(const fs::path& path, const std::string& bytes, TWriteRules rules = {}) {
    TSafeFileWriter writer(path.string(), rules);
    writer.Write(bytes);
    writer.Commit();
}

// The failure that saving gives; fails the test where there is none.
EFileFailure FailureOfSave(const fs::path& path, const std::string& bytes, TWriteRules rules = {}) {
    try {
        Save(path, bytes, rules);
    } catch (const EFileFailure& e) {
        return e;
    }
    ADD_FAILURE() << "no failure saving " << path;
    return EFileFailure(TFileStep::Open, 0, "");
}

class KeepTheFileTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(spoolDir); }
    std::vector<std::string> Spool() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(spoolDir))
            names.push_back(e.path().filename().string());
        return names;
    }
    // The names of the test's folder: these and the spool's, sorted.
    std::vector<std::string> WithSpool(std::vector<std::string> names) const {
        names.push_back(spoolDir.filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TTempDir dir;
    test::TCacheHome cache{dir.Path()}; // the spool is dir/orvelin (dir\Orvelin on Windows)
    const fs::path spoolDir = test::TCacheHome::Spool(dir.Path());
};

TEST_F(KeepTheFileTest, OwnerGroupBitsAndAttributesGoToTheNewFile) {
#ifdef _WIN32
    GTEST_SKIP() << "owners, permission bits, extended attributes and POSIX ACLs are POSIX's (on "
                    "Windows ReplaceFileW keeps the ACLs: WindowsFileTest)";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    const fs::path file = dir / "o.php";
    for (const unsigned mode : {0640u, 04755u}) {
        SCOPED_TRACE(mode);
        WriteBytes(file, "old");
        ASSERT_EQ(::chown(file.c_str(), 1234, 2345), 0);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_EQ(::setxattr(file.c_str(), "user.x", "1", 1, 0), 0);
        const std::string acl = AclGivingRead(4321);
        const bool acls =
            ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
        const struct stat before = Stat(file);
        Save(file, "new");
        const struct stat after = Stat(file);
        EXPECT_EQ(ReadFileBytes(file), "new");
        EXPECT_NE(after.st_ino, before.st_ino); // replaced, not overwritten
        EXPECT_EQ(after.st_uid, 1234u);
        EXPECT_EQ(after.st_gid, 2345u);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777); // set-uid kept, for its owner
        EXPECT_EQ(Attribute(file, "user.x"), "1");
        if (acls) {
            EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
        }
        fs::remove(file);
    }
#endif
}

TEST_F(KeepTheFileTest, AFileANewOneCannotStandForIsOverwrittenInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "another user's file in a shared folder takes POSIX owners and a second user";
#else
    // Another user's file this user may write, in a folder this user may write: a new file
    // would be this user's, so the file itself is written over.
    fs::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 0777);
    const fs::path file = dir / "shared" / "theirs.php";
    WriteBytes(file, "old bytes");
    ::chmod(file.c_str(), 0666);
    ::chmod((spoolDir).c_str(), 0777); // where that user gathers the new bytes
    const struct stat before = Stat(file);
    const int result = RunUnprivileged([&] {
        if (::geteuid() == before.st_uid) return 3; // the user would own it anyway
        TSafeFileWriter writer(file.string());
        if (writer.OverwriteNeed() != TOverwriteNeed::OwnerNotKept) return 2;
        writer.Write("new");
        writer.Commit();
        return 0;
    });
    if (result < 0 || result == 3) GTEST_SKIP() << "no second user to be had";
    EXPECT_EQ(result, 0);
    const struct stat after = Stat(file);
    EXPECT_EQ(ReadFileBytes(file), "new");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_TRUE(Spool().empty());
#endif
}

TEST_F(KeepTheFileTest, EveryNameOfAFileSeesTheNewBytes) {
    const fs::path file = dir / "a.php", other = dir / "b.php";
    WriteBytes(file, "old");
    fs::create_hard_link(file, other);
    const std::uint64_t inode = Identity(file);

    // Asked not to overwrite: refused, with the reason, and nothing touched.
    TWriteRules noOverwrite;
    noOverwrite.overwriteAllowed = false;
    const EFileFailure refused = FailureOfSave(file, "new", noOverwrite);
    EXPECT_EQ(refused.Step(), TFileStep::Create);
    EXPECT_EQ(refused.Need(), TOverwriteNeed::SeveralNames);
    EXPECT_EQ(ReadFileBytes(other), "old");

    for (const TDurability d : {TDurability::Sync, TDurability::NoSync}) {
        TWriteRules rules;
        rules.durability = d;
        const std::string bytes = d == TDurability::Sync ? "longer new bytes" : "n";
        Save(file, bytes, rules);
        EXPECT_EQ(ReadFileBytes(other), bytes);
        EXPECT_EQ(Identity(file), inode);
    }
    EXPECT_EQ(dir.Names(), WithSpool({"a.php", "b.php"}));
    EXPECT_TRUE(Spool().empty()); // neither the new bytes nor the copy of the old stay
}

// An append-only folder lets a file be made in it but never renamed or removed again: a
// temporary file there would stay for good, so the file is written in place.
TEST_F(KeepTheFileTest, AnAppendOnlyFolderGetsNoTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "append-only folders (FS_IOC_SETFLAGS) are Linux's";
#else
    const fs::path folder = dir / "append-only";
    fs::create_directory(folder);
    WriteBytes(folder / "f.php", "old");
    const ino_t inode = Stat(folder / "f.php").st_ino;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    long flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "no file flags here";
    }
    const long plain = flags;
    flags |= FS_APPEND_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "setting the append-only flag takes root";
    }
    struct TUnflag {
        int fd;
        long flags;
        ~TUnflag() {
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            ::close(fd);
        }
    } unflag{fd, plain};
    Save(folder / "f.php", "new");
    EXPECT_EQ(ReadFileBytes(folder / "f.php"), "new");
    EXPECT_EQ(Stat(folder / "f.php").st_ino, inode);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"f.php"});
#endif
}

TEST_F(KeepTheFileTest, AFailedOverwritePutsTheOldBytesBack) {
    const fs::path file = dir / "a.php";
    const std::string old(300000, 'o');
    const std::string fresh(900000, 'n');
    WriteBytes(file, old);
    fs::create_hard_link(file, dir / "b.php"); // so that it is overwritten in place

    // Writing over the file fails past 200,000 bytes, once: putting the old bytes back works.
    auto faults = std::make_unique<test::TFaultyFileSystem>();
    test::TFault cut{.call = test::TCall::WriteAt,
                     .file = file.string(),
                     .afterBytes = 200000,
                     .error = ENOSPC,
                     .once = true};
    faults->Add(cut);
    EFileFailure put = FailureOfSave(file, fresh);
    EXPECT_EQ(faults->Acted(), 1);
    EXPECT_EQ(put.Step(), TFileStep::Write);
    EXPECT_EQ(put.Error(), ENOSPC);
    EXPECT_NE(put.Detail().find("the old file was put back"), std::string::npos) << put.Detail();
    EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(file)), "");
    EXPECT_TRUE(Spool().empty());

    // Even putting them back fails: the copy stays, and the failure says where. It names the
    // file it came from, then holds the old bytes.
    faults->Clear();
    cut.once = false; // every later write over the file fails too
    faults->Add(cut);
    const EFileFailure kept = FailureOfSave(file, fresh);
    EXPECT_EQ(faults->Acted(), 2);
    faults.reset();
    const std::vector<std::string> spool = Spool();
    ASSERT_EQ(spool.size(), 1u);
    const fs::path copy = spoolDir / spool[0];
    EXPECT_NE(kept.Detail().find("its copy is " + copy.string()), std::string::npos)
        << kept.Detail();
    const std::string copied = ReadFileBytes(copy);
    EXPECT_TRUE(copied.ends_with("\n" + old));
    EXPECT_NE(copied.find(file.string()), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(file) == old); // half written
    // The writer has let go of its copy, and the file is as it left it: the next look at the
    // copies puts them back.
    EXPECT_EQ(RecoverInterruptedOverwrites().restored, std::vector<std::string>{file.string()});
    EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(file)), "");
    EXPECT_TRUE(Spool().empty());
}

// Putting the old bytes back fails part-way: the file is neither old nor new, and the writer
// records how it left it, so that the next run still puts the copy back.
TEST_F(KeepTheFileTest, APutBackCutShortIsLeftForTheNextRun) {
    const fs::path file = dir / "a.php";
    const std::string old(300000, 'o');
    WriteBytes(file, old);
    fs::create_hard_link(file, dir / "b.php");
    {
        test::TFaultyFileSystem faults;
        // The overwrite fails past 200,000 bytes, and the put-back (the second write over the
        // file) past 50,000.
        faults.Add({.call = test::TCall::WriteAt,
                    .file = file.string(),
                    .afterBytes = 200000,
                    .error = ENOSPC,
                    .once = true});
        faults.Add({.call = test::TCall::WriteAt,
                    .file = file.string(),
                    .nth = 2,
                    .afterBytes = 50000,
                    .error = EIO,
                    .once = true});
        const EFileFailure e = FailureOfSave(file, std::string(900000, 'n'));
        EXPECT_EQ(faults.Acted(), 2);
        EXPECT_NE(e.Detail().find("could not be put back"), std::string::npos) << e.Detail();
    }
    const std::string left = ReadFileBytes(file);
    EXPECT_EQ(left.substr(0, 50000), old.substr(0, 50000)); // the part put back
    EXPECT_EQ(left.substr(50000, 150000), std::string(150000, 'n'));
    ASSERT_EQ(Spool().size(), 1u);
    EXPECT_EQ(RecoverInterruptedOverwrites().restored, std::vector<std::string>{file.string()});
    EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(file)), "");
    EXPECT_TRUE(Spool().empty());
}

#ifndef _WIN32
// Leaves `file` as a writer killed half-way through writing it over in place leaves it (the
// file has a second name, so it is overwritten in place), its copy of the old bytes in the
// spool. Returns false where the child could not be had.
bool KillHalfWayThroughAnOverwrite(const fs::path& file) {
    return test::CutShortInAChild(file, [&] { Save(file, std::string(900000, 'n')); });
}
#endif

// A writer killed half-way through an overwrite leaves its copy of the old bytes; the next
// run puts them back into the file, every name of it seeing them.
TEST_F(KeepTheFileTest, AnOverwriteCutShortIsPutBackByTheNextRun) {
#ifdef _WIN32
    GTEST_SKIP() << "the writer is cut short in a forked child "
                    "(APutBackCutShortIsLeftForTheNextRun puts a copy back in-process)";
#else
    const fs::path file = dir / "a.php";
    const std::string old(300000, 'o');
    WriteBytes(file, old);
    fs::create_hard_link(file, dir / "b.php");
    ASSERT_TRUE(KillHalfWayThroughAnOverwrite(file));
    ASSERT_FALSE(ReadFileBytes(file) == old);
    ASSERT_EQ(Spool().size(), 1u);
    // The file carries the mark naming its copy (where its file system takes one).
    // (Asked of another file: any change to this one, an attribute too, would tell a later
    // run that it was written since.)
    WriteBytes(dir / "probe", "");
    if (::setxattr((dir / "probe").c_str(), "user.orvelin.probe", "1", 1, 0) == 0) {
        const std::string mark = Attribute(file, kMarkAttribute);
        EXPECT_EQ(mark.size(), 16u);
        EXPECT_NE(Spool()[0].find(mark), std::string::npos) << Spool()[0];
    }
    // --check: said, not done.
    const TRecovery dry = RecoverInterruptedOverwrites(true);
    EXPECT_EQ(dry.restored, std::vector<std::string>{file.string()});
    EXPECT_FALSE(ReadFileBytes(file) == old);
    EXPECT_EQ(Spool().size(), 1u);

    const TRecovery done = RecoverInterruptedOverwrites();
    EXPECT_EQ(done.restored, std::vector<std::string>{file.string()});
    EXPECT_TRUE(done.kept.empty());
    EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(file)), "");
    EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(dir / "b.php")), "");
    EXPECT_TRUE(Spool().empty());
    EXPECT_EQ(Attribute(file, kMarkAttribute), "(none)");
#endif
}

// After the kill, another program does something to the file. Whatever it did, the copy is
// not written over its work: it is kept, and named with the file and why, run after run (and
// --check writes nothing), until the user puts it back or drops it.
TEST_F(KeepTheFileTest, ACopyIsNeverPutBackOverWhatCameAfter) {
#ifdef _WIN32
    GTEST_SKIP() << "the writer is cut short in a forked child";
#else
    const fs::path file = dir / "a.php", elsewhere = dir / "moved.php";
    const std::string old(300000, 'o');
    const struct {
        const char* what;
        std::function<void()> act;
        const char* why;
        std::string after; // the file's bytes the other program left; empty: no file
    } cases[] = {
        {"a new write in place",
         [&] {
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f << "user's new text";
         },
         "changed after", ""},
        {"an append", [&] { std::ofstream(file, std::ios::app) << "appended"; }, "changed after",
         ""},
        {"renamed away and a new file made",
         [&] {
             fs::rename(file, elsewhere);
             WriteBytes(file, "a new file");
         },
         "another file", "a new file"},
        {"removed and made anew",
         [&] {
             fs::remove(file);
             fs::remove(dir / "b.php");
             WriteBytes(file, "made anew");
         },
         "", "made anew"},
        {"renamed away", [&] { fs::rename(file, elsewhere); }, "gone", ""},
        {"renamed away and back",
         [&] {
             fs::rename(file, elsewhere);
             fs::rename(elsewhere, file);
         },
         "changed after", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(elsewhere);
        fs::remove(dir / "b.php");
        WriteBytes(file, old);
        fs::create_hard_link(file, dir / "b.php");
        ASSERT_TRUE(KillHalfWayThroughAnOverwrite(file));
        ASSERT_EQ(Spool().size(), 1u);
        const fs::path copy = spoolDir / Spool()[0];
        c.act();
        const std::string left = fs::exists(file) ? ReadFileBytes(file) : "(none)";
        if (!c.after.empty()) {
            EXPECT_EQ(left, c.after);
        }
        for (const bool dryRun : {true, false, false}) {
            const TRecovery r = RecoverInterruptedOverwrites(dryRun);
            EXPECT_TRUE(r.restored.empty());
            ASSERT_EQ(r.kept.size(), 1u);
            EXPECT_EQ(r.kept[0].copy, copy.string());
            EXPECT_EQ(r.kept[0].file, file.string());
            EXPECT_NE(r.kept[0].why.find(c.why), std::string::npos) << r.kept[0].why;
            EXPECT_EQ(fs::exists(file) ? ReadFileBytes(file) : "(none)", left);
            EXPECT_TRUE(fs::exists(copy));
        }
        // On the user's word: the old bytes go where the user says, and the copy goes.
        const fs::path into = fs::exists(elsewhere) ? elsewhere : file;
        RestoreCopy(copy.string(), into.string());
        EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(into)), "");
        EXPECT_TRUE(Spool().empty());
        fs::remove(file);
    }
#endif
}

// Another program appends to the file while it is written over: the overwrite stops, the
// appended line stays in the file, and the copy of the old bytes is kept and named, never to be
// put back by itself over the other program's work.
TEST_F(KeepTheFileTest, AnAppendWhileTheFileIsWrittenOverIsNotLost) {
    const fs::path file = dir / "a.php";
    const std::string old(3000000, 'o');
    WriteBytes(file, old);
    fs::create_hard_link(file, dir / "b.php");
    bool appended = false;
    EFileFailure e(TFileStep::Open, 0, "");
    {
        // After each piece written over the file.
        test::TFaultyFileSystem faults;
        faults.Add({.call = test::TCall::WriteAt, .file = file.string(), .after = [&] {
                        if (!std::exchange(appended, true))
                            std::ofstream(file, std::ios::app | std::ios::binary) << "appended\n";
                    }});
        e = FailureOfSave(file, std::string(2000000, 'n'));
    }
    EXPECT_TRUE(appended);
    EXPECT_EQ(e.Step(), TFileStep::Changed);
    EXPECT_NE(e.Detail().find("another program changed it while it was written"), std::string::npos)
        << e.Detail();
    EXPECT_TRUE(ReadFileBytes(file).ends_with("appended\n"));
    ASSERT_EQ(Spool().size(), 1u);
    EXPECT_NE(e.Detail().find((spoolDir / Spool()[0]).string()), std::string::npos);
    const TRecovery r = RecoverInterruptedOverwrites();
    EXPECT_TRUE(r.restored.empty());
    ASSERT_EQ(r.kept.size(), 1u);
    EXPECT_NE(r.kept[0].why.find("another program wrote the file"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes(file).ends_with("appended\n"));
}

// A writer still at work holds a lock on its copy; that lock, not a process number, says it is
// alive (a writer in another PID namespace has a number this one cannot see). Its copy is
// neither put back nor named; once the lock goes, it is.
TEST_F(KeepTheFileTest, ALiveWritersCopyIsLeftAlone) {
#ifdef _WIN32
    GTEST_SKIP()
        << "the writer is cut short in a forked child (WindowsFileTest checks the writer's lock)";
#else
    const fs::path file = dir / "a.php";
    const std::string old(300000, 'o');
    WriteBytes(file, old);
    fs::create_hard_link(file, dir / "b.php");
    ASSERT_TRUE(KillHalfWayThroughAnOverwrite(file));
    ASSERT_EQ(Spool().size(), 1u);
    const fs::path copy = spoolDir / Spool()[0];
    {
        const int held = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_TRUE(TakeWriterLock(held)); // as the writer holds it
        const TRecovery r = RecoverInterruptedOverwrites();
        EXPECT_TRUE(r.restored.empty());
        EXPECT_TRUE(r.kept.empty());
        EXPECT_FALSE(ReadFileBytes(file) == old);
        EXPECT_THROW(ForgetCopy(copy.string()), EFileFailure);
        ::close(held);
    }
    EXPECT_EQ(RecoverInterruptedOverwrites().restored, std::vector<std::string>{file.string()});
    EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(file)), "");
#endif
}

// A copy the user drops goes, and only a copy of the user's own: another file is never
// removed by --forget.
TEST_F(KeepTheFileTest, ForgetDropsOnlyACopy) {
#ifdef _WIN32
    GTEST_SKIP() << "the writer is cut short in a forked child";
#else
    const fs::path file = dir / "a.php";
    WriteBytes(file, std::string(300000, 'o'));
    fs::create_hard_link(file, dir / "b.php");
    ASSERT_TRUE(KillHalfWayThroughAnOverwrite(file));
    const fs::path copy = spoolDir / Spool()[0];
    const fs::path notes = spoolDir / "orvelin-old-notes.txt";
    WriteBytes(notes, "a user's notes");
    ::chmod(notes.c_str(), 0600);
    EXPECT_THROW(ForgetCopy(notes.string()), EFileFailure);
    EXPECT_THROW(ForgetCopy(file.string()), EFileFailure);
    EXPECT_TRUE(fs::exists(notes));
    ForgetCopy(copy.string());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(ReadFileBytes(file) == std::string(300000, 'o')); // the file is left as it is
#endif
}

// The disk really full: a small tmpfs, a folder of root's with a file of a user who may not
// add files to it. Room for the new bytes is asked for before the file is touched.
// The spool may be the temporary folder everyone writes to: a "copy" another user put there,
// or one that others could have written, is never written into this user's file.
TEST_F(KeepTheFileTest, OnlyTheUsersOwnCopiesArePutBack) {
#ifdef _WIN32
    GTEST_SKIP() << "a copy is told to be the user's by its owner and permission bits, which "
                    "Windows files carry none of";
#else
    const fs::path file = dir / "mine.php";
    WriteBytes(file, "mine");
    const struct stat st = Stat(file);
    const std::string planted =
        "orvelin old bytes " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
        std::to_string(file.string().size()) + " " + file.string() + "\nsomeone else's bytes";
    const fs::path copy = spoolDir / "orvelin-old-99999999-mine.php-AbCdEf";
    WriteBytes(copy, planted);
    ::chmod(copy.c_str(), 0644); // others may write it
    EXPECT_TRUE(RecoverInterruptedOverwrites().restored.empty());
    if (::geteuid() == 0) {
        ::chmod(copy.c_str(), 0600);
        ASSERT_EQ(::chown(copy.c_str(), 1234, 1234), 0); // another user's
        EXPECT_TRUE(RecoverInterruptedOverwrites().restored.empty());
    }
    EXPECT_EQ(ReadFileBytes(file), "mine");
    EXPECT_TRUE(fs::exists(copy));
#endif
}

TEST_F(KeepTheFileTest, AFullDiskFailsBeforeTheFileIsTouched) {
#ifdef _WIN32
    GTEST_SKIP() << "a small disk is a tmpfs mounted for the test";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs takes root";
    const fs::path mnt = dir / "mnt";
    const test::TSmallDisk disk(mnt);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.Why();
    const fs::path file = mnt / "big.php";
    const std::string old(std::size_t{736} * 1024, 'o');
    WriteBytes(file, old);
    ASSERT_EQ(::chown(file.c_str(), 1234, 1234), 0);
    ::chmod((spoolDir).c_str(), 0777); // the user's copy of the old bytes goes here
    const int result = RunUnprivileged(
        [&] {
            try {
                Save(file,
                     std::string(std::size_t{2200} * 1024, 'n')); // as its UTF-8 form would be
            } catch (const EFileFailure& e) {
                if (e.Step() != TFileStep::Write || e.Error() != ENOSPC) return 2;
                if (e.Detail().find("no room for the new bytes; the file is as it was") ==
                    std::string::npos)
                    return 3;
                return 0;
            }
            return 1;
        },
        1234);
    if (result < 0) GTEST_SKIP() << "no second user to be had";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::FirstDifference(old, ReadFileBytes(file)), "");
    EXPECT_TRUE(Spool().empty());
#endif
}

TEST_F(KeepTheFileTest, AFileThatChangedSinceItWasReadIsLeft) {
    const fs::path file = dir / "log.php";
    WriteBytes(file, "read\n");
    TFileStatus read;
    ASSERT_TRUE(RealFileSystem().StatAt(TFileSystem::kHere, file.string(), read, true));
    TWriteRules rules;
    rules.unchangedSince = &read;
    // Lines appended meanwhile, and a file put under the name meanwhile.
    const std::function<void()> changes[] = {
        [&] { std::ofstream(file, std::ios::app | std::ios::binary) << "appended\n"; },
        [&] {
            WriteBytes(dir / "other", "someone else's\n");
            fs::rename(dir / "other", file);
        },
    };
    for (const auto& change : changes) {
        TSafeFileWriter writer(file.string(), rules);
        writer.Write("converted\n");
        const std::string now = (change(), ReadFileBytes(file));
        try {
            writer.Commit();
            ADD_FAILURE() << "replaced a changed file";
        } catch (const EFileFailure& e) {
            EXPECT_EQ(e.Step(), TFileStep::Changed);
        }
        EXPECT_EQ(ReadFileBytes(file), now);
    }
    EXPECT_EQ(dir.Names(), WithSpool({"log.php"}));
    // Unchanged, it is replaced.
    TFileStatus again;
    ASSERT_TRUE(RealFileSystem().StatAt(TFileSystem::kHere, file.string(), again, true));
    rules.unchangedSince = &again;
    Save(file, "converted\n", rules);
    EXPECT_EQ(ReadFileBytes(file), "converted\n");
}

// A writer killed before its commit leaves the old file and no temporary file: the temporary
// file has no name until it takes the old one's place. Where the system cannot make such a
// file, the named one is the best there is (and is removed on every failure but a crash).
TEST_F(KeepTheFileTest, AKilledWriterLeavesNothingBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "the writer is killed in a forked child";
#else
    const fs::path file = dir / "t.php";
    WriteBytes(file, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSafeFileWriter writer(file.string());
        writer.Write("half of the new");
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFileBytes(file), "old");
    EXPECT_EQ(dir.Names(), WithSpool({"t.php"}));

    // Without such files, the temporary file has a name while it is written, and none after.
    {
        test::TFaultyFileSystem faults;
        faults.Add({.call = test::TCall::CreateUnnamed, .error = EOPNOTSUPP});
        TSafeFileWriter writer(file.string());
        writer.Write("new");
        const std::vector<std::string> names = dir.Names();
        ASSERT_EQ(names.size(), 3u);
        // Its writer's lock says it is no leftover, even to a run that sees no such process.
        const fs::path temporary = dir / names[0];
        EXPECT_TRUE(IsTemporaryName(names[0])) << names[0];
        EXPECT_FALSE(IsLeftoverTemporary(temporary.string()));
        EXPECT_FALSE(RemoveLeftoverTemporary(temporary.string()));
        writer.Commit();
    }
    EXPECT_EQ(ReadFileBytes(file), "new");
    EXPECT_EQ(dir.Names(), WithSpool({"t.php"}));

    // A writer killed with its temporary file named leaves it; the lock went with it, so the
    // file is a leftover, and is removed as one.
    const pid_t named = ::fork();
    ASSERT_GE(named, 0);
    if (named == 0) {
        test::TFaultyFileSystem faults;
        faults.Add({.call = test::TCall::CreateUnnamed, .error = EOPNOTSUPP});
        TSafeFileWriter writer(file.string());
        writer.Write("half of the new");
        ::raise(SIGKILL);
        ::_exit(0);
    }
    ::waitpid(named, &status, 0);
    const std::vector<std::string> left = dir.Names();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_TRUE(IsLeftoverTemporary((dir / left[0]).string()));
    EXPECT_TRUE(RemoveLeftoverTemporary((dir / left[0]).string()));
    EXPECT_EQ(dir.Names(), WithSpool({"t.php"}));
    EXPECT_EQ(ReadFileBytes(file), "new");
#endif
}

} // namespace
} // namespace orvelin
