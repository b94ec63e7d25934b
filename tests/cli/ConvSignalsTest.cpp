// orvelin-conv when its list is not read to the end, when it is told to stop, and when an
// earlier run left temporary files behind: the real program, with its outputs on pipes.
#include "cli/ConvRunner.h"
#include "document/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <tuple>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteBytes;

const std::string kTisKoKai = "\xA1", kKoKai = "\xE0\xB8\x81";

#ifndef _WIN32
// The program started in `cwd` with the given standard streams; returns its pid.
pid_t Start(const std::vector<std::string>& args, int in, int out, int err, const fs::path& cwd) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
        ::_exit(126);
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    std::string program = ORVELIN_CONV;
    argv.push_back(program.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}
#endif

class ConvSignalsTest : public ::testing::Test {
protected:
    test::TTempDir dir;

#ifndef _WIN32
    int File(const char* name, int flags) {
        return ::open((dir / name).c_str(), flags | O_CLOEXEC, 0600);
    }
#endif
    // Names in the tree that the safe writer gave its temporary files.
    std::vector<std::string> Temporaries() {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            if (e.path().filename().string().starts_with(".orvelin-"))
                found.push_back(e.path().string());
        return found;
    }
};

#ifdef _WIN32
// These start the program with fork and hand it descriptors, send POSIX signals or hold POSIX
// locks: on Windows the console's stop events are ConvWindowsTest's and ConsoleWindowsTest's.
TEST_F(ConvSignalsTest, AListNotReadToItsEndEndsTheListNotTheRun) {
    GTEST_SKIP() << "its pipe, closed under the running program, is made with fork and pipe(2)";
}
TEST_F(ConvSignalsTest, AListThatCannotBeWrittenFailsTheRun) {
    GTEST_SKIP() << "needs /dev/full, which Windows has no counterpart of";
}
TEST_F(ConvSignalsTest, AStopSignalEndsTheRunWithTheSignalsStatus) {
    GTEST_SKIP() << "sends SIGINT, SIGTERM and SIGHUP with kill(2), which Windows has not";
}
TEST_F(ConvSignalsTest, TemporaryFilesThatAnEarlierRunLeftAreRemoved) {
    GTEST_SKIP() << "a live writer's hold is an open file description lock (F_OFD_SETLK) here";
}
#else
TEST_F(ConvSignalsTest, AListNotReadToItsEndEndsTheListNotTheRun) {
    for (int i = 0; i < 400; ++i)
        WriteBytes(dir / ("f" + std::to_string(1000 + i) + ".php"), kTisKoKai + "\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC), err = File("err", O_WRONLY | O_CREAT);
    ::mkdir((dir / "tree").c_str(), 0755);
    for (int i = 0; i < 400; ++i)
        fs::rename(dir / ("f" + std::to_string(1000 + i) + ".php"),
                   dir / "tree" / ("f" + std::to_string(1000 + i) + ".php"));
    const pid_t pid = Start({"-r", "-j", "4", "tree"}, in, pipeFds[1], err, dir.Path());
    ::close(pipeFds[1]);
    // As `head -1` does: one line, then gone.
    char line[256];
    ASSERT_GT(::read(pipeFds[0], line, sizeof line), 0);
    ::close(pipeFds[0]);
    EXPECT_EQ(Wait(pid), 0);
    ::close(in);
    ::close(err);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(ReadFileBytes(dir / "tree" / ("f" + std::to_string(1000 + i) + ".php")),
                  kKoKai + "\n")
            << i;
    EXPECT_EQ(ReadFileBytes(dir / "err"), "orvelin-conv: 400 files: 400 converted, 0 unchanged\n");
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ConvSignalsTest, AListThatCannotBeWrittenFailsTheRun) {
    WriteBytes(dir / "a.php", kTisKoKai + "\n");
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    const int err = File("err", O_WRONLY | O_CREAT);
    EXPECT_EQ(Wait(Start({"a.php"}, in, full, err, dir.Path())), 2);
    EXPECT_EQ(ReadFileBytes(dir / "err"), "orvelin-conv: cannot write the list: No space left on "
                                          "device\norvelin-conv: 1 file: 1 converted, 0 "
                                          "unchanged\n");
    EXPECT_EQ(ReadFileBytes(dir / "a.php"), kKoKai + "\n");
    // Nor does the help, or the version, that cannot be written report success.
    for (const char* answer : {"--help", "--version", "--list-scripts"}) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(Wait(Start({answer}, in, full, err, dir.Path())), 2);
    }
    for (const int fd : {in, full, err}) ::close(fd);
}

