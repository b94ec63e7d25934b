// Runs the real orvelin-conv: arguments handed over as they are (no shell), standard input
// from a string (or a pipe that stays silent), both outputs and the exit status back.
#pragma once

#ifdef _WIN32
#include "cli/ConvRunnerWindows.h"
#else
#include "cli/ConvResult.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvelin::test {

namespace detail {

// In the child: standard input from `in`, the outputs into `io`, then the program.
[[noreturn]] inline void ExecConv(int in, const std::filesystem::path& io,
                                  const std::vector<std::string>& args,
                                  const std::filesystem::path& cwd, uid_t user) {
    const int out = ::open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
        ::_exit(126);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                      ::setresuid(user, user, user) != 0))
        ::_exit(126);
    std::vector<char*> argv;
    std::string program = ORVELIN_CONV;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

inline std::filesystem::path MakeIoDir() {
    char pattern[] = "/tmp/orvelin-conv-run-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    return pattern;
}

inline TConvResult Collect(int wstatus, const std::filesystem::path& io) {
    TConvResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = Slurp(io / "out");
    r.err = Slurp(io / "err");
    std::filesystem::remove_all(io);
    return r;
}

} // namespace detail

// `cwd`: the folder the program runs in, so that the paths it prints are short and fixed.
// `user`: where not 0 and the test runs as root, the program runs as that user and group.
inline TConvResult RunConv(const std::vector<std::string>& args, const std::string& input = "",
                           const std::filesystem::path& cwd = {}, uid_t user = 0) {
    const std::filesystem::path io = detail::MakeIoDir();
    { std::ofstream(io / "in", std::ios::binary) << input; }
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) detail::ExecConv(::open((io / "in").c_str(), O_RDONLY), io, args, cwd, user);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return detail::Collect(wstatus, io);
}

// Runs the program with standard input a pipe that this process holds open and never writes,
// as a terminal nobody types at: a run that reads it waits for ever. A run still going after
// `seconds` is killed and comes back with `timedOut` set.
inline TConvResult RunConvOnSilentInput(const std::vector<std::string>& args,
                                        const std::filesystem::path& cwd = {},
                                        double seconds = 10) {
    const std::filesystem::path io = detail::MakeIoDir();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::close(pipeEnds[1]);
        detail::ExecConv(pipeEnds[0], io, args, cwd, 0);
    }
    ::close(pipeEnds[0]);
    int wstatus = 0;
    bool timedOut = true;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
            timedOut = false;
            break;
        }
        ::usleep(10000);
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
    }
    ::close(pipeEnds[1]);
    TConvResult r = detail::Collect(wstatus, io);
    r.timedOut = timedOut;
    return r;
}

} // namespace orvelin::test
#endif
