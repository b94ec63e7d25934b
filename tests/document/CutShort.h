// What a crash or a kill leaves of the file layer's work, made on purpose for the tests: a
// write over a file in place cut short half-way, and a disk too small for a file.
#pragma once

#include "support/FaultyFileSystem.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvelin::test {

// Runs `write` (an overwrite in place of `file`) in a child where every write over the file
// fails past 100,000 bytes, so that the old bytes are not put back either, as a kill half-way
// leaves the file: half written, its copy of the old bytes in the spool. False when no child
// could be had or it did not end.
inline bool CutShortInAChild(const std::filesystem::path& file,
                             const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        TFaultyFileSystem faults;
        faults.Add(
            {.call = TCall::WriteAt, .file = file.string(), .afterBytes = 100000, .error = ENOSPC});
        try {
            write();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status);
}

// A tmpfs of a few megabytes at `at` for as long as this lives (root only). Mounted() says
// whether it could be had; Why() why not.
class TSmallDisk {
public:
    TSmallDisk(const std::filesystem::path& at, const char* size = "2m") : at_(at) {
        std::filesystem::create_directory(at_);
        const std::string options = std::string("size=") + size + ",mode=0755";
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~TSmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace orvelin::test
