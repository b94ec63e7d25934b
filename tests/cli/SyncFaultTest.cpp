// Faults of a run in this process: the end of a run, when the file systems it wrote to are
// synced, failing; and a write failing part-way through a big file, while its pieces are being
// converted on several threads.
#include "cli/Batch.h"
#include "cli/FileAccess.h"
#include "cli/FileFacts.h"
#include "document/FileIO.h"
#include "document/TempDir.h"
#include "support/FaultyFileSystem.h"
#include "support/FirstDifference.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteBytes;

const std::string kTisKoKai = "\xA1", kKoKai = "\xE0\xB8\x81";

class SyncFaultTest : public ::testing::Test {
protected:
    test::TTempDir dir;

    struct TRun {
        int status;
        std::string out, err;
    };
    TRun Run(const conv::TOptions& options) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = conv::RunBatch(options);
        std::fflush(stdout);
        TRun r{status, ::testing::internal::GetCapturedStdout(),
               ::testing::internal::GetCapturedStderr()};
        return r;
    }
};

TEST_F(SyncFaultTest, AFailedSyncIsAnErrorNamingTheFirstFileWrittenThere) {
    ORVELIN_POSIX_ONLY("Windows has no sync of a whole file system: each file is flushed before "
                       "it replaces its name, and fails there");
    for (const char* name : {"a.php", "b.php", "c.php"}) WriteBytes(dir / name, kTisKoKai + "\n");
    WriteBytes(dir / "utf.php", kKoKai + "\n");
    const std::string a = (dir / "a.php").string(), b = (dir / "b.php").string(),
                      c = (dir / "c.php").string(), utf = (dir / "utf.php").string();

    // Every sync of a file system fails.
    auto faults = std::make_unique<test::TFaultyFileSystem>();
    faults->Add({.call = test::TCall::Sync, .error = EIO});
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        for (const char* name : {"a.php", "b.php", "c.php"})
            WriteBytes(dir / name, kTisKoKai + "\n");
        conv::TOptions options;
        options.jobs = jobs;
        options.paths = {utf, a, b, c};
        const TRun r = Run(options);
        EXPECT_EQ(r.status, conv::kExitFailed);
        // One file system, one error: named by the first file written to it.
        EXPECT_EQ(r.err, "orvelin-conv: " + a +
                             ": cannot sync the files written to its file system: Input/output "
                             "error\n"
                             "orvelin-conv: 4 files: 3 converted, 1 unchanged\n");
        std::string converted;
        for (const std::string& file : {a, b, c})
            converted += file + ": converted: 1 line converted, 0 bytes dropped\n";
        EXPECT_EQ(r.out, converted);
        EXPECT_EQ(ReadFileBytes(dir / "c.php"), kKoKai + "\n");
    }

    // Under -o, the first file written under the folder is named.
    conv::TOptions mirror;
    mirror.outputDir = (dir / "out").string();
    mirror.paths = {utf, a};
    TRun r = Run(mirror);
    EXPECT_EQ(r.status, conv::kExitFailed);
    EXPECT_EQ(r.err, "orvelin-conv: " + mirror.outputDir +
                         "/utf.php: cannot sync the files written to its file system: "
                         "Input/output error\n"
                         "orvelin-conv: 2 files: 2 written, 0 unchanged\n");

    // A run that wrote nothing syncs nothing, and --check never writes.
    conv::TOptions nothing;
    nothing.paths = {utf};
    r = Run(nothing);
    EXPECT_EQ(r.status, conv::kExitOk);
    EXPECT_EQ(r.err, "orvelin-conv: 1 file: 0 converted, 1 unchanged\n");
    WriteBytes(dir / "a.php", kTisKoKai + "\n");
    nothing.check = true;
    nothing.paths = {a};
    r = Run(nothing);
    EXPECT_EQ(r.status, conv::kExitChanged);

    EXPECT_EQ(faults->Acted(), 3); // two runs in place, one under -o
    // Without the fault the same run succeeds.
    faults.reset();
    conv::TOptions clean;
    clean.paths = {a};
    clean.check = false;
    r = Run(clean);
    EXPECT_EQ(r.status, conv::kExitOk);
    EXPECT_EQ(r.err, "orvelin-conv: 1 file: 1 converted, 0 unchanged\n");
}

