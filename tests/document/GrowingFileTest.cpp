// Reading a file while another thread appends lines to it or cuts it short. However much a read
// catches, it is a byte prefix of the file: the line list framed from it holds the lines of
// the whole file, the last one possibly cut, and Open puts into the editor what it makes of
// that prefix. A file that grows as fast as it is read is read to an end all the same.
#include "document/DocumentCommands.h"
#include "document/FileIO.h"
#include "document/LineList.h"

#include "codec/ScriptCodec.h"
#include "document/FakeEditorLines.h"
#include "document/TempDir.h"
#include "reference/ReferenceCodec.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <thread>

namespace orvelin {
namespace {

using test::Hex;
using test::Q;
using test::TFakeEditorLines;

// The framing on reading, the obvious way: a line runs up to the next CR or LF; after it one
// CR is skipped, then one LF.
std::vector<std::string> ReferenceFrame(std::string_view data) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t j = i;
        while (j < data.size() && data[j] != '\r' && data[j] != '\n') ++j;
        lines.emplace_back(data.substr(i, j - i));
        if (j < data.size() && data[j] == '\r') ++j;
        if (j < data.size() && data[j] == '\n') ++j;
        i = j;
    }
    return lines;
}

// Numbered lines of PHP with Thai text in TIS-620, in UTF-8 and in both, some empty, broken
// mostly by CR LF and now and then by a lone LF or a lone CR; `bytes` long at least.
std::string MakeLines(std::size_t bytes) {
    const std::string tis = test::Bytes("CA C7 D1 CA B4 D5");
    const std::string utf8 = test::Bytes("E0 B8 AA E0 B8 A7 E0 B8 B1 E0 B8 AA E0 B8 94 E0 B8 B5");
    const std::string bodies[] = {
        "<?php",
        "$greeting = '" + tis + "';",
        "// " + utf8,
        "",
        "echo \"" + utf8 + " " + tis + "\";",
        test::Bytes("E0 B8 CD"), // TIS-620 bytes that begin like UTF-8 Thai
        "$list = [1, 2, 3];",
    };
    const char* const breaks[] = {"\r\n", "\r\n", "\n", "\r\n", "\r", "\r\n"};
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        const std::string& body = bodies[i % std::size(bodies)];
        if (!body.empty()) out += "/* " + std::to_string(i) + " */ " + body;
        out += breaks[i % std::size(breaks)];
    }
    return out;
}

// A file's final content with its lines, and what Open shows of each.
struct TContent {
    explicit TContent(std::string content)
        : bytes(std::move(content)), lines(ReferenceFrame(bytes)) {
        for (const std::string& l : lines) shown.push_back(reference::Open(l, 0));
    }
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<std::string> shown;
};

// Where the writer's appends end: every few hundred bytes, and besides between the CR and the
// LF of a break, right after a lone CR, and inside UTF-8 Thai characters.
std::vector<std::size_t> AppendEnds(const std::string& bytes) {
    std::set<std::size_t> ends{bytes.size()};
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<std::size_t> step(1, 400);
    for (std::size_t p = step(rng); p < bytes.size(); p += step(rng)) ends.insert(p);
    int splitCrLf = 0, loneCr = 0, thai = 0;
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] == '\n' && splitCrLf < 40) {
            ends.insert(i + 1);
            ++splitCrLf;
        } else if (bytes[i] == '\r' && loneCr < 10) {
            ends.insert(i + 1);
            ++loneCr;
        } else if (bytes.compare(i, 2, "\xE0\xB8") == 0 && thai < 20) {
            ends.insert(i + 1);
            ends.insert(i + 2);
            ++thai;
        }
    }
    return {ends.begin(), ends.end()};
}

// A descriptor, closed at the end of its scope.
struct TFd {
    int fd;
    explicit TFd(int descriptor) : fd(descriptor) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Descriptors a test opens are not handed to programs (Windows' O_BINARY keeps them from
// turning LF into CR LF, and its descriptors are not inherited unless asked).
#ifdef _WIN32
constexpr int kNoInherit = O_BINARY;
#else
constexpr int kNoInherit = O_CLOEXEC;
#endif

void AppendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(
            fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30)));
        if (done < 0 && errno == EINTR) continue;
        ASSERT_GT(done, 0) << "append failed, errno " << errno;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

void ExpectBytePrefix(std::string_view got, std::string_view bytes) {
    ASSERT_LE(got.size(), bytes.size()) << "read past the end of the file";
    if (got.empty() || std::memcmp(got.data(), bytes.data(), got.size()) == 0) return;
    const auto diff = std::mismatch(got.begin(), got.end(), bytes.begin()).first;
    const auto at = static_cast<std::size_t>(diff - got.begin());
    ASSERT_EQ(at, got.size()) << "of " << got.size() << " bytes read, byte " << at
                              << " is not the file's: " << Hex(got.substr(at, 8));
}

