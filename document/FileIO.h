// Reading a whole file, and writing one without ever destroying the old copy, for the editor
// and orvelin-conv alike. TSafeFileWriter is the front door of the two writers behind it: the
// one that replaces a file through a temporary file (ReplaceWriter.h) and the one that writes
// over it in place (OverwriteWriter.h), whose copy of the old bytes is OverwriteJournal.h's.
// Every call they make to the system goes through FileSystem.h.
//
// Paths are byte strings, handed to the operating system as they are. Failures are thrown as
// EFileFailure, which says what failed and the system's error; each caller turns it into its
// own message.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvelin {

struct TFileStatus;
struct TWriteTarget;
class TFileWriter;

// What a file operation was doing when it failed.
enum class TFileStep : std::uint8_t {
    Open,    // the file to read could not be opened (missing, no access, a folder)
    Read,    // reading it failed part-way
    Create,  // the file to write could be had neither through a temporary file nor in place
    Write,   // writing the new bytes failed
    Replace, // syncing, closing or putting the new file in place failed
    Changed, // the file is no longer the one that was read
};

// Why a file cannot be replaced through a temporary file beside it: it has to be overwritten
// where it is, or be left.
enum class TOverwriteNeed : std::uint8_t {
    None,
    FolderTakesNoFile, // the folder takes no new file (no write access, append-only, immutable)
    SeveralNames,      // the file has other names (hard links), which a new file would not have
    OwnerNotKept,      // a new file could not be given the file's owner and group
    AttributesNotKept, // ... nor its extended attributes (ACLs among them)
};

class EFileFailure : public std::runtime_error {
public:
    EFileFailure(TFileStep step, int error, std::string path, std::string detail = {},
                 TOverwriteNeed need = TOverwriteNeed::None);

    TFileStep Step() const { return step_; }
    int Error() const { return error_; } // errno, or 0
    const std::string& Path() const { return path_; }
    // What the system's error alone does not say: why the file was overwritten in place, and
    // whether the old bytes were put back or where their copy is.
    const std::string& Detail() const { return detail_; }
    TOverwriteNeed Need() const { return need_; }

    // The system's error, then the detail: "No space left on device; the folder ...".
    std::string Reason() const;

private:
    TFileStep step_;
    int error_;
    std::string path_;
    std::string detail_;
    TOverwriteNeed need_;
};

// Writes all the bytes to fd, whatever the writes take at a time; false with errno.
bool WriteAll(int fd, std::string_view bytes);
// Reads n bytes at offset `at` from fd, leaving its offset where it is; false with errno (EIO
// where the file is shorter).
bool PreadAll(int fd, char* p, std::size_t n, long long at);

// The whole file as it stood when it was opened, byte for byte: bytes appended while it is read
// are left out, and a file cut short meanwhile gives what was left of it. Fails with Open when
// it cannot be opened (missing, no access, a folder), when it is not a regular file (a named
// pipe, a device: the detail says which), and when it is larger than the memory left (before
// it is read); with Read when reading fails part-way.
std::string ReadWholeFile(const std::string& path);

// How a written file reaches the disk on Commit().
enum class TDurability {
    Sync,   // its data is on the disk before it replaces the old file: the editor's saves
    NoSync, // left to the page cache; the caller syncs the file system afterwards
};

struct TWriteRules {
    TDurability durability = TDurability::Sync;
    // Where the file cannot be replaced through a temporary file (TOverwriteNeed), it is
    // overwritten in place; without this, the writer fails with Create and says why.
    bool overwriteAllowed = true;
    // The file as it was read: Commit() fails with Changed, leaving it, when the file under
    // the name (or the file an overwrite in place holds) is no longer that one (another inode,
    // size, modification or change time).
    const TFileStatus* unchangedSince = nullptr;
    // A symbolic link under the name is written through to its target; without this, or with
    // a folder, it is refused (ELOOP), also where one takes the file's place while it is written.
    bool followLinks = true;
    // Where not -1: a folder descriptor, and the path a name in that folder, which is written
    // there and never through a link.
    int folder = -1;
    // Where set, a file that is made anew gets this file's permission bits before it takes its
    // name; the set-user-ID and sticky bits only where it has this file's owner, set-group-ID
    // only where it has its owner and group. (A file that is replaced keeps its own bits.)
    const TFileStatus* modeFrom = nullptr;
};

// Writes a file so that the old one is never lost.
//
// As a rule, through a temporary file beside it that replaces it atomically on Commit(). Until
// then, and on every failure, the old file stays as it was and no temporary file is left
// behind (where the system allows, the temporary file has no name until Commit(), so that not
// even a crash leaves one). The new file gets the old one's owner, group, permission bits and
// extended attributes (POSIX ACLs among them). A symbolic link (or a chain of them) is written
// through to its final target; a dangling one creates the file it names.
//
// Where that cannot be done (TOverwriteNeed), the file is overwritten in place, keeping its
// inode and so its names, owner and attributes: the new bytes are gathered outside the folder,
// a copy of the old ones is made and synced there, room for the new size is reserved on the
// file, and only then is the file written over and cut to its length. A failure on the way puts
// the old bytes back; if even that fails, the failure says where their copy is.
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(std::string path, TWriteRules rules = {});
    ~TSafeFileWriter(); // without Commit(): discards what was written
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Fails with Write. A failed write ends the writer: nothing is committed after it.
    void Write(std::string_view bytes);
    // Puts the new bytes in place. Fails with Write, Replace or Changed; the old file is as it
    // was then, unless the failure's detail says otherwise.
    void Commit();

    // Why the file is overwritten in place; None when it is replaced.
    TOverwriteNeed OverwriteNeed() const { return need_; }

private:
    std::unique_ptr<TWriteTarget> target_;
    std::unique_ptr<TFileWriter> writer_; // none once it failed or committed
    TOverwriteNeed need_ = TOverwriteNeed::None;
};

// The temporary files' names, and what a later run does with the ones a crash left:
// ReplaceWriter.h. The copies of old bytes that a cut-short overwrite left: OverwriteJournal.h.

} // namespace orvelin