TEST_F(SyncFaultTest, AWriteThatFailsPartWayLeavesTheFileAsItWas) {
    // Some 8 MB, so that its pieces are converted side by side; the disk fills after 3 MB.
    std::string text;
    while (text.size() < (std::size_t{8} << 20)) text += "<?php // " + kTisKoKai + " ok\n";
    const fs::path file = dir / "big.php";
    WriteBytes(file, text);
    auto faults = std::make_unique<test::TFaultyFileSystem>();
    faults->Add({.call = test::TCall::Write, .afterBytes = 3 << 20, .error = ENOSPC});
    conv::TOptions options;
    options.paths = {file.string()};
    options.quiet = true;
    const TRun r = Run(options);
    EXPECT_EQ(faults->Acted(), 1);
    EXPECT_EQ(r.status, conv::kExitFailed);
    EXPECT_EQ(r.err,
              "orvelin-conv: " + file.string() + ": cannot write: No space left on device\n");
    EXPECT_EQ(test::FirstDifference(text, ReadFileBytes(file)), "");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.php"}); // no temporary file left

    // With room again, the same run converts it.
    faults.reset();
    EXPECT_EQ(Run(options).status, conv::kExitOk);
    EXPECT_EQ(ReadFileBytes(file).substr(0, 16), "<?php // " + kKoKai + " ok\n");
}

TEST_F(SyncFaultTest, AFileThatChangesWhileItIsConvertedIsLeft) {
    const fs::path file = dir / "log.php";
    WriteBytes(file, kTisKoKai + "\n");
    // Another program appends a line just before the converted file would replace it.
    // The writer looks at the name as it starts, and again as it commits.
    test::TFaultyFileSystem faults;
    faults.Add(
        {.call = test::TCall::StatAt, .name = "log.php", .nth = 2, .once = true, .before = [&] {
             std::ofstream(file, std::ios::app | std::ios::binary) << "appended\n";
         }});
    conv::TOptions options;
    options.paths = {file.string()};
    const TRun r = Run(options);
    EXPECT_EQ(faults.Acted(), 1);
    EXPECT_EQ(r.status, conv::kExitFailed);
    EXPECT_EQ(r.err, "orvelin-conv: " + file.string() +
                         ": changed while converting: not converted\n"
                         "orvelin-conv: 1 file: 0 converted, 0 unchanged, 1 failed\n");
    EXPECT_EQ(ReadFileBytes(file), kTisKoKai + "\nappended\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"log.php"});
}

// A file, or a folder on the way to one, swapped for a link out of the tree after the walk.
TEST_F(SyncFaultTest, WhatIsSwappedForALinkAfterTheWalkIsNotFollowed) {
    ORVELIN_POSIX_ONLY("the files are swapped for symbolic links");
    fs::create_directories(dir / "tree" / "sub");
    fs::create_directories(dir / "outside" / "sub");
    WriteBytes(dir / "tree" / "a.php", kTisKoKai + "\n");
    WriteBytes(dir / "tree" / "sub" / "b.php", kTisKoKai + "\n");
    WriteBytes(dir / "tree" / "c.php", kTisKoKai + "\n");
    WriteBytes(dir / "outside" / "secret.php", kTisKoKai + "\n");
    WriteBytes(dir / "outside" / "sub" / "b.php", kTisKoKai + "\n");
    // Once the walk is done, before the first file it found is opened.
    test::TFaultyFileSystem faults;
    faults.Add({.call = test::TCall::Open, .once = true, .before = [&] {
                    fs::remove(dir / "tree" / "a.php");
                    fs::create_symlink("../outside/secret.php", dir / "tree" / "a.php");
                    fs::remove_all(dir / "tree" / "sub");
                    fs::create_symlink("../outside/sub", dir / "tree" / "sub");
                }});
    conv::TOptions options;
    options.recursive = true;
    options.quiet = true;
    options.paths = {(dir / "tree").string()};
    const TRun r = Run(options);
    EXPECT_EQ(r.status, conv::kExitFailed);
    const std::string why =
        ": cannot read: a symbolic link now, which the walk did not find: not followed\n";
    EXPECT_EQ(r.err, "orvelin-conv: " + (dir / "tree" / "a.php").string() + why +
                         "orvelin-conv: " + (dir / "tree" / "sub" / "b.php").string() + why);
    EXPECT_EQ(ReadFileBytes(dir / "outside" / "secret.php"), kTisKoKai + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "outside" / "sub" / "b.php"), kTisKoKai + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "tree" / "c.php"), kKoKai + "\n"); // the others go on
}

} // namespace
} // namespace orvelin