// What a read returned while the file was on its way to, or down from, `file`.
void ExpectReadPrefix(std::string_view got, const TContent& file) {
    ExpectBytePrefix(got, file.bytes);
    if (::testing::Test::HasFatalFailure()) return;

    std::vector<std::string_view> lines;
    ForEachLine(got, [&](std::string_view line, TLineBreak) { lines.push_back(line); });
    const std::size_t n = lines.size();
    ASSERT_EQ(n, ReferenceFrame(got).size()) << "lines framed from " << got.size() << " bytes";
    ASSERT_LE(n, file.lines.size());
    for (std::size_t i = 0; i + 1 < n; ++i)
        ASSERT_EQ(lines[i], file.lines[i]) << "line " << i << " of " << n;
    if (n > 0) {
        ASSERT_TRUE(file.lines[n - 1].starts_with(lines[n - 1]))
            << "last line " << n - 1 << ": " << Hex(lines[n - 1]);
    }
}

// What Open put into the editor while the file was on its way to, or down from, `file`.
void ExpectOpenedPrefix(const TFakeEditorLines& editor, const TContent& file) {
    const std::vector<std::string> lines = editor.Lines();
    const std::size_t n = lines.size();
    ASSERT_LE(n, file.lines.size());
    for (std::size_t i = 0; i + 1 < n; ++i)
        ASSERT_EQ(lines[i], file.shown[i]) << "line " << i << " of " << n;
    if (n == 0) return;
    // The last line may be cut anywhere but before its first byte: a cut there leaves it out.
    // A line cut short is decided on its own, so a UTF-8 Thai line may lose its Thai and be
    // encoded from the ANSI form.
    const std::string& full = file.lines[n - 1];
    const std::string& last = lines[n - 1];
    bool found = false;
    for (std::size_t k = full.empty() ? 0 : 1; k <= full.size() && !found; ++k)
        found = last == reference::Open(std::string_view(full).substr(0, k), 0);
    EXPECT_TRUE(found) << "last line " << n - 1 << " " << Hex(last)
                       << " is not what Open makes of a start of " << Hex(full);
}

class GrowingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentScript = 0;
        test::WriteBytes(path, "");
    }
    void TearDown() override { CurrentScript = 0; }

    int OpenForWriting(int flags) const {
        const int fd = ::open(path.string().c_str(), O_WRONLY | kNoInherit | flags);
        EXPECT_GE(fd, 0) << path;
        return fd;
    }

    test::TTempDir dir;
    const std::filesystem::path path = dir / "growing.php";
};

// Appends one at a time, each read after it: the read is exactly what was appended so far, at
// every kind of cut.
TEST_F(GrowingFileTest, EachAppendIsReadAndOpenedAsAPrefixOfTheWholeFile) {
    const TContent file(MakeLines(std::size_t{8} * 1024));
    const TFd out(OpenForWriting(O_APPEND));
    std::size_t from = 0;
    for (const std::size_t end : AppendEnds(file.bytes)) {
        SCOPED_TRACE(
            "after " + std::to_string(end) + " bytes, ending " +
            Hex(std::string_view(file.bytes)
                    .substr(end - std::min<std::size_t>(end, 3), std::min<std::size_t>(end, 3))));
        AppendAll(out.fd, std::string_view(file.bytes).substr(from, end - from));
        from = end;
        const std::string got = ReadWholeFile(path.string());
        ASSERT_EQ(got.size(), end);
        ExpectReadPrefix(got, file);

        TFakeEditorLines editor{"old"};
        OpenDocument(editor, Q(path));
        ExpectOpenedPrefix(editor, file);
        std::vector<std::string> shown;
        for (const std::string& l : ReferenceFrame(got)) shown.push_back(reference::Open(l, 0));
        ASSERT_EQ(editor.Lines(), shown);
        if (HasFatalFailure()) break;
    }
}

