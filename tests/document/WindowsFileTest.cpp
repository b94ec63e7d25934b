// The file layer on Windows itself: what a replace keeps, hard links written in place, read-only
// files refused, Thai names and long paths, no temporary file after a failure, the change check
// by the file's identity, and the writer's lock. Built for Windows only.
#include "document/FileDescriptor.h"
#include "document/FileIO.h"
#include "document/FileSystem.h"
#include "document/OverwriteJournal.h"

#include "document/TempDir.h"
#include "support/CacheHome.h"
#include "support/Corpus.h"
#include "support/FaultyFileSystem.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteBytes;

std::wstring Wide(const fs::path& path) {
    return L"\\\\?\\" + fs::absolute(path).wstring();
}

DWORD AttributesOf(const fs::path& path) {
    return ::GetFileAttributesW(Wide(path).c_str());
}

// The file's creation and last-write times.
struct TTimes {
    FILETIME created{}, written{};
};

TTimes TimesOf(const fs::path& path) {
    TTimes times;
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(::GetFileTime(file, &times.created, nullptr, &times.written));
    ::CloseHandle(file);
    return times;
}

void SetTimes(const fs::path& path, const FILETIME* created, const FILETIME* written) {
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(::SetFileTime(file, created, nullptr, written));
    ::CloseHandle(file);
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// 2001-02-03, as a file time: far from any time a test runs at.
constexpr FILETIME kLongAgo{0x1234'5600u, 0x01C0'8D6Au};

// The path as UTF-8 bytes: a std::filesystem::path made from them would read them in the ANSI
// code page.
void Save(const std::string& file, const std::string& bytes, TWriteRules rules = {}) {
    TSafeFileWriter writer(file, rules);
    writer.Write(bytes);
    writer.Commit();
}

class WindowsFileTest : public ::testing::Test {
protected:
    test::TTempDir dir;
    test::TCacheHome cache{dir.Path() / "cache"};

    void SetUp() override { fs::create_directory(dir / "cache"); }

    // What the spool holds: nothing once every overwrite is done with.
    std::vector<std::string> Spool() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "cache" / "Orvelin", ec))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(WindowsFileTest, TheCacheFolderIsUnderLocalAppData) {
    EXPECT_EQ(fs::path(detail::SpoolFolder()), dir / "cache" / "Orvelin");
    EXPECT_TRUE(fs::is_directory(dir / "cache" / "Orvelin"));
}

TEST_F(WindowsFileTest, AReplaceKeepsTheAttributesAndTheCreationTime) {
    const fs::path file = dir / "kept.php";
    WriteBytes(file, "old\r\n");
    ASSERT_TRUE(
        ::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_NE(AttributesOf(file) & FILE_ATTRIBUTE_HIDDEN, 0u);
    SetTimes(file, &kLongAgo, nullptr);
    const FILETIME created = TimesOf(file).created;

    Save(file.string(), "new\r\n");

    EXPECT_EQ(ReadFileBytes(file), "new\r\n");
    const DWORD attributes = AttributesOf(file);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_ARCHIVE, 0u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"cache", "kept.php"}));
    // A file system that keeps no creation time of its own (Wine's files on a Unix one) takes
    // none that is set.
    if (!SameTime(created, kLongAgo))
        GTEST_SKIP() << "the file system keeps no creation time that is set";
    EXPECT_TRUE(SameTime(TimesOf(file).created, created));
}

TEST_F(WindowsFileTest, AHardLinkedFileIsWrittenInPlaceAndItsOtherNameSeesIt) {
    const fs::path file = dir / "a.php", other = dir / "b.php";
    WriteBytes(file, std::string(100000, 'x'));
    ASSERT_TRUE(::CreateHardLinkW(Wide(other).c_str(), Wide(file).c_str(), nullptr))
        << ::GetLastError();
    TFileStatus before;
    ASSERT_TRUE(RealFileSystem().StatAt(TFileSystem::kHere, file.string(), before, true));
    ASSERT_EQ(before.links, 2u);

    for (const std::string& bytes : {std::string("short\r\n"), std::string(300000, 'y')}) {
        TSafeFileWriter writer(file.string());
        EXPECT_EQ(writer.OverwriteNeed(), TOverwriteNeed::SeveralNames);
        writer.Write(bytes);
        writer.Commit();
        EXPECT_EQ(ReadFileBytes(file), bytes);
        EXPECT_EQ(ReadFileBytes(other), bytes);
    }
    TFileStatus after;
    ASSERT_TRUE(RealFileSystem().StatAt(TFileSystem::kHere, other.string(), after, true));
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.php", "b.php", "cache"}));
    EXPECT_TRUE(Spool().empty());
}

