// The editor's saves, driven as the window drives them (the document commands over the
// editor's lines), keep the file layer's promises: a link is written through, a file a new one
// cannot stand for is written in place keeping its inode, another user's file keeps its owner
// and bits, and a save killed half-way is never put back over a later save.
#include "document/DocumentCommands.h"

#ifndef _WIN32
#include "document/CutShort.h"
#endif
#include "document/FakeEditorLines.h"
#include "document/FileErrors.h"
#include "document/FileIO.h"
#include "document/OverwriteJournal.h"
#include "document/TempDir.h"
#include "support/Bytes.h"
#include "support/CacheHome.h"
#ifndef _WIN32
#include "support/Unprivileged.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/xattr.h>
#endif
#include <vector>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::Q;
using test::ReadFileBytes;
using test::TFakeEditorLines;
using test::WriteBytes;

class EditorSaveTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(dir / "orvelin"); }

#ifndef _WIN32
    struct stat Stat(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st;
    }
#endif

    test::TTempDir dir;
    test::TCacheHome cache{dir.Path()}; // the spool is dir/orvelin
};

TEST_F(EditorSaveTest, ASaveOverALinkWritesItsTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links take a privilege on Windows (std::filesystem::create_symlink)";
#else
    WriteBytes(dir / "real.php", "old\r\n");
    fs::create_symlink("real.php", dir / "link.php");
    TFakeEditorLines editor{"new"};
    SaveDocumentUtf8(editor, Q(dir / "link.php"));
    EXPECT_EQ(ReadFileBytes(dir / "real.php"), "new\r\n");
    EXPECT_TRUE(fs::is_symlink(dir / "link.php"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.php", "orvelin", "real.php"}));
#endif
}

// A mark a cut-short overwrite left on the file stays with that file: the file that replaces
// it keeps the user's own attributes, not the mark.
TEST_F(EditorSaveTest, ASaveKeepsTheUsersAttributesButNotAnOldMark) {
#ifdef _WIN32
    GTEST_SKIP() << "extended attributes are POSIX's: Windows files carry none, and no mark";
#else
    const fs::path file = dir / "a.php";
    WriteBytes(file, "old\r\n");
    if (::setxattr(file.c_str(), "user.note", "mine", 4, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    ASSERT_EQ(::setxattr(file.c_str(), kMarkAttribute, "0123456789abcdef", 16, 0), 0);
    TFakeEditorLines editor{"new"};
    SaveDocumentUtf8(editor, Q(file));
    char value[32] = {};
    EXPECT_EQ(::getxattr(file.c_str(), "user.note", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "mine");
    EXPECT_LT(::getxattr(file.c_str(), kMarkAttribute, value, sizeof value), 0);
#endif
}

// A folder of root's that takes no new file from its user: the user's file there is written in
// place, keeping its inode, and nothing is left in the folder.
TEST_F(EditorSaveTest, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder without write permission, and a second user, are POSIX's";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "a folder the user may not write takes root to make";
    const fs::path folder = dir / "locked", file = folder / "a.php";
    fs::create_directory(folder);
    WriteBytes(file, "old\r\n");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ::chmod(folder.c_str(), 0755);
    const ino_t inode = Stat(file).st_ino;
    const fs::path spool = dir / "orvelin";
    ASSERT_EQ(::chown(spool.c_str(), 65534, 65534), 0);
    const int result = test::RunUnprivileged([&] {
        TFakeEditorLines editor{"new", "lines"};
        try {
            SaveDocumentAnsi(editor, Q(file));
        } catch (...) {
            return 1;
        }
        return 0;
    });
    if (result < 0) GTEST_SKIP() << "no second user to be had";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(file), "new\r\nlines\r\n");
    EXPECT_EQ(Stat(file).st_ino, inode);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"a.php"});
    EXPECT_TRUE(fs::is_empty(spool));
#endif
}

TEST_F(EditorSaveTest, AnotherUsersFileKeepsItsOwnerAndBits) {
#ifdef _WIN32
    GTEST_SKIP()
        << "owners and permission bits are POSIX's (ReplaceFileW keeps the ACLs: WindowsFileTest)";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    const fs::path file = dir / "theirs.php";
    WriteBytes(file, "old\r\n");
    ASSERT_EQ(::chown(file.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    TFakeEditorLines editor{"new"};
    SaveDocumentUtf8(editor, Q(file));
    const struct stat st = Stat(file);
    EXPECT_EQ(ReadFileBytes(file), "new\r\n");
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 1234u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

// A full disk (a small tmpfs): the save fails with the editor's message, before the file is
// touched, whether it goes through a temporary file or in place.
TEST_F(EditorSaveTest, ASaveOntoAFullDiskLeavesTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a small disk is a tmpfs mounted for the test";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs takes root";
    const fs::path mnt = dir / "mnt";
    const test::TSmallDisk disk(mnt);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.Why();
    const std::string old(std::size_t{700} * 1024, 'o');
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "through a temporary file");
        const fs::path file = mnt / "big.php";
        fs::remove(mnt / "other-name.php");
        WriteBytes(file, old);
        if (inPlace) fs::create_hard_link(file, mnt / "other-name.php");
        TFakeEditorLines editor{
            std::string(std::size_t{2200} * 1024, 'n')}; // more than the disk holds
        try {
            SaveDocumentUtf8(editor, Q(file));
            ADD_FAILURE() << "saved onto a full disk";
        } catch (const EWriteError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Stream write error")) << e.what();
        }
        EXPECT_TRUE(ReadFileBytes(file) == old);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(mnt)) left.push_back(e.path().filename());
        std::sort(left.begin(), left.end());
        const std::vector<std::string> names =
            inPlace ? std::vector<std::string>{"big.php", "other-name.php"}
                    : std::vector<std::string>{"big.php"};
        EXPECT_EQ(left, names);
        EXPECT_TRUE(fs::is_empty(dir / "orvelin"));
    }
#endif
}

// An in-place save (the file has a second name) killed half-way leaves its copy; the user then
// saves again. The converter's next run never puts the stale copy over that later save: it
// keeps it, and names it.
TEST_F(EditorSaveTest, ASaveKilledHalfWayIsNeverPutBackOverALaterSave) {
#ifdef _WIN32
    GTEST_SKIP() << "the writer is cut short in a forked child";
#else
    const fs::path file = dir / "a.php";
    WriteBytes(file, std::string(300000, 'o'));
    fs::create_hard_link(file, dir / "b.php");
    ASSERT_TRUE(test::CutShortInAChild(file, [&] {
        TFakeEditorLines editor{std::string(900000, 'n')};
        SaveDocumentUtf8(editor, Q(file));
    }));
    ASSERT_EQ(fs::directory_iterator(dir / "orvelin") != fs::directory_iterator(), true);

    TFakeEditorLines later{"the later save"};
    SaveDocumentUtf8(later, Q(file));
    ASSERT_EQ(ReadFileBytes(file), "the later save\r\n");
    const TRecovery r = RecoverInterruptedOverwrites();
    EXPECT_TRUE(r.restored.empty());
    ASSERT_EQ(r.kept.size(), 1u);
    EXPECT_EQ(r.kept[0].file, file.string());
    EXPECT_EQ(ReadFileBytes(file), "the later save\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "b.php"), "the later save\r\n");
#endif
}

} // namespace
} // namespace orvelin