// The writer appends while the reader reads and opens again and again: whatever amount each
// read catches, it is a prefix, framed and converted as such.
TEST_F(GrowingFileTest, ReadsAndOpensWhileLinesAreAppendedGivePrefixes) {
    const TContent file(MakeLines(std::size_t{256} * 1024));
    const std::vector<std::size_t> ends = AppendEnds(file.bytes);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        {
            const TFd out(OpenForWriting(O_APPEND));
            std::size_t from = 0;
            for (const std::size_t end : ends) {
                AppendAll(out.fd, std::string_view(file.bytes).substr(from, end - from));
                from = end;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
        written = true;
    });

    int reads = 0, partial = 0;
    while (!HasFatalFailure()) {
        const bool last = written; // one more round once the file is complete
        const std::string got = ReadWholeFile(path.string());
        ExpectReadPrefix(got, file);
        TFakeEditorLines editor;
        OpenDocument(editor, Q(path));
        ExpectOpenedPrefix(editor, file);
        ++reads;
        if (!got.empty() && got.size() < file.bytes.size()) ++partial;
        if (last) {
            EXPECT_EQ(got.size(), file.bytes.size());
            EXPECT_EQ(editor.Lines(), file.shown);
            break;
        }
    }
    writer.join(); // the checks above return from their helpers only: the writer is always joined
    RecordProperty("reads", reads);
    RecordProperty("partial_reads", partial);
}

// A writer that never lets the reader catch up: the read ends with what the file held when it
// was opened instead of chasing the end. The writer goes on until the read is over, and one
// block more, or until kCapBlocks: a reader that chased the end would read up to there.
TEST_F(GrowingFileTest, AReadEndsWhileTheFileGrowsFasterThanItIsRead) {
    const std::string block = MakeLines(1 << 20);
    test::WriteBytes(path, block);
    constexpr std::size_t kCapBlocks = 256;
    std::atomic<bool> readDone{false};
    std::atomic<std::size_t> blocks{1};
    std::thread writer([&] {
        const TFd out(OpenForWriting(O_APPEND));
        for (bool more = true; more && blocks < kCapBlocks;) {
            more = !readDone;
            AppendAll(out.fd, block);
            ++blocks;
        }
    });
    while (blocks < 3) std::this_thread::yield(); // the file is growing when the read begins
    const std::string got = ReadWholeFile(path.string());
    readDone = true;
    writer.join();

    EXPECT_LT(got.size(), blocks * block.size()) << "the read went on until the writer stopped";
    for (std::size_t at = 0; at < got.size(); at += block.size()) {
        const std::size_t n = std::min(block.size(), got.size() - at);
        ASSERT_EQ(std::string_view(got).substr(at, n), std::string_view(block).substr(0, n))
            << "block at " << at;
    }
    RecordProperty("blocks_read", static_cast<int>(got.size() / block.size()));
    RecordProperty("blocks_written", static_cast<int>(blocks));
}

// Files whose size says nothing of their content, which is made as it is read: read to their
// end all the same.
TEST_F(GrowingFileTest, AFileThatReportsNoSizeIsReadToItsEnd) {
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const std::string status = ReadWholeFile("/proc/self/status");
    EXPECT_TRUE(status.starts_with("Name:")) << status;
    EXPECT_TRUE(status.ends_with("\n")) << status;
    EXPECT_NE(status.find("\nVmRSS:"), std::string::npos) << status;
}

// The file is cut shorter and shorter while it is read: every read is a prefix of what was
// there, never longer than the file when the read began. A read of the whole file that meets
// the first cut is where a reader is likeliest to hand out what the cut left behind, hence the
// rounds.
TEST_F(GrowingFileTest, ReadsWhileTheFileIsCutShortGivePrefixesOfWhatWasThere) {
    const TContent before(MakeLines(std::size_t{256} * 1024));
    for (std::size_t round = 0; round < 5 && !HasFailure(); ++round) {
        test::WriteBytes(path, before.bytes);
        std::atomic<bool> emptied{false};
        std::thread cutter([&] {
            {
                const TFd out(OpenForWriting(0));
                std::size_t size = before.bytes.size();
                for (std::size_t i = round; size > 0; ++i) {
                    size -= std::min(size, 997 + (i * 131) % 1500); // anywhere in a line or break
                    EXPECT_EQ(::ftruncate(out.fd, static_cast<off_t>(size)), 0) << errno;
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
            }
            emptied = true;
        });
        [&] {
            for (std::size_t reads = 0;; ++reads) {
                const bool last = emptied;
                struct stat st {};
                ASSERT_EQ(::stat(path.string().c_str(), &st), 0);
                const std::string got = ReadWholeFile(path.string());
                ASSERT_LE(got.size(), static_cast<std::size_t>(st.st_size))
                    << "bytes beyond the file";
                ExpectBytePrefix(got, before.bytes);
                if (reads % 64 != 63 && !last) continue; // reads back to back meet more cuts
                ExpectReadPrefix(got, before);
                TFakeEditorLines editor;
                OpenDocument(editor, Q(path));
                ExpectOpenedPrefix(editor, before);
                if (HasFatalFailure()) return;
                if (last) {
                    EXPECT_EQ(got, "");
                    EXPECT_EQ(editor.Count(), 0u);
                    return;
                }
            }
        }();
        cutter.join();
    }
}

} // namespace
} // namespace orvelin
