// Reading and writing the files of a run, with the operating system's reason on failure.
#pragma once

#include "document/ByteBuffer.h"
#include "document/FileDescriptor.h"
#include "document/FileIO.h"
#include "document/FileSystem.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvelin::conv {

// A failure of reading or writing, with the operating system's reason ("No space left on
// device"), for the run to report.
class EAccessFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens a regular file for reading; `st` is its status. Throws EAccessFailure with the reason
// when it cannot be opened or is no regular file.
//
// A file about to be replaced is best kept open until it has been: the rename that replaces
// it then only unlinks it, and its blocks are freed when it is closed, after the rename.
// Otherwise the rename frees them (on some file systems with a discard, waited for) while it
// holds the folder's lock, and every other file of the folder waits for it.
// With `noLinks`, a symbolic link under the name is refused rather than followed. With a folder
// descriptor, `path` is a name in that folder.
TFileDescriptor OpenRegularFile(const std::string& path, TFileStatus& st, bool noLinks = false,
                                int folder = TFileSystem::kHere);

// The folder that holds a file a walk found (`path`, which is the walked folder joined with
// `relative`), opened a folder at a time from the walked one and never through a symbolic link,
// so that a folder swapped for a link after the walk is not followed. Throws EAccessFailure.
TFileDescriptor OpenWalkedFolder(const std::string& path, const std::string& relative);

// The folder a file goes to under -o: `relative` (folder names, or none) below the output folder
// `root`, opened a folder at a time and never through a symbolic link below `root` (which may be
// one itself: the user named it). With `make`, the folders missing on the way are made, `root`
// among them; without, a missing one gives no descriptor. A link on the way throws EAccessFailure
// with LinkRefused(), as does any other failure with its reason.
TFileDescriptor OpenOutputFolder(const std::string& root, const std::string& relative, bool make);

// What -o says of a symbolic link at `path`, where a file or a folder of its output was to be.
std::string LinkRefused(const std::string& path);

// Reads up to `room` bytes from fd into `to`: 0 only at the end. Throws EAccessFailure, or
// EStopped when the run is asked to stop.
std::size_t ReadSome(int fd, char* to, std::size_t room);

// Whether the bytes of the file open at fd are well-formed UTF-8 from `from` to its end: read
// `readBytes` at a time into `buffer` by pread, which leaves the descriptor's offset where it
// is. Throws EAccessFailure, or EStopped when the run is asked to stop.
bool RestIsUtf8(int fd, std::uint64_t from, TByteBuffer& buffer,
                std::size_t readBytes = std::size_t{1} << 20);

// Writes all bytes to standard output. Throws EAccessFailure.
void WriteStandardOutput(std::string_view bytes);

// Replaces a file with the bytes handed over a piece at a time, through the editor's safe
// writer under `rules` (best left to the page cache: a run syncs its file systems once at its
// end, TWrittenFileSystems). Nothing is written as long as the pieces are the bytes the file
// holds already, so a file that would not change is never touched. The writer's failures come
// through as EFileFailure.
class TLazyReplace {
public:
    // `present`: a descriptor open on the file's present bytes, or -1 where there is none.
    // With `presentIsInput`, those bytes are the text being converted, and a piece equals them
    // where the converter says so; otherwise they are read and compared.
    TLazyReplace(std::string path, int present, bool presentIsInput, TWriteRules rules);
    ~TLazyReplace();
    TLazyReplace(const TLazyReplace&) = delete;
    TLazyReplace& operator=(const TLazyReplace&) = delete;

    // The next piece of the new bytes.
    void Write(std::string_view piece, bool sameAsInput);
    // True when the new bytes differ from the present ones, once all are written.
    bool Differs() const;
    // Replaces the file with the new bytes; on failure the file is as it was (unless the
    // failure's detail says otherwise).
    void Commit();
    // Drops what was written: the file stays as it was.
    void Discard();
    // The folder the file is written in by its name (TWriteRules::folder), where it is known
    // only once the folder has been made: before the first piece that is written.
    void SetFolder(int folder) { rules_.folder = folder; }

private:
    void StartWriting(); // the writer, with the equal bytes before the first difference
    bool SameAsPresent(std::string_view piece);

    std::string path_;
    int present_;
    bool presentIsInput_;
    long long offset_ = 0; // bytes handed over so far
    TWriteRules rules_;
    std::unique_ptr<TSafeFileWriter> writer_;
    std::string compare_; // a piece of the present file, read to compare
};

// The file systems a run has written files to, synced together once it has written them all:
// one sync per file would bound the run by the disk.
class TWrittenFileSystems {
public:
    TWrittenFileSystems() = default;
    ~TWrittenFileSystems();
    TWrittenFileSystems(const TWrittenFileSystems&) = delete;
    TWrittenFileSystems& operator=(const TWrittenFileSystems&) = delete;

    // Notes the file system of `path`, a file just written, which `device` (TFileStatus's)
    // names. Not for use from several threads at once.
    void Add(const std::string& path, std::uint64_t device);

    struct TFailure {
        std::string path; // the first file written to the file system that failed
        std::string reason;
    };
    // Syncs each file system noted so far to disk and forgets them. Returns those that failed.
    std::vector<TFailure> Sync();

private:
    struct TNoted {
        std::uint64_t device;
        TFileDescriptor fd; // open on a file or folder of it, from before its files are synced
        std::string path;
    };
    std::vector<TNoted> systems_;
    bool syncAll_ = false; // a file system that no descriptor could be had for
};

} // namespace orvelin::conv
