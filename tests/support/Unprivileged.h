// Running part of a test as a user without root's rights, where the test runs as root.
#pragma once

#include <cerrno>
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvelin::test {

// Runs `body` as a user who may not write the test's folders: this process when it is not
// root, else a child process that becomes `user` (nobody unless told), with that number as its
// group too. Returns what body returned, or -1 when no
// such user can be had.
inline int RunUnprivileged(const std::function<int()>& body, uid_t user = 65534) {
    if (::geteuid() != 0) return body();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
            ::setresuid(user, user, user) != 0 || ::geteuid() != user)
            ::_exit(255);
        int result = 254;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

} // namespace orvelin::test
