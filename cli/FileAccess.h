// Reading and writing the files of a run, with the operating system's reason on failure.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace orvelin::conv {

// An open file descriptor, closed when this goes.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int get() const { return fd_; }
    void Close() noexcept;

private:
    int fd_ = -1;
};

// Reads a regular file into `data` (its capacity is reused): one read call for a file that
// does not change meanwhile. Returns "" or why it failed, e.g. "No such file or directory".
// `st` is the file's status. With `keepOpen`, the file is left open in it on success.
//
// A file about to be replaced is best kept open until it has been: the rename that replaces
// it then only unlinks it, and its blocks are freed when it is closed, after the rename.
// Otherwise the rename frees them (on some file systems with a discard, waited for) while it
// holds the folder's lock, and every other file of the folder waits for it.
std::string ReadRegularFile(const std::string& path, std::string& data, struct stat& st,
                            TFileDescriptor* keepOpen = nullptr);

// Reads all of standard input. Returns "" or why it failed.
std::string ReadStandardInput(std::string& data);

// Writes all bytes to standard output. Returns "" or why it failed.
std::string WriteStandardOutput(std::string_view bytes);

// Replaces the file's content through the editor's safe writer (a temporary file beside it
// that replaces it at once; permission bits kept; a symbolic link written through), but leaves
// it in the page cache: a run syncs its file systems once at its end (TWrittenFileSystems).
// Returns "" or why it failed; the old file is then as it was.
std::string WriteFileSafely(const std::string& path, std::string_view bytes);

// The file systems a run has written files to, synced together once it has written them all:
// one sync per file would bound the run by the disk.
class TWrittenFileSystems {
public:
    TWrittenFileSystems() = default;
    ~TWrittenFileSystems();
    TWrittenFileSystems(const TWrittenFileSystems&) = delete;
    TWrittenFileSystems& operator=(const TWrittenFileSystems&) = delete;

    // Notes the file system of `path`, a file just written, which `device` (st_dev) names.
    // Not for use from several threads at once.
    void Add(const std::string& path, dev_t device);

    struct TFailure {
        std::string path; // the first file written to the file system that failed
        std::string reason;
    };
    // Syncs each file system noted so far to disk and forgets them. Returns those that failed.
    std::vector<TFailure> Sync();

private:
    struct TFileSystem {
        dev_t device;
        int fd; // open on a file or folder of it, from before its files are synced
        std::string path;
    };
    std::vector<TFileSystem> systems_;
    bool syncAll_ = false; // a file system that no descriptor could be had for
};

// Faults the tests inject into a run's file access; all off in the program.
struct TConvFaults {
    int syncError = 0; // an errno that every sync of a file system fails with, after it ran
};
TConvFaults& ConvFaults();

} // namespace orvelin::conv