// Told to stop while it waits for its standard input: the files after it are not started.
TEST_F(ConvSignalsTest, AStopSignalEndsTheRunWithTheSignalsStatus) {
    for (const auto& [signal, status, name] :
         {std::tuple{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        WriteBytes(dir / "a.php", kTisKoKai + "\n");
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        const int out = File("out", O_WRONLY | O_CREAT | O_TRUNC);
        const int err = File("err", O_WRONLY | O_CREAT | O_TRUNC);
        const pid_t pid = Start({"-j", "1", "-", "a.php"}, input[0], out, err, dir.Path());
        ASSERT_EQ(::write(input[1], "partial", 7), 7); // and more never comes
        // Once it has taken that much from the pipe, it is running, and waits for the rest.
        int unread = 7;
        for (int i = 0; i < 2000 && unread > 0; ++i) {
            ::usleep(5000);
            if (::ioctl(input[0], FIONREAD, &unread) != 0) break;
        }
        ASSERT_EQ(unread, 0);
        ::kill(pid, signal);
        EXPECT_EQ(Wait(pid), status);
        ::close(input[0]);
        ::close(input[1]);
        ::close(out);
        ::close(err);
        EXPECT_EQ(ReadFileBytes(dir / "err"), std::string("orvelin-conv: stopped by ") + name +
                                                  ": files not converted yet are as they were\n");
        EXPECT_EQ(ReadFileBytes(dir / "out"), "");
        EXPECT_EQ(ReadFileBytes(dir / "a.php"), kTisKoKai + "\n");
        EXPECT_TRUE(Temporaries().empty());
    }
}

// Only what a writer of this user's made and left is removed: the form of its names, this
// user's, one name, and no lock of a live writer on it (a writer's process number says nothing from
// another PID namespace). A user's file that merely looks alike is never touched.
TEST_F(ConvSignalsTest, TemporaryFilesThatAnEarlierRunLeftAreRemoved) {
    const std::string gone = ".orvelin-0123456789abcdef-a.php";
    const std::string alive = ".orvelin-fedcba9876543210-a.php";
    const std::string linked = ".orvelin-00000000000000aa-b.php"; // it has another name too
    const std::string notes = ".orvelin-2024-backup-notes.txt";   // a user's, by its name's look
    fs::create_directory(dir / "tree");
    WriteBytes(dir / "tree" / "a.php", kTisKoKai + "\n");
    for (const std::string& name : {gone, alive, linked, notes}) {
        WriteBytes(dir / "tree" / name, name);
        fs::permissions(dir / "tree" / name, fs::perms::owner_read | fs::perms::owner_write);
    }
    fs::create_hard_link(dir / "tree" / linked, dir / "kept-elsewhere");
    // A writer at work on `alive`, as a live one holds it.
    const int held = ::open((dir / "tree" / alive).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);

    test::TConvResult r = test::RunConv({"--check", "-r", "tree"}, "", dir.Path());
    EXPECT_EQ(r.err, "orvelin-conv: tree/" + gone +
                         ": a temporary file an earlier run left behind\n"
                         "orvelin-conv: 1 file: 1 would change, 0 unchanged\n");
    EXPECT_TRUE(fs::exists(dir / "tree" / gone)); // --check writes and removes nothing
    r = test::RunConv({"-r", "tree"}, "", dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "orvelin-conv: tree/" + gone +
                         ": removed a temporary file an earlier run left behind\n"
                         "orvelin-conv: 1 file: 1 converted, 0 unchanged\n");
    EXPECT_FALSE(fs::exists(dir / "tree" / gone));
    for (const std::string& name : {alive, linked, notes})
        EXPECT_EQ(ReadFileBytes(dir / "tree" / name), name) << name;
    EXPECT_EQ(ReadFileBytes(dir / "tree" / "a.php"), kKoKai + "\n");
    ::close(held);
}
#endif

TEST_F(ConvSignalsTest, WhereStandardOutputCarriesTextTheListGoesToStandardError) {
    WriteBytes(dir / "a.php", kTisKoKai + "\n");
    const test::TConvResult r = test::RunConv({"-", "a.php"}, kTisKoKai + "x\n", dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kKoKai + "x\n");
    EXPECT_EQ(r.err, "orvelin-conv: a.php: converted: 1 line converted, 0 bytes dropped\n"
                     "orvelin-conv: 2 files: 2 converted, 0 unchanged\n");
}

} // namespace
} // namespace orvelin
