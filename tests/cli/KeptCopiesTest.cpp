// orvelin-conv and the copies of old bytes that a cut-short overwrite left: put back by the
// next run where the file is as the write left it, named run after run where it is not (and
// never written by --check), and settled by --restore and --forget.
#include "cli/ConvRunner.h"
#include "document/CutShort.h"
#include "document/FileIO.h"
#include "document/TempDir.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunConv;
using test::WriteBytes;

class KeptCopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program keeps its copies under $XDG_CACHE_HOME/orvelin.
        fs::create_directories(dir / "cache" / "orvelin");
        fs::permissions(dir / "cache" / "orvelin", fs::perms::owner_all);
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        WriteBytes(dir / "other.php", "<?php\n");
        WriteBytes(file, old);
        fs::create_hard_link(file, dir / "b.php"); // so that it is written in place
    }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    // Leaves `file` as a converter killed half-way through writing it over leaves it.
    void KillHalfWay() {
        ASSERT_TRUE(test::CutShortInAChild(file, [&] {
            TSafeFileWriter writer(file.string());
            writer.Write(std::string(900000, 'n'));
            writer.Commit();
        }));
        ASSERT_EQ(Copies().size(), 1u);
    }
    std::vector<fs::path> Copies() const {
        std::vector<fs::path> copies;
        for (const auto& e : fs::directory_iterator(dir / "cache" / "orvelin"))
            copies.push_back(e.path());
        return copies;
    }

    test::TTempDir dir;
    const fs::path file = dir / "a.php";
    const std::string old = std::string(300000, 'o');
};

TEST_F(KeptCopiesTest, TheNextRunPutsBackAFileLeftAsTheWriteLeftIt) {
    KillHalfWay();
    const std::string half = ReadFileBytes(file);
    const test::TConvResult check = RunConv({"--check", (dir / "other.php").string()});
    EXPECT_NE(check.err.find("would be put back"), std::string::npos) << check.err;
    EXPECT_EQ(ReadFileBytes(file), half); // --check writes nothing
    EXPECT_EQ(Copies().size(), 1u);

    const test::TConvResult run = RunConv({(dir / "other.php").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(file.string() + ": put back as it was"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(file) == old);
    EXPECT_TRUE(Copies().empty());
}

// The user wrote the file after the kill: no run writes the stale copy over it. Each run
// names the copy and how to settle it; --restore FILE and --forget do.
TEST_F(KeptCopiesTest, ACopyOverNewerWorkIsNamedUntilTheUserSettlesIt) {
    KillHalfWay();
    WriteBytes(file, "the user's newer work");
    const fs::path copy = Copies()[0];
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", (dir / "other.php").string()},
          std::vector<std::string>{(dir / "other.php").string()}}) {
        const test::TConvResult r = RunConv(args);
        // (Plain paths are named as they are; others would come quoted.)
        EXPECT_NE(r.err.find(file.string() +
                             ": the old bytes of a write that was cut short are "
                             "kept in " +
                             copy.string() +
                             ", not put back by themselves: the file was "
                             "changed after the write was cut short"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("orvelin-conv --restore " + copy.string() + " puts them back"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("orvelin-conv --forget " + copy.string() + " drops them"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadFileBytes(file), "the user's newer work");
        EXPECT_TRUE(fs::exists(copy));
    }

    // Put back elsewhere, on the user's word.
    const fs::path aside = dir / "old-a.php";
    const test::TConvResult restore = RunConv({"--restore", copy.string(), aside.string()});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_TRUE(ReadFileBytes(aside) == old);
    EXPECT_EQ(ReadFileBytes(file), "the user's newer work");
    EXPECT_FALSE(fs::exists(copy));

    // A second one, dropped.
    WriteBytes(file, old);
    KillHalfWay();
    WriteBytes(file, "newer still");
    const fs::path second = Copies()[0];
    const test::TConvResult forget = RunConv({"--forget", second.string()});
    EXPECT_EQ(forget.status, 0) << forget.err;
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(ReadFileBytes(file), "newer still");
    // --forget of anything but a copy of the user's is refused, and the file stays.
    const test::TConvResult wrong = RunConv({"--forget", file.string()});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(ReadFileBytes(file), "newer still");
}

} // namespace
} // namespace orvelin
