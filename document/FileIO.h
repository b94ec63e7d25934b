// Reading a whole file, and writing one without ever destroying the old copy, for the editor
// and orvelin-conv alike.
//
// Paths are byte strings, handed to the operating system as they are. Failures are thrown as
// EFileFailure, which says what failed and the system's error; each caller turns it into its
// own message.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace orvelin {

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
// Reads n bytes at offset `at` from fd; false with errno (EIO where the file is shorter).
bool PreadAll(int fd, char* p, std::size_t n, off_t at);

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
    const struct stat* unchangedSince = nullptr;
    // A symbolic link under the name is written through to its target; without this, or with
    // a folder, it is refused (ELOOP), also where one takes the file's place while it is written.
    bool followLinks = true;
    // Where not -1: a folder descriptor, and the path a name in that folder, which is written
    // there and never through a link.
    int folder = -1;
    // Where set, a file that is made anew gets this file's permission bits before it takes its
    // name; the set-user-ID and sticky bits only where it has this file's owner, set-group-ID
    // only where it has its owner and group. (A file that is replaced keeps its own bits.)
    const struct stat* modeFrom = nullptr;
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
    void Discard() noexcept;       // closes everything and removes what was made for the write
    void DropTemporary() noexcept; // closes and removes the temporary file only
    [[noreturn]] void Fail(TFileStep step, int error, std::string detail = {});
    bool MakeTemporary(); // false when the folder takes no new file
    TOverwriteNeed KeepOwnerAndAttributes();
    void StartOverwrite();
    void CommitReplace();
    void CommitOverwrite();
    // How the name is looked at: the file under it itself, or where links are followed, what
    // they lead to.
    int LinkFlag() const;

    std::string path_;   // as given, for the failures
    int dir_ = -1;       // the folder of the final target
    int fd_ = -1;        // the temporary file, or the new bytes gathered for an overwrite
    int target_ = -1;    // the file itself, when it is overwritten
    std::string folder_; // the final target's folder and name in it
    std::string name_;
    std::string temporary_; // the temporary file's name in the folder, while it has one
    bool unnamed_ = false;  // fd_ is a temporary file without a name yet
    bool exists_ = false;
    struct stat old_ {};
    TWriteRules rules_;
    TOverwriteNeed need_ = TOverwriteNeed::None;
    long long written_ = 0;
    long long writtenBack_ = 0; // bytes sent on their way to the disk before Commit()
};

// What becomes of the copies of old bytes that a crash or a kill left: OverwriteCopy.h.

// The writer's temporary files are named ".orvelin-<16 random hexadecimal digits>-<target>".
// Its writer holds a write lock on it (an open-file-description lock, which other PID
// namespaces and NFS clients see too) for as long as it is at work. A later run can so tell the
// ones a crashed or killed writer left from anyone else's files, whatever their names.
inline constexpr std::string_view kTemporaryPrefix = ".orvelin-";
inline constexpr std::size_t kTemporaryRandom = 16;
// True when `name` has the form of the writer's temporary files (and nothing more is known).
bool IsTemporaryName(std::string_view name);
// True when the file at `path` is a temporary file a writer of this user's left: its name's
// form (with its sixteen random digits), this user's, one name, and no writer's lock on it.
bool IsLeftoverTemporary(const std::string& path);
// Removes the file at `path` if it is such a leftover, checked as it is removed; true when it
// was removed.
bool RemoveLeftoverTemporary(const std::string& path);

// Faults the tests inject into the file layer; all off in the program.
struct TFileFaults {
    long long failWriteAfterBytes = -1;     // a write that would pass this many bytes fails
    bool failCommit = false;                // the final sync and replace fail
    long long failOverwriteAfterBytes = -1; // writing over a file fails past this many bytes
    bool failRestore = false;               // putting an overwritten file's old bytes back fails
    bool noUnnamedTemporary = false;        // the system offers no temporary file without a name
    // Names the temporary file tries before its own random ones, as if others had them.
    std::vector<std::string> temporaryNames;
    std::string spoolFolder; // where an overwrite gathers its bytes and keeps the old ones
    // Run as Commit() begins, before the file is looked at again: what another program does
    // to the file while it is being written.
    std::function<void()> beforeCommit;
    // Run after each piece an overwrite in place writes over the file: what another program
    // does to it meanwhile.
    std::function<void()> duringOverwrite;
};
TFileFaults& FileFaults();

} // namespace orvelin
