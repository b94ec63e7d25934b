// Reading and writing the files of a run, with the operating system's reason on failure.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace orvelin::conv {

// Reads a regular file into `data` (its capacity is reused): one read call for a file that
// does not change meanwhile. Returns "" or why it failed, e.g. "No such file or directory".
// `st` is the file's status.
std::string ReadRegularFile(const std::string& path, std::string& data, struct stat& st);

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

    // Notes the file system of `path`, a file just written.
    void Add(const std::string& path);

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

} // namespace orvelin::conv
