// The look-ahead of a file's conversion: whether the bytes from an offset to the end are UTF-8,
// read in pieces whose ends fall inside characters, without moving the descriptor's offset.
#include "cli/FileAccess.h"
#include "document/FileSystem.h"
#include "document/TempDir.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace orvelin {
namespace {

using test::Bytes;

TEST(LookAheadTest, TheRestOfAFileIsUtf8OrNotWhereverItsReadsEnd) {
    const struct {
        const char* what;
        std::string bytes;
        std::size_t from;
        bool utf8;
    } cases[] = {
        {"nothing", "", 0, true},
        {"nothing after the end", "ab", 2, true},
        {"ASCII", "<?php echo 1;\n", 0, true},
        {"two-, three- and four-byte characters",
         Bytes("41 C3 A9 0A E0 B8 81 E2 80 A6 F0 9F 98 80 0A E4 B8 AD"), 0, true},
        {"a four-byte character last", Bytes("41 42 F0 9F 98 80"), 0, true},
        {"a byte that is no UTF-8 before `from`", Bytes("A1 0A 41 C3 B6"), 2, true},
        {"a TIS-620 byte", Bytes("41 C3 A9 A1 42"), 0, false},
        {"a lead byte at the end", Bytes("41 42 43 C3"), 0, false},
        {"a character cut short at the end", Bytes("41 E0 B8"), 0, false},
        {"a four-byte character cut short at the end", Bytes("41 F0 9F 98"), 0, false},
        {"a lead byte before ASCII", Bytes("41 C3 41 42 43 44"), 0, false},
        {"a continuation byte alone", Bytes("41 42 81 43 44"), 0, false},
        {"0xFF", Bytes("41 FF"), 0, false},
        {"an overlong form", Bytes("41 C0 AF 42"), 0, false},
        {"a surrogate", Bytes("41 ED A0 80 42"), 0, false},
    };
    test::TTempDir dir;
    const std::string path = (dir / "f.php").string();
    TByteBuffer buffer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteBytes(path, c.bytes);
        const int fd = RealFileSystem().Open(TFileSystem::kHere, path, TOpen::kRead);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 1, SEEK_SET), 1);
        // Every read size that cuts the bytes somewhere else, and one that takes them at once.
        for (const std::size_t reads : {1, 2, 3, 4, 5, 7, 1 << 20}) {
            EXPECT_EQ(conv::RestIsUtf8(fd, c.from, buffer, reads), c.utf8) << reads;
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1);
        }
        ::close(fd);
    }
}

// A file of several reads of a megabyte, with a character across each read's end.
TEST(LookAheadTest, CharactersAcrossMegabyteReadsAreWhole) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    std::string bytes(3 * kMB + 10, 'a');
    for (std::size_t at = kMB - 1; at < bytes.size(); at += kMB) bytes.replace(at, 2, "\xC3\xA9");
    test::TTempDir dir;
    const std::string path = (dir / "f.php").string();
    TByteBuffer buffer;
    for (const bool broken : {false, true}) {
        std::string file = bytes;
        if (broken) file[2 * kMB] = 'a'; // the second half of the character at the second cut
        test::WriteBytes(path, file);
        const int fd = RealFileSystem().Open(TFileSystem::kHere, path, TOpen::kRead);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(conv::RestIsUtf8(fd, 0, buffer), !broken);
        EXPECT_EQ(conv::RestIsUtf8(fd, 2 * kMB + 1, buffer), true);
        ::close(fd);
    }
}

} // namespace
} // namespace orvelin