TEST_F(WindowsFileTest, AReadOnlyFileIsRefusedAndLeft) {
    const fs::path file = dir / "locked.php";
    WriteBytes(file, "old\r\n");
    ASSERT_TRUE(::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        Save(file.string(), "new\r\n");
        ADD_FAILURE() << "wrote a read-only file";
    } catch (const EFileFailure& e) {
        EXPECT_EQ(e.Step(), TFileStep::Create);
        EXPECT_EQ(e.Error(), EACCES) << e.Reason();
    }
    EXPECT_EQ(ReadFileBytes(file), "old\r\n");
    EXPECT_NE(AttributesOf(file) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"cache", "locked.php"}));
    ::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_NORMAL); // for the folder's removal
}

// The names go to the system in UTF-16: the file is there under the wide name written out
// here, not under its UTF-8 bytes read as another code page.
TEST_F(WindowsFileTest, ThaiNamesAndLongPathsSaveAndOpen) {
    const std::string thai = "\xE0\xB9\x84\xE0\xB8\x9F\xE0\xB8\xA5\xE0\xB9\x8C.php"; // ไฟล์.php
    const std::wstring thaiWide = L"\u0E44\u0E1F\u0E25\u0E4C.php";
    std::string deep = dir.Path().string();
    std::wstring deepName = dir.Path().wstring();
    while (deep.size() < 300) {
        deep += "\\folder-of-a-long-path-0123456789";
        deepName += L"\\folder-of-a-long-path-0123456789";
        ASSERT_TRUE(MakeFolder(TFileSystem::kHere, deep, 0777)) << deep << ": " << errno;
    }
    struct TCase {
        std::string path;
        std::wstring wide;
    };
    const TCase cases[] = {
        {dir.Path().string() + "\\" + thai, dir.Path().wstring() + L"\\" + thaiWide},
        {deep + "\\" + thai, deepName + L"\\" + thaiWide},
        {deep + "/plain.php", deepName + L"\\plain.php"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_GT(c.wide.size(), 0u);
        const std::string bytes = "<?php // \xE0\xB8\x81\r\n";
        Save(c.path, bytes);
        EXPECT_NE(::GetFileAttributesW((L"\\\\?\\" + c.wide).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadWholeFile(c.path), bytes);
        Save(c.path, "again\r\n"); // replaced, now that it is there
        EXPECT_EQ(ReadWholeFile(c.path), "again\r\n");
    }
    EXPECT_GT(cases[1].path.size(), static_cast<std::size_t>(MAX_PATH));
    std::vector<std::string> names;
    const TFileDescriptor folder(
        FileSystem().Open(TFileSystem::kHere, deep, TOpen::kRead | TOpen::kFolder));
    ASSERT_GE(folder.Get(), 0);
    ASSERT_TRUE(ListFolder(folder.Get(), names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plain.php", thai}));
}

TEST_F(WindowsFileTest, AFailedWriteLeavesNoTemporaryFile) {
    const fs::path file = dir / "f.php";
    struct TCase {
        const char* what;
        test::TFault fault;
        TFileStep step;
    };
    const TCase cases[] = {
        {"disk full",
         {.call = test::TCall::Write, .afterBytes = 10, .error = ENOSPC},
         TFileStep::Write},
        {"sync", {.call = test::TCall::Sync, .error = EIO}, TFileStep::Replace},
        {"replace", {.call = test::TCall::Rename, .error = EACCES}, TFileStep::Replace},
    };
    for (const bool exists : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exists ? ", over a file" : ", a new file"));
            std::error_code ec;
            fs::remove(file, ec);
            if (exists) WriteBytes(file, "old\r\n");
            test::TFaultyFileSystem faults;
            faults.Add(c.fault);
            try {
                Save(file.string(), std::string(1000, 'n'));
                ADD_FAILURE() << "the write went through";
            } catch (const EFileFailure& e) {
                EXPECT_EQ(e.Step(), c.step) << e.Reason();
            }
            EXPECT_GT(faults.Acted(), 0);
            const std::vector<std::string> left = exists
                                                      ? std::vector<std::string>{"cache", "f.php"}
                                                      : std::vector<std::string>{"cache"};
            EXPECT_EQ(dir.Names(), left);
            if (exists) {
                EXPECT_EQ(ReadFileBytes(file), "old\r\n");
            }
        }
    }
}

// Another file put under the name, of the same size and last-write time, is seen by its
// identity (the volume's serial number and the file index).
TEST_F(WindowsFileTest, TheChangeCheckSeesAFileReplacedUnderTheSameName) {
    const fs::path file = dir / "read.php", other = dir / "other.php";
    WriteBytes(file, "read\r\n");
    SetTimes(file, nullptr, &kLongAgo);
    TFileStatus read;
    ASSERT_TRUE(RealFileSystem().StatAt(TFileSystem::kHere, file.string(), read, true));
    EXPECT_NE(read.identity, 0u);
    EXPECT_EQ(read.links, 1u);
    EXPECT_TRUE(read.Is(TFileKind::Regular));

    TWriteRules rules;
    rules.unchangedSince = &read;
    TSafeFileWriter writer(file.string(), rules);
    writer.Write("converted\r\n");
    WriteBytes(other, "READ\r\n");
    SetTimes(other, nullptr, &kLongAgo);
    ASSERT_TRUE(::MoveFileExW(Wide(other).c_str(), Wide(file).c_str(), MOVEFILE_REPLACE_EXISTING));
    TFileStatus now;
    ASSERT_TRUE(RealFileSystem().StatAt(TFileSystem::kHere, file.string(), now, true));
    EXPECT_EQ(now.size, read.size);
    EXPECT_EQ(now.modified, read.modified);
    EXPECT_NE(now.identity, read.identity);
    try {
        writer.Commit();
        ADD_FAILURE() << "replaced a file that changed";
    } catch (const EFileFailure& e) {
        EXPECT_EQ(e.Step(), TFileStep::Changed);
    }
    EXPECT_EQ(ReadFileBytes(file), "READ\r\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"cache", "read.php"}));
}

// Windows' locks keep others from the bytes they cover: the writer's lock covers none of the
// file's, and is seen by every other open of the file until its holder closes it.
TEST_F(WindowsFileTest, TheWritersLockIsSeenByOtherOpensAndKeepsNoneFromTheBytes) {
    const fs::path file = dir / "held";
    WriteBytes(file, "bytes");
    const auto open = [&] {
        return TFileDescriptor(
            FileSystem().Open(TFileSystem::kHere, file.string(), TOpen::kReadWrite));
    };
    TFileDescriptor holder = open();
    const TFileDescriptor other = open();
    ASSERT_GE(holder.Get(), 0);
    ASSERT_GE(other.Get(), 0);
    ASSERT_TRUE(TakeLock(holder.Get(), true));
    EXPECT_FALSE(TakeLock(other.Get(), false));
    EXPECT_EQ(errno, EAGAIN);
    char got[5] = {};
    EXPECT_EQ(ReadBytesAt(other.Get(), got, sizeof got, 0), 5);
    EXPECT_EQ(std::string(got, 5), "bytes");
    EXPECT_TRUE(FileSystem().WriteAt(other.Get(), "B", 0));
    holder.Close();
    EXPECT_TRUE(TakeLock(other.Get(), true));
    EXPECT_EQ(ReadFileBytes(file), "Bytes");
}

// A read at an offset leaves the descriptor's own offset where it was, as pread does.
TEST_F(WindowsFileTest, AReadAtAnOffsetLeavesTheOffset) {
    const fs::path file = dir / "offsets";
    WriteBytes(file, "0123456789");
    const TFileDescriptor fd(FileSystem().Open(TFileSystem::kHere, file.string(), TOpen::kRead));
    ASSERT_GE(fd.Get(), 0);
    char part[3] = {};
    ASSERT_EQ(ReadBytes(fd.Get(), part, 3), 3);
    EXPECT_EQ(std::string(part, 3), "012");
    ASSERT_EQ(ReadBytesAt(fd.Get(), part, 3, 7), 3);
    EXPECT_EQ(std::string(part, 3), "789");
    ASSERT_EQ(ReadBytes(fd.Get(), part, 3), 3);
    EXPECT_EQ(std::string(part, 3), "345");
    EXPECT_EQ(ReadBytesAt(fd.Get(), part, 3, 10), 0); // at the end
}

} // namespace
} // namespace orvelin
